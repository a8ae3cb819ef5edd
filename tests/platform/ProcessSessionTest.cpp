/*
 * Runs real programs, mostly short shell scripts, through runSystemProcess() and ProcessSession
 * and checks how each run ended, its exit code and its output. A session is created, given line
 * handlers if its output is to be streamed, then started or run, and its result is awaited.
 * QCoro::waitFor() keeps an event loop turning meanwhile, which lets the timers that cancel a run
 * fire. Timing bounds are wide, but stay well below the sleeps in the scripts, so a run that
 * waited for its child to finish by itself would fail. LineSplitter is also tested alone, without
 * a process.
 */
#include "platform/ProcessSession.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

using namespace tolvane;
using Outcome = SystemProcessResult::Outcome;

namespace {
// Blocks until the result is there. The time-out is in seconds; the environment is left unset.
SystemProcessResult runShell(const QString& script, std::optional<double> timeout = std::nullopt)
{
    return QCoro::waitFor(
        runSystemProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, std::nullopt, timeout));
}

// Gives back a session that has not been started, so a test can still attach its handlers.
std::shared_ptr<ProcessSession> shellSession(const QString& script)
{
    return ProcessSession::create(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
}

// "text", with "[cut]" when truncated and "[open]" for an unterminated last line.
QString describe(const ProcessOutputLine& line)
{
    // Both marks can appear together, and an empty line that was terminated gives an empty string.
    return QString::fromUtf8(line.bytes) + (line.truncated ? QStringLiteral("[cut]") : QString())
        + (line.lineFeed ? QString() : QStringLiteral("[open]"));
}

QStringList describe(const std::vector<ProcessOutputLine>& lines)
{
    QStringList described;
    for (const ProcessOutputLine& line : lines)
        described << describe(line);
    return described;
}

// Handlers that record "out:…" / "err:…" and whether any call came on another thread than this one.
struct LineRecorder {
    QStringList lines;
    bool onOtherThread = false;

    // The thread to compare with is the one that calls this, so call it where the lines are
    // expected. The handlers point back to this recorder, which must therefore outlive the run.
    // Both write to one list, so it shows the order of calls across the two streams.
    ProcessSession::LineHandlers handlers()
    {
        auto record = [this, thread = QThread::currentThread()](const QString& tag) {
            return [this, thread, tag](const ProcessOutputLine& line) {
                // Once true it stays true, so a single call from elsewhere is not hidden by later
                // ones.
                onOtherThread = onOtherThread || QThread::currentThread() != thread;
                lines << tag + describe(line);
            };
        };
        return {record(QStringLiteral("out:")), record(QStringLiteral("err:"))};
    }
};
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
    // No process existed, so there is no exit status to give: -1 and identifier 0 stand for that
    // here and in the cancelled case below.
    EXPECT_EQ(missing.exitCode, -1);
    EXPECT_EQ(missing.processIdentifier, 0);
    EXPECT_TRUE(missing.standardError.startsWith(QStringLiteral("launch failed: ")));

    auto session = ProcessSession::create(QStringLiteral("/bin/sh"),
                                          {QStringLiteral("-c"), QStringLiteral("touch never")});
    // The request is remembered until run(), which then ends without launching anything.
    session->cancel();
    const SystemProcessResult cancelled = QCoro::waitFor(session->run());
    EXPECT_EQ(cancelled.outcome, Outcome::cancelled);
    EXPECT_EQ(cancelled.exitCode, -1);
    EXPECT_EQ(cancelled.standardError, QStringLiteral("cancelled before launch"));
    EXPECT_EQ(cancelled.processIdentifier, 0);
}

// An ignored signal stays ignored across exec, so sleep does not react to SIGTERM either and only
// SIGKILL ends it. The time-out comes after 1 s, and the lower bound of 2900 ms demands that at
// least 1.9 s more pass before the kill.
TEST(ProcessSession, TimeOutKillsAChildThatIgnoresTerminate)
{
    QElapsedTimer clock;
    clock.start();
    // A second of slack so a busy machine has run the trap before the time-out.
    const SystemProcessResult result = runShell(QStringLiteral("trap '' TERM; echo started; exec sleep 30"), 1.0);
    EXPECT_EQ(result.outcome, Outcome::timedOut);
    // Death by a signal is reported the way a shell does it, as 128 plus the signal number: 128 +
    // 9 = 137.
    EXPECT_EQ(result.exitCode, 128 + SIGKILL);
    EXPECT_EQ(result.standardOutput, QStringLiteral("started\n"));
    EXPECT_GE(clock.elapsed(), 2900);
    EXPECT_LT(clock.elapsed(), 8000);
}

