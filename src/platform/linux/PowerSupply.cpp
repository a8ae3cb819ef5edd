/*
 * Reports whether a power adapter is connected and how full the internal battery is, from UPower
 * or, when that has no owner on the bus, from sysfs. SystemPowerSource makes that choice once it
 * is started and passes on the chosen source's changed() signal. Both sources share
 * CoalescingPowerSource, which runs one reading at a time and announces only readings that differ
 * from the last. UPower readings are prompted by bus signals, sysfs readings by a timer. Readings
 * are coroutines, so an object may be gone when one resumes, which is why QPointer guards stand
 * after the waits.
 */
#include "platform/linux/PowerSupply.h"

#include "platform/JobService.h"
#include "platform/Log.h"
#include "platform/linux/HardwareProbe.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <qcoro/qcorodbuspendingcall.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
const QString upowerService = u"org.freedesktop.UPower"_s;
const QString upowerPath = u"/org/freedesktop/UPower"_s;
const QString upowerInterface = u"org.freedesktop.UPower"_s;
const QString deviceInterface = u"org.freedesktop.UPower.Device"_s;
const QString displayDevicePath = u"/org/freedesktop/UPower/devices/DisplayDevice"_s;
const QString propertiesInterface = u"org.freedesktop.DBus.Properties"_s;
constexpr int callTimeoutMs = 2000;
constexpr uint deviceKindLinePower = 1;
constexpr uint deviceKindBattery = 2;

// Rounds to the nearest whole number, halves away from zero: 79.5 gives 80.
int roundedPercent(double value) { return int(std::lround(value)); }

// A handle to the connection that UPowerSource opened under this name; it opens none itself.
QDBusConnection upowerBus(const QString& connectionName) { return QDBusConnection(connectionName); }

// The call is on its way when this returns, so a caller can start several and await them later.
QDBusPendingCall getAll(const QDBusConnection& bus, const QString& path, const QString& interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(upowerService, path, propertiesInterface, u"GetAll"_s);
    call.setArguments({interface});
    return bus.asyncCall(call, callTimeoutMs);
}

