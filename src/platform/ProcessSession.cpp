/*
 * Runs a child process in a group of its own, moves its output through one poll loop and turns its
 * end into a result. launch() makes the pipes and spawns; drain() then polls until the child ends,
 * reaps it, reads what the pipes still hold and builds the result. start() and run() drain on a
 * detached thread that posts lines and result to an object on the starting thread; runAndWait()
 * drains on the caller's own. The state is held by shared pointer, so that thread does not need
 * the session object; stops from other threads change it under its lock, then wake the poll.
 */
#include "platform/ProcessSession.h"

#include <QByteArray>
#include <QFile>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QStringDecoder>
#include <qcoro/qcorofuture.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace tolvane {

const char* toRaw(SystemProcessResult::Outcome outcome)
{
    switch (outcome) {
    case SystemProcessResult::Outcome::exited:
        return "exited";
    case SystemProcessResult::Outcome::timedOut:
        return "timedOut";
    case SystemProcessResult::Outcome::cancelled:
        return "cancelled";
    case SystemProcessResult::Outcome::launchFailed:
        return "launchFailed";
    }
    // Reached only by a value outside the enumerators; with no default label, compilers can warn
    // when a new enumerator lacks a case.
    return "exited";
}

// A line may span several chunks: its beginning waits in m_buffer until a later chunk brings the
// line feed. With a cap of 4, "abcdef\n" yields "abcd" marked truncated, while "abcd\n" fits
// exactly and is not marked. An empty line is returned with empty bytes.
std::vector<ProcessOutputLine> LineSplitter::append(QByteArrayView chunk)
{
    std::vector<ProcessOutputLine> lines;
    qsizetype start = 0;
    while (start < chunk.size()) {
        const qsizetype feed = chunk.indexOf('\n', start);
        const qsizetype end = feed < 0 ? chunk.size() : feed;
        const qsizetype room = m_maxLineBytes - m_buffer.size();
        if (end - start > room)
            m_truncated = true;
        // The lower bound of 0 matters for a negative cap, where `room` is negative and would be
        // an invalid length.
        m_buffer.append(chunk.sliced(start, std::min(end - start, std::max<qsizetype>(room, 0))));
        // Kept apart from the buffer's size because with a cap of 0 the buffer stays empty
        // although a line has begun.
        m_inLine = true;
        if (feed < 0)
            break;
        // The exchanges empty the buffer and clear the mark, so the next line starts fresh.
        lines.push_back({std::exchange(m_buffer, {}), std::exchange(m_truncated, false), true});
        m_inLine = false;
        start = feed + 1;
    }
    return lines;
}

// After "ab\ncd" this returns "cd" with lineFeed false; after "ab\n" no line is open and it
// returns nothing. A second call also returns nothing.
std::optional<ProcessOutputLine> LineSplitter::takeRest()
{
    if (!std::exchange(m_inLine, false))
        return std::nullopt;
    return ProcessOutputLine{std::exchange(m_buffer, {}), std::exchange(m_truncated, false), false};
}

namespace {
// Called through syscall(): glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
int openPidfd(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }

// Reaches the one process behind the descriptor, not its group.
int sendSignalThroughPidfd(int pidfd, int signal)
{
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// Resetting to -1 makes a repeated call do nothing, so ~State() may close descriptors that drain()
// or launch() closed before.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Stateless makes a sequence cut off at the end count as an error too. Decoding happens on
// conversion to QString, so hasError() must be asked afterwards. One invalid byte empties the
// whole text.
QString decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    return decoder.hasError() ? QString() : decoded;
}

// The lines of one read of one stream, handed over together.
struct LineBatch {
    bool standardError = false;
    std::vector<ProcessOutputLine> lines;
};

// One stream of the child, read on the draining thread only: collected for the result, or cut into lines.
struct OutputStream {
    bool isStandardError = false;
    QByteArray collected;
    // Set only when this stream has a handler; its presence is what switches take() from
    // collecting to cutting.
    std::optional<LineSplitter> lines;

    // The lines a chunk completed (none when collecting).
    LineBatch take(QByteArrayView chunk)
    {
        if (!lines) {
            collected.append(chunk);
            return {};
        }
        return {isStandardError, lines->append(chunk)};
    }

