#include "download/engine/DownloaderService.h"

#include "download/engine/DownloadFolders.h"
#include "download/engine/DownloaderEngineManager.h"
#include "platform/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace detail {

// Shared by the handle and the reader thread. The pid stays valid for signals until it is reaped, and it is
// reaped only under `lock`, so a terminate never reaches a recycled pid.
struct DriverProcess {
    QMutex lock;
    pid_t pid = -1;
    int pidfd = -1;
    bool reaped = false;
    bool terminateRequested = false;

    ~DriverProcess()
    {
        if (pidfd >= 0)
            ::close(pidfd);
    }
};

} // namespace detail

namespace {

std::optional<QString> g_runtimeRootOverride;
std::optional<LastProcessDiagnostics> g_lastDiagnostics;

int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    errno = ENOSYS;
    return -1;
#endif
}

void sendToPidfd(int pidfd, int signal)
{
#ifdef SYS_pidfd_send_signal
    if (pidfd >= 0)
        ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
#else
    Q_UNUSED(pidfd);
    Q_UNUSED(signal);
#endif
}

QString milliseconds(const QElapsedTimer& timer)
{
    return QString::asprintf("%.0fms", static_cast<double>(timer.nsecsElapsed()) / 1e6);
}

// Standard error kept up to a cap: the newest bytes win, cut at a character boundary.
struct StandardErrorAccumulator {
    QMutex lock;
    QByteArray data;

    void append(QByteArrayView chunk)
    {
        QMutexLocker locker(&lock);
        data.append(chunk);
        if (data.size() > DownloaderService::maxStandardErrorBytes) {
            qsizetype cut = data.size() - DownloaderService::maxStandardErrorBytes;
            while (cut < data.size() && (static_cast<unsigned char>(data.at(cut)) & 0xC0) == 0x80)
                ++cut;
            data.remove(0, cut);
        }
    }
    QString text()
    {
        QMutexLocker locker(&lock);
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString decoded = decoder.decode(data);
        return decoder.hasError() ? QString() : decoded;
    }
};

struct LineBuffer {
    QMutex lock;
    driver::LineSplitter splitter{DownloaderService::maxLineBytes};
    bool didEmitTerminalEvent = false;
};

struct Run {
    QString action;
    QString requestPath;
    DownloaderService::EventHandler onEvent;
    DownloaderService::FinishedHandler onFinished;
    QPointer<QObject> context;
    bool hasContext = false;
    std::shared_ptr<detail::DriverProcess> process;
    int stdoutFd = -1;
    int stderrFd = -1;
    QElapsedTimer launched;
    LineBuffer lines;
    StandardErrorAccumulator standardError;
    QMutex markerLock;
    bool hasMarkedFirstByte = false;

    // One queued hop to the main thread; dropped when the caller's context is gone.
    void toMainThread(std::function<void()> work)
    {
        QObject* target = hasContext ? context.data() : QCoreApplication::instance();
        if (!target)
            return;
        QMetaObject::invokeMethod(target, std::move(work), Qt::QueuedConnection);
    }

    // The events of one chunk go over in one hop, in line order: never more than one hop per line, and a
    // driver that floods lines costs the main thread one queued call per chunk rather than per line.
    void deliver(const std::vector<QByteArray>& complete)
    {
        std::vector<DriverEvent> events;
        for (const QByteArray& line : complete) {
            auto event = driver::parseLine(line);
            if (!event)
                continue;
            if (event->isTerminal()) {
                QMutexLocker locker(&lines.lock);
                lines.didEmitTerminalEvent = true;
            }
            events.push_back(std::move(*event));
        }
        if (events.empty())
            return;
        toMainThread([handler = onEvent, events = std::move(events)] {
            for (const DriverEvent& event : events)
                handler(event);
        });
    }

    void onStdout(QByteArrayView chunk)
    {
        {
            QMutexLocker locker(&markerLock);
            if (!hasMarkedFirstByte) {
                hasMarkedFirstByte = true;
                locker.unlock();
                DownloaderEngineManager::appendLog(action + u": first stdout byte after "_s + milliseconds(launched));
            }
        }
        std::vector<QByteArray> complete;
        {
            QMutexLocker locker(&lines.lock);
            complete = lines.splitter.append(chunk);
        }
        deliver(complete);
    }

