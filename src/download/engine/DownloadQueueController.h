#pragma once

#include "download/engine/DownloadETAEstimator.h"
#include "download/engine/DownloadHistoryStore.h"
#include "download/engine/DownloadLinkCheck.h"
#include "download/engine/DownloadModels.h"
#include "download/engine/DownloaderEngineController.h"
#include "download/engine/DownloaderEngineManager.h"
#include "download/engine/DownloaderError.h"
#include "download/engine/DownloaderNotice.h"
#include "download/engine/DownloaderService.h"
#include "download/engine/MediaProcessingService.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

class Preferences;

// The already-downloaded question: the history holds this video in this output type.
struct DuplicateWarning {
    enum class Kind { existingFile, missingFile };
    Kind kind = Kind::existingFile;
    DownloadHistoryRecord record;
    QUuid id() const { return record.id; }
    bool operator==(const DuplicateWarning&) const = default;
};

// The partial-file question of a removal.
struct PendingQueueRemoval {
    DownloadItem item;
    QUuid id() const { return item.id; }
    bool operator==(const PendingQueueRemoval&) const = default;
};

// The one object behind the Download Videos page: link field, options, fetched information, the queue (one
// download at a time), the dialog states and the engine status. GUI thread only.
class DownloadQueueController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString urlInput READ urlInput WRITE setUrlInput NOTIFY urlInputChanged)
    Q_PROPERTY(QString saveFolder READ saveFolder WRITE setSaveFolder NOTIFY saveFolderChanged)
    Q_PROPERTY(bool isFetching READ isFetching NOTIFY isFetchingChanged)
    Q_PROPERTY(bool pendingPlaylistConfirmation READ pendingPlaylistConfirmation WRITE setPendingPlaylistConfirmation
                   NOTIFY pendingPlaylistConfirmationChanged)
    Q_PROPERTY(bool showingActiveDuplicateWarning READ showingActiveDuplicateWarning WRITE
                   setShowingActiveDuplicateWarning NOTIFY showingActiveDuplicateWarningChanged)
    Q_PROPERTY(
        bool isRetryingAfterEngineUpdate READ isRetryingAfterEngineUpdate NOTIFY isRetryingAfterEngineUpdateChanged)
    Q_PROPERTY(bool retryCooldownActive READ retryCooldownActive NOTIFY retryCooldownActiveChanged)
    Q_PROPERTY(QString enginePackagePath READ enginePackagePath NOTIFY enginePackagePathChanged)

