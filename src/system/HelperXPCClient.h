#pragma once

#include "platform/linux/HelperBusClient.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace tolvane {

// The application's one link to the sensor daemon over the system D-Bus (through HelperBusClient). Calls
// are one-way: the caller never waits, and a failure is only logged ("[Tolvane] HelperXPCClient: XPC call
// failed: …"). Tests point it at a private bus with setBusAddress().
class HelperXPCClient : public QObject {
    Q_OBJECT
public:
    explicit HelperXPCClient(QObject* parent = nullptr);
    ~HelperXPCClient() override;

    // An empty address means the system bus.
    void setBusAddress(const QString& address);

    void pause();
    void resume();
    void setMinAmplitude(double amplitude, qint64 cooldownMs);

    using Status = HelperStatus;
    // Not used by the application itself; for diagnostics. The reply arrives on the main thread,
    // std::nullopt when the call failed (already logged).
    void requestStatus(std::function<void(std::optional<Status>)> reply);

    // The bus client, for the daemon's signals.
    HelperBusClient& bus() { return m_bus; }

signals:
    // The daemon's bus name got a new owner (it started or restarted) or lost it.
    void helperOwnerChanged(const QString& newOwner);

private:
    void call(const QString& method, const QVariantList& arguments);
    void logFailure(const QString& description);

    HelperBusClient m_bus;
    bool m_saidNotInstalled = false;
};

} // namespace tolvane
