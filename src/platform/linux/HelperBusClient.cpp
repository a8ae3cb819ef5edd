/*
 * Client side of the sensor daemon's bus interface: sends it commands, reads its status and passes
 * its signals on as Qt signals. Commands, status requests and listen() all go through
 * connection(), which opens a private connection on first use and replaces it once it is dead. The
 * watcher and the signal subscriptions belong to that connection, so dropConnection() resets them
 * together. After a reconnect or a new bus address, listen() has to be called again; isListening()
 * tells when.
 */
#include "platform/linux/HelperBusClient.h"

#include "helper/HelperBusNames.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QUuid>
#include <qcoro/qcorodbuspendingcall.h>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
constexpr int callTimeoutMs = 5000;

QString name(const char* latin1) { return QString::fromLatin1(latin1); }

QDBusMessage commandCall(const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(name(helperbus::busName), name(helperbus::objectPath),
                                                          name(helperbus::commandInterface), method);
    message.setArguments(arguments);
    return message;
}
} // namespace

HelperBusClient::HelperBusClient(QObject* parent) : QObject(parent) {}

HelperBusClient::~HelperBusClient() { dropConnection(); }

void HelperBusClient::setBusAddress(const QString& address)
{
    // Closes whatever was opened with the old address; the next use connects to the new one.
    dropConnection();
    m_address = address;
}

void HelperBusClient::dropConnection()
{
    // The watcher goes first, because it holds its own reference to the connection about to be
    // closed.
    delete m_watcher;
    m_watcher = nullptr;
    if (m_connected && !m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    m_connected = false;
    // The signal subscriptions ended with the connection, so listen() must not take its early
    // return any more.
    m_listening = false;
    m_connectionName.clear();
}

Expected<QDBusConnection, QString> HelperBusClient::connection()
{
    if (m_connected) {
        QDBusConnection existing(m_connectionName);
        if (existing.isConnected())
            return existing;
        // A bus that went away leaves a dead connection under the old name. It is cleared here,
        // and a new one is made below in the same call.
        dropConnection();
    }
    // A new name for each attempt: connectToBus returns the existing connection when the name is
    // known, which after a failure would be the broken one.
    m_connectionName = u"tolvane-helper-client-"_s + QUuid::createUuid().toString(QUuid::Id128);
    QDBusConnection connection = m_address.isEmpty()
        ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_connectionName)
        : QDBusConnection::connectToBus(m_address, m_connectionName);
    // Set before the check, because even a failed attempt is registered under its name, and
    // dropConnection() removes it only when this flag is set.
    m_connected = true;
    if (!connection.isConnected()) {
        const QString why = connection.lastError().isValid() ? connection.lastError().message()
                                                             : u"the system bus is not reachable"_s;
        dropConnection(); // the next use tries again
        return Unexpected(why);
    }
    // Reports the daemon starting, stopping or being replaced; newOwner is empty when the name
    // lost its owner. Since connection() creates the watcher, helperOwnerChanged cannot be emitted
    // before the first use.
    m_watcher = new QDBusServiceWatcher(name(helperbus::busName), connection, QDBusServiceWatcher::WatchForOwnerChange,
                                        this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { emit helperOwnerChanged(newOwner); });
    return connection;
}

namespace {
// A daemon that no one provides reads as not installed; any other failure keeps the bus's own words.
QString errorText(const QString& name, const QString& message)
{
    // Both errors mean that nobody holds the daemon's name and the bus could not start it, so they
    // share one text. A timeout, for example, keeps its own message.
    if (name == u"org.freedesktop.DBus.Error.ServiceUnknown"_s
        || name == u"org.freedesktop.DBus.Error.NameHasNoOwner"_s)
        return HelperBusClient::notInstalledError();
    return message;
}
} // namespace

QCoro::Task<Expected<Ok, QString>> HelperBusClient::call(const QString& method, const QVariantList& arguments)
{
    const auto bus = connection();
    if (!bus)
        co_return Unexpected(bus.error());
    // Method and arguments are copied into the message before the first suspension, so the
    // caller's references are not needed afterwards.
    const QDBusPendingCall pending = bus->asyncCall(commandCall(method, arguments), callTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() == QDBusMessage::ErrorMessage)
        co_return Unexpected(errorText(reply.errorName(), reply.errorMessage()));
    co_return Ok{};
}

QString HelperBusClient::notInstalledError() { return u"the sensor daemon is not installed"_s; }

QCoro::Task<Expected<HelperStatus, QString>> HelperBusClient::requestStatus()
{
    const auto bus = connection();
    if (!bus)
        co_return Unexpected(bus.error());
    const QDBusPendingCall pending = bus->asyncCall(commandCall(name(helperbus::methodRequestStatus), {}),
                                                    callTimeoutMs);
    co_await pending;
    // The typed view also checks the signature: a reply that does not carry bool, double and
    // 64-bit integer counts as an error here, so the fields below are read only from a matching
    // one.
    const QDBusPendingReply<bool, double, qlonglong> reply = pending;
    if (reply.isError())
        co_return Unexpected(errorText(reply.error().name(), reply.error().message()));
    co_return HelperStatus{reply.argumentAt<0>(), reply.argumentAt<1>(), reply.argumentAt<2>()};
}

bool HelperBusClient::listen()
{
    // Makes repeated calls harmless: an active subscription is not made twice, which could deliver
    // each signal twice.
    if (isListening())
        return true;
    auto bus = connection();
    if (!bus)
        return false;
    // Naming the daemon's bus name makes the bus deliver only signals sent by its current owner.
    const QString service = name(helperbus::busName);
    const QString path = name(helperbus::objectPath);
    const QString interface = name(helperbus::signalInterface);
    const bool slap = bus->connect(service, path, interface, name(helperbus::signalSlap), this,
                                   SLOT(onSlap(QVariantMap)));
    const bool started = bus->connect(service, path, interface, name(helperbus::signalHelperDidStart), this,
                                      SLOT(onHelperDidStart()));
    // Both subscriptions must succeed; with just one in place the client counts as not listening,
    // and the next call tries again.
    m_listening = slap && started;
    return m_listening;
}

bool HelperBusClient::isListening() const
{
    // The flags alone are not enough, since the bus can vanish without dropConnection() having
    // run; the live state of the connection decides.
    return m_listening && m_connected && QDBusConnection(m_connectionName).isConnected();
}

void HelperBusClient::onSlap(const QVariantMap& info) { emit slapReceived(info); }

void HelperBusClient::onHelperDidStart() { emit helperDidStart(); }

} // namespace tolvane

#include "moc_HelperBusClient.cpp"