    LineBatch takeRest()
    {
        LineBatch batch{isStandardError, {}};
        if (lines) {
            if (auto rest = lines->takeRest())
                batch.lines.push_back(std::move(*rest));
        }
        return batch;
    }
};

// Leaves exitCode at -1 and processIdentifier at 0, and carries the reason in standardError.
SystemProcessResult unstartedResult(SystemProcessResult::Outcome outcome, QString reason)
{
    SystemProcessResult result;
    result.outcome = outcome;
    result.standardError = std::move(reason);
    return result;
}

SystemProcessResult alreadyRan()
{
    return unstartedResult(SystemProcessResult::Outcome::launchFailed, u"launch failed: session already ran"_s);
}
} // namespace

// Shared by the session, the draining thread and each queued batch of lines; the last of them to
// let go destroys it.
struct ProcessSession::State : std::enable_shared_from_this<State> {
    QString executable;
    QStringList arguments;
    std::optional<Environment> environment;
    std::optional<double> timeout;
    std::optional<LineHandlers> handlers; // fixed before the start

    // Guards everything below.
    mutable std::mutex lock;
    // Claimed by the first of start(), run() or runAndWait() before anything is spawned, and not
    // cleared again, so a failed launch uses the session up too. `launched` is set only once a
    // child exists.
    bool started = false;
    bool awaited = false;
    bool launched = false;
    bool reaped = false;
    bool cancelledBeforeLaunch = false;
    // The reason for the first stop that reached a live child. It blocks later stops and the
    // time-out, and drain() reports it if a signal ended the child.
    std::optional<SystemProcessResult::Outcome> requestedOutcome;
    pid_t pid = 0;
    int pidfd = -1;
    int wakeFd = -1;
    int outRead = -1;
    int errRead = -1;
    std::optional<Clock::time_point> timeoutAt;
    std::optional<Clock::time_point> killAt;

    // Where lines and the result go: an object living on the starting thread (null for runAndWait(), whose
    // thread is the draining one), and the promise run() awaits.
    QObject* receiver = nullptr;
    std::shared_ptr<QPromise<SystemProcessResult>> promise;

    // The wake and pid descriptors of a launched child stay open until here, so a stop() that
    // calls wake() after the drain has finished still writes to its own descriptor.
    ~State()
    {
        closeFd(pidfd);
        closeFd(wakeFd);
        closeFd(outRead);
        closeFd(errRead);
    }

    // Makes a poll in drain() return so that it computes its deadline again; without this a poll
    // with no deadline would not notice a new killAt. Several wakes add up in the counter and are
    // cleared by one read.
    void wake()
    {
        if (wakeFd >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
        }
    }

    // Caller holds `lock`. The child has ended (it may not be collected yet).
    bool hasEnded() const
    {
        // Once reaped, the pid may belong to another process, so the answer comes from the flags:
        // false before the launch, true after reaping.
        if (!launched || reaped)
            return launched;
        // WNOWAIT leaves the exit status for drain() to collect. With WNOHANG the call also
        // succeeds when nothing has ended, and si_pid then stays 0, hence the zeroed struct and
        // the comparison.
        siginfo_t info{};
        return ::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    }

    // Sends SIGTERM to the child's group (then SIGKILL after the delay when `escalate`), unless a stop was
    // already asked for or the child has ended.
    void stop(SystemProcessResult::Outcome outcome, bool escalate)
    {
        {
            // The check and the signal share one hold of the lock, and drain() reaps under the
            // same lock, so the pid cannot be released in between.
            std::lock_guard guard(lock);
            if (requestedOutcome || !launched || hasEnded())
                return;
            requestedOutcome = outcome;
            signalGroup(SIGTERM);
            // Only sets the time; drain() sends the SIGKILL. After a stop without escalation, a
            // later cancel() returns above and sets no killAt.
            if (escalate)
                killAt = Clock::now() + std::chrono::milliseconds(qint64(killDelaySeconds * 1000));
        }
        wake();
    }

