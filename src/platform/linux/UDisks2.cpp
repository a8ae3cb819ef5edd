/*
 * Asks UDisks2 for its whole object tree in one call, flattens it into plain records of mounted
 * filesystems, and unmounts one such record on request. The reply is first decoded into nested
 * maps, so that a block device can look up its drive by object path without another call.
 * Unmounting relies on the paths and drive flags kept in the record, that is, on the state at
 * listing time. Bus errors come back as values holding the D-Bus name and message.
 */
#include "platform/linux/UDisks2.h"

#include "platform/linux/SystemBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace tolvane::udisks {
namespace {
const QString service = u"org.freedesktop.UDisks2"_s;
const QString blockInterface = u"org.freedesktop.UDisks2.Block"_s;
const QString filesystemInterface = u"org.freedesktop.UDisks2.Filesystem"_s;
const QString driveInterface = u"org.freedesktop.UDisks2.Drive"_s;
constexpr int callTimeoutMs = 25000; // unmounting a slow stick takes a while

using InterfaceMap = QMap<QString, QVariantMap>;
using ObjectMap = QMap<QString, InterfaceMap>;

// Unpacks an array of byte arrays, which arrives inside its variant still in marshalled form. A
// missing property gives an empty list, which mountedIn() takes as not mounted.
QList<QByteArray> byteStrings(const QVariant& value)
{
    QList<QByteArray> result;
    if (!value.canConvert<QDBusArgument>())
        return result;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QByteArray bytes;
        argument >> bytes;
        result.append(bytes);
    }
    argument.endArray();
    return result;
}

// UDisks2 sends paths as bytes with a closing zero, so the text ends at the first one: the five
// bytes of "/mnt" plus zero give "/mnt". Bytes without a zero are taken whole.
QString decodeByteString(QByteArray bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromLocal8Bit(bytes);
}

// Reads three levels: object path, then interface name, then properties. Each begin call needs its
// matching end at the same level, or the entries after it would be read from the wrong depth.
ObjectMap readObjects(const QDBusArgument& argument)
{
    ObjectMap objects;
    argument.beginMap();
    while (!argument.atEnd()) {
        argument.beginMapEntry();
        QDBusObjectPath path;
        argument >> path;
        InterfaceMap interfaces;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            QString name;
            QVariantMap properties;
            argument >> name >> properties;
            argument.endMapEntry();
            interfaces.insert(name, properties);
        }
        argument.endMap();
        argument.endMapEntry();
        objects.insert(path.path(), interfaces);
    }
    argument.endMap();
    return objects;
}

Error errorOf(const QDBusMessage& reply) { return {reply.errorName(), reply.errorMessage()}; }

Error unreachable() { return {u"org.freedesktop.DBus.Error.Disconnected"_s, u"The system bus is not reachable."_s}; }

QCoro::Task<Expected<Ok, Error>> callWithOptions(QString path, QString interface, QString method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    // Unmount, Eject and PowerOff each take one dictionary of options; an empty one asks for the
    // defaults.
    message.setArguments({QVariantMap()});
    const QDBusMessage reply = co_await systembus::call(message, callTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        co_return Unexpected(errorOf(reply));
    co_return Ok{};
}

QList<MountedFilesystem> mountedIn(const ObjectMap& objects)
{
    QList<MountedFilesystem> result;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const InterfaceMap& interfaces = it.value();
        if (!interfaces.contains(filesystemInterface) || !interfaces.contains(blockInterface))
            continue;
        const QList<QByteArray> mountPoints = byteStrings(interfaces[filesystemInterface].value(u"MountPoints"_s));
        // An empty list is how UDisks2 shows a filesystem that is not mounted anywhere.
        if (mountPoints.isEmpty())
            continue;
        const QVariantMap& block = interfaces[blockInterface];
        MountedFilesystem filesystem;
        filesystem.blockPath = it.key();
        filesystem.mountPoint = decodeByteString(mountPoints.first());
        filesystem.label = block.value(u"IdLabel"_s).toString();
        filesystem.hintSystem = block.value(u"HintSystem"_s).toBool();
        filesystem.hintIgnore = block.value(u"HintIgnore"_s).toBool();
        filesystem.drivePath = block.value(u"Drive"_s).value<QDBusObjectPath>().path();
        // A missing Drive property yields an empty path. It is stored as "/", the value
        // unmountAndEject() tests for no drive.
        if (filesystem.drivePath.isEmpty())
            filesystem.drivePath = u"/"_s;
        // The drive is another object of the same reply. When it is absent, the three flags keep
        // their false defaults and unmountAndEject() goes no further than the unmount.
        const auto drive = objects.constFind(filesystem.drivePath);
        if (drive != objects.cend() && drive->contains(driveInterface)) {
            const QVariantMap& properties = (*drive)[driveInterface];
            filesystem.driveRemovable = properties.value(u"Removable"_s).toBool();
            filesystem.driveEjectable = properties.value(u"Ejectable"_s).toBool();
            filesystem.driveCanPowerOff = properties.value(u"CanPowerOff"_s).toBool();
        }
        result.append(filesystem);
    }
    return result;
}
} // namespace

bool Error::isBusy() const { return name == u"org.freedesktop.UDisks2.Error.DeviceBusy"_s; }

QCoro::Task<Expected<QList<MountedFilesystem>, Error>> mountedFilesystems()
{
    if (!systembus::connection().isConnected())
        co_return Unexpected(unreachable());
    const QDBusMessage message = QDBusMessage::createMethodCall(
        service, u"/org/freedesktop/UDisks2"_s, u"org.freedesktop.DBus.ObjectManager"_s, u"GetManagedObjects"_s);
    const QDBusMessage reply = co_await systembus::call(message, callTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        co_return Unexpected(errorOf(reply));
    if (reply.arguments().isEmpty())
        co_return QList<MountedFilesystem>();
    co_return mountedIn(readObjects(reply.arguments().first().value<QDBusArgument>()));
}

// Takes the record by value because the coroutine still reads its drive fields after the unmount
// has been answered, when an object behind a reference could be gone.
QCoro::Task<Expected<Ok, Error>> unmountAndEject(MountedFilesystem filesystem)
{
    if (!systembus::connection().isConnected())
        co_return Unexpected(unreachable());
    const auto unmounted = co_await callWithOptions(filesystem.blockPath, filesystemInterface, u"Unmount"_s);
    // A failed unmount returns before the drive is touched, so a busy filesystem leaves its drive
    // running.
    if (!unmounted || filesystem.drivePath == u"/"_s)
        co_return unmounted;
    // Eject is tested first, so a drive with both flags is ejected and not powered off. With
    // neither flag, the unmount alone counts as success.
    if (filesystem.driveEjectable)
        co_return co_await callWithOptions(filesystem.drivePath, driveInterface, u"Eject"_s);
    if (filesystem.driveCanPowerOff)
        co_return co_await callWithOptions(filesystem.drivePath, driveInterface, u"PowerOff"_s);
    co_return Ok{};
}

} // namespace tolvane::udisks
