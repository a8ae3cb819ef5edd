#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace tolvane {

// The power state at one moment.
struct PowerSnapshot {
    std::optional<int> batteryPercent; // absent without an internal battery that reports its charge
    bool isPowerAdapterConnected = false;
    bool hasInternalBattery = false;
    bool operator==(const PowerSnapshot&) const = default;
};
// "81% on battery", "no battery, on adapter": for logs, probes and test messages.
QString describe(const PowerSnapshot& snapshot);

// Where the battery monitor reads the power state. Readings may take a while (a bus or sysfs), so a source
// keeps its latest reading and says when a new one differs. The Linux sources are in
// platform/linux/PowerSupply.h.
class PowerSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts watching and takes the first reading; false when the source cannot watch.
    virtual bool start() = 0;
    // The latest reading; none before the first one has come in.
    virtual std::optional<PowerSnapshot> snapshot() const = 0;
    virtual QString name() const = 0;

signals:
    // snapshot() holds a reading that differs from the one before (or is the first).
    void changed();
};

} // namespace tolvane