// The properties of a GetAll reply; none when the call failed.
QVariantMap propertiesOf(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

bool isLinePower(const QVariantMap& device)
{
    // Without a Type (some stand-ins), a device that says whether it is online is an adapter.
    return device.contains(u"Type"_s) ? device.value(u"Type"_s).toUInt() == deviceKindLinePower
                                      : device.contains(u"Online"_s);
}

// The paths go along with the snapshot so that UPowerSource can tell which devices' later changes
// matter.
struct UPowerReading {
    PowerSnapshot snapshot;
    QSet<QString> linePowerPaths;
};

// Every call is asynchronous; the device calls run side by side.
QCoro::Task<UPowerReading> readUPower(QDBusConnection bus)
{
    // These three calls are sent before the first wait, so their timeouts run together. With the
    // device calls, which start together after the list has come, a silent UPower costs about two
    // timeouts, 4 s, and not one per device.
    const QDBusPendingCall rootCall = getAll(bus, upowerPath, upowerInterface);
    const QDBusPendingCall displayCall = getAll(bus, displayDevicePath, deviceInterface);
    const QDBusPendingCall devicesCall = bus.asyncCall(
        QDBusMessage::createMethodCall(upowerService, upowerPath, upowerInterface, u"EnumerateDevices"_s),
        callTimeoutMs);
    const QDBusMessage devicesReply = co_await devicesCall;
    QList<std::pair<QString, QDBusPendingCall>> deviceCalls;
    if (devicesReply.type() == QDBusMessage::ReplyMessage && !devicesReply.arguments().isEmpty()) {
        const auto paths = qdbus_cast<QList<QDBusObjectPath>>(devicesReply.arguments().constFirst());
        for (const QDBusObjectPath& path : paths)
            deviceCalls.append({path.path(), getAll(bus, path.path(), deviceInterface)});
    }

    UPowerReading reading;
    PowerSnapshot& snapshot = reading.snapshot;
    // Stays empty when no adapter is listed, which is different from an adapter that is offline.
    std::optional<bool> linePowerOnline;
    std::optional<int> batteryPercent;
    for (const auto& deviceCall : deviceCalls) {
        const QVariantMap device = propertiesOf(co_await deviceCall.second);
        if (isLinePower(device)) {
            reading.linePowerPaths.insert(deviceCall.first);
            // One adapter online is enough: offline followed by online gives true. A device whose
            // call failed has no properties and matches neither branch.
            linePowerOnline = linePowerOnline.value_or(false) || device.value(u"Online"_s).toBool();
        } else if (device.value(u"Type"_s).toUInt() == deviceKindBattery && device.value(u"PowerSupply"_s).toBool()) {
            // Type alone would not do: batteries of mice or headsets have it too, but do not
            // supply the computer. A battery that gives no percentage still counts as one.
            snapshot.hasInternalBattery = true;
            if (device.value(u"IsPresent"_s, true).toBool() && device.contains(u"Percentage"_s))
                batteryPercent = roundedPercent(device.value(u"Percentage"_s).toDouble());
        }
    }
    // The display device combines every internal battery into one percentage.
    const QVariantMap display = propertiesOf(co_await displayCall);
    if (display.value(u"Type"_s).toUInt() == deviceKindBattery && display.value(u"IsPresent"_s).toBool()) {
        snapshot.hasInternalBattery = true;
        // Replaces the figure from the loop, which belongs to just one battery. With batteries at
        // 40 and 80 the loop keeps the last one listed, while a combined 57 here is what gets
        // reported.
        batteryPercent = roundedPercent(display.value(u"Percentage"_s).toDouble());
    }
    if (snapshot.hasInternalBattery)
        snapshot.batteryPercent = batteryPercent;
    const QVariantMap root = propertiesOf(co_await rootCall);
    // Only without a listed adapter does OnBattery decide. If that is missing as well, it reads as
    // false and the adapter counts as connected.
    snapshot.isPowerAdapterConnected = linePowerOnline.value_or(!root.value(u"OnBattery"_s, false).toBool());
    co_return reading;
}

// Works out the charge from the energy pair, then the charge pair, and falls back to the kernel's
// own capacity figure. For example, 30000000 of 40000000 gives 75. A pair counts only if both
// numbers parse and the maximum is above 0, which also rules out a division by zero; with nothing
// readable there is no percentage.
std::optional<int> percentOf(const QString& supply)
{
    for (const auto& [now, full] :
         {std::pair{u"/energy_now"_s, u"/energy_full"_s}, std::pair{u"/charge_now"_s, u"/charge_full"_s}}) {
        bool okNow = false, okFull = false;
        const double current = hardware::readAttribute(supply + now).toDouble(&okNow);
        const double maximum = hardware::readAttribute(supply + full).toDouble(&okFull);
        if (okNow && okFull && maximum > 0)
            return roundedPercent(current / maximum * 100);
    }
    bool ok = false;
    const int capacity = hardware::readAttribute(supply + u"/capacity"_s).toInt(&ok);
    return ok ? std::optional<int>(capacity) : std::nullopt;
}

// UPower when its bus name has an owner at start, else sysfs.
class SystemPowerSource final : public PowerSource {
    Q_OBJECT
public:
    SystemPowerSource(JobService& jobs, QString busAddress, QString sysfsRoot)
        : m_jobs(jobs), m_busAddress(std::move(busAddress)), m_sysfsRoot(std::move(sysfsRoot))
    {}

    // True means only that the choice is under way. Until choose() has its answer, snapshot() is
    // empty and name() says "UPower".
    bool start() override
    {
        if (m_active)
            return true;
        choose();
        return true;
    }

    std::optional<PowerSnapshot> snapshot() const override { return m_active ? m_active->snapshot() : std::nullopt; }
    QString name() const override { return m_active ? m_active->name() : u"UPower"_s; }

private:
    QCoro::Task<> choose()
    {
        QPointer<SystemPowerSource> self(this);
        // Held by the coroutine and not by the object, so the source being asked outlives the wait
        // even if this object is destroyed.
        auto upower = std::make_unique<UPowerSource>(m_busAddress);
        const bool answers = co_await upower->answers();
        if (!self)
            co_return;
        if (answers) {
            m_active = std::move(upower);
        } else {
            log::info(u"[Tolvane] PowerMonitor: UPower is not available — reading /sys/class/power_supply"_s);
            m_active = std::make_unique<SysfsPowerSource>(m_jobs, m_sysfsRoot);
        }
        // Connected before start(), so that the first reading's changed() is passed on.
        connect(m_active.get(), &PowerSource::changed, this, &PowerSource::changed);
        m_active->start();
    }

    // Held by reference: the job service has to outlive this source.
    JobService& m_jobs;
    QString m_busAddress;
    QString m_sysfsRoot;
    std::unique_ptr<PowerSource> m_active;
};
} // namespace

