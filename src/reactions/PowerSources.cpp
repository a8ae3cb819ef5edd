/*
 * Provides two ways to read the power state, both delivering the same PowerSnapshot: UPower over
 * D-Bus and the kernel's sysfs files. The UPower source subscribes to signals and passes them on
 * as changed(), while the sysfs source polls with a timer and emits changed() when a reading
 * differs from the last. In both cases changed() carries no data; the receiver calls snapshot()
 * for a fresh reading. makeSystemPowerSource prefers UPower and falls back to sysfs when the
 * service is not on the bus.
 */
#include "reactions/PowerSources.h"

#include "platform/Log.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUuid>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
const QString upowerService = u"org.freedesktop.UPower"_s;
const QString upowerPath = u"/org/freedesktop/UPower"_s;
const QString upowerInterface = u"org.freedesktop.UPower"_s;
const QString deviceInterface = u"org.freedesktop.UPower.Device"_s;
const QString propertiesInterface = u"org.freedesktop.DBus.Properties"_s;
// Applies to one call. snapshot() makes several in a row and blocks its thread meanwhile, so a
// silent service can hold it up for longer than this.
constexpr int callTimeoutMs = 2000;
constexpr uint deviceKindLinePower = 1;
constexpr uint deviceKindBattery = 2;

// Rounds to the nearest whole number, halves away from zero: 66.5 gives 67.
int roundedPercent(double value) { return int(std::lround(value)); }

class UPowerSource final : public PowerSource {
    Q_OBJECT
public:
    // The unique name gives this object its own bus connection, so the destructor can close it
    // without disturbing others in the process. An empty address selects the system bus.
    explicit UPowerSource(const QString& address)
        : m_connectionName(u"tolvane-upower-"_s + QUuid::createUuid().toString(QUuid::Id128)),
          m_connection(address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_connectionName)
                                         : QDBusConnection::connectToBus(address, m_connectionName))
    {
    }
    ~UPowerSource() override { QDBusConnection::disconnectFromBus(m_connectionName); }

    QString name() const override { return u"UPower"_s; }

    bool start() override
    {
        if (!m_connection.isConnected())
            return false;
        // The empty path matches every object of the service, so one subscription covers the
        // devices as well as the root object.
        bool ok = m_connection.connect(upowerService, QString(), propertiesInterface, u"PropertiesChanged"_s, this,
                                       SLOT(onSignal()));
        // The connect call stands before "&& ok" so that it is made even when an earlier
        // subscription failed; the other order would skip it.
        ok = m_connection.connect(upowerService, upowerPath, upowerInterface, u"DeviceAdded"_s, this, SLOT(onSignal())) && ok;
        ok = m_connection.connect(upowerService, upowerPath, upowerInterface, u"DeviceRemoved"_s, this, SLOT(onSignal())) && ok;
        return ok;
    }

    // Tells whether the service is registered now, which an open connection alone does not show.
    bool answers()
    {
        return m_connection.isConnected() && m_connection.interface()
            && m_connection.interface()->isServiceRegistered(upowerService).value();
    }

    PowerSnapshot snapshot() override
    {
        PowerSnapshot snapshot;
        // A failed call yields an empty map, so the lookups below fall back to their defaults.
        const QVariantMap root = properties(upowerPath, upowerInterface);
        std::optional<bool> linePowerOnline;
        std::optional<int> batteryPercent;
        const QDBusMessage reply = m_connection.call(
            QDBusMessage::createMethodCall(upowerService, upowerPath, upowerInterface, u"EnumerateDevices"_s),
            QDBus::Block, callTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const auto paths = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst());
            for (const QDBusObjectPath& path : paths) {
                const QVariantMap device = properties(path.path(), deviceInterface);
                const bool hasType = device.contains(u"Type"_s);
                const uint type = device.value(u"Type"_s).toUInt();
                // A device that reports no type but has an Online property is taken as a charger.
                if ((hasType && type == deviceKindLinePower) || (!hasType && device.contains(u"Online"_s))) {
                    // One online charger is enough: with one offline and one online the result is
                    // true. The optional stays empty if no charger was listed, which the last step
                    // relies on.
                    linePowerOnline = linePowerOnline.value_or(false) || device.value(u"Online"_s).toBool();
                } else if (type == deviceKindBattery && device.value(u"PowerSupply"_s).toBool()) {
                    // PowerSupply is false for batteries of peripherals such as a mouse, which
                    // must not count as the computer's own.
                    snapshot.hasInternalBattery = true;
                    // A missing IsPresent counts as present. With several batteries the last one
                    // listed sets this value, until the display device replaces it.
                    if (device.value(u"IsPresent"_s, true).toBool() && device.contains(u"Percentage"_s))
                        batteryPercent = roundedPercent(device.value(u"Percentage"_s).toDouble());
                }
            }
        }
        // The display device combines every internal battery into one percentage.
        const QVariantMap display = properties(upowerPath + u"/devices/DisplayDevice"_s, deviceInterface);
        if (display.value(u"Type"_s).toUInt() == deviceKindBattery && display.value(u"IsPresent"_s).toBool()) {
            snapshot.hasInternalBattery = true;
            batteryPercent = roundedPercent(display.value(u"Percentage"_s).toDouble());
        }
        if (snapshot.hasInternalBattery)
            snapshot.batteryPercent = batteryPercent;
        // Charger devices decide when there are some; otherwise the negated OnBattery does. If
        // nothing answers, the result is a connected adapter and no battery.
        snapshot.isPowerAdapterConnected = linePowerOnline.value_or(!root.value(u"OnBattery"_s, false).toBool());
        return snapshot;
    }

