/*
 * Runs the Python driver script as a child process, one process per request, and turns its output
 * lines into events for the caller. A launch checks the runtime, writes the request to a JSON
 * file, connects the line handlers and only then starts the process. A shared run object collects
 * standard error, forwards events and, at the end, deletes the request file, records diagnostics
 * and reports the exit code. The caller's handle shares just the process part, through which it
 * can ask for a stop.
 */
#include "download/engine/DownloaderService.h"

#include "download/engine/DownloadFolders.h"
#include "download/engine/DownloaderEngineManager.h"
#include "platform/Files.h"
#include "platform/ProcessSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUuid>

#include <atomic>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace driverdetail {

// Shared by the handle and the run: the driver's session and whether the application asked it to stop.
struct DriverProcess {
    std::shared_ptr<ProcessSession> session;
    // Set through the handle and read when the run ends, to tell a requested stop from a crash.
    std::atomic<bool> terminateRequested = false;
};

} // namespace driverdetail

namespace {

std::optional<QString> g_runtimeRootOverride;
// Overwritten at the end of each run, so it describes the run that finished last, not the one
// started last. There is no lock: use it from the thread that starts the runs.
std::optional<LastProcessDiagnostics> g_lastDiagnostics;

QString milliseconds(const QElapsedTimer& timer)
{
    return QString::asprintf("%.0fms", static_cast<double>(timer.nsecsElapsed()) / 1e6);
}

// Standard error kept up to a cap: the newest bytes win, cut at a character boundary.
struct StandardErrorAccumulator {
    QByteArray data;

    void append(QByteArrayView chunk)
    {
        data.append(chunk);
        if (data.size() > DownloaderService::maxStandardErrorBytes) {
            // The cut may land inside a multi-byte UTF-8 character. Continuation bytes have the
            // form 10xxxxxx, so the loop moves on to the next character start: 3 bytes over the
            // cap with a continuation byte at index 3 removes 4 bytes.
            qsizetype cut = data.size() - DownloaderService::maxStandardErrorBytes;
            while (cut < data.size() && (static_cast<unsigned char>(data.at(cut)) & 0xC0) == 0x80)
                ++cut;
            data.remove(0, cut);
        }
    }
    // Bytes that aren't valid UTF-8 make the whole text empty, not just the damaged part.
    QString text() const
    {
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString decoded = decoder.decode(data);
        return decoder.hasError() ? QString() : decoded;
    }
};

// One run of the driver. The session hands its lines, then its result, to the thread that started it (the
// main thread), a read's lines in one hop.
struct Run {
    QString action;
    QString requestPath;
    DownloaderService::EventHandler onEvent;
    DownloaderService::FinishedHandler onFinished;
    QPointer<QObject> context;
    // A null `context` alone can't tell "none was given" from "it has been destroyed", since
    // QPointer clears itself. This flag keeps the two apart.
    bool hasContext = false;
    std::shared_ptr<driverdetail::DriverProcess> process;
    QElapsedTimer launched;
    StandardErrorAccumulator standardError;
    bool hasMarkedFirstByte = false;
    bool didEmitTerminalEvent = false;

    // The caller hears of the run while its context lives (the application when it gave none).
    bool callerListens() const { return hasContext ? !context.isNull() : QCoreApplication::instance() != nullptr; }

    void deliver(const DriverEvent& event) const
    {
        // `onEvent` is called without a test for emptiness, unlike `onFinished`, so callers of
        // run() must pass a callable handler.
        if (callerListens())
            onEvent(event);
    }

    void onOutputLine(const ProcessOutputLine& line)
    {
        if (!hasMarkedFirstByte) {
            hasMarkedFirstByte = true;
            DownloaderEngineManager::appendLog(action + u": first stdout byte after "_s + milliseconds(launched));
        }
        if (line.truncated)
            return; // a line over the cap is dropped whole
        auto event = driver::parseLine(line.bytes);
        if (!event)
            return;
        // Noted even if the caller is gone; finish() uses it to avoid adding a second closing
        // error after the driver's own.
        if (event->isTerminal())
            didEmitTerminalEvent = true;
        deliver(*event);
    }

    void onErrorLine(const ProcessOutputLine& line)
    {
        // Lines arrive without their line feed, so it is put back where there was one; a last line
        // without one stays as it was.
        standardError.append(line.bytes);
        if (line.lineFeed)
            standardError.append("\n");
    }

