// Keep awake, lid-closed awake and disk ejection against python3-dbusmock stand-ins on a private system bus.
#include "platform/JobService.h"
#include "platform/WaitForResult.h"
#include "platform/linux/LogindInhibitor.h"
#include "platform/linux/SystemBus.h"
#include "system/MacControlService.h"
#include "system/ScreenCleanPresenter.h"
#include "system/SleepControlService.h"

#include "TestSupport.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;

namespace {
// The module is looked for at one fixed path, where Debian-style packages install it. A copy
// installed elsewhere counts as absent, and the tests then skip instead of failing.
bool haveDbusMock()
{
    return QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/dbusmock/__init__.py"))
        && haveProgram(QStringLiteral("dbus-daemon"));
}

class SystemBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveDbusMock())
            GTEST_SKIP() << "python3-dbusmock and dbus-daemon are needed";
        m_bus = std::make_unique<PrivateBus>(PrivateBus::Kind::system);
        ASSERT_TRUE(m_bus->isRunning());
        systembus::setAddress(m_bus->address());
    }
    void TearDown() override
    {
        m_mocks.clear();
        systembus::setAddress({});
        m_bus.reset();
    }

    // Starts one dbusmock process and returns once its bus name is taken. template_ is the name of
    // a built-in template or the path of a Python file, and parameters is a JSON object. A failed
    // ASSERT here leaves only this helper; the calling test goes on.
    void startMock(const QString& template_, const QString& busName, const QString& parameters = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // setAddress() reaches only this process. The child finds the private bus through the
        // environment, where --system looks.
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_bus->address());
        QStringList args{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                         QStringLiteral("--template"), template_};
        if (!parameters.isEmpty())
            args << QStringLiteral("--parameters") << parameters;
        auto mock = std::make_unique<ManagedProcess>();
        ASSERT_TRUE(mock->start(QStringLiteral("/usr/bin/python3"), args, env));
        m_mocks.push_back(std::move(mock));
        // A started process is not yet a ready service: Python has to load the template first.
        // Owning the bus name is the sign, and 10 s is the limit.
        ASSERT_TRUE(
            waitFor([&] { return systembus::connection().interface()->isServiceRegistered(busName).value(); }, 10000))
            << "the " << busName.toStdString() << " stand-in did not start";
    }

    std::unique_ptr<PrivateBus> m_bus;
    std::vector<std::unique_ptr<ManagedProcess>> m_mocks;
};

Expected<QList<logind::InhibitorInfo>, QString> inhibitors() { return waitForResult(logind::listInhibitors()); }

// Counts the locks with this reason. A list that could not be read gives -1, so a check for 0 or 1
// fails instead of taking the error for "no lock".
int inhibitorsWithReason(const QString& why)
{
    const auto list = inhibitors();
    if (!list)
        return -1;
    int count = 0;
    for (const auto& info : list.value())
        count += info.why == why ? 1 : 0;
    return count;
}
} // namespace

