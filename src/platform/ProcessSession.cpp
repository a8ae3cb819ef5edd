#include "platform/ProcessSession.h"

#include <QByteArray>
#include <QFile>
#include <QFuture>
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
    case SystemProcessResult::Outcome::exited: return "exited";
    case SystemProcessResult::Outcome::timedOut: return "timedOut";
    case SystemProcessResult::Outcome::cancelled: return "cancelled";
    case SystemProcessResult::Outcome::launchFailed: return "launchFailed";
    }
    return "exited";
}

namespace {
// Called through syscall(): glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
int openPidfd(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

int sendSignalThroughPidfd(int pidfd, int signal)
{
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// One stream's bytes; appended to by the reading thread, read once at the end.
struct ProcessOutputBuffer {
    std::mutex lock;
    QByteArray data;

    void append(const char* bytes, qsizetype size)
    {
        if (size <= 0)
            return;
        std::lock_guard guard(lock);
        data.append(bytes, size);
    }

    QString text()
    {
        std::lock_guard guard(lock);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString decoded = decoder.decode(data);
        return decoder.hasError() ? QString() : decoded;
    }
};

// Reads what is available now; returns false at end of file or on an error.
bool drainOnce(int fd, ProcessOutputBuffer& buffer)
{
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            buffer.append(chunk, n);
            if (size_t(n) < sizeof chunk)
                return true;
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}
} // namespace

struct ProcessSession::State {
    QString executable;
    QStringList arguments;
    std::optional<Environment> environment;
    std::optional<double> timeout;

    // Guards everything below (never held together with a buffer's lock).
    std::mutex lock;
    bool started = false;
    bool launched = false;
    bool reaped = false;
    bool cancelledBeforeLaunch = false;
    std::optional<SystemProcessResult::Outcome> requestedOutcome;
    pid_t pid = 0;
    int pidfd = -1;
    int wakeFd = -1;
    std::optional<Clock::time_point> timeoutAt;
    std::optional<Clock::time_point> killAt;

    ProcessOutputBuffer out;
    ProcessOutputBuffer err;

    ~State()
    {
        closeFd(pidfd);
        closeFd(wakeFd);
    }

    void wake()
    {
        if (wakeFd >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
        }
    }

    // Sends SIGTERM to the child's group unless a stop was already asked for or the child has ended.
    void stop(SystemProcessResult::Outcome outcome)
    {
        {
            std::lock_guard guard(lock);
            if (requestedOutcome || !launched || reaped)
                return;
            siginfo_t info{};
            if (::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                return; // ended, not yet collected: nothing to stop
            requestedOutcome = outcome;
            signalGroup(SIGTERM);
            killAt = Clock::now() + std::chrono::milliseconds(qint64(killDelaySeconds * 1000));
        }
        wake();
    }

    // Caller holds `lock` and the child is not reaped, so its pid (and group id) cannot have been reused.
    void signalGroup(int signal)
    {
        if (::kill(-pid, signal) != 0 && pidfd >= 0)
            sendSignalThroughPidfd(pidfd, signal);
    }

    SystemProcessResult execute();
    bool spawnChild(int outWrite, int errWrite, int& spawnError);
};

bool ProcessSession::State::spawnChild(int outWrite, int errWrite, int& spawnError)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const QByteArray path = QFile::encodeName(executable);
    std::vector<QByteArray> argStorage;
    argStorage.push_back(path);
    for (const QString& argument : arguments)
        argStorage.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& a : argStorage)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStorage;
    std::vector<char*> envp;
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
    pidfd = openPidfd(child);
    return true;
}

SystemProcessResult ProcessSession::State::execute()
{
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    {
        std::unique_lock guard(lock);
        if (cancelledBeforeLaunch)
            return {-1, {}, u"cancelled before launch"_s, SystemProcessResult::Outcome::cancelled, 0};

        int spawnError = 0;
        bool started = ::pipe2(outPipe, O_CLOEXEC) == 0 && ::pipe2(errPipe, O_CLOEXEC) == 0;
        if (!started)
            spawnError = errno;
        wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (started)
            started = spawnChild(outPipe[1], errPipe[1], spawnError);
        closeFd(outPipe[1]);
        closeFd(errPipe[1]);
        if (!started) {
            closeFd(outPipe[0]);
            closeFd(errPipe[0]);
            return {-1, {}, u"launch failed: "_s + QString::fromLocal8Bit(::strerror(spawnError)),
                    SystemProcessResult::Outcome::launchFailed, 0};
        }
        launched = true;
        if (timeout)
            timeoutAt = Clock::now() + std::chrono::microseconds(qint64(std::max(0.0, *timeout) * 1e6));
    }
    ::fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
    ::fcntl(errPipe[0], F_SETFL, O_NONBLOCK);

    bool outOpen = true;
    bool errOpen = true;
    for (;;) {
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
            waitMs = int(std::clamp<qint64>(left, 0, 60000));
        }
        if (pidfd < 0) // no pidfd (old kernel): look for the end of the child every 50 ms
            waitMs = waitMs < 0 ? 50 : std::min(waitMs, 50);
        pollfd fds[4] = {{pidfd, POLLIN, 0}, {wakeFd, POLLIN, 0}, {outOpen ? outPipe[0] : -1, POLLIN, 0},
                         {errOpen ? errPipe[0] : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 4, waitMs);
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[1].revents) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
        }
        if (outOpen && fds[2].revents)
            outOpen = drainOnce(outPipe[0], out);
        if (errOpen && fds[3].revents)
            errOpen = drainOnce(errPipe[0], err);

