/*
 * Hands out the bus connection the Linux clients share and sends calls over it. By default that is
 * the real system bus; once an address is set, a private bus is opened on first use and found
 * again by its name.
 */
#include "platform/linux/SystemBus.h"

#include <QDBusPendingCall>
#include <QUuid>
#include <qcoro/qcorodbuspendingcall.h>

namespace tolvane::systembus {
namespace {
QString g_address;
QString g_connectionName;
} // namespace

QDBusConnection connection()
{
    if (g_address.isEmpty())
        return QDBusConnection::systemBus();
    if (g_connectionName.isEmpty()) {
        g_connectionName = QStringLiteral("tolvane-system-bus-") + QUuid::createUuid().toString(QUuid::Id128);
        return QDBusConnection::connectToBus(g_address, g_connectionName);
    }
    return QDBusConnection(g_connectionName);
}

void setAddress(const QString& newAddress)
{
    // Forgetting the name as well makes the next connection() open the new address instead of
    // returning the old link.
    if (!g_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(g_connectionName);
    g_connectionName.clear();
    g_address = newAddress;
}

QString address() { return g_address; }

QCoro::Task<QDBusMessage> call(QDBusMessage message, int timeoutMs)
{
    const QDBusPendingCall pending = connection().asyncCall(message, timeoutMs);
    co_return co_await pending;
}

} // namespace tolvane::systembus
