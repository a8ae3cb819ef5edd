#pragma once

#include "download/engine/DownloadFolderChoices.h"
#include "download/engine/DownloadHistoryStore.h"
#include "download/engine/DownloadLinkCheck.h"
#include "download/engine/DownloadLinkInput.h"
#include "download/engine/DownloadModels.h"
#include "download/engine/DownloadOutputChoices.h"
#include "download/engine/DownloadQueue.h"
#include "download/engine/DownloaderEngineController.h"
#include "download/engine/DownloaderError.h"
#include "download/engine/DownloaderNotice.h"
#include "download/engine/DownloaderService.h"
#include "download/engine/MediaProcessingService.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

// The one object behind the Download Videos page, made of parts that each publish their own state: the link
// field and its fetch (`linkInput`), the output choices (`output`), the queue with its questions and downloads
// (`queue`), the engine state and actions (`engine`) and the save folder and cookie source (`folders`). The
// controller itself holds what spans them: the tools check, the last failure, the notice due and the reports.
// GUI thread only.
class DownloadQueueController : public QObject {
    Q_OBJECT

public:
    // Starts one driver run (the signature of DownloaderService::run; `context` is the part that starts it).
    using DriverRunner = std::function<Expected<std::shared_ptr<DownloaderTaskHandle>, DriverLaunchError>(
        const QString& action, const QJsonObject& request, DownloaderService::EventHandler onEvent,
        DownloaderService::FinishedHandler onFinished, QObject* context)>;
    // Calls `fire` once after `delay` unless `context` is gone first.
    using TimerStarter =
        std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> fire)>;

    // Every field is required: the application hands in the real runner, clock, timers, media checks, engine
    // operations and clipboard (downloads::systemQueueOptions), tests and tolvane-dev scenes their stand-ins.
    // The controller ends the process when one is missing, so nothing falls back to the real driver unasked.
    struct Options {
        DownloadHistoryStore* historyStore = nullptr;
        // Where the save folder, the cookie source and a chosen cookies.txt file are kept.
        Preferences* preferences = nullptr;
        DownloadLinkPolicy linkPolicy = DownloadLinkPolicy::publicHostsOnly;
        std::function<QDateTime()> now; // the clock (UTC)
        TimerStarter startTimer;
        DriverRunner runDriver;
        // The media checks of a finished file: Ok when it passes, else why not. The queue cancels the check of an
        // entry that is cancelled or removed meanwhile.
        std::function<QCoro::Task<Expected<Ok, MediaCheckError>>(
            QString path, DownloadMode mode, std::shared_ptr<MediaProcessingService::Cancellation> cancellation)>
            validateOutput;
        std::function<QCoro::Task<bool>()> toolsAvailable;
        // The engine check, update and reset behind the engine state.
        DownloaderEngineController::Operations engineOperations;
        std::function<QString()> clipboardText;
        std::function<QStringList(const QString& text)> extractLinks;
        // Where the fetch request's "output_dir" points.
        QString temporaryFolder;

        // The names of the required fields left empty.
        QStringList missing() const;
    };

    static constexpr std::chrono::milliseconds retryCooldown{3000};
    static constexpr const char* driverEndedWithoutResult = "driver ended without a result";

    explicit DownloadQueueController(Options options, QObject* parent = nullptr);
    ~DownloadQueueController() override;

    // The start-up tasks: the tools check (runtimeHealthy) and the engine check; not awaited.
    void startUpChecks();

    // --- the parts ---
    DownloadLinkInput& linkInput() const { return *m_linkInput; }
    DownloadOutputChoices& output() const { return *m_output; }
    DownloadQueue& queue() const { return *m_queue; }
    // The engine state and its actions (the Settings rows use it too).
    DownloaderEngineController& engine() const { return *m_engine; }
    DownloadFolderChoices& folders() const { return *m_folders; }

    // --- what spans the parts ---
    std::optional<bool> runtimeHealthy() const { return m_runtimeHealthy; }
    const std::optional<QString>& lastErrorCategory() const { return m_lastErrorCategory; }
    const std::optional<QString>& lastErrorDomain() const { return m_lastErrorDomain; }
    // The problem card due now, and whether the sign-in help shows.
    std::optional<DownloaderNotice> activeNotice() const;
    bool showsSignInHelp() const;

    DownloadHistoryStore& historyStore() const { return *m_options.historyStore; }
    Preferences& preferences() const { return *m_options.preferences; }
    DownloadLinkPolicy linkPolicy() const { return m_options.linkPolicy; }

    // Reports, support mail and the product site.
    void copyErrorReport(const DownloadItem& item);
    QCoro::Task<> copyDebugReport();
    void contactSupport();
    void openProductWebSite();

signals:
    void runtimeHealthyChanged();
    void lastErrorCategoryChanged();
    void lastErrorDomainChanged();

private:
    // The parts run on the options and record the last failure.
    friend class DownloadLinkInput;
    friend class DownloadQueue;

    const Options& options() const { return m_options; }
    void setRuntimeHealthy(std::optional<bool> value);
    void setLastErrorCategory(std::optional<QString> value);
    void setLastErrorDomain(std::optional<QString> value);
    QCoro::Task<> runStartUpChecks();

    Options m_options;

    std::unique_ptr<DownloadFolderChoices> m_folders;
    std::unique_ptr<DownloadOutputChoices> m_output;
    std::unique_ptr<DownloadLinkInput> m_linkInput;
    std::unique_ptr<DownloadQueue> m_queue;
    DownloaderEngineController* m_engine = nullptr; // a child
    std::optional<bool> m_runtimeHealthy;
    std::optional<QString> m_lastErrorCategory;
    std::optional<QString> m_lastErrorDomain;
};

} // namespace tolvane
