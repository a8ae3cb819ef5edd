/*
 * Runs python3-dbusmock's UPower template on a private system bus and drives it over D-Bus. The
 * constructor needs the bus first, then starts the mock with that bus's address, and last waits
 * for the service name to be owned. Device helpers go through one blocking call and reduce the
 * reply to success or failure, while sendUpdate() returns without waiting. Calls share one named
 * connection, which exists from construction to destruction, so check isRunning() first.
 */
#include "UPowerMock.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUuid>

namespace tolvane::test {
namespace {
const QString service = QStringLiteral("org.freedesktop.UPower");
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString deviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
const QString python = QStringLiteral("/usr/bin/python3");

bool succeeded(const QDBusMessage& reply) { return reply.type() == QDBusMessage::ReplyMessage; }

// Wraps each value in a QDBusVariant under the same key. The type stored in the QVariant is the
// type sent, so a uint property must be passed as a uint.
QVariantMap asVariants(const QVariantMap& properties)
{
    QVariantMap wrapped;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        wrapped.insert(it.key(), QVariant::fromValue(QDBusVariant(it.value())));
    return wrapped;
}

// Only builds the message, so that the blocking and the asynchronous senders address the mock in
// the same way.
QDBusMessage mockCall(const QString& method, const QVariantList& arguments, const QString& path)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        service, path.isEmpty() ? QStringLiteral("/org/freedesktop/UPower") : path, mockInterface, method);
    message.setArguments(arguments);
    return message;
}
} // namespace

bool UPowerMock::available()
{
    // The import runs in the same interpreter that later starts the mock, so a module installed
    // for another Python does not count.
    return haveProgram(QStringLiteral("dbus-daemon"))
        && runCommand(python, {QStringLiteral("-c"), QStringLiteral("import dbusmock")}) == 0;
}

// The UUID gives each instance its own entry in Qt's process-wide table of named connections.
UPowerMock::UPowerMock() : m_connectionName(QStringLiteral("upower-mock-") + QUuid::createUuid().toString(QUuid::Id128))
{
    if (!m_bus.isRunning())
        return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Makes the mock, which looks for the system bus, join the private one instead.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_bus.address());
    if (!m_mock.start(
            python,
            {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"), QStringLiteral("upower")},
            env))
        return;
    QDBusConnection connection = QDBusConnection::connectToBus(m_bus.address(), m_connectionName);
    // A started process does not own its name yet; calls made before that would fail.
    m_running = waitFor([&] { return connection.interface()->isServiceRegistered(service).value(); }, 10000);
}

UPowerMock::~UPowerMock()
{
    // The bus outlives both steps: m_bus is declared first and so is destroyed last.
    m_mock.stop();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

QString UPowerMock::devicePath(const QString& device)
{
    return QStringLiteral("/org/freedesktop/UPower/devices/") + device;
}

QDBusMessage UPowerMock::callMock(const QString& method, const QVariantList& arguments, const QString& path)
{
    // After 5 seconds without an answer this returns an error message, which succeeded() turns
    // into false.
    return QDBusConnection(m_connectionName).call(mockCall(method, arguments, path), QDBus::Block, 5000);
}

bool UPowerMock::addAC(const QString& device)
{
    return succeeded(callMock(QStringLiteral("AddAC"), {device, QStringLiteral("Mock AC")}));
}

bool UPowerMock::addDischargingBattery(const QString& device, double percentage)
{
    return succeeded(callMock(QStringLiteral("AddDischargingBattery"),
                              {device, QStringLiteral("Mock Battery"), percentage, qlonglong(3600)}));
}

bool UPowerMock::setUpDisplayBattery(double percentage)
{
    // Type battery, state discharging, present, warning level none.
    return succeeded(callMock(QStringLiteral("SetupDisplayDevice"),
                              {2u, 2u, percentage, percentage, 100.0, 10.0, qlonglong(3600), qlonglong(0), true,
                               QStringLiteral("battery"), 1u}));
}

bool UPowerMock::addOtherDevice(const QString& device, uint kind)
{
    // Added as a battery by the template, then made a device that does not power the system.
    return succeeded(callMock(QStringLiteral("AddChargingBattery"),
                              {device, QStringLiteral("Mock Device"), 50.0, qlonglong(600)}))
        && updateDevice(devicePath(device), {{QStringLiteral("Type"), kind}, {QStringLiteral("PowerSupply"), false}});
}

bool UPowerMock::updateDevice(const QString& path, const QVariantMap& properties)
{
    return succeeded(callMock(QStringLiteral("UpdateProperties"), {deviceInterface, asVariants(properties)}, path));
}

QDBusPendingCall UPowerMock::sendUpdate(const QString& path, const QVariantMap& properties)
{
    // The caller may drop the returned handle or wait on it; errors show up only there.
    return QDBusConnection(m_connectionName)
        .asyncCall(mockCall(QStringLiteral("UpdateProperties"), {deviceInterface, asVariants(properties)}, path), 5000);
}

} // namespace tolvane::test
