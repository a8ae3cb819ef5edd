/*
 * Keeps house for the downloader engine: asks the driver which engine it loads, deletes the
 * override copy and builds the debug report. These operations log to one process-wide activity
 * list, which later forms the tail of the report. The engine check turns the driver's callbacks
 * into a future that a coroutine can await. The report awaits that check before it copies the
 * activity, so the check's own lines appear in it, and then hands the gathered inputs to a
 * separate formatter.
 */
#include "download/engine/DownloaderEngineManager.h"

#include "download/engine/DownloadFolders.h"
#include "download/engine/DownloaderService.h"
#include "download/engine/DriverProtocol.h"
#include "download/engine/LinkScanner.h"
#include "download/engine/LogRedaction.h"
#include "platform/BuildInfo.h"
#include "platform/JobService.h"
#include "platform/Log.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QMutex>
#include <QPromise>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>
#include <deque>
#include <filesystem>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {

// Lines are kept oldest first. `lock` guards `lines`, which holds at most `activityLogCapacity`
// entries whenever the lock is free.
struct ActivityLog {
    QMutex lock;
    std::deque<QString> lines;
};

ActivityLog& activityLogStore()
{
    // Never destroyed: reader threads of runs still going at exit may write to it after statics are gone.
    static ActivityLog* log = new ActivityLog;
    return *log;
}

} // namespace

QString DownloaderEngineManager::activityLine(const QTime& time, const QString& message)
{
    return u"["_s + time.toString(u"HH:mm:ss.zzz"_s) + u"] "_s + message;
}

void DownloaderEngineManager::appendLog(const QString& message)
{
    // The text is stored as given, so a caller whose message may hold links has to pass it through
    // redactURLs first.
    const QString line = activityLine(QTime::currentTime(), message);
    {
        ActivityLog& log = activityLogStore();
        QMutexLocker locker(&log.lock);
        log.lines.push_back(line);
        // With 60 lines stored, the 61st is pushed and the oldest popped, so the newest 60 remain.
        while (log.lines.size() > activityLogCapacity)
            log.lines.pop_front();
    }
    // The lock is already released here, so other threads needn't wait for the application log.
    // That log gets the message without the time prefix.
    log::info(message);
}

QStringList DownloaderEngineManager::activityLog()
{
    ActivityLog& log = activityLogStore();
    // The copy is made under the lock, so the caller's list stays as it is when other threads add
    // lines.
    QMutexLocker locker(&log.lock);
    return QStringList(log.lines.begin(), log.lines.end());
}

QString DownloaderEngineManager::redactURLs(const QString& text) { return redaction::redactSecrets(text); }

QCoro::Task<std::optional<DownloaderEngineManager::EngineInfo>> DownloaderEngineManager::currentEngineInfo()
{
    appendLog(u"check_engine: requesting status from driver"_s);

    // The first of launch failure, engine status, error or the end of the run decides; later ones only log.
    struct Check {
        bool resumed = false;
        QPromise<std::optional<EngineInfo>> promise;
        // A run that reports a status usually gets here twice, once for the event and once at its
        // end. The flag keeps the second call from adding a result to a finished promise.
        void resume(std::optional<EngineInfo> info)
        {
            if (resumed)
                return;
            resumed = true;
            promise.addResult(std::move(info));
            promise.finish();
        }
    };
    // Shared with both handlers because the end of the run can arrive after this coroutine has
    // taken the status and returned.
    auto check = std::make_shared<Check>();
    QFuture<std::optional<EngineInfo>> future = check->promise.future();
    check->promise.start();

    auto onEvent = [check](const DriverEvent& event) {
        if (const auto* status = event.as<DriverEvent::EngineStatus>()) {
            // Only the exact source "managed" sets `isManaged`; any other value is logged below as
            // bundled.
            check->resume(
                EngineInfo{status->version, status->source == "managed"_L1, status->sourceDetail, status->packagePath});
        } else if (const auto* error = event.as<DriverEvent::Error>()) {
            // Masking comes before the cut to 300 characters: cutting first could split a secret
            // so that the mask no longer recognises it.
            appendLog(u"check_engine: driver returned error "_s + redactURLs(error->error.description()) + u" — "_s
                      + redactURLs(error->raw).left(300));
            check->resume(std::nullopt);
        }
    };
    auto onFinished = [check](int) { check->resume(std::nullopt); };

    auto launched = DownloaderService::run(u"check_engine"_s, driver::checkEngineRequest(), onEvent, onFinished);
    if (!launched) {
        appendLog(u"check_engine: failed to launch driver — "_s + launched.error().description());
        // A failed launch calls neither handler, so without this the co_await below would never
        // finish.
        check->resume(std::nullopt);
    }

    std::optional<EngineInfo> info = co_await future;
    if (info) {
        appendLog(u"check_engine: source="_s + (info->isManaged ? u"managed"_s : u"bundled"_s) + u" version="_s
                  + info->version + u" detail="_s + info->sourceDetail + u" path="_s + info->packagePath);
    } else {
        appendLog(u"check_engine: no result (driver produced neither status nor error)"_s);
    }
    co_return info;
}