    // Stops a running child, or keeps an unstarted one from starting.
    void cancel(bool escalate)
    {
        {
            // launch() holds this lock for its whole length, so a cancel comes either before it,
            // and prevents the spawn, or after it, and finds the child. `launched` never goes back
            // to false, so releasing the lock before stop() loses nothing.
            std::lock_guard guard(lock);
            if (!launched) {
                cancelledBeforeLaunch = true;
                return;
            }
        }
        stop(SystemProcessResult::Outcome::cancelled, escalate);
    }

    // Caller holds `lock` and the child is not reaped, so its pid (and group id) cannot have been reused.
    void signalGroup(int signal)
    {
        // A negative pid addresses the whole group, whose id equals the child's pid. The fallback
        // reaches the child alone.
        if (::kill(-pid, signal) != 0 && pidfd >= 0)
            sendSignalThroughPidfd(pidfd, signal);
    }

    // On the starting thread: the object through which the draining thread reaches it, and the promise.
    void prepareDelivery()
    {
        // A QObject belongs to the thread that creates it, so this must run on the thread that is
        // to receive lines and result, and that thread needs a running event loop.
        receiver = new QObject;
        promise = std::make_shared<QPromise<SystemProcessResult>>();
        promise->start();
    }

    // Reads `handlers` without the lock: streamLines() no longer changes it once the run has
    // started. A batch has lines only for a stream whose handler is set, so the call never meets
    // an empty function.
    void callHandlers(const LineBatch& batch) const
    {
        const auto& handler = batch.standardError ? handlers->standardError : handlers->standardOutput;
        for (const ProcessOutputLine& line : batch.lines)
            handler(line);
    }

    // Lines go to the handlers: posted to the starting thread, or called here when the caller drains itself.
    // Only the draining thread changes `receiver` (in complete()), so it stays valid after the lock.
    void deliver(LineBatch batch)
    {
        // Covers collecting streams and chunks that completed no line.
        if (batch.lines.empty())
            return;
        QObject* target = nullptr;
        {
            std::lock_guard guard(lock);
            target = receiver;
        }
        if (!target) {
            callHandlers(batch);
            return;
        }
        QMetaObject::invokeMethod(
            target, [self = shared_from_this(), batch = std::move(batch)] { self->callHandlers(batch); },
            Qt::QueuedConnection);
    }

    // Hands the result to the starting thread after every line posted before it; the receiver goes with it.
    void complete(SystemProcessResult result)
    {
        // Called once per run, after prepareDelivery(), so the target is not null; runAndWait()
        // returns its result without coming here.
        QObject* target = nullptr;
        {
            std::lock_guard guard(lock);
            target = std::exchange(receiver, nullptr);
        }
        // Queued to the same object as the lines, so Qt runs it after them. The target is deleted
        // from inside this last call, when no line is waiting for it any more.
        QMetaObject::invokeMethod(
            target,
            [target, promise = promise, result = std::move(result)]() {
                promise->addResult(result);
                promise->finish();
                target->deleteLater();
            },
            Qt::QueuedConnection);
    }

    // Reads what is available now, each read's lines in one hop; returns false at end of file or on an error.
    bool readAvailable(int fd, OutputStream& stream)
    {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                deliver(stream.take(QByteArrayView(chunk, n)));
                // A short read is taken to mean the pipe is empty for now, which saves a further
                // read that would only report EAGAIN.
                if (size_t(n) < sizeof chunk)
                    return true;
                continue;
            }
            // End of file comes only when every copy of the write end is closed, including those
            // held by the child's own children.
            if (n == 0)
                return false;
            if (errno == EINTR)
                continue;
            // Nothing to read right now keeps the stream open; other errors make the caller stop
            // polling it.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
    }

    Expected<Ok, SystemProcessResult> launch();
    SystemProcessResult drain();
    bool spawnChild(int outWrite, int errWrite, int& spawnError);
};

