// tolvane-helper as a process on a private system-type bus with the packaged bus policy.

#include "TestSupport.h"
#include "helper/HelperBusNames.h"
#include "helper/KnockFixture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolvane;
using namespace tolvane::test;
namespace names = tolvane::helperbus;

// Qt's D-Bus connect takes string-based SLOT() names, so the receiver has to be a QObject with
// moc-declared slots. That is also why the .moc file is included at the end.
class SignalRecorder : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> slaps;
    int starts = 0;
public slots:
    void onSlap(const QVariantMap& info) { slaps.append(info); }
    void onHelperDidStart() { ++starts; }
};

class HelperDaemon : public ::testing::Test {
protected:
    // Prepares the bus, the replay file and the event folder but starts no daemon: each test
    // chooses its own daemon arguments, and some must subscribe or open folders first.
    void SetUp() override
    {
        if (!haveProgram(QStringLiteral("dbus-daemon")))
            GTEST_SKIP() << "dbus-daemon is not installed";
        // The bus loads the policy file from the source tree, so the ownership and access rules
        // checked here are the packaged ones and not a copy made for the tests.
        m_bus = std::make_unique<PrivateBus>(
            PrivateBus::Kind::system, QStringList{sourcePath(QStringLiteral("packaging/com.tolvane.helper.conf"))});
        ASSERT_TRUE(m_bus->isRunning());
        m_folder = makeTempFolder(QStringLiteral("helper"));
        m_replay = m_folder + QStringLiteral("/knock.txt");
        QFile file(m_replay);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(helper::knockReplayText(helper::KnockFixture{})));
        file.close();
        m_eventFile = m_folder + QStringLiteral("/run/event.json");
        QDir().mkpath(m_folder + QStringLiteral("/run"));
    }

    // D-Bus clients look up the system bus through this variable. Setting it makes "--bus system"
    // reach the private bus instead of the machine's own.
    QProcessEnvironment environment(const QString& busAddress) const
    {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress);
        return env;
    }

    // Starts the daemon and waits until it is ready; its log collects in m_log.
    bool startDaemon(const QStringList& extraArgs, const QString& program = QStringLiteral(TOLVANE_HELPER_EXE),
                     const QStringList& prefix = {})
    {
        // With a prefix, program is a wrapper, prefix holds its options and the helper's path
        // follows them: setpriv --reuid=65534 ... helper --bus system. Without one, program is the
        // helper itself and args starts at "--bus".
        QStringList args = prefix;
        if (!prefix.isEmpty())
            args << QStringLiteral(TOLVANE_HELPER_EXE);
        args << QStringLiteral("--bus") << QStringLiteral("system") << QStringLiteral("--event-file") << m_eventFile
             << extraArgs;
        // A test may start the daemon several times. A "ready" line left from the last run would
        // end the wait below at once.
        m_log.clear();
        if (!m_daemon.start(program, args, environment(m_bus->address())))
            return false;
        // Output is appended piece by piece, and searches run on the whole log, so a line that
        // arrives in two chunks is still found.
        QObject::connect(m_daemon.process(), &QProcess::readyReadStandardError, m_daemon.process(),
                         [this] { m_log += QString::fromUtf8(m_daemon.process()->readAllStandardError()); });
        return waitFor(
                   [this] {
                       // An exit ends the wait too, so a daemon that gives up early doesn't cost
                       // the full ten seconds. The log is therefore checked once more afterwards
                       // to tell the two outcomes apart.
                       return m_log.contains(QStringLiteral("TolvaneHelper: ready"))
                           || m_daemon.process()->state() == QProcess::NotRunning;
                   },
                   10000)
            && m_log.contains(QStringLiteral("TolvaneHelper: ready"));
    }

    // Blocks for up to five seconds. A refusal or a timeout comes back as a message of type
    // ErrorMessage, not as an exception, so callers have to look at type() or the arguments.
    QDBusMessage call(QDBusConnection& connection, const char* method, const QVariantList& args = {})
    {
        auto message = QDBusMessage::createMethodCall(
            QString::fromLatin1(names::busName), QString::fromLatin1(names::objectPath),
            QString::fromLatin1(names::commandInterface), QString::fromLatin1(method));
        message.setArguments(args);
        return connection.call(message, QDBus::Block, 5000);
    }

    // Lets a process of another user reach the bus socket inside the test home.
    void openBusFolderToOthers()
    {
        // Takes the path up to the first comma: "unix:path=/tmp/a/bus,guid=1" gives "/tmp/a/bus".
        const auto match = QRegularExpression(QStringLiteral("unix:path=([^,]+)")).match(m_bus->address());
        QString dir = QFileInfo(match.captured(1)).absolutePath();
        const QString home = QDir(testHome()).absolutePath();
        // Another user needs search permission on every folder above the socket, so this climbs
        // from the socket's folder up to and including the test home. A socket outside the home
        // changes nothing, because the loop isn't entered.
        while (dir.startsWith(home)) {
            ::chmod(QFile::encodeName(dir).constData(), 0755);
            if (dir == home)
                break;
            dir = QFileInfo(dir).absolutePath();
        }
    }

    // The log outlives the daemon, whose last output arrives while it is stopped.
    QString m_log;
    // Members are destroyed in reverse order, so m_daemon goes first, while its bus still exists.
    // Moving this below m_daemon would take the bus away from a running daemon.
    std::unique_ptr<PrivateBus> m_bus;
    ManagedProcess m_daemon;
    QString m_folder;
    QString m_replay;
    QString m_eventFile;
};

