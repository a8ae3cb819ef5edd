/*
 * Sends links to the desktop, shows files in the file manager and writes the clipboard. The public
 * functions check the scheme where there is one to check, then call through one replaceable set of
 * handlers, so a test can swap the real desktop out. The real reveal is a coroutine that tries one
 * service after another and ends in a detached process; if that fails too, the registered notice
 * gets the folder. Handlers and notice are function-local statics shared by the whole process and
 * have no lock.
 */
#include "platform/Workspace.h"

#include "platform/Log.h"
#include "platform/linux/DesktopPortal.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>
#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorotask.h>

namespace tolvane {
namespace workspace {
namespace {
bool realOpen(const QUrl& url) { return QDesktopServices::openUrl(url); }

// Returned by reference so that setRevealFailureNotice() can assign to the same object
// nothingOpened() calls; it starts out empty, hence the test before the call.
std::function<void(const QString&)>& failureNotice()
{
    static std::function<void(const QString&)> notice;
    return notice;
}

void nothingOpened(const QString& folder)
{
    log::warning(QStringLiteral("[Tolvane] Workspace: no file manager opened %1").arg(folder));
    if (failureNotice())
        failureNotice()(folder);
}

// The desktop's opener (xdg-open) on the folder; its exit status says whether anything opened it. It is never
// waited for nor stopped: where it runs the file manager in the foreground, that one stays open after Tolvane.
void openWithXdgOpen(const QString& folder)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        nothingOpened(folder);
        return;
    }
    auto* process = new QProcess; // no parent: quitting does not end it
    process->setProgram(program);
    process->setArguments({folder});
    // Output goes to the null device rather than into pipes held by this process, which a
    // long-running file manager would lose when Tolvane quits.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Covers each process that did start. A crash is reported through errorOccurred as well, but
    // the handler below ignores it, so the notice comes once and the object is deleted once.
    QObject::connect(process, &QProcess::finished, process, [process, folder](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            nothingOpened(folder);
        process->deleteLater();
    });
    // A program that fails to start never emits finished, so this error has to do the reporting
    // and the deletion itself.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, folder](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        nothingOpened(folder);
        process->deleteLater();
    });
    process->start();
}

// Shows the file selected in the file manager without waiting for anything: FileManager1.ShowItems, else the
// desktop portal, else xdg-open on the folder, else the user is told the folder's path. A file that is gone
// shows its folder.
QCoro::Task<> revealInFileManager(QString path)
{
    // The path is taken by value because the coroutine goes on after its caller has returned; a
    // reference could dangle after the first await.
    const QFileInfo info(path);
    // For "/a/b.txt" the folder is "/a"; for a directory "/a/b" it is "/a/b" itself.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (info.exists()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
        // The timeout of 3000 ms comes back as an error message like any other failure, so both
        // fall through to the portal.
        const QDBusMessage reply = co_await QDBusConnection::sessionBus().asyncCall(call, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            co_return;
    }
    const QString shown = info.exists() ? info.absoluteFilePath() : folder;
    // Checks the disk again for whatever is left to show. With file and folder both gone the
    // portal is skipped, since it needs a path it can open.
    if (QFileInfo::exists(shown)) {
        const Expected<Ok, QString> opened = co_await portal::showInFileManager(shown);
        if (opened)
            co_return;
        log::info(
            QStringLiteral("[Tolvane] Workspace: the desktop portal did not open the folder (%1)").arg(opened.error()));
    }
    openWithXdgOpen(folder);
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
// handle, so the caller gets control back at the first await.
void realReveal(const QString& path) { revealInFileManager(path); }

Handlers& current()
{
    static Handlers handlers{realOpen, realReveal};
    return handlers;
}
} // namespace

void setRevealFailureNotice(std::function<void(const QString& folder)> notice) { failureNotice() = std::move(notice); }

bool openUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // A list of what is allowed, so an address without a scheme is refused too, its scheme being
    // empty.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("file")) {
        log::warning(QStringLiteral("[Tolvane] Workspace: refused to open a link with scheme \"%1\"").arg(scheme));
        return false;
    }
    return current().open(url);
}

bool composeMail(const QUrl& mailto)
{
    if (mailto.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0) {
        log::warning(
            QStringLiteral("[Tolvane] Workspace: refused to compose mail to a \"%1\" link").arg(mailto.scheme()));
        return false;
    }
    // Goes straight to the handler, because openUrl() would refuse "mailto".
    return current().open(mailto);
}

void revealFile(const QString& path) { current().reveal(path); }

Handlers setHandlers(Handlers handlers)
{
    // The old pair is copied out before it is overwritten, so a test can pass the result back to
    // restore it. Both functions must be set, as calling an empty std::function throws.
    Handlers previous = current();
    current() = std::move(handlers);
    return previous;
}

bool canOpenSettingsPane(SettingsPane pane)
{
    // There is no default case, so compilers that warn about unhandled enumerators point here when
    // a pane is added.
    switch (pane) {
    case SettingsPane::keyboardAccess:
        return false;
    }
    return false;
}

} // namespace workspace

namespace clipboard {
void setText(const QString& text)
{
    QClipboard* board = QGuiApplication::clipboard();
    board->clear();
    board->setText(text);
}

QString text() { return QGuiApplication::clipboard()->text(); }
} // namespace clipboard

} // namespace tolvane
