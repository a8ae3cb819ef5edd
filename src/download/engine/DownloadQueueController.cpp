// The queue itself: state, start-up, the Download action with its questions, one-at-a-time scheduling, cancel,
// retry and removal. Fetching is in DownloadQueueFetch.cpp, the download run in DownloadQueueRun.cpp.
#include "download/engine/DownloadQueueController.h"

#include "download/engine/DownloadFolders.h"
#include "download/engine/DownloadReports.h"
#include "download/engine/LinkCredentials.h"
#include "download/engine/MediaProcessingService.h"
#include "download/engine/PastedLinks.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {

bool isActive(const DownloadStatus& status)
{
    using K = DownloadStatus::Kind;
    return status.kind == K::queued || status.kind == K::fetchingInfo || status.kind == K::downloading
        || status.kind == K::postProcessing;
}

} // namespace

QStringList DownloadQueueController::Options::missing() const
{
    QStringList names;
    const std::pair<bool, const char*> fields[] = {
        {historyStore != nullptr, "historyStore"},
        {preferences != nullptr, "preferences"},
        {bool(now), "now"},
        {bool(startTimer), "startTimer"},
        {bool(runDriver), "runDriver"},
        {bool(validateOutput), "validateOutput"},
        {bool(toolsAvailable), "toolsAvailable"},
        {bool(engineOperations.check), "engineOperations.check"},
        {bool(engineOperations.update), "engineOperations.update"},
        {bool(engineOperations.reset), "engineOperations.reset"},
        {bool(clipboardText), "clipboardText"},
        {bool(extractLinks), "extractLinks"},
        {!temporaryFolder.isEmpty(), "temporaryFolder"},
    };
    for (const auto& [present, name] : fields)
        if (!present)
            names << QString::fromLatin1(name);
    return names;
}

DownloadQueueController::DownloadQueueController(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
    if (const QStringList missing = m_options.missing(); !missing.isEmpty())
        qFatal("DownloadQueueController: options without %s", qPrintable(missing.join(u", "_s)));

    m_saveFolder = downloads::loadSaveFolder(*m_options.preferences);
    m_cookieSource = downloads::loadCookieSource(*m_options.preferences);

    m_engine = new DownloaderEngineController(m_options.engineOperations, this);
    connect(m_engine, &DownloaderEngineController::engineStatusChanged, this,
            &DownloadQueueController::engineStatusChanged);
    connect(m_engine, &DownloaderEngineController::enginePackagePathChanged, this,
            &DownloadQueueController::enginePackagePathChanged);
    connect(m_engine, &DownloaderEngineController::isRetryingAfterEngineUpdateChanged, this,
            &DownloadQueueController::isRetryingAfterEngineUpdateChanged);
    // A successful update fetches the link field again, whatever it holds by then.
    connect(m_engine, &DownloaderEngineController::retryFetchRequested, this, &DownloadQueueController::fetchVideo);
}

DownloadQueueController::~DownloadQueueController() = default;

void DownloadQueueController::startUpChecks() { runStartUpChecks(); }

QCoro::Task<> DownloadQueueController::runStartUpChecks()
{
    QPointer<DownloadQueueController> self(this);
    auto tools = m_options.toolsAvailable;
    // The engine check runs beside the tools check and publishes its own answer.
    m_engine->checkAtStartup();
    const bool healthy = co_await tools();
    if (self)
        self->setRuntimeHealthy(healthy);
}

// ------------------------------------------------------------------------------------------- properties

#define TOLVANE_SET_PROPERTY(member, value, signal)                                                                    \
    do {                                                                                                               \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit signal();                                                                                                 \
    } while (false)