    // Reads what is available; returns false at end of file or on a hard error.
    bool readFrom(int fd, bool isStdout)
    {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count > 0) {
                const QByteArrayView chunk(buffer, count);
                if (isStdout)
                    onStdout(chunk);
                else
                    standardError.append(chunk);
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            return false;
        }
    }

    int reap()
    {
        QMutexLocker locker(&process->lock);
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(process->pid, &status, 0);
        } while (result < 0 && errno == EINTR);
        process->reaped = true;
        if (result < 0)
            return -1;
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            return 128 + WTERMSIG(status);
        return -1;
    }

    bool hasExited()
    {
        QMutexLocker locker(&process->lock);
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(process->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0
            && info.si_pid == process->pid;
    }

    // The reader thread: both pipes and the process, until the process has ended.
    void watch()
    {
        bool stdoutOpen = true;
        bool stderrOpen = true;
        const int pidfd = process->pidfd;
        for (;;) {
            pollfd fds[3];
            nfds_t count = 0;
            int stdoutIndex = -1, stderrIndex = -1, pidIndex = -1;
            if (stdoutOpen) {
                stdoutIndex = static_cast<int>(count);
                fds[count++] = {stdoutFd, POLLIN, 0};
            }
            if (stderrOpen) {
                stderrIndex = static_cast<int>(count);
                fds[count++] = {stderrFd, POLLIN, 0};
            }
            if (pidfd >= 0) {
                pidIndex = static_cast<int>(count);
                fds[count++] = {pidfd, POLLIN, 0};
            }
            // Without a pidfd the process is polled every 50 ms.
            const int ready = ::poll(fds, count, pidfd >= 0 ? -1 : 50);
            if (ready < 0 && errno != EINTR)
                break;
            if (stdoutIndex >= 0 && (fds[stdoutIndex].revents & (POLLIN | POLLHUP | POLLERR)))
                stdoutOpen = readFrom(stdoutFd, true);
            if (stderrIndex >= 0 && (fds[stderrIndex].revents & (POLLIN | POLLHUP | POLLERR)))
                stderrOpen = readFrom(stderrFd, false);
            const bool exited = pidIndex >= 0 ? (fds[pidIndex].revents & POLLIN) != 0 : hasExited();
            if (exited)
                break;
        }
        // What the driver wrote before it ended is already in the pipes; read it without blocking, since a
        // tool it started may still hold the pipes open.
        if (stdoutOpen)
            readFrom(stdoutFd, true);
        if (stderrOpen)
            readFrom(stderrFd, false);
        finish();
    }

    void finish()
    {
        ::close(stdoutFd);
        ::close(stderrFd);
        QByteArray rest;
        {
            QMutexLocker locker(&lines.lock);
            rest = lines.splitter.takeRest();
        }
        if (!rest.isEmpty())
            deliver({rest});
        QFile::remove(requestPath);
        const int status = reap();
        const QString errorText = standardError.text();
        DownloaderEngineManager::appendLog(u"%1: process terminated (exit=%2) after %3"_s.arg(action).arg(status).arg(
            milliseconds(launched)));

        LastProcessDiagnostics diagnostics{action, status, errorText.right(600), {}};
        if (QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [diagnostics]() mutable {
                    diagnostics.timestamp = QDateTime::currentDateTime();
                    g_lastDiagnostics = diagnostics;
                },
                Qt::QueuedConnection);
        }

        bool terminal = false;
        {
            QMutexLocker locker(&lines.lock);
            terminal = lines.didEmitTerminalEvent;
        }
        bool stoppedByUs = false;
        {
            QMutexLocker locker(&process->lock);
            stoppedByUs = process->terminateRequested;
        }
        if (!terminal && status != 0) {
            // A run the application stopped itself ended as asked, not because the runtime is damaged.
            DriverEvent event = stoppedByUs
                ? DriverEvent{DriverEvent::Error{DownloaderError::Kind::cancelled, errorText}}
                : driver::endOfRunError(downloads::engineOverrideExists(), errorText);
            toMainThread([handler = onEvent, event = std::move(event)] { handler(event); });
        }
        if (onFinished)
            toMainThread([handler = onFinished, status] { handler(status); });
    }
};

QString locateRuntimeRoot()
{
    if (g_runtimeRootOverride)
        return *g_runtimeRootOverride;
    QStringList candidates;
#ifdef TOLVANE_BUILD_RUNTIME_ROOT
    candidates << QStringLiteral(TOLVANE_BUILD_RUNTIME_ROOT);
#endif
    if (QCoreApplication::instance())
        candidates << QDir(QCoreApplication::applicationDirPath())
                          .absoluteFilePath(u"../share/tolvane/DidoduzeViriruroRuntime"_s);
#ifdef TOLVANE_INSTALL_RUNTIME_ROOT
    candidates << QStringLiteral(TOLVANE_INSTALL_RUNTIME_ROOT);
#endif
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return candidates.isEmpty() ? QString() : QDir::cleanPath(candidates.last());
}

} // namespace

qint64 DownloaderTaskHandle::pid() const
{
    return m_process ? m_process->pid : -1;
}