QCoro::Task<Expected<Ok, QString>> DownloaderEngineManager::removeEngineOverride(JobService& jobs)
{
    appendLog(u"reset: removing engine override"_s);
    const auto root = downloads::downloaderRootFolder();
    if (!root) {
        appendLog(u"reset: FAILED — "_s + root.error());
        co_return Unexpected(root.error());
    }
    // remove_all never follows a symbolic link: a link at EngineOverride is removed, not what it points to.
    const QString folder = QDir(*root).filePath(u"EngineOverride"_s);
    // An empty string stands for success. remove_all doesn't treat a missing folder as an error,
    // so a reset with no override present succeeds too.
    auto remove = [folder](const CancelToken&) -> QString {
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
        return error ? u"could not remove %1: %2"_s.arg(folder, QString::fromStdString(error.message())) : QString();
    };
    auto job = jobs.run(&jobs, remove);
    const std::optional<QString> removed = co_await job;
    // Three outcomes fold into one text: no value means the job was stopped by quitting, a
    // non-empty value is the removal error, and an empty one is success.
    const QString failure = removed ? *removed : u"stopped: the application quits"_s;
    if (!failure.isEmpty()) {
        appendLog(u"reset: FAILED — "_s + failure);
        co_return Unexpected(failure);
    }
    appendLog(u"reset: override removed, will fall back to bundled engine"_s);
    co_return Ok{};
}

QString DownloaderEngineManager::debugReportText(const DebugReportInputs& in)
{
    // An empty home path would insert "~" around each character, and "/" would turn each slash
    // into "~", so both leave the text alone. With the home /home/user, the path /home/user/x
    // becomes ~/x.
    auto shorten = [&in](QString text) {
        if (!in.homePath.isEmpty() && in.homePath != u"/"_s)
            text.replace(in.homePath, u"~"_s);
        return text;
    };
    QString domain = u"none"_s;
    if (in.lastErrorDomain) {
        domain = *in.lastErrorDomain;
    } else {
        // Only the host of the typed link is used for this row, not its path or query. Text that
        // is invalid or has no host leaves "none".
        const QUrl url(in.urlInput, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty())
            domain = url.host();
    }
    const auto& info = in.info;
    QStringList lines{
        u"Tolvane: Download Videos debug report"_s,
        u"Tolvane version: %1 (%2)"_s.arg(in.shortVersion, in.buildNumber),
        u"OS: "_s + in.osName,
        u"yt-dlp version: "_s + (info ? info->version : u"unknown"_s),
        u"yt-dlp source: "_s + (info && info->isManaged ? u"managed (updated)"_s : u"bundled"_s),
        u"yt-dlp source detail: "_s + (info ? info->sourceDetail : u"unknown"_s),
        u"yt-dlp package path: "_s + (info ? shorten(info->packagePath) : u"unknown"_s),
        u"ffmpeg path: "_s + (in.ffmpegPath ? shorten(*in.ffmpegPath) : u"unknown"_s),
        u"ffmpeg present: "_s + (in.ffmpegPresent ? u"true"_s : u"false"_s),
        u"Last error category: "_s + in.lastErrorCategory.value_or(u"none"_s),
        u"Last site domain: "_s + domain,
    };
    if (in.lastCommandAction) {
        lines << u"Last command: %1, exit code %2"_s.arg(*in.lastCommandAction).arg(in.lastCommandExitCode);
        // Redacted before shortening, so the redaction sees the text as the driver wrote it.
        if (!in.lastStderrExcerpt.isEmpty())
            lines << u"Last stderr excerpt: "_s + shorten(redactURLs(in.lastStderrExcerpt));
    }
    lines << QString() << u"Recent activity:"_s;
    lines << (in.activity.isEmpty() ? u"(no recent activity)"_s : shorten(in.activity.join(u'\n')));
    return lines.join(u'\n');
}

QCoro::Task<QString> DownloaderEngineManager::debugReport(QString urlInput, std::optional<QString> lastErrorCategory,
                                                          std::optional<QString> lastErrorDomain)
{
    DebugReportInputs inputs;
    inputs.info = co_await currentEngineInfo();
    inputs.urlInput = std::move(urlInput);
    inputs.lastErrorCategory = std::move(lastErrorCategory);
    inputs.lastErrorDomain = std::move(lastErrorDomain);
    // Without a runtime folder the path stays absent, and the report then says "unknown" for the
    // path and "false" for its presence.
    if (const auto runtime = DownloaderService::architectureRuntimeURL()) {
        inputs.ffmpegPath = QDir(*runtime).filePath(u"bin/ffmpeg"_s);
        const QFileInfo ffmpeg(*inputs.ffmpegPath);
        inputs.ffmpegPresent = ffmpeg.isFile() && ffmpeg.isExecutable();
    }
    if (const auto diagnostics = DownloaderService::lastProcessDiagnostics()) {
        inputs.lastCommandAction = diagnostics->action;
        inputs.lastCommandExitCode = diagnostics->exitCode;
        inputs.lastStderrExcerpt = diagnostics->stderrExcerpt;
    }
    inputs.activity = activityLog();
    inputs.homePath = QDir::homePath();
    inputs.shortVersion = build::shortVersion();
    inputs.buildNumber = build::buildNumber();
    inputs.osName = QSysInfo::prettyProductName();
    co_return debugReportText(inputs);
}

} // namespace tolvane