    void finish(const SystemProcessResult& result)
    {
        QFile::remove(requestPath);
        const int status = result.exitCode;
        const QString errorText = standardError.text();
        DownloaderEngineManager::appendLog(
            u"%1: process terminated (exit=%2) after %3"_s.arg(action).arg(status).arg(milliseconds(launched)));
        // Recorded before the handlers below run, so a handler that asks for the diagnostics sees
        // this run.
        g_lastDiagnostics = LastProcessDiagnostics{action, status, errorText.right(600), QDateTime::currentDateTime()};

        // An error is made up only for a run that failed without saying why. Exit code 1 with no
        // terminal event gives one; exit code 0 with no terminal event gives none, and the caller
        // just gets `onFinished(0)`.
        if (!didEmitTerminalEvent && status != 0) {
            // A run the application stopped itself ended as asked, not because the runtime is damaged.
            deliver(process->terminateRequested
                        ? DriverEvent{DriverEvent::Error{DownloaderError::Kind::cancelled, errorText}}
                        : driver::endOfRunError(downloads::engineOverrideExists(), errorText));
        }
        if (onFinished && callerListens())
            onFinished(status);
    }
};

// The coroutine's own copy of `run` keeps the run alive until the process has ended; the line
// handlers hold only weak references.
QCoro::Task<> finishWhenEnded(std::shared_ptr<Run> run)
{
    const SystemProcessResult result = co_await run->process->session->run();
    run->finish(result);
}

QString locateRuntimeRoot()
{
    // The override is returned as it is, without checking that the folder exists.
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
    // The first existing folder wins, so the order of the candidates is their priority. If none
    // exists, the last one is still returned, and isRuntimeHealthy() then fails on the files
    // missing below it.
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return candidates.isEmpty() ? QString() : QDir::cleanPath(candidates.last());
}

} // namespace

qint64 DownloaderTaskHandle::pid() const { return m_process ? m_process->session->processIdentifier() : -1; }

bool DownloaderTaskHandle::isRunning() const { return m_process && m_process->session->isRunning(); }

void DownloaderTaskHandle::terminate()
{
    // A run that has already ended isn't marked as stopped by the application.
    if (!isRunning())
        return;
    // The flag is set before the signal, so that it is in place by the time finish() reads it.
    m_process->terminateRequested = true;
    // The driver leads its own process group: the engine's helpers (ffmpeg) stop with it.
    m_process->session->terminate();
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
    // On an x86_64 machine this gives <root>/runtime-x86_64. Only the path is built; nothing is
    // checked on disk.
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
    // Tests presence only: the interpreter isn't started, so a damaged one can still pass.
    return QFileInfo::exists(pythonPath()) && QFileInfo::exists(driverScriptPath());
}

void DownloaderService::setRuntimeRootOverride(std::optional<QString> root) { g_runtimeRootOverride = std::move(root); }

std::optional<LastProcessDiagnostics> DownloaderService::lastProcessDiagnostics() { return g_lastDiagnostics; }

Expected<std::shared_ptr<DownloaderTaskHandle>, DriverLaunchError> DownloaderService::run(const QString& action,
                                                                                          const QJsonObject& request,
                                                                                          EventHandler onEvent,
                                                                                          FinishedHandler onFinished,
                                                                                          QObject* context)
{
    // Used for a missing runtime and for a process that won't start. Failures with the request
    // file carry no kind, only their text.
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
    // A fresh UUID per run keeps runs that overlap from overwriting each other's request.
    const QString requestPath = QDir(*folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                                       + u".json"_s);
    if (auto written = files::writeAtomically(requestPath, body, files::FileAccess::ownerOnly); !written)
        return Unexpected(DriverLaunchError{std::nullopt, written.error()});
    DownloaderEngineManager::appendLog(action + u": request file written in "_s + milliseconds(started));

    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    ProcessSession::Environment environment;
    for (const QString& name : system.keys())
        environment.insert(name, system.value(name));
    // Inserted after the inherited variables, so these two values replace any of the same name.
    environment.insert(u"ZIV_ARCH_RUNTIME_DIR"_s, *archRuntime);
    // Stops Python from writing .pyc files into the runtime folders.
    environment.insert(u"PYTHONDONTWRITEBYTECODE"_s, u"1"_s);

    auto run = std::make_shared<Run>();
    run->action = action;
    run->requestPath = requestPath;
    run->onEvent = std::move(onEvent);
    run->onFinished = std::move(onFinished);
    run->context = context;
    run->hasContext = context != nullptr;
    run->process = std::make_shared<driverdetail::DriverProcess>();
    run->process->session = ProcessSession::create(pythonPath(), {driverScriptPath(), requestPath}, environment);

    // The run owns the session and the session keeps these handlers, so a strong reference here
    // would form a cycle and neither would be freed.
    const std::weak_ptr<Run> weak = run;
    run->process->session->streamLines({
        [weak](const ProcessOutputLine& line) {
            if (auto alive = weak.lock())
                alive->onOutputLine(line);
        },
        [weak](const ProcessOutputLine& line) {
            if (auto alive = weak.lock())
                alive->onErrorLine(line);
        },
        maxLineBytes,
    });
    run->launched.start();
    if (!run->process->session->start()) {
        // finish() won't run for a process that never started, so the request file is deleted
        // here.
        QFile::remove(requestPath);
        return Unexpected(runtimeMissing);
    }
    // The task isn't awaited: it runs on by itself, and the caller gets the handle while the
    // driver is still working.
    finishWhenEnded(run);

    DownloaderEngineManager::appendLog(action + u": process launched"_s);
    return std::make_shared<DownloaderTaskHandle>(run->process);
}

} // namespace tolvane
