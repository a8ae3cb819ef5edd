#include "platform/Workspace.h"

#include "TestSupport.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;

namespace {
// Records the folders the desktop is asked to open.
class FolderOpener : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};
} // namespace

// Revealing never waits for the file manager: without one on the session bus, the answer comes back on the
// event loop and the folder opens then; a file that is gone opens its folder at once.
TEST(Workspace, RevealAsksTheFileManagerWithoutWaitingAndFallsBackToTheFolder)
{
    if (!haveProgram(QStringLiteral("dbus-daemon")))
        GTEST_SKIP() << "dbus-daemon is needed";
    PrivateBus bus(PrivateBus::Kind::session);
    ASSERT_TRUE(bus.isRunning());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    FolderOpener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");

    const QString folder = makeTempFolder(QStringLiteral("Reveal"));
    const QString file = folder + QStringLiteral("/report.pdf");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("%PDF-1.7\n");
    out.close();
    workspace::revealFile(file);
    EXPECT_TRUE(opener.opened.isEmpty()); // nothing has answered yet, and nothing waited for it
    EXPECT_TRUE(waitFor([&] { return !opener.opened.isEmpty(); }));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(QDir(folder).absolutePath())});

    opener.opened.clear();
    workspace::revealFile(folder + QStringLiteral("/gone.pdf"));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(QDir(folder).absolutePath())});
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

#include "WorkspaceTest.moc"