// ---- one reading at a time ----

void CoalescingPowerSource::requestReading()
{
    // Noted even while a reading is pending or running. Three requests before the timer fires lead
    // to one reading; three more while that one waits for its data lead to a single further one.
    m_requested = true;
    if (m_busy)
        return;
    m_busy = true;
    QTimer::singleShot(0, this, [this] { takeReading(); });
}

QCoro::Task<> CoalescingPowerSource::takeReading()
{
    QPointer<CoalescingPowerSource> self(this);
    // Cleared before the read begins, so that it is set afterwards only by a request that came in
    // meanwhile and may not be covered by this reading.
    m_requested = false;
    const std::optional<PowerSnapshot> taken = co_await read();
    if (!self || !taken)
        co_return;
    const PowerSnapshot& reading = *taken;
    ++m_readingCount;
    // Compared before the old snapshot is overwritten on the next line.
    const bool differs = m_snapshot != reading;
    m_snapshot = reading;
    // Has to come before the repeated request, which would otherwise return at its busy check.
    m_busy = false;
    if (m_requested)
        requestReading();
    // Comes last, when the new snapshot is in place; nothing of this object is touched after its
    // listeners have run.
    if (differs)
        emit changed();
}

// ---- UPower ----

UPowerSource::UPowerSource(const QString& busAddress)
    : m_connectionName(u"tolvane-upower-"_s + QUuid::createUuid().toString(QUuid::Id128))
{
    // The random part of the name gives each source a connection of its own, which the destructor
    // can drop without cutting off another user. A failed connection shows up later, in start()
    // and answers().
    if (busAddress.isEmpty())
        QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_connectionName);
    else
        QDBusConnection::connectToBus(busAddress, m_connectionName);
}

UPowerSource::~UPowerSource() { QDBusConnection::disconnectFromBus(m_connectionName); }

QString UPowerSource::name() const { return u"UPower"_s; }

bool UPowerSource::start()
{
    QDBusConnection bus = upowerBus(m_connectionName);
    if (!bus.isConnected())
        return false;
    // The empty path subscribes to the property changes of every UPower object;
    // onPropertiesChanged() picks out the relevant ones.
    bool ok = bus.connect(upowerService, QString(), propertiesInterface, u"PropertiesChanged"_s, this,
                          SLOT(onPropertiesChanged(QDBusMessage)));
    // The connect stands before "&& ok" so that it is made even if an earlier one failed.
    ok = bus.connect(upowerService, upowerPath, upowerInterface, u"DeviceAdded"_s, this, SLOT(onDevicesChanged()))
        && ok;
    ok = bus.connect(upowerService, upowerPath, upowerInterface, u"DeviceRemoved"_s, this, SLOT(onDevicesChanged()))
        && ok;
    // Asked for after the subscriptions, so a change in between is not missed, and even if one of
    // them failed.
    requestReading();
    return ok;
}

// Asks the bus itself whether the name has an owner, which does not start UPower. No connection,
// an error and a timeout all mean no.
QCoro::Task<bool> UPowerSource::answers()
{
    const QDBusConnection bus = upowerBus(m_connectionName);
    if (!bus.isConnected())
        co_return false;
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                       u"org.freedesktop.DBus"_s, u"NameHasOwner"_s);
    call.setArguments({upowerService});
    const QDBusPendingCall pending = bus.asyncCall(call, callTimeoutMs);
    const QDBusMessage reply = co_await pending;
    co_return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().constFirst().toBool();
}

