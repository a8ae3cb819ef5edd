#include "platform/ProcessSession.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

using namespace tolvane;
using Outcome = SystemProcessResult::Outcome;

namespace {
SystemProcessResult runShell(const QString& script, std::optional<double> timeout = std::nullopt)
{
    return QCoro::waitFor(runSystemProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, std::nullopt, timeout));
}
} // namespace

TEST(ProcessSession, ExitStatusAndBothStreams)
{
    const SystemProcessResult result = runShell(QStringLiteral("echo out; echo err >&2; exit 3"));
    EXPECT_EQ(result.outcome, Outcome::exited);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.standardOutput, QStringLiteral("out\n"));
    EXPECT_EQ(result.standardError, QStringLiteral("err\n"));
    EXPECT_GT(result.processIdentifier, 0);
}

TEST(ProcessSession, LaunchFailureAndCancelBeforeLaunch)
{
    const SystemProcessResult missing = QCoro::waitFor(runSystemProcess(QStringLiteral("/nonexistent/program"), {}));
    EXPECT_EQ(missing.outcome, Outcome::launchFailed);
    EXPECT_EQ(missing.exitCode, -1);
    EXPECT_EQ(missing.processIdentifier, 0);
    EXPECT_TRUE(missing.standardError.startsWith(QStringLiteral("launch failed: ")));

    auto session = ProcessSession::create(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("touch never")});
    session->cancel();
    const SystemProcessResult cancelled = QCoro::waitFor(session->run());
    EXPECT_EQ(cancelled.outcome, Outcome::cancelled);
    EXPECT_EQ(cancelled.exitCode, -1);
    EXPECT_EQ(cancelled.standardError, QStringLiteral("cancelled before launch"));
    EXPECT_EQ(cancelled.processIdentifier, 0);
}

TEST(ProcessSession, TimeOutKillsAChildThatIgnoresTerminate)
{
    QElapsedTimer clock;
    clock.start();
    // A second of slack so a busy machine has run the trap before the time-out.
    const SystemProcessResult result = runShell(QStringLiteral("trap '' TERM; echo started; exec sleep 30"), 1.0);
    EXPECT_EQ(result.outcome, Outcome::timedOut);
    EXPECT_EQ(result.exitCode, 9);
    EXPECT_EQ(result.standardOutput, QStringLiteral("started\n"));
    EXPECT_GE(clock.elapsed(), 2900);
    EXPECT_LT(clock.elapsed(), 8000);
}

TEST(ProcessSession, ChildThatHandlesTerminateReportsItsOwnExit)
{
    const SystemProcessResult result = runShell(QStringLiteral("trap 'exit 0' TERM; sleep 30 & wait"), 1.0);
    EXPECT_EQ(result.outcome, Outcome::exited);
    EXPECT_EQ(result.exitCode, 0);
}

TEST(ProcessSession, FirstStopWinsAndLateCancelChangesNothing)
{
    auto session = ProcessSession::create(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, std::nullopt, 0.0);
    QTimer::singleShot(300, [session] { session->cancel(); });
    const SystemProcessResult result = QCoro::waitFor(session->run());
    EXPECT_EQ(result.outcome, Outcome::timedOut); // a time-out of 0 stops right after the start
    EXPECT_EQ(result.exitCode, 15);

    auto finished = ProcessSession::create(QStringLiteral("/bin/true"), {});
    const SystemProcessResult done = QCoro::waitFor(finished->run());
    finished->cancel();
    EXPECT_EQ(done.outcome, Outcome::exited);
    EXPECT_EQ(done.exitCode, 0);
}

TEST(ProcessSession, CancelWhileRunning)
{
    auto session = ProcessSession::create(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    QTimer::singleShot(200, [session] { session->cancel(); });
    const SystemProcessResult result = QCoro::waitFor(session->run());
    EXPECT_EQ(result.outcome, Outcome::cancelled);
    EXPECT_EQ(result.exitCode, 15);
}

TEST(ProcessSession, LargeOutputAndInvalidUtf8)
{
    const SystemProcessResult big = runShell(QStringLiteral("head -c 6000000 /dev/zero | tr '\\0' x"));
    EXPECT_EQ(big.outcome, Outcome::exited);
    EXPECT_EQ(big.standardOutput.size(), 6000000);

    const SystemProcessResult invalid = runShell(QStringLiteral("printf 'fine'; printf '\\377\\376' >&2"));
    EXPECT_EQ(invalid.standardOutput, QStringLiteral("fine"));
    EXPECT_TRUE(invalid.standardError.isEmpty());
}

TEST(ProcessSession, EnvironmentIsReplacedWhenGiven)
{
    const SystemProcessResult result = QCoro::waitFor(runSystemProcess(
        QStringLiteral("/usr/bin/env"), {}, ProcessSession::Environment{{QStringLiteral("ONLY"), QStringLiteral("this")}}));
    EXPECT_EQ(result.standardOutput, QStringLiteral("ONLY=this\n"));
}

TEST(ProcessSession, GrandchildHoldingThePipesCannotHoldTheRun)
{
    QElapsedTimer clock;
    clock.start();
    const SystemProcessResult result = runShell(QStringLiteral("sleep 20 & echo $!"));
    EXPECT_EQ(result.outcome, Outcome::exited);
    EXPECT_LT(clock.elapsed(), 5000);
    const int grandchild = result.standardOutput.trimmed().toInt();
    ASSERT_GT(grandchild, 0);
    ::kill(grandchild, SIGKILL);
}
