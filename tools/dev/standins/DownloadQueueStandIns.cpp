/*
 * Builds the options for a download queue that can run with no downloader, media tool or network
 * behind it. The asynchronous hooks are coroutines that finish at once with a fixed answer, while
 * link extraction, clock and timers are the real ones. Only the addresses of the history store and
 * the preferences are kept, so both must outlive the controller made from the result.
 */
#include "standins/DownloadQueueStandIns.h"

#include "download/engine/DownloadQueueWiring.h"
#include "download/engine/PastedLinks.h"

#include <QDir>

namespace tolvane::standins {

DownloadQueueController::Options inertQueueOptions(DownloadHistoryStore& history, Preferences& preferences)
{
    DownloadQueueController::Options options;
    options.historyStore = &history;
    options.preferences = &preferences;
    options.now = downloads::systemClock();
    options.startTimer = downloads::qtTimers();
    // Neither handler is kept or called: the queue receives a valid result and carries on as if
    // the driver had started, but no event or end ever follows.
    options.runDriver = [](const QString&, const QJsonObject&, DownloaderService::EventHandler,
                           DownloaderService::FinishedHandler,
                           QObject*) -> Expected<std::shared_ptr<DownloaderTaskHandle>, DriverLaunchError> {
        return std::make_shared<DownloaderTaskHandle>(nullptr);
    };
    options.validateOutput = [](QString, DownloadMode, std::shared_ptr<MediaProcessingService::Cancellation>)
        -> QCoro::Task<Expected<Ok, MediaCheckError>> { co_return Ok{}; };
    options.toolsAvailable = []() -> QCoro::Task<bool> { co_return true; };
    options.engineOperations.check = []() -> QCoro::Task<std::optional<DownloaderEngineManager::EngineInfo>> {
        co_return std::nullopt;
    };
    options.engineOperations.update = []() -> QCoro::Task<Expected<QString, EngineUpdateError>> {
        co_return Unexpected(EngineUpdateError::of(EngineUpdateError::Kind::network));
    };
    options.engineOperations.reset = []() -> QCoro::Task<Expected<Ok, QString>> { co_return Ok{}; };
    options.clipboardText = [] { return QString(); };
    options.extractLinks = [](const QString& text) { return downloads::extractLinks(text); };
    options.temporaryFolder = QDir::tempPath();
    return options;
}

} // namespace tolvane::standins