// Called with `lock` held. The error comes back through `spawnError` because posix_spawn returns
// it instead of setting errno; the pipe ends stay the caller's to close.
bool ProcessSession::State::spawnChild(int outWrite, int errWrite, int& spawnError)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The pipes are close-on-exec, but the duplicates are not, so they survive into the program.
    posix_spawn_file_actions_adddup2(&actions, outWrite, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite, STDERR_FILENO);
    // Must follow the duplications, since it closes the original pipe ends along with every other
    // inherited descriptor from 3 up.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // Blocked and ignored signals are inherited across exec. Clearing both lets SIGTERM act on the
    // child even if this process blocks or ignores it. SIGKILL and SIGSTOP are left out because
    // their handling cannot be set.
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Group 0 makes the child leader of a new group numbered like its pid, which signalGroup()
    // relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const QByteArray path = QFile::encodeName(executable);
    std::vector<QByteArray> argStorage;
    argStorage.push_back(path);
    for (const QString& argument : arguments)
        argStorage.push_back(argument.toUtf8());
    // These pointers refer into argStorage, which has to stay alive and unchanged until
    // posix_spawn returns; the same holds for envp and envStorage.
    std::vector<char*> argv;
    for (QByteArray& a : argStorage)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStorage;
    std::vector<char*> envp;
    // A given but empty map leaves only the terminating null, so the child gets no variables at
    // all; without a map it inherits this process's environment.
    if (environment) {
        for (auto it = environment->cbegin(); it != environment->cend(); ++it)
            envStorage.push_back((it.key() + u'=' + it.value()).toUtf8());
        for (QByteArray& e : envStorage)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }

    pid_t child = 0;
    spawnError = ::posix_spawn(&child, path.constData(), &actions, &attributes, argv.data(),
                               environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawnError != 0)
        return false;
    pid = child;
    // The child is not reaped yet, so its pid still names it even if it has already ended. A
    // failure leaves a negative value, and drain() then checks at intervals.
    pidfd = openPidfd(child);
    return true;
}

Expected<Ok, SystemProcessResult> ProcessSession::State::launch()
{
    std::lock_guard guard(lock);
    if (cancelledBeforeLaunch)
        return Unexpected(unstartedResult(SystemProcessResult::Outcome::cancelled, u"cancelled before launch"_s));

    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int spawnError = 0;
    bool started = ::pipe2(outPipe, O_CLOEXEC) == 0 && ::pipe2(errPipe, O_CLOEXEC) == 0;
    // Read before eventfd() can overwrite errno. If only the second pipe failed, the first is open
    // and is closed below.
    if (!started)
        spawnError = errno;
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (started)
        started = spawnChild(outPipe[1], errPipe[1], spawnError);
    // With a write end left open here, the read ends would never report end of file.
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    if (!started) {
        closeFd(outPipe[0]);
        closeFd(errPipe[0]);
        return Unexpected(unstartedResult(SystemProcessResult::Outcome::launchFailed,
                                          u"launch failed: "_s + QString::fromLocal8Bit(::strerror(spawnError))));
    }
    // Only the read ends become non-blocking, which lets readAvailable() stop at an empty pipe;
    // the child's ends keep blocking writes.
    outRead = outPipe[0];
    errRead = errPipe[0];
    ::fcntl(outRead, F_SETFL, O_NONBLOCK);
    ::fcntl(errRead, F_SETFL, O_NONBLOCK);
    launched = true;
    // The time counts from after the spawn. 1.5 becomes 1500000 µs; a negative value counts as 0
    // and expires at once.
    if (timeout)
        timeoutAt = Clock::now() + std::chrono::microseconds(qint64(std::max(0.0, *timeout) * 1e6));
    return Ok{};
}