void DownloadQueueController::setUrlInput(const QString& value)
{
    TOLVANE_SET_PROPERTY(m_urlInput, value, urlInputChanged);
}
void DownloadQueueController::setMode(DownloadMode value) { TOLVANE_SET_PROPERTY(m_mode, value, modeChanged); }
void DownloadQueueController::setVideoQuality(VideoQuality value)
{
    TOLVANE_SET_PROPERTY(m_videoQuality, value, videoQualityChanged);
}
void DownloadQueueController::setVideoFormat(VideoOutputFormat value)
{
    TOLVANE_SET_PROPERTY(m_videoFormat, value, videoFormatChanged);
}
void DownloadQueueController::setAudioFormat(AudioOutputFormat value)
{
    TOLVANE_SET_PROPERTY(m_audioFormat, value, audioFormatChanged);
}
void DownloadQueueController::setSaveFolder(const QString& value)
{
    TOLVANE_SET_PROPERTY(m_saveFolder, value, saveFolderChanged);
}
void DownloadQueueController::setIsFetching(bool value)
{
    TOLVANE_SET_PROPERTY(m_isFetching, value, isFetchingChanged);
}
void DownloadQueueController::setFetchedInfo(std::optional<FetchedVideoInfo> value)
{
    TOLVANE_SET_PROPERTY(m_fetchedInfo, value, fetchedInfoChanged);
}
void DownloadQueueController::setFetchError(std::optional<DownloaderError> value)
{
    TOLVANE_SET_PROPERTY(m_fetchError, value, fetchErrorChanged);
}
void DownloadQueueController::setPendingDuplicateWarning(std::optional<DuplicateWarning> value)
{
    TOLVANE_SET_PROPERTY(m_pendingDuplicateWarning, value, pendingDuplicateWarningChanged);
}
void DownloadQueueController::setPendingPlaylistConfirmation(bool value)
{
    TOLVANE_SET_PROPERTY(m_pendingPlaylistConfirmation, value, pendingPlaylistConfirmationChanged);
}
void DownloadQueueController::setPendingQueueRemoval(std::optional<PendingQueueRemoval> value)
{
    TOLVANE_SET_PROPERTY(m_pendingQueueRemoval, value, pendingQueueRemovalChanged);
}
void DownloadQueueController::setShowingActiveDuplicateWarning(bool value)
{
    TOLVANE_SET_PROPERTY(m_showingActiveDuplicateWarning, value, showingActiveDuplicateWarningChanged);
}
void DownloadQueueController::setRuntimeHealthy(std::optional<bool> value)
{
    TOLVANE_SET_PROPERTY(m_runtimeHealthy, value, runtimeHealthyChanged);
}
void DownloadQueueController::setLastErrorCategory(std::optional<QString> value)
{
    TOLVANE_SET_PROPERTY(m_lastErrorCategory, value, lastErrorCategoryChanged);
}
void DownloadQueueController::setLastErrorDomain(std::optional<QString> value)
{
    TOLVANE_SET_PROPERTY(m_lastErrorDomain, value, lastErrorDomainChanged);
}
void DownloadQueueController::setRetryCooldownActive(bool value)
{
    TOLVANE_SET_PROPERTY(m_retryCooldownActive, value, retryCooldownActiveChanged);
}
void DownloadQueueController::setCookieSource(DownloadCookieSource value)
{
    if (m_cookieSource == value)
        return;
    m_cookieSource = value;
    downloads::saveCookieSource(*m_options.preferences, value);
    emit cookieSourceChanged();
}

#undef TOLVANE_SET_PROPERTY

std::optional<DownloaderNotice> DownloadQueueController::activeNotice() const
{
    return DownloaderNotice::resolve(m_runtimeHealthy, m_fetchError, m_engine->engineStatus());
}

bool DownloadQueueController::showsSignInHelp() const
{
    return downloads::showsSignInHelp(m_cookieSource, m_fetchError);
}