TEST_F(HelperDaemon, ReplayedKnockIsWrittenAndSignalledAndSettingsAreClamped)
{
    QDBusConnection connection = QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("helper-test"));
    ASSERT_TRUE(connection.isConnected());
    SignalRecorder recorder;
    // The empty service name accepts any sender, as nobody owns the name yet. Subscribing has to
    // come before startDaemon, or the start signal could be missed.
    ASSERT_TRUE(connection.connect(QString(), QString::fromLatin1(names::objectPath),
                                   QString::fromLatin1(names::signalInterface), QString::fromLatin1(names::signalSlap),
                                   &recorder, SLOT(onSlap(QVariantMap))));
    ASSERT_TRUE(connection.connect(
        QString(), QString::fromLatin1(names::objectPath), QString::fromLatin1(names::signalInterface),
        QString::fromLatin1(names::signalHelperDidStart), &recorder, SLOT(onHelperDidStart())));

    // Passing the test's own uid lets the commands further down be accepted when the suite doesn't
    // run as root.
    ASSERT_TRUE(startDaemon(
        {QStringLiteral("--replay"), m_replay, QStringLiteral("--allowed-uid"), QString::number(::getuid())}))
        << m_log.toStdString();
    // The log comes through a pipe and the signal over the bus, with no fixed order between them,
    // so both are waited for.
    ASSERT_TRUE(waitFor([&] { return m_log.contains(QStringLiteral(" ended")) && !recorder.slaps.isEmpty(); }, 10000))
        << m_log.toStdString();
    // The condition is never true, so this just runs for 200 ms and lets a surplus signal be
    // recorded before the counts are checked.
    waitFor([] { return false; }, 200); // nothing more arrives

    EXPECT_EQ(recorder.starts, 1);
    ASSERT_EQ(recorder.slaps.size(), 1);
    const QVariantMap slap = recorder.slaps.first();
    // QVariantMap sorts its keys, so the expected list is alphabetical.
    EXPECT_EQ(slap.keys(), (QStringList{"amplitude", "severity", "slapNumber"}));
    EXPECT_EQ(slap.value("amplitude").metaType().id(), QMetaType::Double);
    EXPECT_NEAR(slap.value("amplitude").toDouble(), 0.57, 0.01);
    EXPECT_EQ(slap.value("severity").toString(), "hard");
    EXPECT_EQ(slap.value("slapNumber").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(slap.value("slapNumber").toLongLong(), 1);

    QFile file(m_eventFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject event = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(event.keys(), (QStringList{"amplitude", "severity", "slapNumber", "timestamp"}));
    EXPECT_EQ(event.value("slapNumber").toInteger(), 1);
    // Compared exactly: the number written as JSON must read back as the same double the signal
    // carried.
    EXPECT_EQ(event.value("amplitude").toDouble(), slap.value("amplitude").toDouble());
    EXPECT_EQ(event.value("severity").toString(), "hard");
    EXPECT_NEAR(event.value("timestamp").toDouble(), QDateTime::currentMSecsSinceEpoch() / 1000.0, 60);
    // This is mode 0644. Qt reports the owner's bits and, separately, what the current user may
    // do; both appear because the daemon runs under the test's own user.
    EXPECT_EQ(QFileInfo(m_eventFile).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup
                  | QFile::ReadOther);

    auto status = call(connection, names::methodRequestStatus);
    ASSERT_EQ(status.type(), QDBusMessage::ReplyMessage) << status.errorMessage().toStdString();
    // The reply holds the paused flag, the minimum amplitude and the cool-down in milliseconds,
    // here before any setting was sent.
    EXPECT_EQ(status.arguments(), (QVariantList{false, 0.18, qlonglong(950)}));

    // Out-of-range values are accepted and limited, not refused: 0.01 becomes 0.05 and 2.0 becomes
    // 1.0, while 50 ms becomes 100 and 20000 becomes 10000. In the last row NaN must read back as
    // 1.0, and 1001 ms as 1000.
    const struct {
        double amplitude;
        qlonglong cooldownMs;
        QVariantList status;
    } cases[] = {
        {0.01, 50, {false, 0.05, qlonglong(100)}},
        {2.0, 20000, {false, 1.0, qlonglong(10000)}},
        {std::numeric_limits<double>::quiet_NaN(), 1001, {false, 1.0, qlonglong(1000)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(connection, names::methodSetMinAmplitude, {c.amplitude, c.cooldownMs}).type(),
                  QDBusMessage::ReplyMessage);
        EXPECT_EQ(call(connection, names::methodRequestStatus).arguments(), c.status) << c.amplitude;
    }
    EXPECT_EQ(call(connection, names::methodPause).type(), QDBusMessage::ReplyMessage);
    // value(0) gives an invalid QVariant when the reply has no arguments, so a failed call shows
    // up as a mismatch and not as an out-of-range access.
    EXPECT_EQ(call(connection, names::methodRequestStatus).arguments().value(0), true);
    EXPECT_EQ(call(connection, names::methodResume).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(call(connection, names::methodRequestStatus).arguments().value(0), false);
    EXPECT_TRUE(waitFor([&] { return m_log.contains(QStringLiteral("TolvaneHelper: resumed + detector reset")); }))
        << m_log.toStdString();
    // Qt keeps named connections in a process-wide table, so the name stays taken until it is
    // released here.
    QDBusConnection::disconnectFromBus(QStringLiteral("helper-test"));
}

// Runs the daemon three times with different permissions and makes the same status call as uid
// 65534 each time. Only the run where both user and program match may answer.
TEST_F(HelperDaemon, OnlyRootAndTheAllowedUsersApplicationMayCommand)
{
    if (::getuid() != 0 || !haveProgram(QStringLiteral("setpriv")) || !haveProgram(QStringLiteral("gdbus")))
        GTEST_SKIP() << "needs root, setpriv and gdbus to call as another user";
    openBusFolderToOthers();
    // Links are resolved because Linux reports a running program by its real path. The same string
    // is used to run gdbus and as --allowed-exe.
    const QString gdbus = QFileInfo(QStringLiteral("/usr/bin/gdbus")).canonicalFilePath();
    // setpriv drops user, group and extra groups and then replaces itself with gdbus, so the
    // process calling the daemon is gdbus itself.
    auto callAsNobody = [&](QByteArray* output) {
        return runCommand(QStringLiteral("setpriv"),
                          {"--reuid=65534", "--regid=65534", "--clear-groups", gdbus, "call", "--address",
                           m_bus->address(), "--dest", names::busName, "--object-path", names::objectPath, "--method",
                           QStringLiteral("%1.%2").arg(names::commandInterface, names::methodRequestStatus)},
                          output, 10000);
    };

    // Root only (no allowed user): refused.
    ASSERT_TRUE(startDaemon({})) << m_log.toStdString();
    QByteArray output;
    EXPECT_NE(callAsNobody(&output), 0);
    // The error name tells a refusal from other failures, such as a bus socket the user can't
    // reach, which would also give a non-zero exit.
    EXPECT_TRUE(output.contains("AccessDenied")) << output.toStdString();
    EXPECT_TRUE(waitFor([&] { return m_log.contains(QStringLiteral("TolvaneHelper: refused a call from")); }))
        << m_log.toStdString();
    m_daemon.stop();

    // The allowed user, but another program than the application: refused.
    ASSERT_TRUE(startDaemon({"--allowed-uid", "65534", "--allowed-exe", "/usr/bin/true"})) << m_log.toStdString();
    EXPECT_NE(callAsNobody(&output), 0);
    EXPECT_TRUE(output.contains("AccessDenied")) << output.toStdString();
    m_daemon.stop();

    // The allowed user running the allowed program: answered.
    ASSERT_TRUE(startDaemon({"--allowed-uid", "65534", "--allowed-exe", gdbus})) << m_log.toStdString();
    EXPECT_EQ(callAsNobody(&output), 0) << output.toStdString();
    // 0.18 has no exact double; printed with 17 digits it reads 0.17999999999999999.
    EXPECT_TRUE(output.contains("(false, 0.17999999999999999, int64 950)")) << output.toStdString();
}

TEST_F(HelperDaemon, OnlyRootMayOwnTheBusName)
{
    if (::getuid() != 0 || !haveProgram(QStringLiteral("setpriv")))
        GTEST_SKIP() << "needs root and setpriv to run the daemon as another user";
    openBusFolderToOthers();
    // startDaemon must report failure: the daemon runs as uid 65534, and the bus policy lets only
    // root own the name.
    EXPECT_FALSE(startDaemon({}, QStringLiteral("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups"}));
    waitFor([&] { return m_daemon.process()->state() == QProcess::NotRunning; }, 10000);
    // If the daemon didn't even log its start, for example because that user can't reach the
    // executable, the policy hasn't been exercised, so the test is skipped rather than failed.
    if (!m_log.contains(QStringLiteral("TolvaneHelper: starting (uid=65534)")))
        GTEST_SKIP() << "the daemon cannot run as another user here: " << m_log.toStdString();
    EXPECT_TRUE(m_log.contains(QStringLiteral("WARNING: not running as root")));
    EXPECT_TRUE(m_log.contains(QStringLiteral("TolvaneHelper: cannot serve com.tolvane.helper on the system bus")))
        << m_log.toStdString();
    // exitCode() means something only once the process has ended, hence the wait above.
    EXPECT_EQ(m_daemon.process()->exitCode(), 1);
}

#include "HelperDaemonTest.moc"
