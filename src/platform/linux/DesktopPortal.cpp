/*
 * Talks to the desktop portal over the session bus: reads two settings and asks for a file to be
 * shown. Both settings go through one helper that makes the call and unwraps the value; the colour
 * scheme is handed straight to the caller, while the motion setting is also kept in a process-wide
 * variable that reduceMotion() reads synchronously. Showing a file takes two answers, first the
 * method's reply and then a Response signal, and a small receiver object catches the second.
 * Failures come back as text in Expected.
 */
#include "platform/linux/DesktopPortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QVariantMap>
#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorosignal.h>

#include <chrono>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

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
    // The two references are used up here, before the first suspension, so they need not outlive
    // the caller's expression.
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

// Empty until loadReduceMotion() first succeeds; a later failed read leaves the last good answer
// in place.
std::optional<bool> portalReduceMotion;

// Hears the one Response of a portal Request.
class RequestResponse : public QObject {
    Q_OBJECT
public:
    // Empty means no Response yet, which must stay distinct from 0, the code for success.
    std::optional<uint> code;

public slots:
    void take(uint response, const QVariantMap&)
    {
        // Stored before the signal goes out, because the waiting coroutine is resumed by that
        // signal and then reads the code.
        code = response;
        emit answered();
    }

signals:
    void answered();
};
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
    // Values outside the known ones are no error: 0 and, say, 7 both give noPreference.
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
    // Only the exact texts "1" and "0" override the desktop; anything else, such as "yes", counts
    // as not set.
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
    // Strict on the type, since toBool() would also turn strings and numbers into an answer.
    if (value->userType() != QMetaType::Bool)
        co_return Unexpected(u"The desktop portal sent no animation setting."_s);
    // The setting has the opposite sense: animations enabled (true) is stored as reduced motion
    // false.
    portalReduceMotion = !value->toBool();
    co_return *portalReduceMotion;
}

QCoro::Task<Expected<Ok, QString>> showInFileManager(QString path, int callTimeoutMs, int answerTimeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return Unexpected(u"The session bus is not reachable."_s);
    const bool isFolder = QFileInfo(path).isDir();
    // O_PATH yields a descriptor that names the file without needing permission to read it, and
    // O_CLOEXEC keeps it out of programs started meanwhile. A path that no longer exists fails
    // here.
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        co_return Unexpected(u"%1 cannot be opened."_s.arg(path));
    const QDBusUnixFileDescriptor descriptor(fd); // a duplicate travels with the call
    ::close(fd);

    // The Request's path is known before the call (handle_token), so its Response cannot be missed.
    const QString token = u"tolvane_"_s + QUuid::createUuid().toString(QUuid::Id128);
    QString sender = bus.baseService();
    // The portal builds the path from the caller's unique name without the colon and with
    // underscores for dots: ":1.42" becomes "1_42", giving ".../request/1_42/tolvane_<id>".
    sender.remove(0, 1).replace(u'.', u'_');
    QString handle = u"/org/freedesktop/portal/desktop/request/%1/%2"_s.arg(sender, token);
    const QString request = u"org.freedesktop.portal.Request"_s;
    // Owned by the coroutine's frame, so it stays alive across both awaits and goes away on each
    // way out.
    auto response = std::make_unique<RequestResponse>();
    const char* slot = SLOT(take(uint, QVariantMap));
    bus.connect(QString(), handle, request, u"Response"_s, response.get(), slot);

    QDBusMessage call = QDBusMessage::createMethodCall(
        u"org.freedesktop.portal.Desktop"_s, u"/org/freedesktop/portal/desktop"_s, u"org.freedesktop.portal.OpenURI"_s,
        isFolder ? u"OpenFile"_s : u"OpenDirectory"_s);
    call << QString() << QVariant::fromValue(descriptor) << QVariantMap{{u"handle_token"_s, token}};
    const QDBusMessage reply = co_await bus.asyncCall(call, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        bus.disconnect(QString(), handle, request, u"Response"_s, response.get(), slot);
        co_return Unexpected(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
    }
    // An older portal may answer with another path than the one asked for: listen there instead.
    const QString answered = reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (!answered.isEmpty() && answered != handle) {
        bus.disconnect(QString(), handle, request, u"Response"_s, response.get(), slot);
        handle = answered;
        bus.connect(QString(), handle, request, u"Response"_s, response.get(), slot);
    }
    // The Response may have come in while the reply was awaited. The signal is then already spent,
    // and waiting for it would use up the whole timeout.
    if (!response->code)
        co_await qCoro(response.get(), &RequestResponse::answered, std::chrono::milliseconds(answerTimeoutMs));
    bus.disconnect(QString(), handle, request, u"Response"_s, response.get(), slot);
    // Only a reported failure is an error: code 0 and no code at all after the timeout both end in
    // Ok, while code 2 gives "response 2".
    if (response->code && *response->code != 0)
        co_return Unexpected(u"The desktop portal opened nothing (response %1)."_s.arg(*response->code));
    co_return Ok{};
}

} // namespace tolvane::portal

#include "DesktopPortal.moc"
