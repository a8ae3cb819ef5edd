#pragma once

#include "platform/PowerSource.h"

#include <QSet>
#include <memory>
#include <qcoro/qcorotask.h>

class QDBusMessage;
class QTimer;

namespace tolvane {

class JobService;

// A source whose readings take time. One reading runs at a time, in a later turn of the event loop than the
// request; requests that come while one is waiting or running lead to one more reading after it. So a burst
// of notifications costs a few readings, never one each, and at most one starts per turn of the event loop.
class CoalescingPowerSource : public PowerSource {
    Q_OBJECT
public:
    using PowerSource::PowerSource;
    std::optional<PowerSnapshot> snapshot() const final { return m_snapshot; }
    // Readings taken so far.
    int readingCount() const { return m_readingCount; }

protected:
    void requestReading();
    // One reading; may be called again only after the previous one has finished. Nothing when the reading
    // was dropped (the application quits): the source then takes no more.
    virtual QCoro::Task<std::optional<PowerSnapshot>> read() = 0;

private:
    QCoro::Task<> takeReading();

    std::optional<PowerSnapshot> m_snapshot;
    bool m_requested = false;
    bool m_busy = false;
    int m_readingCount = 0;
};

// UPower over D-Bus: the display device for the percentage, line-power devices for the adapter, every call
// asynchronous. A reading follows DeviceAdded, DeviceRemoved and PropertiesChanged of the display device and
// of line-power devices; other devices' changes (mice, phones, batteries the display device already sums up)
// are ignored. `busAddress` empty means the system bus.
class UPowerSource final : public CoalescingPowerSource {
    Q_OBJECT
public:
    explicit UPowerSource(const QString& busAddress = {});
    ~UPowerSource() override;

    bool start() override;
    QString name() const override;
    // Whether UPower's bus name has an owner.
    QCoro::Task<bool> answers();

protected:
    QCoro::Task<std::optional<PowerSnapshot>> read() override;

private slots:
    void onPropertiesChanged(const QDBusMessage& message);
    void onDevicesChanged();

private:
    QString m_connectionName;
    QSet<QString> m_linePowerPaths;
    bool m_devicesKnown = false;
};

// /sys/class/power_supply under `sysfsRoot`, read every `pollMs` as a job of `jobs`.
class SysfsPowerSource final : public CoalescingPowerSource {
    Q_OBJECT
public:
    explicit SysfsPowerSource(JobService& jobs, const QString& sysfsRoot = QStringLiteral("/sys"), int pollMs = 5000);

    bool start() override;
    QString name() const override;

protected:
    QCoro::Task<std::optional<PowerSnapshot>> read() override;

private:
    JobService& m_jobs;
    QString m_root;
    QTimer* m_timer = nullptr;
};

// The power state read from the power-supply folders under `sysfsRoot` (a blocking file scan).
PowerSnapshot readPowerSupplies(const QString& sysfsRoot);

// UPower when its service answers, else /sys/class/power_supply (read as jobs of `jobs`). Which one is decided
// on start().
std::unique_ptr<PowerSource> makeSystemPowerSource(JobService& jobs, const QString& busAddress = {},
                                                   const QString& sysfsRoot = QStringLiteral("/sys"));

} // namespace tolvane
