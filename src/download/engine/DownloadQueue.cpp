// The queue itself: the Download action with its questions, one-at-a-time scheduling, cancel, retry, removal
// and the entries of a pasted batch. The download run is in DownloadQueueRun.cpp.
#include "download/engine/DownloadQueue.h"

#include "download/engine/DownloadQueueController.h"
#include "download/engine/LinkCredentials.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {

// A failed or cancelled entry is not active, so it never blocks a new download of the same video.
bool isActive(const DownloadStatus& status)
{
    using K = DownloadStatus::Kind;
    return status.kind == K::queued || status.kind == K::fetchingInfo || status.kind == K::downloading
        || status.kind == K::postProcessing;
}

} // namespace

DownloadQueue::DownloadQueue(DownloadQueueController& controller) : m_controller(controller) {}

DownloadQueue::~DownloadQueue() = default;

// ------------------------------------------------------------------------------------------- properties

void DownloadQueue::setPendingDuplicateWarning(std::optional<DuplicateWarning> value)
{
    // The comparison covers the kind as well as the record, so the same record turning from
    // existingFile to missingFile is still announced.
    if (m_pendingDuplicateWarning == value)
        return;
    m_pendingDuplicateWarning = value;
    emit pendingDuplicateWarningChanged();
}

void DownloadQueue::setPendingPlaylistConfirmation(bool value)
{
    if (m_pendingPlaylistConfirmation == value)
        return;
    m_pendingPlaylistConfirmation = value;
    emit pendingPlaylistConfirmationChanged();
}

void DownloadQueue::setPendingQueueRemoval(std::optional<PendingQueueRemoval> value)
{
    if (m_pendingQueueRemoval == value)
        return;
    m_pendingQueueRemoval = value;
    emit pendingQueueRemovalChanged();
}

void DownloadQueue::setShowingActiveDuplicateWarning(bool value)
{
    if (m_showingActiveDuplicateWarning == value)
        return;
    m_showingActiveDuplicateWarning = value;
    emit showingActiveDuplicateWarningChanged();
}

