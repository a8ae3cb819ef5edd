#include "platform/linux/DesktopPortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <qcoro/qcorodbuspendingcall.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace tolvane::portal {

QCoro::Task<Expected<ColorScheme, QString>> readColorScheme(int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return Unexpected(u"The session bus is not reachable."_s);
    QDBusMessage message = QDBusMessage::createMethodCall(u"org.freedesktop.portal.Desktop"_s,
                                                          u"/org/freedesktop/portal/desktop"_s,
                                                          u"org.freedesktop.portal.Settings"_s, u"Read"_s);
    message.setArguments({u"org.freedesktop.appearance"_s, u"color-scheme"_s});
    const QDBusPendingCall pending = bus.asyncCall(message, timeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() == QDBusMessage::ErrorMessage)
        co_return Unexpected(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return Unexpected(u"The desktop portal sent no colour scheme."_s);
    // Read() wraps the value in a variant, sometimes twice.
    QVariant value = reply.arguments().first();
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok)
        co_return Unexpected(u"The desktop portal sent no colour scheme."_s);
    switch (scheme) {
    case 1:
        co_return ColorScheme::preferDark;
    case 2:
        co_return ColorScheme::preferLight;
    default:
        co_return ColorScheme::noPreference;
    }
}

namespace {
std::optional<bool> portalReduceMotion;
} // namespace

bool reduceMotion()
{
    const QByteArray forced = qgetenv("TOLVANE_REDUCE_MOTION");
    if (forced == "1")
        return true;
    if (forced == "0")
        return false;
    return portalReduceMotion.value_or(false);
}

QCoro::Task<Expected<bool, QString>> loadReduceMotion(int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return Unexpected(u"The session bus is not reachable."_s);
    QDBusMessage message = QDBusMessage::createMethodCall(u"org.freedesktop.portal.Desktop"_s,
                                                          u"/org/freedesktop/portal/desktop"_s,
                                                          u"org.freedesktop.portal.Settings"_s, u"Read"_s);
    message.setArguments({u"org.gnome.desktop.interface"_s, u"enable-animations"_s});
    const QDBusPendingCall pending = bus.asyncCall(message, timeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return Unexpected(u"The desktop portal sent no animation setting."_s);
    QVariant value = reply.arguments().first();
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.userType() != QMetaType::Bool)
        co_return Unexpected(u"The desktop portal sent no animation setting."_s);
    portalReduceMotion = !value.toBool();
    co_return *portalReduceMotion;
}

} // namespace tolvane::portal
