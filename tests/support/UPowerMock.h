#pragma once

// python3-dbusmock's upower template on a private system bus, for the power-source tests.

#include "TestSupport.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>

namespace tolvane::test {

class UPowerMock {
public:
    // Whether python3-dbusmock and dbus-daemon are here (tests skip otherwise).
    static bool available();

    // Starts the bus and the mock and waits until UPower's name is owned.
    UPowerMock();
    ~UPowerMock();
    bool isRunning() const { return m_running; }
    QString busAddress() const { return m_bus.address(); }

    static QString devicePath(const QString& device);
    static QString displayDevicePath() { return devicePath(QStringLiteral("DisplayDevice")); }

    // A blocking call of the mock's control interface on `path` (the UPower object when empty).
    QDBusMessage callMock(const QString& method, const QVariantList& arguments, const QString& path = {});
    // The template's own helpers.
    bool addAC(const QString& device);
    bool addDischargingBattery(const QString& device, double percentage);
    // The display device as a present battery at `percentage`.
    bool setUpDisplayBattery(double percentage);
    // A device of some other kind (a mouse's battery, a phone) that does not power the system.
    bool addOtherDevice(const QString& device, uint kind);
    // Sets the properties of the object at `path`, which sends one PropertiesChanged signal.
    bool updateDevice(const QString& path, const QVariantMap& properties);
    // The same without waiting for the mock: for bursts of signals.
    QDBusPendingCall sendUpdate(const QString& path, const QVariantMap& properties);

private:
    PrivateBus m_bus{PrivateBus::Kind::system};
    ManagedProcess m_mock;
    QString m_connectionName;
    bool m_running = false;
};

} // namespace tolvane::test
