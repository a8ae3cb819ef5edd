#include "platform/Workspace.h"

#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tolvane;
using namespace tolvane::test;

namespace {
// The desktop portal's OpenURI on its own connection to a private bus: it records which path each call was
// given (read back from the file descriptor) and answers through the Request object with `response`.
class OpenUriStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.OpenURI")
public:
    explicit OpenUriStandIn(const QString& address) : m_bus(QDBusConnection::connectToBus(address, u"open-uri"_s))
    {
        m_bus.registerObject(u"/org/freedesktop/portal/desktop"_s, this, QDBusConnection::ExportAllSlots);
        m_bus.registerService(u"org.freedesktop.portal.Desktop"_s);
    }
    ~OpenUriStandIn() override { QDBusConnection::disconnectFromBus(u"open-uri"_s); }

    uint response = 0;
    QStringList calls; // "OpenDirectory /path"

public slots:
    QDBusObjectPath OpenDirectory(const QString&, const QDBusUnixFileDescriptor& fd, const QVariantMap& options,
                                  const QDBusMessage& message)
    {
        return take(u"OpenDirectory"_s, fd, options, message);
    }
    QDBusObjectPath OpenFile(const QString&, const QDBusUnixFileDescriptor& fd, const QVariantMap& options,
                             const QDBusMessage& message)
    {
        return take(u"OpenFile"_s, fd, options, message);
    }

private:
    QDBusObjectPath take(const QString& method, const QDBusUnixFileDescriptor& fd, const QVariantMap& options,
                         const QDBusMessage& message)
    {
        calls << method + u' ' + QFileInfo(u"/proc/self/fd/%1"_s.arg(fd.fileDescriptor())).symLinkTarget();
        QString sender = message.service();
        sender.remove(0, 1).replace(u'.', u'_');
        const QString handle = u"/org/freedesktop/portal/desktop/request/%1/%2"_s.arg(
            sender, options.value(u"handle_token"_s).toString());
        QTimer::singleShot(50, this, [this, handle] {
            QDBusMessage signal = QDBusMessage::createSignal(handle, u"org.freedesktop.portal.Request"_s,
                                                             u"Response"_s);
            signal << response << QVariantMap();
            m_bus.send(signal);
        });
        return QDBusObjectPath(handle);
    }

    QDBusConnection m_bus;
};

// A private session bus (no file manager, no portal unless a test adds one), an xdg-open stand-in first on
// PATH that writes its argument to a file and ends with the exit status a test sets, and the failure notice
// recorded. The process keeps its first session bus connection, so one bus serves every test here.
class RevealTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!haveProgram(u"dbus-daemon"_s))
            return;
        sharedBus = std::make_unique<PrivateBus>(PrivateBus::Kind::session);
        qputenv("DBUS_SESSION_BUS_ADDRESS", sharedBus->address().toUtf8());
    }
    static void TearDownTestSuite() { sharedBus.reset(); }
    void SetUp() override
    {
        if (!sharedBus)
            GTEST_SKIP() << "dbus-daemon is needed";
        bus = sharedBus.get();
        ASSERT_TRUE(bus->isRunning());
        savedPath = qgetenv("PATH");
        folder = makeTempFolder(u"Reveal"_s);
        const QString bin = makeTempFolder(u"RevealBin"_s);
        opened = bin + u"/opened.txt"_s;
        exitFile = bin + u"/exit-status"_s;
        setOpenerExit(0);
        QFile script(bin + u"/xdg-open"_s);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened.txt\"\n"
                     "exit \"$(cat \"$(dirname \"$0\")/exit-status\")\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (bin + u':').toUtf8() + savedPath);
        workspace::setRevealFailureNotice([this](const QString& f) { notices << f; });
    }
    void TearDown() override
    {
        workspace::setRevealFailureNotice({});
        if (bus)
            qputenv("PATH", savedPath);
    }
    void setOpenerExit(int code)
    {
        QFile file(exitFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(code));
    }
    QStringList openerCalls() const
    {
        QFile file(opened);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QString writeFile(const QString& name) const
    {
        const QString path = folder + u'/' + name;
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write("%PDF-1.7\n");
        return path;
    }

    static inline std::unique_ptr<PrivateBus> sharedBus;
    PrivateBus* bus = nullptr;
    QByteArray savedPath;
    QString folder, opened, exitFile;
    QStringList notices;
};
} // namespace

// Nothing on the bus answers: the folder goes to xdg-open, without the caller waiting; a file that is gone
// shows its folder the same way.
TEST_F(RevealTest, WithoutAFileManagerOrPortalTheFolderGoesToXdgOpen)
{
    const QString canonical = QDir(folder).canonicalPath();
    workspace::revealFile(writeFile(u"report.pdf"_s));
    EXPECT_TRUE(openerCalls().isEmpty()) << "nothing has answered yet, and nothing waited for it";
    ASSERT_TRUE(waitFor([&] { return openerCalls().size() == 1; }, 10000));
    EXPECT_EQ(QDir(openerCalls().first()).canonicalPath(), canonical);

    workspace::revealFile(folder + u"/gone.pdf"_s);
    ASSERT_TRUE(waitFor([&] { return openerCalls().size() == 2; }, 10000));
    EXPECT_EQ(QDir(openerCalls().last()).canonicalPath(), canonical);
    QTest::qWait(200);
    EXPECT_TRUE(notices.isEmpty());
}

// "xdg-open: no method available" (exit status 3): the user is told, with the folder's path.
TEST_F(RevealTest, WhenNothingOpensTheFolderTheUserIsToldWhereItIs)
{
    setOpenerExit(3);
    workspace::revealFile(writeFile(u"beach-3000x2000.jpg"_s));
    ASSERT_TRUE(waitFor([&] { return !notices.isEmpty(); }, 10000));
    EXPECT_EQ(notices, QStringList{QFileInfo(folder).absoluteFilePath()});

    // No xdg-open at all: told too.
    notices.clear();
    qputenv("PATH", "/nonexistent");
    workspace::revealFile(folder + u"/gone.pdf"_s);
    ASSERT_TRUE(waitFor([&] { return !notices.isEmpty(); }, 10000));
    EXPECT_EQ(notices, QStringList{QFileInfo(folder).absoluteFilePath()});
}

// A desktop portal shows the file in its folder (OpenDirectory) or a folder itself (OpenFile); xdg-open is
// not asked. When the portal says nothing opened, xdg-open still is.
TEST_F(RevealTest, TheDesktopPortalOpensTheFolderBeforeXdgOpen)
{
    OpenUriStandIn portal(bus->address());
    const QString file = writeFile(u"report.pdf"_s);
    workspace::revealFile(file);
    ASSERT_TRUE(waitFor([&] { return !portal.calls.isEmpty(); }, 10000));
    EXPECT_EQ(portal.calls, QStringList{u"OpenDirectory "_s + QFileInfo(file).canonicalFilePath()});

    workspace::revealFile(folder + u"/gone.pdf"_s);
    ASSERT_TRUE(waitFor([&] { return portal.calls.size() == 2; }, 10000));
    EXPECT_EQ(portal.calls.last(), u"OpenFile "_s + QDir(folder).canonicalPath());
    QTest::qWait(300);
    EXPECT_TRUE(openerCalls().isEmpty());

    portal.response = 2;
    workspace::revealFile(file);
    ASSERT_TRUE(waitFor([&] { return openerCalls().size() == 1; }, 10000));
    EXPECT_TRUE(notices.isEmpty());
}

#include "WorkspaceTest.moc"
