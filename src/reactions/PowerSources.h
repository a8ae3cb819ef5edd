#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QTimer;

namespace tolvane {

// The power state at one moment.
struct PowerSnapshot {
    std::optional<int> batteryPercent; // absent without an internal battery that reports its charge
    bool isPowerAdapterConnected = false;
    bool hasInternalBattery = false;
    bool operator==(const PowerSnapshot&) const = default;
};

// Where the battery monitor reads the power state. `changed` fires whenever it may have changed.
class PowerSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts watching; false when the source cannot watch (the monitor then keeps its first values).
    virtual bool start() = 0;
    virtual PowerSnapshot snapshot() = 0;
    virtual QString name() const = 0;

signals:
    void changed();
};

// UPower over D-Bus: the display device for the percentage, line-power devices for the adapter.
// `busAddress` empty means the system bus.
std::unique_ptr<PowerSource> makeUPowerSource(const QString& busAddress = {});
// /sys/class/power_supply, polled every `pollMs`.
std::unique_ptr<PowerSource> makeSysfsPowerSource(const QString& sysfsRoot = QStringLiteral("/sys"), int pollMs = 5000);
// UPower when its service answers, else sysfs.
std::unique_ptr<PowerSource> makeSystemPowerSource();

// A source whose state the caller sets (tests, simulations).
class ScriptedPowerSource final : public PowerSource {
    Q_OBJECT
public:
    using PowerSource::PowerSource;
    bool start() override { return true; }
    PowerSnapshot snapshot() override { return m_snapshot; }
    QString name() const override { return QStringLiteral("scripted"); }
    void setSnapshot(const PowerSnapshot& snapshot)
    {
        m_snapshot = snapshot;
        emit changed();
    }

private:
    PowerSnapshot m_snapshot;
};

} // namespace tolvane