        const auto now = Clock::now();
        bool timedOut = false;
        {
            std::lock_guard guard(lock);
            if (killAt && now >= *killAt) {
                killAt.reset();
                signalGroup(SIGKILL);
            }
            timedOut = !requestedOutcome && timeoutAt && now >= *timeoutAt;
            if (timedOut)
                timeoutAt.reset();
        }
        if (timedOut)
            stop(SystemProcessResult::Outcome::timedOut);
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
        std::lock_guard guard(lock);
        while (::waitid(P_PID, pid, &info, WEXITED) != 0 && errno == EINTR) {
        }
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
        pollfd fds[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0}, {errOpen ? errPipe[0] : -1, POLLIN, 0}};
        if (::poll(fds, 2, int(left)) <= 0)
            continue;
        if (outOpen && fds[0].revents)
            outOpen = drainOnce(outPipe[0], out);
        if (errOpen && fds[1].revents)
            errOpen = drainOnce(errPipe[0], err);
    }
    closeFd(outPipe[0]);
    closeFd(errPipe[0]);

    SystemProcessResult result;
    const bool normalExit = info.si_code == CLD_EXITED;
    result.exitCode = info.si_status;
    result.standardOutput = out.text();
    result.standardError = err.text();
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

ProcessSession::~ProcessSession() = default;

std::shared_ptr<ProcessSession> ProcessSession::create(QString executable, QStringList arguments,
                                                       std::optional<Environment> environment,
                                                       std::optional<double> timeoutSeconds)
{
    return std::shared_ptr<ProcessSession>(
        new ProcessSession(std::move(executable), std::move(arguments), std::move(environment), timeoutSeconds));
}

QCoro::Task<SystemProcessResult> ProcessSession::run()
{
    auto self = shared_from_this(); // keeps the session alive while the caller is suspended
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->started)
            co_return SystemProcessResult{-1, {}, u"launch failed: session already ran"_s,
                                          SystemProcessResult::Outcome::launchFailed, 0};
        m_state->started = true;
    }
    auto promise = std::make_shared<QPromise<SystemProcessResult>>();
    QFuture<SystemProcessResult> future = promise->future();
    promise->start();
    std::thread([state = m_state, promise]() {
        promise->addResult(state->execute());
        promise->finish();
    }).detach();
    co_return co_await future;
}

SystemProcessResult ProcessSession::runAndWait()
{
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->started)
            return {-1, {}, u"launch failed: session already ran"_s, SystemProcessResult::Outcome::launchFailed, 0};
        m_state->started = true;
    }
    return m_state->execute();
}

void ProcessSession::cancel()
{
    {
        std::lock_guard guard(m_state->lock);
        if (!m_state->launched) {
            m_state->cancelledBeforeLaunch = true;
            return;
        }
    }
    m_state->stop(SystemProcessResult::Outcome::cancelled);
}

QCoro::Task<SystemProcessResult> runSystemProcess(QString executable, QStringList arguments,
                                                  std::optional<ProcessSession::Environment> environment,
                                                  std::optional<double> timeoutSeconds)
{
    auto session = ProcessSession::create(std::move(executable), std::move(arguments), std::move(environment),
                                          timeoutSeconds);
    co_return co_await session->run();
}

} // namespace tolvane