public:
    // Starts one driver run (the signature of DownloaderService::run; `context` is this controller).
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

    // --- published state ---
    const QString& urlInput() const { return m_urlInput; }
    void setUrlInput(const QString& value);
    DownloadMode mode() const { return m_mode; }
    void setMode(DownloadMode value);
    VideoQuality videoQuality() const { return m_videoQuality; }
    void setVideoQuality(VideoQuality value);
    VideoOutputFormat videoFormat() const { return m_videoFormat; }
    void setVideoFormat(VideoOutputFormat value);
    AudioOutputFormat audioFormat() const { return m_audioFormat; }
    void setAudioFormat(AudioOutputFormat value);
    const QString& saveFolder() const { return m_saveFolder; }
    void setSaveFolder(const QString& value);
    bool isFetching() const { return m_isFetching; }
    const std::optional<FetchedVideoInfo>& fetchedInfo() const { return m_fetchedInfo; }
    const std::optional<DownloaderError>& fetchError() const { return m_fetchError; }
    const std::optional<DuplicateWarning>& pendingDuplicateWarning() const { return m_pendingDuplicateWarning; }
    void setPendingDuplicateWarning(std::optional<DuplicateWarning> value);
    bool pendingPlaylistConfirmation() const { return m_pendingPlaylistConfirmation; }
    void setPendingPlaylistConfirmation(bool value);
    const std::optional<PendingQueueRemoval>& pendingQueueRemoval() const { return m_pendingQueueRemoval; }
    void setPendingQueueRemoval(std::optional<PendingQueueRemoval> value);
    bool showingActiveDuplicateWarning() const { return m_showingActiveDuplicateWarning; }
    void setShowingActiveDuplicateWarning(bool value);
    const QList<DownloadItem>& items() const { return m_items; }
    std::optional<DownloadItem> item(const QUuid& id) const;
    std::optional<bool> runtimeHealthy() const { return m_runtimeHealthy; }
    DownloaderEngineStatus engineStatus() const { return m_engine->engineStatus(); }
    QString enginePackagePath() const { return m_engine->enginePackagePath(); }
    bool isRetryingAfterEngineUpdate() const { return m_engine->isRetryingAfterEngineUpdate(); }
    // The engine state and its actions (the Settings rows use it too).
    DownloaderEngineController& engine() const { return *m_engine; }
    const std::optional<QString>& lastErrorCategory() const { return m_lastErrorCategory; }
    const std::optional<QString>& lastErrorDomain() const { return m_lastErrorDomain; }
    bool retryCooldownActive() const { return m_retryCooldownActive; }
    DownloadCookieSource cookieSource() const { return m_cookieSource; }
    // Also stores the choice.
    void setCookieSource(DownloadCookieSource value);

    // The problem card due now, and whether the sign-in help shows.
    std::optional<DownloaderNotice> activeNotice() const;
    bool showsSignInHelp() const;

    DownloadHistoryStore& historyStore() const { return *m_options.historyStore; }
    Preferences& preferences() const { return *m_options.preferences; }
    DownloadLinkPolicy linkPolicy() const { return m_options.linkPolicy; }

    // --- operations of the page ---
    void fetchVideo();
    void requestDownload();
    void confirmDuplicateDownload();
    void confirmPlaylistChoice(bool allowPlaylist);
    void cancel(const QUuid& id);
    void retry(const DownloadItem& item);
    void remove(const DownloadItem& item);
    void confirmPendingRemoval(bool deletePartialFile);
    void pasteLinksFromClipboard();
    // Engine actions of the notices and the Settings rows.
    QCoro::Task<> refreshEngineStatus();
    void updateDownloaderEngine();
    void resetDownloaderOverride();
    void openCurrentLinkInBrowser();
    void openProductWebSite();
    // Reports, support mail and choices.
    void copyErrorReport(const DownloadItem& item);
    QCoro::Task<> copyDebugReport();
    void contactSupport();
    // A folder or cookies.txt file the user chose on the page: stored for the next runs and used from now on.
    void useSaveFolder(const QString& folder);
    void useCustomCookieFile(const QString& path);

    // --- operations the controller's other parts use ---
    CheckedLink checkLink(const QString& text) const;
    QString currentOutputType() const;
    std::optional<DownloadItem> findActiveQueueItem(const QString& videoID, const QString& outputType) const;
    DownloadItem makeQueueItem(const QString& link, const FetchedVideoInfo& info) const;
    void enqueue(const QString& link, const FetchedVideoInfo& info, bool allowPlaylist);
    void scheduleDownload(const DownloadItem& item, bool allowPlaylist);
    void startNextPendingDownload();
    void removeItem(const DownloadItem& item, bool deletePartialFile);
    void startDownload(const DownloadItem& item, bool allowPlaylist);
    // When the engine status says an update is required, asks the engine again.
    void recheckEngineIfUpdateRequired();
    void enqueueFromBatch(const QString& link, const FetchedVideoInfo& info, bool allowPlaylist);
    void processNextBatchLink();
    // Pasted links not yet fetched, and whether one is being fetched.
    const std::deque<QString>& batchQueue() const { return m_batchQueue; }
    bool isProcessingBatch() const { return m_isProcessingBatch; }
    // Entries waiting for the running download, in order.
    const std::deque<QUuid>& pendingDownloadIDs() const { return m_pendingDownloadIDs; }
    // Entries with a driver run (zero or one).
    QList<QUuid> runningDownloadIDs() const { return m_runningHandles.keys(); }

signals:
    void urlInputChanged();
    void modeChanged();
    void videoQualityChanged();
    void videoFormatChanged();
    void audioFormatChanged();
    void saveFolderChanged();
    void isFetchingChanged();
    void fetchedInfoChanged();
    void fetchErrorChanged();
    void pendingDuplicateWarningChanged();
    void pendingPlaylistConfirmationChanged();
    void pendingQueueRemovalChanged();
    void showingActiveDuplicateWarningChanged();
    void itemsChanged();
    void runtimeHealthyChanged();
    void engineStatusChanged();
    void enginePackagePathChanged();
    void isRetryingAfterEngineUpdateChanged();
    void lastErrorCategoryChanged();
    void lastErrorDomainChanged();
    void retryCooldownActiveChanged();
    void cookieSourceChanged();

