/*
 * Replaces the driver and the output check with scripted ones, so that a queue test decides when
 * and how each run ends. The runner starts no process: it keeps each request with its handlers,
 * and a test can play the driver by passing them events from the builders at the end. A check
 * stays suspended on a promise until resolve() answers it or autoAnswer does so at once. Both
 * lambdas capture this, so the scripted objects must outlive the calls made through them.
 */
#include "QueueTestSupport.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>

using namespace Qt::StringLiterals;

namespace tolvane::test {

DownloadQueueController::DriverRunner ScriptedRunner::runner()
{
    return [this](const QString& action, const QJsonObject& request, DownloaderService::EventHandler onEvent,
                  DownloaderService::FinishedHandler onFinished,
                  QObject*) -> Expected<std::shared_ptr<DownloaderTaskHandle>, DriverLaunchError> {
        // Each scripted failure uses up one start, in order, and leaves no run behind: with two of
        // them queued, the third start is the first to appear in runs.
        if (!launchFailures.empty()) {
            DriverLaunchError failure = launchFailures.front();
            launchFailures.pop_front();
            return Unexpected(failure);
        }
        runs.push_back(std::make_shared<ScriptedRun>(ScriptedRun{action, request, onEvent, onFinished}));
        // A handle without a process: never running, so stopping it does nothing.
        return std::make_shared<DownloaderTaskHandle>(nullptr);
    };
}

// Returns the recorded runs themselves, in the order they were started, not copies.
std::vector<std::shared_ptr<ScriptedRun>> ScriptedRunner::ofAction(const QString& action) const
{
    std::vector<std::shared_ptr<ScriptedRun>> found;
    for (const auto& run : runs) {
        if (run->action == action)
            found.push_back(run);
    }
    return found;
}

decltype(DownloadQueueController::Options::validateOutput) ScriptedValidation::validator()
{
    return [this](QString path, DownloadMode mode, std::shared_ptr<MediaProcessingService::Cancellation> cancellation)
               -> QCoro::Task<Expected<Ok, MediaCheckError>> {
        auto call = std::make_shared<Call>();
        call->path = path;
        call->mode = mode;
        call->cancellation = cancellation;
        call->promise.start();
        // Stored before autoAnswer is looked at, because resolve() finds the call by its index,
        // here the last one.
        calls.push_back(call);
        if (autoAnswer)
            resolve(calls.size() - 1, *autoAnswer);
        QFuture<std::optional<MediaCheckError>> future = call->promise.future();
        // An answered future continues at once; otherwise the coroutine resumes from the event
        // loop. Nothing after this point uses this, since captures live in the lambda object and
        // not in the coroutine frame.
        const std::optional<MediaCheckError> failure = co_await future;
        if (failure)
            co_return Unexpected(*failure);
        co_return Ok{};
    };
}

void ScriptedValidation::resolve(size_t index, std::optional<MediaCheckError> failure)
{
    // An unknown index throws. The first answer stands and later ones are dropped; nullopt means
    // the file passed.
    auto& call = calls.at(index);
    if (call->resolved)
        return;
    call->resolved = true;
    call->promise.addResult(std::move(failure));
    call->promise.finish();
}

std::unique_ptr<DownloadHistoryStore> makeHistoryStore()
{
    DownloadHistoryStore::Options options;
    // Made once, outside the lambda, so that the store gets the same folder whenever it asks. The
    // trash function reports failure and moves nothing.
    const QString folder = makeTempFolder(QStringLiteral("history"));
    options.folder = [folder]() -> Expected<QString, QString> { return folder; };
    options.moveToTrash = [](const QString&) { return false; };
    return std::make_unique<DownloadHistoryStore>(options);
}

std::unique_ptr<Preferences> makePreferences()
{
    return std::make_unique<Preferences>(makeTempFolder(QStringLiteral("preferences"))
                                         + QStringLiteral("/preferences.json"));
}

void addHistoryRecord(DownloadHistoryStore& store, const QString& videoID, const QString& outputType,
                      const QString& filePath)
{
    DownloadHistoryRecord record;
    record.videoID = videoID;
    record.sourceURL = u"https://video.example/"_s + videoID;
    record.title = u"Saved "_s + videoID;
    record.outputType = outputType;
    // "mp3" and "m4a" give audio, anything else, such as "mp4", video. The file itself is not
    // created here.
    record.mode = outputType == "mp3"_L1 || outputType == "m4a"_L1 ? DownloadMode::audio : DownloadMode::video;
    record.fileURL = QUrl::fromLocalFile(filePath);
    record.completedAt = QDateTime::currentDateTimeUtc();
    store.addCompletedRecord(record);
}

void settle()
{
    // Several rounds, because handling one event may post another. It does not wait for new
    // events, so work that takes real time needs waitFor().
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

DriverEvent infoEvent(const QString& id, const QString& title, bool playlist)
{
    FetchedVideoInfo info;
    info.id = id;
    info.title = title;
    info.uploader = u"Uploader"_s;
    info.webpageURL = u"https://video.example/"_s + id;
    info.isPlaylist = playlist;
    if (playlist)
        info.playlistCount = 2;
    return DriverEvent{DriverEvent::Info{info}};
}

DriverEvent errorEvent(DownloaderError error, const QString& message)
{
    return DriverEvent{DriverEvent::Error{std::move(error), message}};
}

// Any part may be nullopt, to play a driver that finishes without naming it.
DriverEvent doneEvent(std::optional<QString> path, std::optional<QString> title, std::optional<QString> videoID)
{
    return DriverEvent{DriverEvent::Done{std::move(path), std::move(title), std::move(videoID)}};
}

DriverEvent progressEvent(std::optional<qint64> downloaded, std::optional<qint64> total, std::optional<QString> tmpFile)
{
    DownloadProgressSnapshot snapshot;
    snapshot.downloadedBytes = downloaded;
    snapshot.totalBytes = total;
    snapshot.speedBytesPerSecond = 1000.0;
    snapshot.tmpFilePath = std::move(tmpFile);
    return DriverEvent{DriverEvent::Progress{snapshot}};
}

} // namespace tolvane::test
