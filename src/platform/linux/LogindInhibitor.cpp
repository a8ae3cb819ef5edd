/*
 * Takes systemd-logind inhibitor locks over the system bus and lists the ones in force. inhibit()
 * sends the request, waits without blocking and wraps a private copy of the returned file
 * descriptor in an InhibitorLock, which closes it when released, overwritten or destroyed. Both
 * calls give up early when the bus is not connected and turn a D-Bus error reply into an error
 * text.
 */
#include "platform/linux/LogindInhibitor.h"

#include "platform/linux/SystemBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tolvane::logind {
namespace {
QDBusMessage managerCall(const QString& method)
{
    return QDBusMessage::createMethodCall(u"org.freedesktop.login1"_s, u"/org/freedesktop/login1"_s,
                                          u"org.freedesktop.login1.Manager"_s, method);
}
constexpr int callTimeoutMs = 5000;

QString unreachable() { return u"The system bus is not reachable."_s; }
} // namespace

InhibitorLock& InhibitorLock::operator=(InhibitorLock&& other) noexcept
{
    // Moving a lock onto itself must do nothing: release() would close the very descriptor being
    // kept.
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void InhibitorLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Back to -1, so a second release() cannot close a descriptor number the process has since
    // reused.
    m_fd = -1;
}

QCoro::Task<Expected<InhibitorLock, QString>> inhibit(QString what, QString who, QString why, QString mode)
{
    if (!systembus::connection().isConnected())
        co_return Unexpected(unreachable());
    QDBusMessage message = managerCall(u"Inhibit"_s);
    message.setArguments({what, who, why, mode});
    const QDBusMessage reply = co_await systembus::call(message, callTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        co_return Unexpected(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
    if (reply.arguments().isEmpty() || !reply.arguments().first().canConvert<QDBusUnixFileDescriptor>())
        co_return Unexpected(u"logind returned no inhibitor"_s);
    // The reply's descriptor is closed with its QDBusUnixFileDescriptor, so the lock needs a
    // duplicate to outlive this coroutine. Asking for 3 or above keeps the duplicate off the
    // standard streams 0 to 2.
    const auto descriptor = reply.arguments().first().value<QDBusUnixFileDescriptor>();
    if (!descriptor.isValid())
        co_return Unexpected(u"logind returned no inhibitor"_s);
    // Our own copy, closed on exec so no child process keeps the lock alive.
    const int fd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    if (fd < 0)
        co_return Unexpected(u"could not keep the inhibitor"_s);
    co_return InhibitorLock(fd);
}

QCoro::Task<Expected<QList<InhibitorInfo>, QString>> listInhibitors()
{
    if (!systembus::connection().isConnected())
        co_return Unexpected(unreachable());
    const QDBusMessage message = managerCall(u"ListInhibitors"_s);
    const QDBusMessage reply = co_await systembus::call(message, callTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        co_return Unexpected(reply.errorMessage());
    QList<InhibitorInfo> result;
    if (reply.arguments().isEmpty())
        co_return result;
    const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        InhibitorInfo info;
        uint uid = 0, pid = 0;
        argument.beginStructure();
        // The order must follow the wire structure, four strings and then two unsigned integers;
        // uid and pid are read but not kept.
        argument >> info.what >> info.who >> info.why >> info.mode >> uid >> pid;
        argument.endStructure();
        result.append(info);
    }
    argument.endArray();
    co_return result;
}

} // namespace tolvane::logind