QCoro::Task<std::optional<PowerSnapshot>> UPowerSource::read()
{
    QPointer<UPowerSource> self(this);
    const UPowerReading reading = co_await readUPower(upowerBus(m_connectionName));
    // The reading may resume after this source is gone; the members are then left alone and only
    // the local result is returned.
    if (self) {
        m_linePowerPaths = reading.linePowerPaths;
        m_devicesKnown = true;
    }
    co_return reading.snapshot;
}

// Takes the whole message because the changed object's path is not among the signal's arguments.
// Changes of a single battery are ignored once the devices are known, since the display device
// reports the combined charge.
void UPowerSource::onPropertiesChanged(const QDBusMessage& message)
{
    // Until the first reading has named the line-power devices, any device may be one.
    if (message.path() == displayDevicePath || m_linePowerPaths.contains(message.path()) || !m_devicesKnown)
        requestReading();
}

// The reading that follows also renews the set of line-power paths.
void UPowerSource::onDevicesChanged() { requestReading(); }

// ---- sysfs ----

PowerSnapshot readPowerSupplies(const QString& sysfsRoot)
{
    // Works on locals only, so it can run on a worker thread.
    PowerSnapshot snapshot;
    const QDir folder(sysfsRoot + u"/class/power_supply"_s);
    bool anyMains = false;
    bool mainsOnline = false;
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString supply = folder.filePath(name);
        const QByteArray type = hardware::readAttribute(supply + u"/type"_s);
        // Either type counts as an adapter, and one that is online is enough.
        if (type == "Mains" || type == "USB") {
            anyMains = true;
            mainsOnline = mainsOnline || hardware::readAttribute(supply + u"/online"_s) == "1";
        } else if (hardware::isInternalBattery(supply)) {
            snapshot.hasInternalBattery = true;
            // An unreadable charge leaves the percentage as it was; the battery is still reported.
            if (auto percent = percentOf(supply))
                snapshot.batteryPercent = percent;
        }
    }
    // Without any adapter entry the battery decides: a desktop with neither counts as connected, a
    // laptop with only a battery as not connected.
    snapshot.isPowerAdapterConnected = anyMains ? mainsOnline : !snapshot.hasInternalBattery;
    return snapshot;
}

SysfsPowerSource::SysfsPowerSource(JobService& jobs, const QString& sysfsRoot, int pollMs)
    : m_jobs(jobs), m_root(sysfsRoot)
{
    m_timer = new QTimer(this);
    m_timer->setInterval(pollMs);
    connect(m_timer, &QTimer::timeout, this, &SysfsPowerSource::requestReading);
}

QString SysfsPowerSource::name() const { return u"sysfs"_s; }

bool SysfsPowerSource::start()
{
    // The first reading does not wait for the timer, whose first tick comes a full interval later.
    // Ticks during a slow reading merge into one request.
    requestReading();
    m_timer->start();
    return true;
}

QCoro::Task<std::optional<PowerSnapshot>> SysfsPowerSource::read()
{
    // Reading a battery's attributes can wait on the firmware: never on the main thread.
    auto reading = [root = m_root](const CancelToken&) { return readPowerSupplies(root); };
    // The job works on its own copy of the root path, so the worker thread touches no member of
    // this object.
    auto job = m_jobs.run(this, reading, CancelToken::make(), JobService::Lane::loads);
    co_return co_await job;
}

std::unique_ptr<PowerSource> makeSystemPowerSource(JobService& jobs, const QString& busAddress,
                                                   const QString& sysfsRoot)
{
    // The source reads nothing until start() is called on it.
    return std::make_unique<SystemPowerSource>(jobs, busAddress, sysfsRoot);
}

} // namespace tolvane

#include "PowerSupply.moc"

#include "moc_PowerSupply.cpp"
