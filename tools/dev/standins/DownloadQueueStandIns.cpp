#include "standins/DownloadQueueStandIns.h"

#include "download/engine/PastedLinks.h"

#include <QDir>
#include <QTimer>

namespace tolvane::standins {

DownloadQueueController::Options inertQueueOptions(DownloadHistoryStore& history)
{
    DownloadQueueController::Options options;
    options.historyStore = &history;
    options.now = [] { return QDateTime::currentDateTimeUtc(); };
    options.startTimer = [](std::chrono::milliseconds delay, QObject* context, std::function<void()> fire) {
        QTimer::singleShot(delay, context, std::move(fire));
    };
    options.runDriver = [](const QString&, const QJsonObject&, DownloaderService::EventHandler,
                           DownloaderService::FinishedHandler,
                           QObject*) -> Expected<std::shared_ptr<DownloaderTaskHandle>, DriverLaunchError> {
        return std::make_shared<DownloaderTaskHandle>(nullptr);
    };
    options.validateOutput = [](QString, DownloadMode, std::shared_ptr<MediaProcessingService::Cancellation>)
        -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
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