std::optional<DownloadItem> DownloadQueueController::item(const QUuid& id) const
{
    for (const DownloadItem& entry : m_items) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

bool DownloadQueueController::updateItem(const QUuid& id, const std::function<void(DownloadItem&)>& change)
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

void DownloadQueueController::setItemStatus(const QUuid& id, const DownloadStatus& status)
{
    updateItem(id, [&](DownloadItem& entry) { entry.status = status; });
}

void DownloadQueueController::failEntry(const QUuid& id, const DownloaderError& error, const QString& detail)
{
    updateItem(id, [&](DownloadItem& entry) {
        entry.status = DownloadStatus::failed(error);
        entry.debugDetail = detail;
    });
}

// ------------------------------------------------------------------------------------------- the queue

CheckedLink DownloadQueueController::checkLink(const QString& text) const
{
    return tolvane::checkLink(text, m_options.linkPolicy);
}

QString DownloadQueueController::currentOutputType() const { return outputType(m_mode, m_audioFormat, m_videoFormat); }

std::optional<DownloadItem> DownloadQueueController::findActiveQueueItem(const QString& videoID,
                                                                         const QString& type) const
{
    const QString identity = downloads::identityOf(videoID);
    for (const DownloadItem& entry : m_items) {
        if (entry.videoID && *entry.videoID == identity && outputType(entry) == type && isActive(entry.status))
            return entry;
    }
    return std::nullopt;
}

DownloadItem DownloadQueueController::makeQueueItem(const QString& link, const FetchedVideoInfo& info) const
{
    DownloadItem entry;
    entry.id = QUuid::createUuid();
    entry.sourceURL = downloads::withoutUserInfo(link);
    entry.fullLink = link;
    // A video without an identifier has none: an empty one would make every such link a duplicate of the others.
    if (!info.id.isEmpty())
        entry.videoID = downloads::identityOf(info.id);
    entry.title = info.title;
    entry.thumbnailURL = info.thumbnailURL;
    entry.uploader = info.uploader;
    entry.mode = m_mode;
    entry.videoQuality = m_videoQuality;
    entry.videoFormat = m_videoFormat;
    entry.audioFormat = m_audioFormat;
    entry.status = DownloadStatus::of(DownloadStatus::Kind::queued);
    entry.createdAt = m_options.now();
    return entry;
}

void DownloadQueueController::requestDownload()
{
    const CheckedLink link = checkLink(m_urlInput);
    if (!m_fetchedInfo || link.check != LinkCheck::valid)
        return;
    const QString type = currentOutputType();
    if (findActiveQueueItem(m_fetchedInfo->id, type)) {
        setShowingActiveDuplicateWarning(true);
        return;
    }
    const auto record = m_options.historyStore->findDuplicate(m_fetchedInfo->id, type);
    if (!record) {
        if (m_fetchedInfo->isPlaylist)
            setPendingPlaylistConfirmation(true);
        else
            enqueue(link.link, *m_fetchedInfo, false);
        return;
    }
    const bool fileExists = QFileInfo::exists(record->fileURL.toLocalFile());
    setPendingDuplicateWarning(DuplicateWarning{
        fileExists ? DuplicateWarning::Kind::existingFile : DuplicateWarning::Kind::missingFile, *record});
}

void DownloadQueueController::confirmDuplicateDownload()
{
    setPendingDuplicateWarning(std::nullopt);
    const CheckedLink link = checkLink(m_urlInput);
    if (!m_fetchedInfo || link.check != LinkCheck::valid)
        return;
    if (m_fetchedInfo->isPlaylist)
        setPendingPlaylistConfirmation(true);
    else
        enqueue(link.link, *m_fetchedInfo, false);
}

void DownloadQueueController::confirmPlaylistChoice(bool allowPlaylist)
{
    setPendingPlaylistConfirmation(false);
    const CheckedLink link = checkLink(m_urlInput);
    if (m_fetchedInfo && link.check == LinkCheck::valid)
        enqueue(link.link, *m_fetchedInfo, allowPlaylist);
}

void DownloadQueueController::enqueue(const QString& link, const FetchedVideoInfo& info, bool allowPlaylist)
{
    const FetchedVideoInfo kept = info; // `info` may be the fetched information cleared below
    const DownloadItem entry = makeQueueItem(link, kept);
    m_items.append(entry);
    emit itemsChanged();
    scheduleDownload(entry, allowPlaylist);
    setUrlInput(QString());
    setFetchedInfo(std::nullopt);
    setFetchError(std::nullopt);
}

void DownloadQueueController::scheduleDownload(const DownloadItem& entry, bool allowPlaylist)
{
    if (m_runningHandles.isEmpty()) {
        startDownload(entry, allowPlaylist);
        return;
    }
    m_pendingDownloadIDs.push_back(entry.id);
    m_pendingAllowPlaylist.insert(entry.id, allowPlaylist);
    setItemStatus(entry.id, DownloadStatus::of(DownloadStatus::Kind::queued));
}

void DownloadQueueController::startNextPendingDownload()
{
    if (!m_runningHandles.isEmpty())
        return;
    while (!m_pendingDownloadIDs.empty()) {
        const QUuid id = m_pendingDownloadIDs.front();
        m_pendingDownloadIDs.pop_front();
        const bool allowPlaylist = m_pendingAllowPlaylist.take(id);
        const auto entry = item(id);
        if (entry && entry->status.kind == DownloadStatus::Kind::queued) {
            startDownload(*entry, allowPlaylist);
            return;
        }
    }
}

void DownloadQueueController::forgetRun(const QUuid& id, bool terminate)
{
    if (terminate) {
        const auto run = m_runningHandles.constFind(id);
        if (run != m_runningHandles.cend() && run->handle && run->handle->isRunning())
            run->handle->terminate();
    }
    if (const auto check = m_fileChecks.take(id))
        check->cancel();
    m_runningHandles.remove(id);
    m_currentRunTags.remove(id);
    m_etaEstimators.remove(id);
    std::erase(m_pendingDownloadIDs, id);
    m_pendingAllowPlaylist.remove(id);
}

void DownloadQueueController::cancel(const QUuid& id)
{
    forgetRun(id, true);
    setItemStatus(id, DownloadStatus::of(DownloadStatus::Kind::cancelled));
    startNextPendingDownload();
}

void DownloadQueueController::retry(const DownloadItem& given)
{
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
    scheduleDownload(*item(given.id), false);
}

void DownloadQueueController::remove(const DownloadItem& given)
{
    const DownloadItem entry = item(given.id).value_or(given);
    if (entry.partialFileURL && QFileInfo::exists(entry.partialFileURL->toLocalFile())) {
        setPendingQueueRemoval(PendingQueueRemoval{entry});
        return;
    }
    removeItem(entry, false);
}

void DownloadQueueController::confirmPendingRemoval(bool deletePartialFile)
{
    if (!m_pendingQueueRemoval)
        return;
    const DownloadItem entry = m_pendingQueueRemoval->item;
    setPendingQueueRemoval(std::nullopt);
    removeItem(entry, deletePartialFile);
}

void DownloadQueueController::removeItem(const DownloadItem& given, bool deletePartial)
{
    // The entry as the queue knows it now: its partial file may have been named after the question was asked.
    const DownloadItem entry = item(given.id).value_or(given);
    if (deletePartial && entry.partialFileURL)
        deletePartialFile(entry.id, *entry.partialFileURL);
    const bool wasRunning = m_runningHandles.contains(entry.id);
    forgetRun(entry.id, true);
    m_runSaveFolders.remove(entry.id);
    const qsizetype removed = m_items.removeIf([&](const DownloadItem& e) { return e.id == entry.id; });
    if (removed > 0)
        emit itemsChanged();
    // The stopped run's own end is ignored, so the next entry starts here.
    if (wasRunning)
        startNextPendingDownload();
}

// ------------------------------------------------------------------------------------------- pasted links

void DownloadQueueController::pasteLinksFromClipboard()
{
    const QString text = m_options.clipboardText();
    if (text.isEmpty())
        return;
    const QStringList links = m_options.extractLinks(text);
    if (links.size() >= 2) {
        for (const QString& link : links)
            m_batchQueue.push_back(link);
        processNextBatchLink();
    } else if (links.size() == 1) {
        setUrlInput(links.first());
    } else {
        setUrlInput(text.trimmed());
    }
}

void DownloadQueueController::processNextBatchLink()
{
    if (m_isProcessingBatch || m_batchQueue.empty())
        return;
    m_isProcessingBatch = true;
    const QString link = m_batchQueue.front();
    m_batchQueue.pop_front();
    fetchBatchLink(link);
}

void DownloadQueueController::fetchBatchLink(const QString& text)
{
    const CheckedLink link = checkLink(text);
    if (link.check != LinkCheck::valid) {
        m_isProcessingBatch = false;
        processNextBatchLink();
        return;
    }
    const quint64 tag = m_nextTag++;
    m_batchTag = tag;
    QPointer<DownloadQueueController> self(this);
    const QString kept = link.link;
    auto onEvent = [self, tag, kept](const DriverEvent& event) {
        if (!self || self->m_batchTag != tag)
            return;
        if (const auto* info = event.as<DriverEvent::Info>())
            self->enqueueFromBatch(kept, info->info, false);
        self->endBatchStep(tag);
    };
    auto onFinished = [self, tag](int) {
        // A run that ended without any event still ends its step.
        if (self && self->m_batchTag == tag)
            self->endBatchStep(tag);
    };
    auto launched = m_options.runDriver(u"fetch_info"_s, fetchRequest(link.link), onEvent, onFinished, this);
    if (!launched) {
        m_batchTag = 0;
        m_isProcessingBatch = false;
        processNextBatchLink();
    }
}

void DownloadQueueController::endBatchStep(quint64 tag)
{
    if (m_batchTag != tag)
        return;
    m_batchTag = 0; // later events of this run belong to no step
    m_isProcessingBatch = false;
    processNextBatchLink();
}

void DownloadQueueController::enqueueFromBatch(const QString& link, const FetchedVideoInfo& info, bool allowPlaylist)
{
    const QString type = currentOutputType();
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
    if (const auto record = m_options.historyStore->findDuplicate(info.id, type)) {
        const QString path = record->fileURL.toLocalFile();
        if (QFileInfo::exists(path)) {
            appendCancelled(u"Already downloaded: "_s + QFileInfo(path).fileName());
            return;
        }
    }
    const DownloadItem entry = makeQueueItem(link, info);
    m_items.append(entry);
    emit itemsChanged();
    scheduleDownload(entry, allowPlaylist);
}

// ------------------------------------------------------------------------------------------- engine and reports

QCoro::Task<> DownloadQueueController::refreshEngineStatus() { return m_engine->refreshEngineStatus(); }

void DownloadQueueController::updateDownloaderEngine()
{
    m_engine->updateDownloaderEngine(checkLink(m_urlInput).check == LinkCheck::valid);
}

void DownloadQueueController::resetDownloaderOverride() { m_engine->resetDownloaderOverride(); }

void DownloadQueueController::openCurrentLinkInBrowser()
{
    const CheckedLink link = checkLink(m_urlInput);
    if (link.check == LinkCheck::valid)
        downloads::openLinkInBrowser(link.url);
}

void DownloadQueueController::openProductWebSite() { downloads::openProductWebSite(); }

void DownloadQueueController::copyErrorReport(const DownloadItem& entry) { downloads::copyErrorReport(entry); }

QCoro::Task<> DownloadQueueController::copyDebugReport()
{
    return downloads::copyDebugReport(m_urlInput, m_lastErrorCategory, m_lastErrorDomain);
}

void DownloadQueueController::contactSupport() { downloads::contactSupport(); }

void DownloadQueueController::useSaveFolder(const QString& folder)
{
    downloads::storeSaveFolder(*m_options.preferences, folder);
    setSaveFolder(folder);
}

void DownloadQueueController::useCustomCookieFile(const QString& path)
{
    downloads::useCustomCookieFile(*m_options.preferences, path);
    setCookieSource(DownloadCookieSource::customFile);
}

} // namespace tolvane