private slots:
    void onSignal() { emit changed(); }

private:
    QVariantMap properties(const QString& path, const QString& interface)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(upowerService, path, propertiesInterface, u"GetAll"_s);
        call.setArguments({interface});
        const QDBusMessage reply = m_connection.call(call, QDBus::Block, callTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    }

    // Must stay declared before m_connection, whose initialiser uses this name.
    QString m_connectionName;
    QDBusConnection m_connection;
};

class SysfsPowerSource final : public PowerSource {
    Q_OBJECT
public:
    SysfsPowerSource(const QString& root, int pollMs) : m_root(root)
    {
        m_timer = new QTimer(this);
        m_timer->setInterval(pollMs);
        connect(m_timer, &QTimer::timeout, this, [this] {
            // Only a difference is announced, so a steady battery causes no refresh in the
            // receiver.
            const PowerSnapshot now = snapshot();
            if (!m_last || *m_last != now) {
                m_last = now;
                emit changed();
            }
        });
    }

    QString name() const override { return u"sysfs"_s; }

    bool start() override
    {
        // The baseline is taken before the timer starts; without it the first tick would announce
        // a change even if nothing had changed.
        m_last = snapshot();
        m_timer->start();
        return true;
    }

    PowerSnapshot snapshot() override
    {
        PowerSnapshot snapshot;
        const QDir folder(m_root + u"/class/power_supply"_s);
        bool anyMains = false;
        bool mainsOnline = false;
        for (const QString& name : folder.entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString supply = folder.filePath(name);
            const QString type = read(supply, u"type"_s);
            // Laptops charged over USB list their supply as USB, so it counts like a mains
            // adapter.
            if (type == u"Mains"_s || type == u"USB"_s) {
                anyMains = true;
                mainsOnline = mainsOnline || read(supply, u"online"_s) == u"1"_s;
            } else if (type == u"Battery"_s && read(supply, u"scope"_s) != u"Device"_s) {
                // Only an explicit 0 skips the battery; a missing file reads as empty and counts
                // as present.
                if (read(supply, u"present"_s) == u"0"_s)
                    continue;
                snapshot.hasInternalBattery = true;
                // A battery without a usable level leaves the percentage of an earlier one in
                // place.
                if (auto percent = percentOf(supply))
                    snapshot.batteryPercent = percent;
            }
        }
        // Without any adapter entry, a machine with a battery counts as unplugged and one without
        // a battery as running on mains.
        snapshot.isPowerAdapterConnected = anyMains ? mainsOnline : !snapshot.hasInternalBattery;
        return snapshot;
    }

private:
    static QString read(const QString& folder, const QString& file)
    {
        QFile f(folder + u'/' + file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Sysfs values end in a line break; untrimmed, comparisons such as the one with "1" would
        // fail.
        return QString::fromLatin1(f.read(256)).trimmed();
    }

    static std::optional<int> percentOf(const QString& supply)
    {
        // Energy is tried first, then charge, since a battery may offer just one of the pairs. For
        // example, 33,500,000 of 50,000,000 gives 67. Both files must parse and the full value
        // must be positive, which also rules out a division by zero.
        for (const auto& [now, full] : {std::pair{u"energy_now"_s, u"energy_full"_s}, std::pair{u"charge_now"_s, u"charge_full"_s}}) {
            bool okNow = false, okFull = false;
            const double current = read(supply, now).toDouble(&okNow);
            const double maximum = read(supply, full).toDouble(&okFull);
            if (okNow && okFull && maximum > 0)
                return roundedPercent(current / maximum * 100);
        }
        // The kernel's own whole-number percentage is the last resort; if that is unreadable too,
        // the level is unknown rather than 0.
        bool ok = false;
        const int capacity = read(supply, u"capacity"_s).toInt(&ok);
        return ok ? std::optional<int>(capacity) : std::nullopt;
    }

    QString m_root;
    QTimer* m_timer = nullptr;
    std::optional<PowerSnapshot> m_last;
};
} // namespace

std::unique_ptr<PowerSource> makeUPowerSource(const QString& busAddress)
{
    return std::make_unique<UPowerSource>(busAddress);
}

std::unique_ptr<PowerSource> makeSysfsPowerSource(const QString& sysfsRoot, int pollMs)
{
    return std::make_unique<SysfsPowerSource>(sysfsRoot, pollMs);
}

std::unique_ptr<PowerSource> makeSystemPowerSource()
{
    auto upower = std::make_unique<UPowerSource>(QString());
    // Decided once, at creation: if UPower goes away later, the source is not exchanged.
    if (upower->answers())
        return upower;
    log::info(u"[Tolvane] PowerMonitor: UPower is not available — reading /sys/class/power_supply"_s);
    return makeSysfsPowerSource();
}

} // namespace tolvane

#include "PowerSources.moc"
