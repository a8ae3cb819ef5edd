// One download run of the queue: the request, the driver's events, the file check and the history
// record.
#include "download/engine/DownloadQueue.h"

#include "download/engine/DownloadFolders.h"
#include "download/engine/DownloadQueueController.h"
#include "download/engine/DriverProtocol.h"
#include "download/engine/LinkCredentials.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {

// The folder as the file system resolves it (links followed where they exist).
QString resolvedFolder(const QString& folder)
{
    // canonicalFilePath gives an empty string for a path that does not exist. The fallback then
    // tidies the text only: a missing "/d/a/../b" becomes "/d/b".
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

} // namespace

// An absolute `path` replaces the folder instead of being joined to it. With folder "/d",
// "x/../v.mp4" gives "/d/v.mp4" but "/e/v.mp4" stays "/e/v.mp4", so the result proves nothing
// about its place; callers ask isInsideFolder before they rely on it.
QString DownloadQueue::resolveInFolder(const QString& folder, const QString& path)
{
    return QDir::cleanPath(QDir(folder).absoluteFilePath(path));
}

// Compares the resolved parent of the entry with the resolved folder, so a linked directory on the
// way that leads elsewhere is noticed. An empty folder or path counts as outside, which makes an
// unknown save folder refuse everything.
bool DownloadQueue::isInsideFolder(const QString& folder, const QString& path)
{
    if (folder.isEmpty() || path.isEmpty())
        return false;
    const QString root = resolvedFolder(folder);
    // The entry itself is not followed (a link inside the folder pointing out stays inside); its folder is.
    const QFileInfo entry(QDir::cleanPath(path));
    const QString parent = resolvedFolder(entry.absolutePath());
    const QString name = entry.fileName();
    // Without a real name there is no entry to judge: "/" has an empty one, and a path such as
    // ".." stands for a directory above.
    if (name.isEmpty() || name == "."_L1 || name == ".."_L1)
        return false;
    // The slash keeps siblings apart: for root "/d/Videos", the parent "/d/Videos2" begins with
    // the same text but not with "/d/Videos/". The root "/" already ends in one and gets no
    // second.
    return parent == root || parent.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

// Judges the path by the folder recorded when the run started, not by the present preference, so
// changing the save folder later does not matter. An id without a recorded folder yields an empty
// one, and the file is kept.
void DownloadQueue::deletePartialFile(const QUuid& id, const QUrl& partialFileURL)
{
    const QString path = partialFileURL.toLocalFile();
    const QString folder = m_runSaveFolders.value(id);
    if (!isInsideFolder(folder, path)) {
        DownloaderEngineManager::appendLog(u"remove: kept a partial file outside the save folder"_s);
        return;
    }
    // lstat looks at the entry itself, so a symbolic link is seen and removed as a link while its
    // target stays. Directories and special files are left alone.
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
        return; // gone, or not a file: nothing to delete (a failure is ignored)
    QFile::remove(path);
}

// An id without a current run reads as 0 from the map, so 0 must not be used as the tag of a run.
bool DownloadQueue::isCurrentRun(const QUuid& id, quint64 tag) const { return m_currentRunTags.value(id) == tag; }

void DownloadQueue::startDownload(const DownloadItem& given, bool allowPlaylist)
{
    // The stored entry wins over the caller's copy, which may be out of date; the copy serves only
    // if the queue no longer has the id.
    const DownloadItem entry = item(given.id).value_or(given);
    // Samples of an earlier run would distort the remaining time of this one.
    m_etaEstimators.remove(entry.id);
    setItemStatus(entry.id, DownloadStatus::of(DownloadStatus::Kind::downloading));

    driver::DownloadOptions options;
    options.sourceURL = entry.fullLink.isEmpty() ? entry.sourceURL : entry.fullLink;
    // Read once per run. The same value goes to the driver and into the run's records, so later
    // checks look where this run really writes.
    options.outputDir = m_controller.folders().saveFolder();
    options.mode = entry.mode;
    options.allowPlaylist = allowPlaylist;
    options.audioFormat = entry.audioFormat;
    options.videoQuality = entry.videoQuality;
    options.videoFormat = entry.videoFormat;

    const quint64 tag = m_nextTag++;
    const QUuid id = entry.id;
    QPointer<DownloadQueue> self(this);
    auto onEvent = [self, id, tag](const DriverEvent& event) {
        if (self)
            self->handleDownloadEvent(id, tag, event);
    };
    auto onFinished = [self, id, tag](int) {
        if (self)
            self->handleDownloadFinished(id, tag);
    };
    auto launched = m_controller.options().runDriver(
        u"download"_s,
        driver::downloadRequest(options, downloads::cookieArguments(*m_controller.options().preferences)), onEvent,
        onFinished, this);
    if (launched) {
        // The event handlers look the run up here, so events count only once this entry exists.
        // The three maps have different lifetimes: the handle goes at the result, the tag lasts
        // through the file check, and the folder is kept for deletePartialFile.
        m_runningHandles.insert(id, DownloadRun{tag, *launched, options.outputDir, false});
        m_currentRunTags.insert(id, tag);
        m_runSaveFolders.insert(id, options.outputDir);
        return;
    }
    // No run was recorded, so there is nothing to take back except the status. The queue is then
    // moved on, or one failed launch would hold up the entries behind it.
    const DriverLaunchError& failure = launched.error();
    if (failure.error) {
        failEntry(id, *failure.error, failure.error->description());
        m_controller.setLastErrorCategory(failure.error->category());
    } else {
        // failItem: an error that is not the downloader's own.
        failEntry(id, DownloaderError::unknown(failure.description()), failure.description());
    }
    startNextPendingDownload();
}

// Progress and post-processing leave the run in place, while a result or an error removes it
// before the next download is started. A result is not yet success: finishDownload decides that
// after checking the file.
void DownloadQueue::handleDownloadEvent(const QUuid& id, quint64 tag, const DriverEvent& event)
{
    // Events of a run that was cancelled, removed or superseded by a newer run of the entry change nothing.
    const auto run = m_runningHandles.find(id);
    if (run == m_runningHandles.end() || run->tag != tag)
        return;
    // Copied because `run` points into `m_runningHandles` and is no longer valid once the entry is
    // removed below.
    const QString runFolder = run->saveFolder;
    // Lets handleDownloadFinished tell an end that follows a result from a silent one.
    if (event.isTerminal())
        run->sawTerminalEvent = true;

    if (const auto* progress = event.as<DriverEvent::Progress>()) {
        DownloadETAEstimator& estimator = m_etaEstimators[id];
        // The estimator is given seconds with a fraction: 1500 ms becomes 1.5.
        const double now = static_cast<double>(m_controller.options().now().toMSecsSinceEpoch()) / 1000.0;
        const auto& reported = progress->snapshot;
        DownloadProgressSnapshot snapshot;
        snapshot.downloadedBytes = reported.downloadedBytes;
        snapshot.totalBytes = reported.totalBytes;
        snapshot.speedBytesPerSecond = reported.speedBytesPerSecond;
        // The remaining time comes from the queue's own estimator, fed with the reported byte
        // counts.
        snapshot.etaSeconds = estimator.update(reported.downloadedBytes, reported.totalBytes, now);
        snapshot.tmpFilePath = reported.tmpFilePath;
        updateItem(id, [&](DownloadItem& entry) {
            entry.progress = snapshot;
            // A report without a temporary path keeps the last known one. A relative path is taken
            // from this run's folder.
            if (reported.tmpFilePath && !reported.tmpFilePath->isEmpty())
                entry.partialFileURL = QUrl::fromLocalFile(resolveInFolder(runFolder, *reported.tmpFilePath));
        });
        return;
    }
    if (event.as<DriverEvent::PostProcessing>()) {
        setItemStatus(id, DownloadStatus::of(DownloadStatus::Kind::postProcessing));
        return;
    }
    if (const auto* done = event.as<DriverEvent::Done>()) {
        // The run tag is left in place here because the file check still needs it; the two failure
        // branches below remove it themselves, as no check follows them.
        m_runningHandles.remove(id);
        m_etaEstimators.remove(id);
        if (done->title)
            updateItem(id, [&](DownloadItem& entry) { entry.title = *done->title; });
        if (!done->filePath || done->filePath->isEmpty()) {
            m_currentRunTags.remove(id);
            failEntry(id, DownloaderError::Kind::invalidOutput, u"driver reported done with no output file path"_s);
            m_controller.setLastErrorCategory(u"invalid_output"_s);
            startNextPendingDownload();
            return;
        }
        // With run folder "/d", "v.mp4" becomes "/d/v.mp4" and passes, while "../v.mp4" becomes
        // "/v.mp4" and is refused.
        const QString path = resolveInFolder(runFolder, *done->filePath);
        if (!isInsideFolder(runFolder, path)) {
            // The file the driver names must be one it wrote into the save folder.
            m_currentRunTags.remove(id);
            DownloaderEngineManager::appendLog(u"download validation FAILED for "_s + QFileInfo(path).fileName()
                                               + u": output file is outside the save folder"_s);
            failEntry(id, DownloaderError::Kind::invalidOutput,
                      u"driver reported an output file outside the save folder"_s);
            m_controller.setLastErrorCategory(u"invalid_output"_s);
            startNextPendingDownload();
            return;
        }
        const auto entry = item(id);
        const DownloadMode mode = entry ? entry->mode : DownloadMode::video;
        updateItem(id, [](DownloadItem& e) {
            e.status = DownloadStatus::of(DownloadStatus::Kind::postProcessing);
            e.partialFileURL.reset();
        });
        // The next download starts before this file is checked, so a slow check does not hold up
        // the queue.
        startNextPendingDownload();
        finishDownload(id, tag, path, mode, done->videoID);
        return;
    }
    if (const auto* error = event.as<DriverEvent::Error>()) {
        m_runningHandles.remove(id);
        m_currentRunTags.remove(id);
        m_etaEstimators.remove(id);
        // The driver's raw text can contain links, so it is redacted before it is kept with the
        // entry.
        failEntry(id, error->error, DownloaderEngineManager::redactURLs(error->raw));
        m_controller.setLastErrorCategory(error->error.category());
        const auto entry = item(id);
        const QString host = entry ? QUrl(entry->sourceURL).host() : QString();
        // A source without a host clears the last domain instead of leaving that of an earlier
        // error.
        m_controller.setLastErrorDomain(host.isEmpty() ? std::nullopt : std::optional<QString>(host));
        if (error->error.kind() == DownloaderError::Kind::engineNeedsUpdate)
            m_controller.engine().markUpdateRequired();
        startNextPendingDownload();
    }
}

// After a result or an error the run is already gone from the map and this returns at once. The
// tag test keeps the end of an old process from failing a newer run of the same entry.
void DownloadQueue::handleDownloadFinished(const QUuid& id, quint64 tag)
{
    const auto run = m_runningHandles.find(id);
    if (run == m_runningHandles.end() || run->tag != tag || run->sawTerminalEvent)
        return;
    // The driver ended cleanly without a result: the entry must not stay "downloading" and block the queue.
    m_runningHandles.remove(id);
    m_currentRunTags.remove(id);
    m_etaEstimators.remove(id);
    DownloaderEngineManager::appendLog(u"download: FAILED — "_s
                                       + QLatin1String(DownloadQueueController::driverEndedWithoutResult));
    const QString detail = QLatin1String(DownloadQueueController::driverEndedWithoutResult);
    failEntry(id, DownloaderError::unknown(detail), detail);
    startNextPendingDownload();
}

// Takes its arguments by value because the coroutine outlives the caller's variables once it is
// suspended. Everything after the wait has to be tested again: the queue, the run and the entry
// can each have gone or changed.
QCoro::Task<> DownloadQueue::finishDownload(QUuid id, quint64 tag, QString path, DownloadMode mode,
                                            std::optional<QString> videoID)
{
    QPointer<DownloadQueue> self(this);
    // A local copy, so the function stays alive during the wait even if the queue and its options
    // do not.
    auto validate = m_controller.options().validateOutput;
    auto cancellation = std::make_shared<MediaProcessingService::Cancellation>();
    m_fileChecks.insert(id, cancellation);
    const Expected<Ok, MediaCheckError> checked = co_await validate(path, mode, cancellation);
    if (!self)
        co_return;
    // A newer run may have stored its own token under this id; comparing the pointers removes only
    // the one put in above.
    if (self->m_fileChecks.value(id) == cancellation)
        self->m_fileChecks.remove(id);
    // Only this run's check completes the entry: a retry, cancel or removal meanwhile makes it stale.
    if (!self->isCurrentRun(id, tag))
        co_return;
    // The run ends here, whether the file passes or not. The status is tested next, since an entry
    // no longer in post-processing must not be turned into a completed or failed one.
    self->m_currentRunTags.remove(id);
    const auto entry = self->item(id);
    if (!entry || entry->status.kind != DownloadStatus::Kind::postProcessing)
        co_return;

    if (!checked) {
        const QString reason = checked.error().description();
        DownloaderEngineManager::appendLog(u"download validation FAILED for "_s + QFileInfo(path).fileName() + u": "_s
                                           + reason);
        self->failEntry(id, DownloaderError::Kind::invalidOutput, reason);
        self->m_controller.setLastErrorCategory(u"invalid_output"_s);
        co_return;
    }

    const QUrl fileURL = QUrl::fromLocalFile(path);
    self->updateItem(id, [&](DownloadItem& e) {
        e.status = DownloadStatus::of(DownloadStatus::Kind::completed);
        e.outputFileURL = fileURL;
    });
    DownloadHistoryRecord record;
    record.id = QUuid::createUuid();
    // The identity comes from the first source that is not empty: the driver's video ID, then the
    // entry's own, then the source link. A record thus gets an identity even if no ID was
    // reported.
    if (videoID && !videoID->isEmpty())
        record.videoID = downloads::identityOf(*videoID);
    else if (entry->videoID && !entry->videoID->isEmpty())
        record.videoID = downloads::identityOf(*entry->videoID);
    else
        record.videoID = downloads::identityOf(entry->sourceURL);
    // User names and passwords inside the link stay out of the history.
    record.sourceURL = downloads::withoutUserInfo(entry->sourceURL);
    record.title = self->item(id)->title;
    record.thumbnailURL = entry->thumbnailURL;
    record.uploader = entry->uploader;
    record.mode = entry->mode;
    record.outputType = outputType(*entry);
    record.fileURL = fileURL;
    record.completedAt = self->m_controller.options().now();
    self->m_controller.options().historyStore->addCompletedRecord(record);
}

} // namespace tolvane
