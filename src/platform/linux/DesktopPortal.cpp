#include "platform/linux/DesktopPortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <qcoro/qcorodbuspendingcall.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace tolvane::portal {

namespace {
// Settings.Read of one key through the desktop portal, without blocking; the value unwrapped from its variants.
QCoro::Task<Expected<QVariant, QString>> readSetting(const QString& group, const QString& key, int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return Unexpected(u"The session bus is not reachable."_s);
    QDBusMessage message = QDBusMessage::createMethodCall(u"org.freedesktop.portal.Desktop"_s,
                                                          u"/org/freedesktop/portal/desktop"_s,
                                                          u"org.freedesktop.portal.Settings"_s, u"Read"_s);
    message.setArguments({group, key});
    const QDBusPendingCall pending = bus.asyncCall(message, timeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() == QDBusMessage::ErrorMessage)
        co_return Unexpected(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return Unexpected(u"The desktop portal sent no value."_s);
    // Read() wraps the value in a variant, sometimes twice.
    QVariant value = reply.arguments().first();
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    co_return value;
}

std::optional<bool> portalReduceMotion;
} // namespace

QCoro::Task<Expected<ColorScheme, QString>> readColorScheme(int timeoutMs)
{
    const Expected<QVariant, QString> value = co_await readSetting(u"org.freedesktop.appearance"_s, u"color-scheme"_s,
                                                                   timeoutMs);
    if (!value)
        co_return Unexpected(value.error());
    bool ok = false;
    const uint scheme = value->toUInt(&ok);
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
    const Expected<QVariant, QString> value = co_await readSetting(u"org.gnome.desktop.interface"_s,
                                                                   u"enable-animations"_s, timeoutMs);
    if (!value)
        co_return Unexpected(value.error());
    if (value->userType() != QMetaType::Bool)
        co_return Unexpected(u"The desktop portal sent no animation setting."_s);
    portalReduceMotion = !value->toBool();
    co_return *portalReduceMotion;
}

} // namespace tolvane::portal