// Returns a copy, so a caller may keep it while the list changes; later updates of the entry do
// not reach it.
std::optional<DownloadItem> DownloadQueue::item(const QUuid& id) const
{
    for (const DownloadItem& entry : m_items) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

// The signal goes out after the change, and the loop returns right behind it, so a slot that
// alters the list cannot upset the iteration. An unknown id emits nothing and gives false.
bool DownloadQueue::updateItem(const QUuid& id, const std::function<void(DownloadItem&)>& change)
{
    for (DownloadItem& entry : m_items) {
        if (entry.id == id) {
            change(entry);
            emit itemsChanged();
            return true;
        }
    }
    return false;
}

void DownloadQueue::setItemStatus(const QUuid& id, const DownloadStatus& status)
{
    updateItem(id, [&](DownloadItem& entry) { entry.status = status; });
}

// Status and detail change in one update, so listeners of itemsChanged never see the failure
// without its detail.
void DownloadQueue::failEntry(const QUuid& id, const DownloaderError& error, const QString& detail)
{
    updateItem(id, [&](DownloadItem& entry) {
        entry.status = DownloadStatus::failed(error);
        entry.debugDetail = detail;
    });
}

// ------------------------------------------------------------------------------------------- the queue

std::optional<DownloadItem> DownloadQueue::findActiveQueueItem(const QString& videoID, const QString& type) const
{
    // makeQueueItem stores the identity and not the raw id, so the argument must go through the
    // same conversion before the two can match. Entries without an id are passed over.
    const QString identity = downloads::identityOf(videoID);
    for (const DownloadItem& entry : m_items) {
        if (entry.videoID && *entry.videoID == identity && outputType(entry) == type && isActive(entry.status))
            return entry;
    }
    return std::nullopt;
}

// Builds the entry without adding it to the list. The output choices are copied in, so changing
// them later leaves entries already queued as they were.
DownloadItem DownloadQueue::makeQueueItem(const QString& link, const FetchedVideoInfo& info) const
{
    const DownloadOutputChoices& output = m_controller.output();
    DownloadItem entry;
    entry.id = QUuid::createUuid();
    // sourceURL loses any user name and password in the link, while fullLink keeps the link as
    // given.
    entry.sourceURL = downloads::withoutUserInfo(link);
    entry.fullLink = link;
    // A video without an identifier has none: an empty one would make every such link a duplicate of the others.
    if (!info.id.isEmpty())
        entry.videoID = downloads::identityOf(info.id);
    entry.title = info.title;
    entry.thumbnailURL = info.thumbnailURL;
    entry.uploader = info.uploader;
    entry.mode = output.mode();
    entry.videoQuality = output.videoQuality();
    entry.videoFormat = output.videoFormat();
    entry.audioFormat = output.audioFormat();
    entry.status = DownloadStatus::of(DownloadStatus::Kind::queued);
    entry.createdAt = m_controller.options().now();
    return entry;
}

// Asks at most one question per call, in this order: already active in the queue, already in the
// history, then playlist. Nothing is queued while a question is open; the confirm methods carry on
// from there.
void DownloadQueue::requestDownload()
{
    const DownloadLinkInput& input = m_controller.linkInput();
    const CheckedLink link = input.checkLink(input.urlInput());
    const std::optional<FetchedVideoInfo>& fetched = input.fetchedInfo();
    if (!fetched || link.check != LinkCheck::valid)
        return;
    const QString type = m_controller.output().currentOutputType();
    if (findActiveQueueItem(fetched->id, type)) {
        setShowingActiveDuplicateWarning(true);
        return;
    }
    const auto record = m_controller.options().historyStore->findDuplicate(fetched->id, type);
    if (!record) {
        if (fetched->isPlaylist)
            setPendingPlaylistConfirmation(true);
        else
            enqueue(link.link, *fetched, false);
        return;
    }
    // The record alone is enough to ask; the file on disk only decides which question it is. A
    // record whose file was moved or deleted gives missingFile.
    const bool fileExists = QFileInfo::exists(record->fileURL.toLocalFile());
    setPendingDuplicateWarning(DuplicateWarning{
        fileExists ? DuplicateWarning::Kind::existingFile : DuplicateWarning::Kind::missingFile, *record});
}

void DownloadQueue::confirmDuplicateDownload()
{
    // Closed first, so the question goes away even when the checks below stop the download. Link
    // and fetched information are read again because the field may have changed while the question
    // was open.
    setPendingDuplicateWarning(std::nullopt);
    const DownloadLinkInput& input = m_controller.linkInput();
    const CheckedLink link = input.checkLink(input.urlInput());
    const std::optional<FetchedVideoInfo>& fetched = input.fetchedInfo();
    if (!fetched || link.check != LinkCheck::valid)
        return;
    // A playlist that is also a duplicate gets two questions in turn: this answer opens the
    // second, and confirmPlaylistChoice queues it.
    if (fetched->isPlaylist)
        setPendingPlaylistConfirmation(true);
    else
        enqueue(link.link, *fetched, false);
}

void DownloadQueue::confirmPlaylistChoice(bool allowPlaylist)
{
    setPendingPlaylistConfirmation(false);
    const DownloadLinkInput& input = m_controller.linkInput();
    const CheckedLink link = input.checkLink(input.urlInput());
    if (input.fetchedInfo() && link.check == LinkCheck::valid)
        enqueue(link.link, *input.fetchedInfo(), allowPlaylist);
}

void DownloadQueue::enqueue(const QString& link, const FetchedVideoInfo& info, bool allowPlaylist)
{
    const FetchedVideoInfo kept = info; // `info` may be the fetched information cleared below
    const DownloadItem entry = makeQueueItem(link, kept);
    // The entry must be in the list before it is scheduled, since setItemStatus finds it there by
    // id and does nothing otherwise.
    m_items.append(entry);
    emit itemsChanged();
    scheduleDownload(entry, allowPlaylist);
    m_controller.linkInput().clearQueuedLink();
}

// With A running, scheduling B and then C leaves the waiting list as B, C. When A is cancelled, B
// starts and C stays.
void DownloadQueue::scheduleDownload(const DownloadItem& entry, bool allowPlaylist)
{
    if (m_runningHandles.isEmpty()) {
        startDownload(entry, allowPlaylist);
        return;
    }
    m_pendingDownloadIDs.push_back(entry.id);
    m_pendingAllowPlaylist.insert(entry.id, allowPlaylist);
    // Needed for a retried entry, which arrives here as failed or cancelled:
    // startNextPendingDownload skips whatever is not queued.
    setItemStatus(entry.id, DownloadStatus::of(DownloadStatus::Kind::queued));
}

void DownloadQueue::startNextPendingDownload()
{
    if (!m_runningHandles.isEmpty())
        return;
    // Starts one entry at most. Ids whose entry is gone or no longer queued are dropped on the way
    // to the first that can start.
    while (!m_pendingDownloadIDs.empty()) {
        const QUuid id = m_pendingDownloadIDs.front();
        m_pendingDownloadIDs.pop_front();
        // Taken even when the entry is then skipped, so no flag outlives its place in the waiting
        // list.
        const bool allowPlaylist = m_pendingAllowPlaylist.take(id);
        const auto entry = item(id);
        if (entry && entry->status.kind == DownloadStatus::Kind::queued) {
            startDownload(*entry, allowPlaylist);
            return;
        }
    }
}

// Works for a running, waiting or finished entry alike, as removing an absent id does nothing. The
// save folder stays in m_runSaveFolders, because a partial file may still have to be deleted from
// it.
void DownloadQueue::forgetRun(const QUuid& id, bool terminate)
{
    if (terminate) {
        const auto run = m_runningHandles.constFind(id);
        if (run != m_runningHandles.cend() && run->handle && run->handle->isRunning())
            run->handle->terminate();
    }
    // A file check can outlast the driver process, so it is cancelled whatever `terminate` says.
    if (const auto check = m_fileChecks.take(id))
        check->cancel();
    m_runningHandles.remove(id);
    m_currentRunTags.remove(id);
    m_etaEstimators.remove(id);
    std::erase(m_pendingDownloadIDs, id);
    m_pendingAllowPlaylist.remove(id);
}

void DownloadQueue::cancel(const QUuid& id)
{
    // Must come before startNextPendingDownload, which returns at once while a handle is held.
    // Cancelling a waiting entry therefore leaves the running one alone and starts nothing.
    forgetRun(id, true);
    setItemStatus(id, DownloadStatus::of(DownloadStatus::Kind::cancelled));
    startNextPendingDownload();
}

void DownloadQueue::retry(const DownloadItem& given)
{
    // The caller's copy may be out of date, so the queue's own entry decides whether a retry is
    // allowed.
    const auto entry = item(given.id);
    if (!entry)
        return;
    const auto kind = entry->status.kind;
    if (kind != DownloadStatus::Kind::failed && kind != DownloadStatus::Kind::cancelled)
        return;
    updateItem(given.id, [](DownloadItem& e) {
        e.progress = {};
        e.debugDetail.reset();
        e.partialFileURL.reset();
    });
    // Looked up again because `entry` was copied before the reset and still holds the old
    // progress. The playlist answer is not stored in the entry, so a retry passes false.
    scheduleDownload(*item(given.id), false);
}

void DownloadQueue::remove(const DownloadItem& given)
{
    const DownloadItem entry = item(given.id).value_or(given);
    // Only a partial file still on disk is worth a question. Until it is answered nothing is
    // stopped, and a running download goes on.
    if (entry.partialFileURL && QFileInfo::exists(entry.partialFileURL->toLocalFile())) {
        setPendingQueueRemoval(PendingQueueRemoval{entry});
        return;
    }
    removeItem(entry, false);
}

void DownloadQueue::confirmPendingRemoval(bool deletePartialFile)
{
    if (!m_pendingQueueRemoval)
        return;
    // Copied out first, since clearing the question destroys the item it holds.
    const DownloadItem entry = m_pendingQueueRemoval->item;
    setPendingQueueRemoval(std::nullopt);
    removeItem(entry, deletePartialFile);
}

void DownloadQueue::removeItem(const DownloadItem& given, bool deletePartial)
{
    // The entry as the queue knows it now: its partial file may have been named after the question was asked.
    const DownloadItem entry = item(given.id).value_or(given);
    if (deletePartial && entry.partialFileURL)
        deletePartialFile(entry.id, *entry.partialFileURL);
    // Read before forgetRun, which drops the handle this looks for.
    const bool wasRunning = m_runningHandles.contains(entry.id);
    forgetRun(entry.id, true);
    // Dropped only now, as deletePartialFile above needs the folder to tell whether the file lies
    // inside it.
    m_runSaveFolders.remove(entry.id);
    const qsizetype removed = m_items.removeIf([&](const DownloadItem& e) { return e.id == entry.id; });
    if (removed > 0)
        emit itemsChanged();
    // The stopped run's own end is ignored, so the next entry starts here.
    if (wasRunning)
        startNextPendingDownload();
}

// ------------------------------------------------------------------------------------------- pasted links

void DownloadQueue::enqueueFromBatch(const QString& link, const FetchedVideoInfo& info, bool allowPlaylist)
{
    // A batch asks no questions: a duplicate is added as a cancelled entry whose detail gives the
    // reason, and retry accepts it later. A video pasted twice is caught here too, while its first
    // entry is active.
    const QString type = m_controller.output().currentOutputType();
    auto appendCancelled = [&](const QString& detail) {
        DownloadItem entry = makeQueueItem(link, info);
        entry.status = DownloadStatus::of(DownloadStatus::Kind::cancelled);
        entry.debugDetail = detail;
        m_items.append(entry);
        emit itemsChanged();
    };
    if (findActiveQueueItem(info.id, type)) {
        appendCancelled(u"This item is already in the queue"_s);
        return;
    }
    if (const auto record = m_controller.options().historyStore->findDuplicate(info.id, type)) {
        const QString path = record->fileURL.toLocalFile();
        // A record whose file is gone does not hold the link back; it is queued like a new one,
        // where requestDownload would ask.
        if (QFileInfo::exists(path)) {
            appendCancelled(u"Already downloaded: "_s + QFileInfo(path).fileName());
            return;
        }
    }
    const DownloadItem entry = makeQueueItem(link, info);
    m_items.append(entry);
    emit itemsChanged();
    // Unlike enqueue, this leaves the link field as it is.
    scheduleDownload(entry, allowPlaylist);
}

} // namespace tolvane