// Runs once, on one thread, after a successful launch(). The order matters: wait for the end,
// reap, read the rest, hand out unfinished lines, then build the result.
SystemProcessResult ProcessSession::State::drain()
{
    OutputStream out{false, {}, {}};
    OutputStream err{true, {}, {}};
    if (handlers) {
        if (handlers->standardOutput)
            out.lines.emplace(handlers->maxLineBytes);
        if (handlers->standardError)
            err.lines.emplace(handlers->maxLineBytes);
    }

    bool outOpen = true;
    bool errOpen = true;
    for (;;) {
        // Once a stop was asked for, the time-out no longer counts and only killAt is left. With a
        // 10 s time-out and a cancel() at 3 s, the deadline moves to 5 s.
        std::optional<Clock::time_point> deadline;
        {
            std::lock_guard guard(lock);
            if (!requestedOutcome)
                deadline = timeoutAt;
            if (killAt)
                deadline = deadline ? std::min(*deadline, *killAt) : *killAt;
        }
        int waitMs = -1;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            // The cap keeps a long wait within an int: with 90 s left, poll returns after 60 s and
            // the next turn waits for the remaining 30. A deadline already past gives 0.
            waitMs = int(std::clamp<qint64>(left, 0, 60000));
        }
        if (pidfd < 0) // no pidfd (old kernel): look for the end of the child every 50 ms
            waitMs = waitMs < 0 ? 50 : std::min(waitMs, 50);
        // poll() skips negative descriptors and reports no events for them, so a closed stream or
        // absent pidfd drops out while the positions stay fixed.
        pollfd fds[4] = {{pidfd, POLLIN, 0},
                         {wakeFd, POLLIN, 0},
                         {outOpen ? outRead : -1, POLLIN, 0},
                         {errOpen ? errRead : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 4, waitMs);
        if (ready < 0 && errno != EINTR)
            break;
        // Left unread, the counter would make every following poll return at once.
        if (fds[1].revents) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
        }
        // Any event counts, not just POLLIN: a hang-up must also lead to the read that finds end
        // of file.
        if (outOpen && fds[2].revents)
            outOpen = readAvailable(outRead, out);
        if (errOpen && fds[3].revents)
            errOpen = readAvailable(errRead, err);

        const auto now = Clock::now();
        bool timedOut = false;
        {
            std::lock_guard guard(lock);
            // Cleared before sending, so SIGKILL goes out once. The child is not reaped until
            // after the loop, so its pid is still valid.
            if (killAt && now >= *killAt) {
                killAt.reset();
                signalGroup(SIGKILL);
            }
            timedOut = !requestedOutcome && timeoutAt && now >= *timeoutAt;
            if (timedOut)
                timeoutAt.reset();
        }
        // Called after the block because stop() takes the same non-recursive lock. If the child
        // has just ended, stop() records nothing and the outcome stays `exited`.
        if (timedOut)
            stop(SystemProcessResult::Outcome::timedOut, true);
        if (fds[0].revents)
            break; // the child has ended
        if (pidfd < 0) {
            siginfo_t ended{};
            if (::waitid(P_PID, pid, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid)
                break;
        }
    }

    siginfo_t info{};
    std::optional<SystemProcessResult::Outcome> requested;
    {
        // Reaping and setting `reaped` form one step under the lock; otherwise stop() could signal
        // a pid already given to another process. The pending deadlines are dropped for the same
        // reason.
        std::lock_guard guard(lock);
        while (::waitid(P_PID, pid, &info, WEXITED) != 0 && errno == EINTR) {}
        reaped = true;
        timeoutAt.reset();
        killAt.reset();
        requested = requestedOutcome;
    }

    // Whatever is still in the pipes, read for a bounded time: a grandchild may hold them open.
    const auto drainUntil = Clock::now() + std::chrono::milliseconds(finalDrainMs);
    while (outOpen || errOpen) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(drainUntil - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd fds[2] = {{outOpen ? outRead : -1, POLLIN, 0}, {errOpen ? errRead : -1, POLLIN, 0}};
        // After an interruption or an expired wait, the loop goes back to check the time left.
        if (::poll(fds, 2, int(left)) <= 0)
            continue;
        if (outOpen && fds[0].revents)
            outOpen = readAvailable(outRead, out);
        if (errOpen && fds[1].revents)
            errOpen = readAvailable(errRead, err);
    }
    // Both pipes are done with by now, so what the splitters still hold is final; it has to go out
    // before the result.
    deliver(out.takeRest());
    deliver(err.takeRest());
    {
        // A grandchild still writing gets a broken pipe from here on.
        std::lock_guard guard(lock);
        closeFd(outRead);
        closeFd(errRead);
    }

    SystemProcessResult result;
    const bool normalExit = info.si_code == CLD_EXITED;
    // si_status holds the exit status or the signal number, depending on si_code; a crash by
    // signal 11 gives 139.
    result.exitCode = normalExit ? info.si_status : 128 + info.si_status;
    result.standardOutput = decodeUtf8(out.collected);
    result.standardError = decodeUtf8(err.collected);
    // A child that answers SIGTERM by exiting normally reads as `exited` with its own status, even
    // after a cancel. A signal that this session did not ask for also reads as `exited`, with a
    // code above 128.
    result.outcome = (normalExit || !requested) ? SystemProcessResult::Outcome::exited : *requested;
    result.processIdentifier = int(pid);
    return result;
}