TEST_F(SystemBusTest, KeepAwakeHoldsAnIdleInhibitorUntilTurnedOff)
{
    startMock(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1"));
    HeadlessScreenClean serviceScreenClean;
    JobService jobs;
    MacControlService service(serviceScreenClean, jobs, MacControlService::Options{QStringLiteral("none"), {}, false});
    QCoro::waitFor(service.setKeepAwake(true));
    EXPECT_TRUE(service.keepAwakeEnabled());
    EXPECT_TRUE(service.keepAwakeMessage().isEmpty());
    const auto list = inhibitors();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1);
    EXPECT_EQ(list->first().what, QStringLiteral("idle"));
    EXPECT_EQ(list->first().who, QStringLiteral("Tolvane"));
    EXPECT_EQ(list->first().mode, QStringLiteral("block"));
    EXPECT_EQ(inhibitorsWithReason(QStringLiteral("Tolvane Keep Computer Awake")), 1);
    QCoro::waitFor(service.setKeepAwake(true)); // no second lock
    EXPECT_EQ(inhibitorsWithReason(QStringLiteral("Tolvane Keep Computer Awake")), 1);

    QCoro::waitFor(service.setKeepAwake(false));
    EXPECT_FALSE(service.keepAwakeEnabled());
    // logind drops a lock when its descriptor is closed and sends no answer for that, so the list
    // is polled instead of read once.
    EXPECT_TRUE(waitFor([] { return inhibitorsWithReason(QStringLiteral("Tolvane Keep Computer Awake")) == 0; }));

    // Switched off while logind is still answering the switch on: the lock that comes is let go.
    QCoro::Task<> switchingOn = service.setKeepAwake(true);
    // A QCoro task starts running when it is called, so the switch on is already under way here
    // and the switch off overtakes it.
    QCoro::waitFor(service.setKeepAwake(false));
    // Waited for last, so the late answer has been handled before the checks below, and before
    // service goes out of scope.
    QCoro::waitFor(std::move(switchingOn));
    EXPECT_FALSE(service.keepAwakeEnabled());
    EXPECT_TRUE(waitFor([] { return inhibitorsWithReason(QStringLiteral("Tolvane Keep Computer Awake")) == 0; }));
}

TEST_F(SystemBusTest, LidClosedAwakeTakesAndReleasesTheLidSwitchInhibitor)
{
    startMock(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1"));
    SleepControlService service;
    EXPECT_EQ(QCoro::waitFor(service.readSleepDisabled()), false);
    EXPECT_TRUE(waitForResult(service.setLidClosedAwake(true, true)).hasValue());
    EXPECT_EQ(QCoro::waitFor(service.readSleepDisabled()), true);
    const auto list = inhibitors();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1);
    // logind joins several kinds with a colon: one lock covers the lid switch and sleep, hence the
    // single entry above.
    EXPECT_EQ(list->first().what, QStringLiteral("handle-lid-switch:sleep"));
    EXPECT_TRUE(QCoro::waitFor(service.installSudoersRule()));

    // A plain call with no task to wait for. The next read must already say false, while the lock
    // may take a moment to leave logind's list.
    service.resetAtQuit();
    EXPECT_EQ(QCoro::waitFor(service.readSleepDisabled()), false);
    EXPECT_TRUE(waitFor([] { return inhibitors()->isEmpty(); }));
}

TEST_F(SystemBusTest, EjectAllKeepsTheBusyDiskAndNamesIt)
{
    const QString mountA = makeTempFolder(QStringLiteral("media-a"));
    const QString mountB = makeTempFolder(QStringLiteral("media-b"));
    // The template is a file in the test folder. "busy": "b" makes the second disk, mounted at
    // mountB, refuse ejection.
    startMock(QStringLiteral(TOLVANE_SYSTEM_TEST_DIR "/udisks2_template.py"), QStringLiteral("org.freedesktop.UDisks2"),
              QStringLiteral("{\"mount_a\": \"%1\", \"mount_b\": \"%2\", \"busy\": \"b\"}").arg(mountA, mountB));
    HeadlessScreenClean serviceScreenClean;
    JobService jobs;
    MacControlService service(serviceScreenClean, jobs, MacControlService::Options{QStringLiteral("none"), {}, false});
    QCoro::waitFor(service.refreshEjectableDisks());
    ASSERT_EQ(service.ejectableDisks().size(), 2); // the system disk at "/" is never listed
    EXPECT_EQ(service.ejectableDisks().at(0).name, QStringLiteral("TOLVANE_A"));
    EXPECT_EQ(service.ejectableDisks().at(1).url.toLocalFile(), mountB);
    EXPECT_FALSE(service.isRunningFromInstallerVolume());
    // Each refresh gives the same disk a new id, so an id kept from before a refresh no longer
    // matches.
    const QUuid firstId = service.ejectableDisks().at(0).id;
    QCoro::waitFor(service.refreshEjectableDisks());
    EXPECT_NE(service.ejectableDisks().at(0).id, firstId);

    const EjectableDisk busy = service.ejectableDisks().at(1);
    const auto ejected = waitForResult(service.ejectDisk(busy));
    ASSERT_FALSE(ejected);
    EXPECT_EQ(ejected.error(), QStringLiteral("Tolvane cannot eject this disk because it is currently in use."));
    EXPECT_TRUE(
        service.lastEjectDiagnosticDetail().startsWith(QStringLiteral("org.freedesktop.UDisks2.Error.DeviceBusy")));
    EXPECT_EQ(service.ejectableDisks().size(), 2); // a failed single ejection does not refresh

    // One refusal does not stop the round: A goes, B stays, and the list is read again, so it
    // falls from 2 entries to 1.
    QCoro::waitFor(service.ejectAllDisks());
    EXPECT_EQ(service.ejectMessage(), QStringLiteral("Could not eject: TOLVANE_B"));
    ASSERT_EQ(service.ejectableDisks().size(), 1);
    EXPECT_EQ(service.ejectableDisks().first().name, QStringLiteral("TOLVANE_B"));
}

