/*
 * Asks the desktop portal for files or a folder and hands back local paths. askFileChooser()
 * subscribes to the Response signal of a request path it works out beforehand, sends the question
 * with its options, and then waits twice: for the portal to accept the call, and for the user's
 * answer, which ResponseCatcher stores. Name filters pass through portalFilters() and the D-Bus
 * operators for Filter and FilterRule on their way out. A failure tells the caller whether to fall
 * back to its own dialog, while a cancelled dialog is a success without paths.
 */
#include "platform/linux/PortalFileChooser.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QFile>
#include <QObject>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>
#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorosignal.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace tolvane::portal::detail {
// The portal's filter types: a(sa(us)) — a name and its rules, each rule 0 (glob) or 1 (MIME type) and its text.
struct FilterRule {
    uint kind = 0;
    QString text;
};
struct Filter {
    QString name;
    QList<FilterRule> rules;
};

// Declared in the types' own namespace, where argument-dependent lookup finds them from inside
// Qt's D-Bus templates.
QDBusArgument& operator<<(QDBusArgument& argument, const FilterRule& rule);
const QDBusArgument& operator>>(const QDBusArgument& argument, FilterRule& rule);
QDBusArgument& operator<<(QDBusArgument& argument, const Filter& filter);
const QDBusArgument& operator>>(const QDBusArgument& argument, Filter& filter);
} // namespace tolvane::portal::detail

Q_DECLARE_METATYPE(tolvane::portal::detail::FilterRule)
Q_DECLARE_METATYPE(tolvane::portal::detail::Filter)

