#include "system/HelperXPCClient.h"

#include "helper/HelperBusNames.h"
#include "platform/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
void logFailure(const QString& description)
{
    log::warning(u"[Tolvane] HelperXPCClient: XPC call failed: %1"_s.arg(description));
}
} // namespace

HelperXPCClient::HelperXPCClient(QObject* parent) : QObject(parent) {}

HelperXPCClient::~HelperXPCClient()
{
    dropConnection();
}

void HelperXPCClient::setBusAddress(const QString& address)
{
    dropConnection();
    m_address = address;
}

void HelperXPCClient::dropConnection()
{
    delete m_watcher;
    m_watcher = nullptr;
    if (m_connected && !m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    m_connected = false;
    m_connectionName.clear();
}

QDBusConnection HelperXPCClient::connectIfNeeded()
{
    if (m_connected) {
        QDBusConnection existing(m_connectionName);
        if (existing.isConnected())
            return existing;
        dropConnection();
    }
    m_connectionName = u"tolvane-helper-client-"_s + QUuid::createUuid().toString(QUuid::Id128);
    QDBusConnection connection = m_address.isEmpty()
        ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_connectionName)
        : QDBusConnection::connectToBus(m_address, m_connectionName);
    m_connected = true;
    if (connection.isConnected()) {
        m_watcher = new QDBusServiceWatcher(QString::fromLatin1(helperbus::busName), connection,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& newOwner) { emit helperOwnerChanged(newOwner); });
    }
    return connection;
}

void HelperXPCClient::call(const QString& method, const QVariantList& arguments)
{
    QDBusConnection connection = connectIfNeeded();
    if (!connection.isConnected()) {
        logFailure(connection.lastError().isValid() ? connection.lastError().message()
                                                    : u"the system bus is not reachable"_s);
        dropConnection(); // the next call tries again
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(helperbus::busName),
        QString::fromLatin1(helperbus::objectPath), QString::fromLatin1(helperbus::commandInterface), method);
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(message, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* w) {
        if (w->isError())
            logFailure(w->error().message());
        w->deleteLater();
    });
}

void HelperXPCClient::pause() { call(u"pause"_s, {}); }
void HelperXPCClient::resume() { call(u"resume"_s, {}); }

void HelperXPCClient::setMinAmplitude(double amplitude, qint64 cooldownMs)
{
    call(u"setMinAmplitude"_s, {QVariant::fromValue(amplitude), QVariant::fromValue(qlonglong(cooldownMs))});
}

void HelperXPCClient::requestStatus(std::function<void(std::optional<Status>)> reply)
{
    QDBusConnection connection = connectIfNeeded();
    if (!connection.isConnected()) {
        logFailure(u"the system bus is not reachable"_s);
        dropConnection();
        reply(std::nullopt);
        return;
    }
    const QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(helperbus::busName),
        QString::fromLatin1(helperbus::objectPath), QString::fromLatin1(helperbus::commandInterface), u"requestStatus"_s);
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(message, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [reply = std::move(reply)](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<bool, double, qlonglong> result = *w;
        w->deleteLater();
        if (result.isError()) {
            logFailure(result.error().message());
            reply(std::nullopt);
            return;
        }
        reply(Status{result.argumentAt<0>(), result.argumentAt<1>(), result.argumentAt<2>()});
    });
}

} // namespace tolvane