// Not on the fixture, so it runs without dbusmock as well. The socket path does not exist, so
// connecting fails.
TEST(SystemBusMissing, KeepAwakeReportsAndKeepsItsState)
{
    systembus::setAddress(QStringLiteral("unix:path=/nonexistent/tolvane-bus"));
    HeadlessScreenClean serviceScreenClean;
    JobService jobs;
    MacControlService service(serviceScreenClean, jobs, MacControlService::Options{QStringLiteral("none"), {}, false});
    QCoro::waitFor(service.setKeepAwake(true));
    EXPECT_FALSE(service.keepAwakeEnabled());
    // One plain sentence, nothing of the bus's own words.
    EXPECT_EQ(service.keepAwakeMessage(), QStringLiteral("Failed to enable keep awake: the system did not allow it."));
    QCoro::waitFor(service.setKeepAwake(false));
    EXPECT_TRUE(service.keepAwakeMessage().isEmpty());
    QCoro::waitFor(service.refreshEjectableDisks());
    EXPECT_TRUE(service.ejectableDisks().isEmpty());
    // The checks above are all EXPECTs, which do not return early, so this reset is reached even
    // when one fails.
    systembus::setAddress({});
}

TEST(Responsiveness, DesktopControlsPageKeepsTheEventLoopTurningWhileUDisks2IsSlow)
{
    if (!haveDbusMock())
        GTEST_SKIP() << "python3-dbusmock and dbus-daemon are needed";
    // Every UDisks2 call answers 2 s late. The probe shows the page on the real service, refreshes it and
    // ejects every disk; a call waited for on the GUI thread would stop its 16 ms ticks for the whole delay.
    QByteArray output;
    const int rc = runCommand(binaryPath(QStringLiteral("tools/tolvane-dev")),
                              {QStringLiteral("probe"), QStringLiteral("responsiveness"),
                               QStringLiteral("mac-controls"), QStringLiteral("--udisks-delay"), QStringLiteral("2"),
                               QStringLiteral("--max-gap-ms"), QStringLiteral("1000")},
                              &output, 110000);
    EXPECT_EQ(rc, 0) << output.constData();
    EXPECT_TRUE(output.contains("Eject All finished")) << output.constData();
    EXPECT_TRUE(output.contains("eject message: Could not eject: TOLVANE_B")) << output.constData();
    // 1000 ms lies between a normal tick of 16 ms and the 2000 ms a blocking call would take,
    // which leaves room for a slow machine. Output without this line fails the test too.
    const QRegularExpressionMatch gap = QRegularExpression(QStringLiteral("longest gap: (\\d+) ms"))
                                            .match(QString::fromUtf8(output));
    ASSERT_TRUE(gap.hasMatch()) << output.constData();
    EXPECT_LT(gap.captured(1).toInt(), 1000);
}