// The sleep runs in the background because a shell handles a trap only after its foreground
// command ends, whereas wait is interrupted at once. The stop was requested by the time-out, but
// the child chose its own exit, so the outcome is exited and not timedOut.
TEST(ProcessSession, ChildThatHandlesTerminateReportsItsOwnExit)
{
    const SystemProcessResult result = runShell(QStringLiteral("trap 'exit 0' TERM; sleep 30 & wait"), 1.0);
    EXPECT_EQ(result.outcome, Outcome::exited);
    EXPECT_EQ(result.exitCode, 0);
}

TEST(ProcessSession, FirstStopWinsAndLateCancelChangesNothing)
{
    auto session = ProcessSession::create(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, std::nullopt, 0.0);
    // The timer holds its own reference, so the session still exists if this fires after the run
    // has ended.
    QTimer::singleShot(300, [session] { session->cancel(); });
    const SystemProcessResult result = QCoro::waitFor(session->run());
    EXPECT_EQ(result.outcome, Outcome::timedOut); // a time-out of 0 stops right after the start
    EXPECT_EQ(result.exitCode, 128 + SIGTERM);

    auto finished = ProcessSession::create(QStringLiteral("/bin/true"), {});
    const SystemProcessResult done = QCoro::waitFor(finished->run());
    finished->cancel();
    EXPECT_EQ(done.outcome, Outcome::exited);
    EXPECT_EQ(done.exitCode, 0);
}

TEST(ProcessSession, CancelWhileRunning)
{
    auto session = ProcessSession::create(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    // Fires while the child is sleeping. A cancel before the launch would give -1, so the exit
    // code below also shows that a process was really stopped.
    QTimer::singleShot(200, [session] { session->cancel(); });
    const SystemProcessResult result = QCoro::waitFor(session->run());
    EXPECT_EQ(result.outcome, Outcome::cancelled);
    EXPECT_EQ(result.exitCode, 128 + SIGTERM);
}

TEST(ProcessSession, LargeOutputAndInvalidUtf8)
{
    // Far more than a pipe can hold, so the child would block forever if output were read only
    // after its exit. The zero bytes become x so that each byte counts as one character.
    const SystemProcessResult big = runShell(QStringLiteral("head -c 6000000 /dev/zero | tr '\\0' x"));
    EXPECT_EQ(big.outcome, Outcome::exited);
    EXPECT_EQ(big.standardOutput.size(), 6000000);

    // The octal bytes are 0xFF and 0xFE, which UTF-8 does not allow. Such a stream gives an empty
    // string, not replacement characters, and the other stream is unaffected.
    const SystemProcessResult invalid = runShell(QStringLiteral("printf 'fine'; printf '\\377\\376' >&2"));
    EXPECT_EQ(invalid.standardOutput, QStringLiteral("fine"));
    EXPECT_TRUE(invalid.standardError.isEmpty());
}

TEST(ProcessSession, EnvironmentIsReplacedWhenGiven)
{
    // The program prints its own environment, so a single line proves that nothing of the test's
    // environment was passed on.
    const SystemProcessResult result = QCoro::waitFor(
        runSystemProcess(QStringLiteral("/usr/bin/env"), {},
                         ProcessSession::Environment{{QStringLiteral("ONLY"), QStringLiteral("this")}}));
    EXPECT_EQ(result.standardOutput, QStringLiteral("ONLY=this\n"));
}

TEST(ProcessSession, GrandchildHoldingThePipesCannotHoldTheRun)
{
    QElapsedTimer clock;
    clock.start();
    // The background sleep inherits the pipes and keeps them open for 20 s after the shell has
    // gone. Waiting for the end of the streams would break the 5 s bound, so the shell's exit has
    // to decide.
    const SystemProcessResult result = runShell(QStringLiteral("sleep 20 & echo $!"));
    EXPECT_EQ(result.outcome, Outcome::exited);
    EXPECT_LT(clock.elapsed(), 5000);
    const int grandchild = result.standardOutput.trimmed().toInt();
    // Text that is not a number parses as 0, and kill() with 0 would signal the test's own process
    // group, so stop here first.
    ASSERT_GT(grandchild, 0);
    ::kill(grandchild, SIGKILL);
}

TEST(ProcessSession, LineSplitterJoinsChunksAndCapsLines)
{
    LineSplitter splitter(8);
    // The "tw" is held back until its line feed arrives; the next chunk completes it to "two" and
    // adds an empty line.
    EXPECT_EQ(describe(splitter.append("one\ntw")), QStringList{QStringLiteral("one")});
    EXPECT_EQ(describe(splitter.append("o\n\n")), (QStringList{QStringLiteral("two"), QString()}));
    // A line over the cap keeps its first 8 bytes however long it grows.
    EXPECT_TRUE(splitter.append("0123456789").empty());
    EXPECT_TRUE(splitter.append(QByteArray(100000, 'x')).empty());
    // The line feed after "ab" finally ends a line of 100012 bytes, of which "01234567" is left.
    // The cut ends with that line: "ok" is whole again and "ta" stays open.
    EXPECT_EQ(describe(splitter.append("ab\nok\nta")),
              (QStringList{QStringLiteral("01234567[cut]"), QStringLiteral("ok")}));
    const auto rest = splitter.takeRest();
    ASSERT_TRUE(rest);
    EXPECT_EQ(describe(*rest), QStringLiteral("ta[open]"));
    EXPECT_FALSE(splitter.takeRest());
    EXPECT_TRUE(splitter.append("\n").size() == 1 && !splitter.takeRest()); // an empty line, then nothing open
}

TEST(ProcessSession, StreamsLinesOnTheCallersThreadBeforeTheResult)
{
    // The pause puts the second line's end in a later read than its beginning.
    auto session = shellSession(
        QStringLiteral("printf 'one\\ntw'; sleep 0.3; printf 'o\\n'; echo warn >&2; printf end"));
    LineRecorder recorder;
    session->streamLines(recorder.handlers());
    SystemProcessResult result;
    // Stays -1 unless the coroutine gets past the await, which tells that apart from a result
    // without lines.
    qsizetype linesAtResult = -1;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        result = co_await session->run();
        // Counted the moment the result arrives; after waitFor() has returned, a line delivered
        // too late could no longer be told from one in time.
        linesAtResult = recorder.lines.size();
    }());
    // "end" has no line feed, so it can be handed over only when its stream closes, which is why
    // it comes last and marked open.
    EXPECT_EQ(recorder.lines,
              (QStringList{QStringLiteral("out:one"), QStringLiteral("out:two"), QStringLiteral("err:warn"),
                           QStringLiteral("out:end[open]")}));
    EXPECT_EQ(linesAtResult, 4);
    EXPECT_FALSE(recorder.onOtherThread);
    EXPECT_TRUE(result.succeeded());
    EXPECT_TRUE(result.standardOutput.isEmpty()); // streamed, not collected
    EXPECT_TRUE(result.standardError.isEmpty());
}

