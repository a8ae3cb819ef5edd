#pragma once

#include "download/engine/DownloadETAEstimator.h"
#include "download/engine/DownloadHistoryStore.h"
#include "download/engine/DownloadModels.h"
#include "download/engine/DownloaderError.h"
#include "download/engine/DownloaderService.h"
#include "download/engine/MediaProcessingService.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

class DownloadQueueController;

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

// The queue entries and their downloads: the Download action with its duplicate and playlist questions, one
// download at a time, cancel, retry and removal, each run's events, file check and history record. A part of
// DownloadQueueController; GUI thread only.
class DownloadQueue : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool pendingPlaylistConfirmation READ pendingPlaylistConfirmation WRITE setPendingPlaylistConfirmation
                   NOTIFY pendingPlaylistConfirmationChanged)
    Q_PROPERTY(bool showingActiveDuplicateWarning READ showingActiveDuplicateWarning WRITE
                   setShowingActiveDuplicateWarning NOTIFY showingActiveDuplicateWarningChanged)

public:
    explicit DownloadQueue(DownloadQueueController& controller);
    ~DownloadQueue() override;

    const QList<DownloadItem>& items() const { return m_items; }
    std::optional<DownloadItem> item(const QUuid& id) const;
    const std::optional<DuplicateWarning>& pendingDuplicateWarning() const { return m_pendingDuplicateWarning; }
    void setPendingDuplicateWarning(std::optional<DuplicateWarning> value);
    bool pendingPlaylistConfirmation() const { return m_pendingPlaylistConfirmation; }
    void setPendingPlaylistConfirmation(bool value);
    const std::optional<PendingQueueRemoval>& pendingQueueRemoval() const { return m_pendingQueueRemoval; }
    void setPendingQueueRemoval(std::optional<PendingQueueRemoval> value);
    bool showingActiveDuplicateWarning() const { return m_showingActiveDuplicateWarning; }
    void setShowingActiveDuplicateWarning(bool value);

    // --- operations of the page ---
    void requestDownload();
    void confirmDuplicateDownload();
    void confirmPlaylistChoice(bool allowPlaylist);
    void cancel(const QUuid& id);
    void retry(const DownloadItem& item);
    void remove(const DownloadItem& item);
    void confirmPendingRemoval(bool deletePartialFile);

    // --- operations the controller's other parts use ---
    std::optional<DownloadItem> findActiveQueueItem(const QString& videoID, const QString& outputType) const;
    DownloadItem makeQueueItem(const QString& link, const FetchedVideoInfo& info) const;
    void enqueue(const QString& link, const FetchedVideoInfo& info, bool allowPlaylist);
    void scheduleDownload(const DownloadItem& item, bool allowPlaylist);
    void startNextPendingDownload();
    void removeItem(const DownloadItem& item, bool deletePartialFile);
    void startDownload(const DownloadItem& item, bool allowPlaylist);
    void enqueueFromBatch(const QString& link, const FetchedVideoInfo& info, bool allowPlaylist);
    // Entries waiting for the running download, in order.
    const std::deque<QUuid>& pendingDownloadIDs() const { return m_pendingDownloadIDs; }
    // Entries with a driver run (zero or one).
    QList<QUuid> runningDownloadIDs() const { return m_runningHandles.keys(); }

signals:
    void pendingDuplicateWarningChanged();
    void pendingPlaylistConfirmationChanged();
    void pendingQueueRemovalChanged();
    void showingActiveDuplicateWarningChanged();
    void itemsChanged();

private:
    // One driver run of a download: its tag, handle and the save folder it writes to.
    struct DownloadRun {
        quint64 tag = 0;
        std::shared_ptr<DownloaderTaskHandle> handle;
        QString saveFolder;
        bool sawTerminalEvent = false;
    };

    // Changes the entry with this id in place (no-op when it is gone) and announces the change.
    bool updateItem(const QUuid& id, const std::function<void(DownloadItem&)>& change);
    void setItemStatus(const QUuid& id, const DownloadStatus& status);
    void failEntry(const QUuid& id, const DownloaderError& error, const QString& detail);
    // Drops the entry's run, estimator and waiting place; the run's later events change nothing.
    void forgetRun(const QUuid& id, bool terminate);
    bool isCurrentRun(const QUuid& id, quint64 tag) const;

    void handleDownloadEvent(const QUuid& id, quint64 tag, const DriverEvent& event);
    void handleDownloadFinished(const QUuid& id, quint64 tag);
    QCoro::Task<> finishDownload(QUuid id, quint64 tag, QString path, DownloadMode mode,
                                 std::optional<QString> videoID);

    // A path the driver named, made absolute against the run's save folder.
    static QString resolveInFolder(const QString& folder, const QString& path);
    // Whether `path` lies inside `folder` (both resolved through links where they exist).
    static bool isInsideFolder(const QString& folder, const QString& path);
    // Deletes the file of a partial download when it lies inside the folder its run wrote to.
    void deletePartialFile(const QUuid& id, const QUrl& partialFileURL);

    DownloadQueueController& m_controller;

    std::optional<DuplicateWarning> m_pendingDuplicateWarning;
    bool m_pendingPlaylistConfirmation = false;
    std::optional<PendingQueueRemoval> m_pendingQueueRemoval;
    bool m_showingActiveDuplicateWarning = false;
    QList<DownloadItem> m_items;

    quint64 m_nextTag = 1;
    QHash<QUuid, DownloadRun> m_runningHandles;
    // The tag of each entry's latest run, kept until its file check ends or the entry is cancelled or removed.
    QHash<QUuid, quint64> m_currentRunTags;
    // The save folder of each entry's latest run (where its partial file may be deleted).
    QHash<QUuid, QString> m_runSaveFolders;
    QHash<QUuid, DownloadETAEstimator> m_etaEstimators;
    // The file check running for an entry.
    QHash<QUuid, std::shared_ptr<MediaProcessingService::Cancellation>> m_fileChecks;
    std::deque<QUuid> m_pendingDownloadIDs;
    QHash<QUuid, bool> m_pendingAllowPlaylist;
};

} // namespace tolvane