namespace tolvane::portal {
namespace detail {

// The order of the fields here is the wire order (us); the reading operator must keep the same
// one.
QDBusArgument& operator<<(QDBusArgument& argument, const FilterRule& rule)
{
    argument.beginStructure();
    argument << rule.kind << rule.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, FilterRule& rule)
{
    argument.beginStructure();
    argument >> rule.kind >> rule.text;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const Filter& filter)
{
    argument.beginStructure();
    // The list goes through Qt's own list operator, which calls the FilterRule operator for each
    // rule and so yields the inner a(us).
    argument << filter.name << filter.rules;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Filter& filter)
{
    argument.beginStructure();
    argument >> filter.name >> filter.rules;
    argument.endStructure();
    return argument;
}
} // namespace detail

namespace {
using detail::Filter;
using detail::FilterRule;

void registerTypes()
{
    // The static's initializer runs on the first call only. It has to run before a filter list is
    // put into a message, since QtDBus can marshal custom types only once they are registered.
    static const bool once = [] {
        qDBusRegisterMetaType<FilterRule>();
        qDBusRegisterMetaType<QList<FilterRule>>();
        qDBusRegisterMetaType<Filter>();
        qDBusRegisterMetaType<QList<Filter>>();
        return true;
    }();
    Q_UNUSED(once);
}

// A folder as the portal takes it: its bytes with a closing NUL.
QByteArray folderBytes(const QString& folder)
{
    QByteArray bytes = QFile::encodeName(folder);
    bytes.append('\0');
    return bytes;
}

// Hears the one Response of a Request object.
class ResponseCatcher : public QObject {
    Q_OBJECT
public:
    // Not 0, so without a Response the outcome could not be taken for a choice of files.
    uint response = 2;
    QVariantMap results;
    // Tells the asker that the Response came before it began to wait for done().
    bool answered = false;

public slots:
    void take(uint code, const QVariantMap& values)
    {
        // The values are stored before done() is emitted, because the waiting coroutine reads them
        // once it resumes.
        response = code;
        results = values;
        answered = true;
        emit done();
    }

signals:
    void done();
};

// Tells errors that mean nobody answers from errors of a portal that did. NoReply and Timeout
// count as nobody, so a portal that does not accept the question in time also sends the caller to
// its own dialog.
bool meansNoPortal(const QString& errorName)
{
    return errorName == u"org.freedesktop.DBus.Error.ServiceUnknown"_s
        || errorName == u"org.freedesktop.DBus.Error.UnknownInterface"_s
        || errorName == u"org.freedesktop.DBus.Error.UnknownMethod"_s
        || errorName == u"org.freedesktop.DBus.Error.UnknownObject"_s
        || errorName == u"org.freedesktop.DBus.Error.NoReply"_s || errorName == u"org.freedesktop.DBus.Error.Timeout"_s
        || errorName == u"org.freedesktop.DBus.Error.Disconnected"_s
        || errorName == u"org.freedesktop.DBus.Error.NameHasNoOwner"_s
        || errorName == u"org.freedesktop.DBus.Error.Spawn.ChildExited"_s
        || errorName == u"org.freedesktop.DBus.Error.Spawn.ServiceNotFound"_s;
}

const QString requestInterface = u"org.freedesktop.portal.Request"_s;
} // namespace

QList<PortalFilter> portalFilters(const QStringList& nameFilters)
{
    // Only the last pair of brackets is taken as the patterns: "Photos (raw) (*.nef *.cr2)" gives
    // the name "Photos (raw)" and the patterns "*.nef" and "*.cr2".
    static const QRegularExpression shape(u"^(.*?)\\s*\\(([^()]*)\\)\\s*$"_s);
    QList<PortalFilter> filters;
    for (const QString& entry : nameFilters) {
        const QString trimmed = entry.trimmed();
        if (trimmed.isEmpty())
            continue;
        const QRegularExpressionMatch match = shape.match(trimmed);
        PortalFilter filter;
        if (match.hasMatch()) {
            // With nothing before the brackets the patterns serve as the name: "(*.txt)" is shown
            // as "*.txt".
            filter.name = match.captured(1).isEmpty() ? match.captured(2).trimmed() : match.captured(1);
            filter.patterns = match.captured(2).split(u' ', Qt::SkipEmptyParts);
        } else {
            // Without brackets the whole text is the name and is also split at spaces, so "*.png
            // *.jpg" gives two patterns.
            filter.name = trimmed;
            filter.patterns = trimmed.split(u' ', Qt::SkipEmptyParts);
        }
        // Empty brackets, as in "Everything ()", leave no pattern, and the entry is dropped.
        if (!filter.patterns.isEmpty())
            filters << filter;
    }
    return filters;
}

QCoro::Task<Expected<PortalAnswer, PortalFailure>> askFileChooser(FileDialogKind kind, ChooserRequest request,
                                                                  QString parentWindow, int callTimeoutMs)
{
    registerTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return Unexpected(PortalFailure{true, u"The session bus is not reachable."_s});

    // The Request object's path is known before the call (handle_token), so its Response cannot be missed.
    const QString token = u"tolvane_"_s + QUuid::createUuid().toString(QUuid::Id128);
    QString sender = bus.baseService();
    // The portal builds the path from the caller's unique name without its colon and with dots as
    // underscores: ":1.42" becomes "1_42". The token is plain hex digits after its prefix because
    // an object path allows no hyphens.
    sender.remove(0, 1).replace(u'.', u'_');
    QString handle = u"/org/freedesktop/portal/desktop/request/%1/%2"_s.arg(sender, token);
    // Owned by the coroutine, so it stays alive across both waits below.
    auto catcher = std::make_unique<ResponseCatcher>();
    bus.connect(QString(), handle, requestInterface, u"Response"_s, catcher.get(), SLOT(take(uint, QVariantMap)));

    QVariantMap options;
    options.insert(u"handle_token"_s, token);
    options.insert(u"modal"_s, true);
    if (!request.acceptLabel.isEmpty())
        options.insert(u"accept_label"_s, request.acceptLabel);
    if (!request.startFolder.isEmpty())
        options.insert(u"current_folder"_s, folderBytes(request.startFolder));
    if (kind == FileDialogKind::openFiles)
        options.insert(u"multiple"_s, true);
    if (kind == FileDialogKind::chooseFolder)
        options.insert(u"directory"_s, true);
    if (kind == FileDialogKind::saveFile && !request.suggestedName.isEmpty())
        options.insert(u"current_name"_s, request.suggestedName);
    if (kind != FileDialogKind::chooseFolder) {
        QList<Filter> filters;
        for (const PortalFilter& entry : portalFilters(request.nameFilters)) {
            Filter filter{entry.name, {}};
            for (const QString& pattern : entry.patterns)
                filter.rules << FilterRule{0, pattern};
            filters << filter;
        }
        // An empty list is left out altogether; first() below also needs at least one entry. The
        // first filter is the one preselected.
        if (!filters.isEmpty()) {
            options.insert(u"filters"_s, QVariant::fromValue(filters));
            options.insert(u"current_filter"_s, QVariant::fromValue(filters.first()));
        }
    }

    // Choosing a folder also goes through OpenFile; the "directory" option above makes the
    // difference.
    QDBusMessage call = QDBusMessage::createMethodCall(
        u"org.freedesktop.portal.Desktop"_s, u"/org/freedesktop/portal/desktop"_s,
        u"org.freedesktop.portal.FileChooser"_s, kind == FileDialogKind::saveFile ? u"SaveFile"_s : u"OpenFile"_s);
    call << parentWindow << request.title << options;
    // The timeout covers only this reply, which carries the request's path and not the user's
    // choice.
    const QDBusMessage reply = co_await bus.asyncCall(call, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        bus.disconnect(QString(), handle, requestInterface, u"Response"_s, catcher.get(),
                       SLOT(take(uint, QVariantMap)));
        const QString name = reply.errorName();
        // The name is empty when the reply is no error but carries no path; that too counts as
        // having no portal.
        co_return Unexpected(PortalFailure{name.isEmpty() || meansNoPortal(name),
                                           reply.errorMessage().isEmpty() ? name : reply.errorMessage()});
    }
    // An older portal may answer with another path than the one asked for: listen there instead.
    const QString answeredHandle = reply.arguments().first().value<QDBusObjectPath>().path();
    if (!answeredHandle.isEmpty() && answeredHandle != handle) {
        bus.disconnect(QString(), handle, requestInterface, u"Response"_s, catcher.get(),
                       SLOT(take(uint, QVariantMap)));
        handle = answeredHandle;
        bus.connect(QString(), handle, requestInterface, u"Response"_s, catcher.get(), SLOT(take(uint, QVariantMap)));
    }
    // The Response may already have been delivered while the call's reply was awaited. Waiting for
    // done() then would never end, as it is emitted once per Response.
    if (!catcher->answered)
        co_await qCoro(catcher.get(), &ResponseCatcher::done);
    bus.disconnect(QString(), handle, requestInterface, u"Response"_s, catcher.get(), SLOT(take(uint, QVariantMap)));

    PortalAnswer answer;
    if (catcher->response != 0)
        co_return answer; // 1: cancelled; 2: ended otherwise — the user sees nothing more to do
    for (const QString& uri : catcher->results.value(u"uris"_s).toStringList()) {
        const QUrl url(uri);
        if (url.isLocalFile())
            answer.paths << url.toLocalFile();
    }
    // Callers of the other kinds get one path at most, whatever the portal sent.
    if (kind != FileDialogKind::openFiles && answer.paths.size() > 1)
        answer.paths = answer.paths.mid(0, 1);
    co_return answer;
}

} // namespace tolvane::portal

#include "PortalFileChooser.moc"