TEST(ProcessSession, EndlessLineIsCappedAndAnUnstreamedStreamIsCollected)
{
    // Three MiB without a line feed, then a short line; standard error has no handler. runAndWait() calls the
    // handlers on the waiting thread itself.
    auto session = shellSession(
        QStringLiteral("head -c 3145728 /dev/zero | tr '\\0' x; echo; echo after; echo kept >&2"));
    std::vector<ProcessOutputLine> lines;
    // The empty second handler leaves standard error unstreamed, so its text is found in the
    // result.
    session->streamLines({[&](const ProcessOutputLine& line) { lines.push_back(line); }, {}});
    const SystemProcessResult result = session->runAndWait();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].truncated);
    EXPECT_EQ(lines[0].bytes, QByteArray(ProcessSession::defaultMaxLineBytes, 'x'));
    EXPECT_EQ(describe(lines[1]), QStringLiteral("after"));
    EXPECT_EQ(result.standardError, QStringLiteral("kept\n"));
    EXPECT_TRUE(result.succeeded());
}

TEST(ProcessSession, StartReportsALaunchFailureAtOnceAndRunGivesTheSame)
{
    auto missing = ProcessSession::create(QStringLiteral("/nonexistent/program"), {});
    // On failure, start() carries a complete result as its error, and a later run() must repeat
    // it.
    const auto launched = missing->start();
    ASSERT_FALSE(launched);
    EXPECT_EQ(launched.error().outcome, Outcome::launchFailed);
    EXPECT_EQ(QCoro::waitFor(missing->run()).standardError, launched.error().standardError);

    // Started first, then awaited; a second start is refused. The first line asks the child to stop.
    auto session = shellSession(QStringLiteral("echo $$; exec sleep 30"));
    QStringList lines;
    // The handler refers to the local variable and holds no reference of its own, so the session
    // does not keep itself alive through its handlers.
    session->streamLines({[&](const ProcessOutputLine& line) {
                              lines << describe(line);
                              session->terminate();
                          },
                          {}});
    ASSERT_TRUE(session->start());
    EXPECT_GT(session->processIdentifier(), 0);
    EXPECT_TRUE(session->isRunning());
    // The refusal must not disturb the child already running: run() below still awaits that first
    // start.
    EXPECT_FALSE(session->start());
    const SystemProcessResult result = QCoro::waitFor(session->run());
    EXPECT_EQ(result.outcome, Outcome::cancelled);
    EXPECT_EQ(result.exitCode, 128 + SIGTERM);
    EXPECT_FALSE(session->isRunning());
    // exec keeps the process identifier, so the number the shell printed is also that of the sleep
    // that was stopped. The session still reports it after the end.
    EXPECT_EQ(lines, QStringList{QString::number(session->processIdentifier())});
}
