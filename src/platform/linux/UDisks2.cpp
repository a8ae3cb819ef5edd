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

QString decodeByteString(QByteArray bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromLocal8Bit(bytes);
}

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

Error errorOf(const QDBusMessage& reply)
{
    return {reply.errorName(), reply.errorMessage()};
}

std::optional<Error> callWithOptions(const QString& path, const QString& interface, const QString& method)
{
    QDBusConnection bus = systembus::connection();
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments({QVariantMap()});
    const QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return errorOf(reply);
    return std::nullopt;
}
} // namespace

bool Error::isBusy() const
{
    return name == u"org.freedesktop.UDisks2.Error.DeviceBusy"_s;
}

Expected<QList<MountedFilesystem>, Error> mountedFilesystems()
{
    QDBusConnection bus = systembus::connection();
    if (!bus.isConnected())
        return Unexpected(Error{u"org.freedesktop.DBus.Error.Disconnected"_s, u"The system bus is not reachable."_s});
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(service, u"/org/freedesktop/UDisks2"_s,
                                            u"org.freedesktop.DBus.ObjectManager"_s, u"GetManagedObjects"_s),
                                        QDBus::Block, callTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return Unexpected(errorOf(reply));
    if (reply.arguments().isEmpty())
        return QList<MountedFilesystem>();
    const ObjectMap objects = readObjects(reply.arguments().first().value<QDBusArgument>());

    QList<MountedFilesystem> result;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const InterfaceMap& interfaces = it.value();
        if (!interfaces.contains(filesystemInterface) || !interfaces.contains(blockInterface))
            continue;
        const QList<QByteArray> mountPoints = byteStrings(interfaces[filesystemInterface].value(u"MountPoints"_s));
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
        if (filesystem.drivePath.isEmpty())
            filesystem.drivePath = u"/"_s;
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

std::optional<Error> unmountAndEject(const MountedFilesystem& filesystem)
{
    if (!systembus::connection().isConnected())
        return Error{u"org.freedesktop.DBus.Error.Disconnected"_s, u"The system bus is not reachable."_s};
    if (auto error = callWithOptions(filesystem.blockPath, filesystemInterface, u"Unmount"_s))
        return error;
    if (filesystem.drivePath == u"/"_s)
        return std::nullopt;
    if (filesystem.driveEjectable)
        return callWithOptions(filesystem.drivePath, driveInterface, u"Eject"_s);
    if (filesystem.driveCanPowerOff)
        return callWithOptions(filesystem.drivePath, driveInterface, u"PowerOff"_s);
    return std::nullopt;
}

} // namespace tolvane::udisks