ProcessSession::ProcessSession(QString executable, QStringList arguments, std::optional<Environment> environment,
                               std::optional<double> timeoutSeconds)
    : m_state(std::make_shared<State>())
{
    m_state->executable = std::move(executable);
    m_state->arguments = std::move(arguments);
    m_state->environment = std::move(environment);
    m_state->timeout = timeoutSeconds;
}

// Does not stop the child: a detached draining thread keeps the state and finishes the run.
ProcessSession::~ProcessSession() = default;

std::shared_ptr<ProcessSession> ProcessSession::create(QString executable, QStringList arguments,
                                                       std::optional<Environment> environment,
                                                       std::optional<double> timeoutSeconds)
{
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<ProcessSession>(
        new ProcessSession(std::move(executable), std::move(arguments), std::move(environment), timeoutSeconds));
}

// Once the run has started the handlers are ignored without notice.
void ProcessSession::streamLines(LineHandlers handlers)
{
    std::lock_guard guard(m_state->lock);
    if (!m_state->started)
        m_state->handlers = std::move(handlers);
}

// A failed launch is returned here and also completes the promise, so a later run() gives the same
// result.
Expected<Ok, SystemProcessResult> ProcessSession::start()
{
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->started)
            return Unexpected(alreadyRan());
        m_state->started = true;
        m_state->prepareDelivery();
    }
    auto launched = m_state->launch();
    if (!launched) {
        m_state->complete(launched.error());
        return launched;
    }
    // Captures the state rather than the session, which may be destroyed while the child runs.
    std::thread([state = m_state] { state->complete(state->drain()); }).detach();
    return Ok{};
}

QCoro::Task<SystemProcessResult> ProcessSession::run()
{
    auto self = shared_from_this(); // keeps the session alive while the caller is suspended
    bool launchHere = false;
    QFuture<SystemProcessResult> future;
    {
        std::lock_guard guard(m_state->lock);
        // Refuses a second run(), and a session taken by runAndWait(), which is recognised by
        // being started without a promise. After start() the promise exists, so run() just awaits
        // it.
        if (m_state->awaited || (m_state->started && !m_state->promise))
            co_return alreadyRan();
        m_state->awaited = true;
        if (!m_state->started) {
            m_state->started = true;
            m_state->prepareDelivery();
            launchHere = true;
        }
        future = m_state->promise->future();
    }
    if (launchHere) {
        // The spawn happens on the new thread too, so run() does not block its caller for it.
        std::thread([state = m_state] {
            auto launched = state->launch();
            state->complete(launched ? state->drain() : launched.error());
        }).detach();
    }
    co_return co_await future;
}

// Skips prepareDelivery(), and the null receiver makes deliver() call the handlers directly on
// this thread.
SystemProcessResult ProcessSession::runAndWait()
{
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->started)
            return alreadyRan();
        m_state->started = true;
    }
    auto launched = m_state->launch();
    return launched ? m_state->drain() : launched.error();
}

void ProcessSession::cancel() { m_state->cancel(true); }

void ProcessSession::terminate() { m_state->cancel(false); }

// Keeps returning the pid after the child has ended, when the system may already have reused it.
int ProcessSession::processIdentifier() const
{
    std::lock_guard guard(m_state->lock);
    return int(m_state->pid);
}

// An ended child counts as not running even before drain() has reaped it.
bool ProcessSession::isRunning() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->launched && !m_state->hasEnded();
}

QCoro::Task<SystemProcessResult> runSystemProcess(QString executable, QStringList arguments,
                                                  std::optional<ProcessSession::Environment> environment,
                                                  std::optional<double> timeoutSeconds)
{
    // The local pointer lives in the coroutine's frame and holds the session until the result is
    // there.
    auto session = ProcessSession::create(std::move(executable), std::move(arguments), std::move(environment),
                                          timeoutSeconds);
    co_return co_await session->run();
}

} // namespace tolvane
