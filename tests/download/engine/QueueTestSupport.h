#pragma once

// The queue controller under test: a scripted driver runner (runs the test answers itself), a clock and timers
// the test moves, a history store in the test's own folder and a stand-in media check.

#include "download/engine/DownloadHistoryStore.h"
#include "download/engine/DownloadQueueController.h"
#include "platform/Preferences.h"

#include <QJsonObject>
#include <QPromise>
#include <QTimeZone>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace tolvane::test {

// One run the controller asked for.
struct ScriptedRun {
    QString action;
    QJsonObject request;
    DownloaderService::EventHandler onEvent;
    DownloaderService::FinishedHandler onFinished;

    void send(const DriverEvent& event) const { onEvent(event); }
    void finish(int status = 0) const
    {
        if (onFinished)
            onFinished(status);
    }
    QString url() const { return request.value(QLatin1String("url")).toString(); }
};

class ScriptedRunner {
public:
    std::vector<std::shared_ptr<ScriptedRun>> runs;
    // Answers for the next starts, in order (a start without one launches).
    std::deque<DriverLaunchError> launchFailures;

    DownloadQueueController::DriverRunner runner();
    ScriptedRun& last() { return *runs.back(); }
    std::vector<std::shared_ptr<ScriptedRun>> ofAction(const QString& action) const;
};

// A media check answered by the test: each call waits until the test resolves it.
class ScriptedValidation {
public:
    struct Call {
        QString path;
        DownloadMode mode;
        std::shared_ptr<MediaProcessingService::Cancellation> cancellation;
        bool resolved = false;
        QPromise<std::optional<MediaCheckError>> promise;
    };
    // Answer every call at once with this (when set): none passes, an error fails.
    std::optional<std::optional<MediaCheckError>> autoAnswer = std::optional<MediaCheckError>();
    std::vector<std::shared_ptr<Call>> calls;

    decltype(DownloadQueueController::Options::validateOutput) validator();
    void resolve(size_t index, std::optional<MediaCheckError> failure);
};

struct FakeClock {
    QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC);
    void advance(double seconds) { now = now.addMSecs(static_cast<qint64>(seconds * 1000)); }
};

struct PendingTimer {
    std::chrono::milliseconds delay;
    std::function<void()> fire;
};

// A history store over a fresh folder of the test home.
std::unique_ptr<DownloadHistoryStore> makeHistoryStore();
// Preferences in a fresh folder of the test home.
std::unique_ptr<Preferences> makePreferences();
void addHistoryRecord(DownloadHistoryStore& store, const QString& videoID, const QString& outputType,
                      const QString& filePath);

// Lets queued events (finished checks, timers) run.
void settle();

DriverEvent infoEvent(const QString& id, const QString& title = QStringLiteral("A clip"), bool playlist = false);
DriverEvent errorEvent(DownloaderError error, const QString& message = {});
DriverEvent doneEvent(std::optional<QString> path, std::optional<QString> title = std::nullopt,
                      std::optional<QString> videoID = std::nullopt);
DriverEvent progressEvent(std::optional<qint64> downloaded, std::optional<qint64> total,
                          std::optional<QString> tmpFile = std::nullopt);

} // namespace tolvane::test
