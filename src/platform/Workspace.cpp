#include "platform/Workspace.h"

#include "platform/Log.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUuid>

namespace tolvane {
namespace workspace {
namespace {
bool realOpen(const QUrl& url) { return QDesktopServices::openUrl(url); }

void realReveal(const QString& path)
{
    const QFileInfo info(path);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    realOpen(QUrl::fromLocalFile(info.isDir() ? info.absoluteFilePath() : info.absolutePath()));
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