bool DownloaderTaskHandle::isRunning() const
{
    if (!m_process)
        return false;
    QMutexLocker locker(&m_process->lock);
    if (m_process->reaped)
        return false;
    siginfo_t info{};
    const bool exited = ::waitid(P_PID, static_cast<id_t>(m_process->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0
        && info.si_pid == m_process->pid;
    return !exited;
}

void DownloaderTaskHandle::terminate()
{
    if (!m_process)
        return;
    QMutexLocker locker(&m_process->lock);
    if (m_process->reaped)
        return;
    m_process->terminateRequested = true;
    // The driver leads its own process group: the engine's helpers (ffmpeg) stop with it.
    if (::kill(-m_process->pid, SIGTERM) != 0)
        sendToPidfd(m_process->pidfd, SIGTERM);
}

std::optional<QString> DownloaderService::runtimeRootURL()
{
    const QString root = locateRuntimeRoot();
    if (root.isEmpty())
        return std::nullopt;
    return root;
}

QString DownloaderService::architectureName()
{
    const QString arch = QSysInfo::currentCpuArchitecture();
    return arch.isEmpty() ? u"x86_64"_s : arch;
}

std::optional<QString> DownloaderService::architectureRuntimeURL()
{
    const auto root = runtimeRootURL();
    if (!root)
        return std::nullopt;
    return QDir(*root).filePath(u"runtime-"_s + architectureName());
}

QString DownloaderService::pythonPath()
{
    const auto arch = architectureRuntimeURL();
    return arch ? QDir(*arch).filePath(u"python/bin/python3"_s) : QString();
}

QString DownloaderService::driverScriptPath()
{
    const auto root = runtimeRootURL();
    return root ? QDir(*root).filePath(u"driver/zodizeveza_driver.py"_s) : QString();
}

bool DownloaderService::isRuntimeHealthy()
{
    if (!runtimeRootURL() || !architectureRuntimeURL())
        return false;
    return QFileInfo::exists(pythonPath()) && QFileInfo::exists(driverScriptPath());
}

void DownloaderService::setRuntimeRootOverride(std::optional<QString> root)
{
    g_runtimeRootOverride = std::move(root);
}

std::optional<LastProcessDiagnostics> DownloaderService::lastProcessDiagnostics()
{
    return g_lastDiagnostics;
}

Expected<std::shared_ptr<DownloaderTaskHandle>, DriverLaunchError>
DownloaderService::run(const QString& action, const QJsonObject& request, EventHandler onEvent,
                       FinishedHandler onFinished, QObject* context)
{
    const DriverLaunchError runtimeMissing{DownloaderError::Kind::bundledRuntimeMissingOrDamaged, {}};
    const auto archRuntime = architectureRuntimeURL();
    if (!archRuntime || !isRuntimeHealthy())
        return Unexpected(runtimeMissing);

    QElapsedTimer started;
    started.start();
    const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Compact);
    const auto folder = downloads::requestsFolder();
    if (!folder)
        return Unexpected(DriverLaunchError{std::nullopt, folder.error()});
    const QString requestPath =
        QDir(*folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".json"_s);
    if (auto written = files::writeAtomically(requestPath, body); !written)
        return Unexpected(DriverLaunchError{std::nullopt, written.error()});
    DownloaderEngineManager::appendLog(action + u": request file written in "_s + milliseconds(started));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"ZIV_ARCH_RUNTIME_DIR"_s, *archRuntime);
    environment.insert(u"PYTHONDONTWRITEBYTECODE"_s, u"1"_s);
    std::vector<QByteArray> environmentStrings;
    for (const QString& entry : environment.toStringList())
        environmentStrings.push_back(entry.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& entry : environmentStrings)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    QByteArray program = QFile::encodeName(pythonPath());
    QByteArray script = QFile::encodeName(driverScriptPath());
    QByteArray requestArgument = QFile::encodeName(requestPath);
    char* argv[] = {program.data(), script.data(), requestArgument.data(), nullptr};

    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    auto failLaunch = [&]() {
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            if (fd >= 0)
                ::close(fd);
        QFile::remove(requestPath);
        return Unexpected(runtimeMissing);
    };
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        return failLaunch();

    auto run = std::make_shared<Run>();
    run->action = action;
    run->requestPath = requestPath;
    run->onEvent = std::move(onEvent);
    run->onFinished = std::move(onFinished);
    run->context = context;
    run->hasContext = context != nullptr;
    run->process = std::make_shared<detail::DriverProcess>();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGTERM, SIGINT, SIGPIPE, SIGHUP, SIGCHLD})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    run->launched.start();
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return failLaunch();

    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ::fcntl(outPipe[0], F_SETFL, ::fcntl(outPipe[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(errPipe[0], F_SETFL, ::fcntl(errPipe[0], F_GETFL) | O_NONBLOCK);
    run->stdoutFd = outPipe[0];
    run->stderrFd = errPipe[0];
    run->process->pid = pid;
    run->process->pidfd = openPidfd(pid);
    if (run->process->pidfd >= 0)
        ::fcntl(run->process->pidfd, F_SETFD, FD_CLOEXEC);

    std::thread([run] { run->watch(); }).detach();

    DownloaderEngineManager::appendLog(action + u": process launched"_s);
    return std::make_shared<DownloaderTaskHandle>(run->process);
}

} // namespace tolvane
