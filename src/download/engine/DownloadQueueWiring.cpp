/*
 * Builds the options that connect the queue controller to the real clock, timers, driver, media
 * checks, engine operations and clipboard. The controller reaches these only through the functions
 * stored here, so each can be replaced separately. The result keeps pointers and references to the
 * history, preferences and job service and owns none of them; all three must outlive it.
 */
#include "download/engine/DownloadQueueWiring.h"

#include "download/engine/PastedLinks.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QTimer>

namespace tolvane::downloads {

std::function<QDateTime()> systemClock()
{
    return [] { return QDateTime::currentDateTimeUtc(); };
}

DownloadQueueController::TimerStarter qtTimers()
{
    return [](std::chrono::milliseconds delay, QObject* context, std::function<void()> fire) {
        // Qt drops the shot if `context` is destroyed first, so `fire` does not run for an object
        // that is gone.
        QTimer::singleShot(delay, context, std::move(fire));
    };
}

DownloadQueueController::Options systemQueueOptions(DownloadHistoryStore& history, Preferences& preferences,
                                                    JobService& jobs)
{
    DownloadQueueController::Options options;
    options.historyStore = &history;
    options.preferences = &preferences;
    options.now = systemClock();
    options.startTimer = qtTimers();
    options.runDriver = &DownloaderService::run;
    options.validateOutput = [&jobs](QString path, DownloadMode mode,
                                     std::shared_ptr<MediaProcessingService::Cancellation> cancellation) {
        MediaProcessingService::Options checks;
        // Hands on the caller's own token, so cancelling it reaches this check.
        checks.cancellation = std::move(cancellation);
        return MediaProcessingService::validateOutput(jobs, path, mode, checks);
    };
    options.toolsAvailable = [] { return MediaProcessingService::toolsAvailable(MediaProcessingService::Options{}); };
    options.engineOperations = DownloaderEngineController::Operations::real(jobs);
    options.clipboardText = [] { return clipboard::text(); };
    options.extractLinks = [](const QString& text) { return extractLinks(text); };
    options.temporaryFolder = QDir::tempPath();
    return options;
}

} // namespace tolvane::downloads
