#include "TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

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