private:
    // One driver run of a download: its tag, handle and the save folder it writes to.
    struct DownloadRun {
        quint64 tag = 0;
        std::shared_ptr<DownloaderTaskHandle> handle;
        QString saveFolder;
        bool sawTerminalEvent = false;
    };

    void setIsFetching(bool value);
    void setFetchedInfo(std::optional<FetchedVideoInfo> value);
    void setFetchError(std::optional<DownloaderError> value);
    void setRuntimeHealthy(std::optional<bool> value);
    void setLastErrorCategory(std::optional<QString> value);
    void setLastErrorDomain(std::optional<QString> value);
    void setRetryCooldownActive(bool value);

    // Changes the entry with this id in place (no-op when it is gone) and announces the change.
    bool updateItem(const QUuid& id, const std::function<void(DownloadItem&)>& change);
    void setItemStatus(const QUuid& id, const DownloadStatus& status);
    void failEntry(const QUuid& id, const DownloaderError& error, const QString& detail);
    // Drops the entry's run, estimator and waiting place; the run's later events change nothing.
    void forgetRun(const QUuid& id, bool terminate);
    bool isCurrentRun(const QUuid& id, quint64 tag) const;

    void handleFetchEvent(quint64 tag, const DriverEvent& event, qint64 startedMs, const QString& domain);
    void handleFetchFinished(quint64 tag);
    void handleDownloadEvent(const QUuid& id, quint64 tag, const DriverEvent& event);
    void handleDownloadFinished(const QUuid& id, quint64 tag);
    QCoro::Task<> finishDownload(QUuid id, quint64 tag, QString path, DownloadMode mode,
                                 std::optional<QString> videoID);
    void fetchBatchLink(const QString& link);
    void endBatchStep(quint64 tag);
    QCoro::Task<> runStartUpChecks();

    // A path the driver named, made absolute against the run's save folder.
    static QString resolveInFolder(const QString& folder, const QString& path);
    // Whether `path` lies inside `folder` (both resolved through links where they exist).
    static bool isInsideFolder(const QString& folder, const QString& path);
    // Deletes the file of a partial download when it lies inside the folder its run wrote to.
    void deletePartialFile(const QUuid& id, const QUrl& partialFileURL);
    QJsonObject fetchRequest(const QString& link) const;

    Options m_options;

    QString m_urlInput;
    DownloadMode m_mode = DownloadMode::video;
    VideoQuality m_videoQuality = VideoQuality::best;
    VideoOutputFormat m_videoFormat = VideoOutputFormat::mp4;
    AudioOutputFormat m_audioFormat = AudioOutputFormat::mp3;
    QString m_saveFolder;
    bool m_isFetching = false;
    std::optional<FetchedVideoInfo> m_fetchedInfo;
    std::optional<DownloaderError> m_fetchError;
    std::optional<DuplicateWarning> m_pendingDuplicateWarning;
    bool m_pendingPlaylistConfirmation = false;
    std::optional<PendingQueueRemoval> m_pendingQueueRemoval;
    bool m_showingActiveDuplicateWarning = false;
    QList<DownloadItem> m_items;
    std::optional<bool> m_runtimeHealthy;
    DownloaderEngineController* m_engine = nullptr; // a child
    std::optional<QString> m_lastErrorCategory;
    std::optional<QString> m_lastErrorDomain;
    bool m_retryCooldownActive = false;
    DownloadCookieSource m_cookieSource = DownloadCookieSource::off;

    quint64 m_nextTag = 1;
    QHash<QUuid, DownloadRun> m_runningHandles;
    // The tag of each entry's latest run, kept until its file check ends or the entry is cancelled or removed.
    QHash<QUuid, quint64> m_currentRunTags;
    // The save folder of each entry's latest run (where its partial file may be deleted).
    QHash<QUuid, QString> m_runSaveFolders;
    QHash<QUuid, DownloadETAEstimator> m_etaEstimators;
    // The file check running for an entry.
    QHash<QUuid, std::shared_ptr<MediaProcessingService::Cancellation>> m_fileChecks;
    std::shared_ptr<DownloaderTaskHandle> m_fetchHandle;
    quint64 m_fetchTag = 0;
    std::deque<QString> m_batchQueue;
    bool m_isProcessingBatch = false;
    quint64 m_batchTag = 0;
    std::deque<QUuid> m_pendingDownloadIDs;
    QHash<QUuid, bool> m_pendingAllowPlaylist;
};

} // namespace tolvane
