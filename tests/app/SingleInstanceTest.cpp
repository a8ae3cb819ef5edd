#include "platform/SingleInstance.h"

#include "TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace tolvane;

TEST(SingleInstance, ASecondLaunchActivatesTheFirstAndExitsZero)
{
    test::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString program = test::binaryPath("src/app/tolvane");

    test::ManagedProcess first;
    ASSERT_TRUE(first.start(program, {}, env));
    // Wait until the first copy owns the name.
    ASSERT_TRUE(test::waitFor(
        [&] {
            QProcess probe;
            probe.setProcessEnvironment(env);
            probe.start("dbus-send",
                        {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus.NameHasOwner", "string:com.tolvane.Tolvane"});
            probe.waitForFinished(3000);
            return probe.readAllStandardOutput().contains("true");
        },
        15000));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.process()->state(), QProcess::Running);
}

// Both copies in one thread: the second's call is answered only while the event loop runs, so a claim that
// waited for the answer on its thread would end without the first copy being asked.
TEST(SingleInstance, TheSecondClaimIsAnsweredByTheFirstCopyWhileTheLoopRuns)
{
    test::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    const QString name = QStringLiteral("com.tolvane.SingleInstanceTest");
    int activations = 0;
    SingleInstance first(
        name, [&activations] { ++activations; }, bus.address());
    EXPECT_EQ(QCoro::waitFor(first.claim()), SingleInstance::Outcome::primary);

    bool secondActivated = false;
    SingleInstance second(
        name, [&secondActivated] { secondActivated = true; }, bus.address());
    EXPECT_EQ(QCoro::waitFor(second.claim()), SingleInstance::Outcome::activatedExisting);
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(secondActivated);

    SingleInstance lone(
        name, [] {}, QStringLiteral("unix:path=") + test::makeTempFolder("nobus") + "/none");
    EXPECT_EQ(QCoro::waitFor(lone.claim()), SingleInstance::Outcome::noSessionBus);
}
