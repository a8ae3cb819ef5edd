#include "platform/Workspace.h"

#include "platform/Log.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUuid>

namespace tolvane {
namespace workspace {
namespace {
bool realOpen(const QUrl& url) { return QDesktopServices::openUrl(url); }

// Asks the file manager to show the file selected, without waiting for it: the answer comes back on the
// event loop, and a refusal (or no file manager) opens the folder instead. A file that is gone opens its
// folder at once.
void realReveal(const QString& path)
{
    const QFileInfo info(path);
    const QUrl folder = QUrl::fromLocalFile(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    if (!info.exists()) {
        realOpen(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 3000), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp, [watcher, folder] {
        if (watcher->isError())
            realOpen(folder);
        watcher->deleteLater();
    });
}

Handlers& current()
{
    static Handlers handlers{realOpen, realReveal};
    return handlers;
}
} // namespace

bool openUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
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
    return current().open(mailto);
}

void revealFile(const QString& path) { current().reveal(path); }

Handlers setHandlers(Handlers handlers)
{
    Handlers previous = current();
    current() = std::move(handlers);
    return previous;
}

bool canOpenSettingsPane(SettingsPane pane)
{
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
