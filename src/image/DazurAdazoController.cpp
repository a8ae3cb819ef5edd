/*
 * Takes images from files or the clipboard into a list, then converts and writes them one at a
 * time in worker jobs, while the list and the statuses are changed on the main thread. Adding goes
 * through admit and awaitAdmitted to addItem. A run goes from processAll to startRun, then circles
 * through step, awaitItem and finishItem until finishRun. m_run says that a run still exists and
 * m_isRunning what the page is told; after a cancel the two differ until the image in work is
 * done. Items can vanish during a job, so they are looked up again by id afterwards.
 */
#include "image/DazurAdazoController.h"

#include "image/DazurAdazoOutputWriter.h"
#include "platform/Files.h"
#include "platform/JobService.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace tolvane {

namespace {

const QString notSupported = QStringLiteral("This image format is not supported yet.");
const QString damaged = QStringLiteral("This image appears to be damaged.");
const QString nothingOnClipboard = QStringLiteral("Nothing in the clipboard looks like an image.");

bool hasAcceptedExtension(const QString& path)
{
    // Only the part after the last dot counts, in lower case: "photo.JPG" gives "jpg" and is
    // accepted, while a name without a dot gives an empty suffix and is not. The content is not
    // looked at here.
    return DazurAdazoController::acceptedExtensions().contains(QFileInfo(path).suffix().toLower());
}

std::optional<QByteArray> readWholeFile(const QString& path)
{
    QFile file(path);
    // isFile turns away folders, which can carry an accepted suffix too.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll has no failure result of its own, so a read that broke off shows only in the file's
    // error state. An empty file is no error and gives an empty array.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

using Result = Expected<DazurAdazoEncoder::Output, DazurAdazoError>;

// One image's work: its encoded output and, when that succeeded, where it was written (or why not).
struct Processed {
    Result result;
    std::optional<Expected<QString, QString>> written;
};

// The preview of an added image, none when it cannot be made.
std::optional<QByteArray> previewOf(const QByteArray& bytes)
{
    auto thumbnail = DazurAdazoEncoder::thumbnail(bytes);
    // Runs whether or not the thumbnail succeeded, so a failed preview leaves no decoder memory
    // behind on the worker thread either.
    image::releaseThreadMemory();
    return thumbnail ? std::optional<QByteArray>(*thumbnail) : std::nullopt;
}

} // namespace

struct DazurAdazoController::Run {
    // Ids rather than pointers or indexes, because the item list may change while the run goes on.
    QList<QUuid> ids;
    // Index of the next id to take; step moves it on before the image starts, so the following
    // call goes to the one after.
    int next = 0;
    // Options and folder are copies from the start of the run; later changes on the page apply to
    // the next run.
    DazurAdazoRunOptions options;
    QString folder;
    bool cancelled = false;
    // The run keeps its controller until it ends.
    std::shared_ptr<DazurAdazoController> keepAlive;
};

std::shared_ptr<DazurAdazoController> DazurAdazoController::create(DazurAdazoHistoryStore& history, JobService& jobs,
                                                                   Preferences& preferences)
{
    // The custom deleter needs the raw `new`. The last holder may be a coroutine or finishRun,
    // still inside the controller's own code, so deletion is put off to the event loop.
    return std::shared_ptr<DazurAdazoController>(new DazurAdazoController(history, jobs, preferences),
                                                 [](DazurAdazoController* controller) { controller->deleteLater(); });
}

DazurAdazoController::DazurAdazoController(DazurAdazoHistoryStore& history, JobService& jobs, Preferences& preferences)
    : m_history(history), m_jobs(jobs), m_preferences(preferences),
      m_processor([](const DazurAdazoItem& item, const DazurAdazoRunOptions& options) {
          return DazurAdazoEncoder::process(item, options);
      })
{
    m_outputFolder = defaultOutputFolder();
}

DazurAdazoController::~DazurAdazoController() = default;

const QSet<QString>& DazurAdazoController::acceptedExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                          QStringLiteral("webp"), QStringLiteral("avif"), QStringLiteral("tif"),
                                          QStringLiteral("tiff"), QStringLiteral("heic"), QStringLiteral("heif")};
    return extensions;
}

void DazurAdazoController::setOptions(const DazurAdazoRunOptions& options)
{
    m_options = options;
    emit changed();
}

void DazurAdazoController::setOutputFolder(const QString& folder)
{
    m_outputFolder = folder;
    emit changed();
}

QString DazurAdazoController::defaultOutputFolder() const
{
    // The stored path is checked at each call but not cleared when unusable, so a folder that
    // comes back later is used again.
    const std::optional<QString> stored = m_preferences.stringValue(prefkeys::imageOutputFolderPath);
    // A stored path that is gone, or that is now a plain file, falls back to Downloads.
    if (stored && !stored->isEmpty() && QFileInfo(*stored).isDir())
        return *stored;
    return files::downloadsFolder();
}

void DazurAdazoController::useOutputFolder(const QString& folder)
{
    m_preferences.setString(prefkeys::imageOutputFolderPath, folder);
    setOutputFolder(folder);
}

void DazurAdazoController::addFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QStringList kept;
    for (const QString& path : paths) {
        if (hasAcceptedExtension(path))
            kept << path;
    }
    // Files with other extensions are dropped without a message as long as one accepted file
    // remains; the error is set only when none is left.
    if (kept.isEmpty()) {
        m_addError = notSupported;
        emit changed();
        return;
    }
    // The lambda runs on a worker and captures just the path list, nothing of the controller. An
    // unreadable file still yields an entry, without bytes, which addItem turns into an error.
    admit([kept] {
        QList<Incoming> incoming;
        for (const QString& path : kept) {
            std::optional<QByteArray> bytes = readWholeFile(path);
            std::optional<QByteArray> thumbnail = bytes ? previewOf(*bytes) : std::nullopt;
            incoming.append({std::move(bytes), path, QFileInfo(path).fileName(), std::move(thumbnail)});
        }
        return incoming;
    });
}

void DazurAdazoController::admit(std::function<QList<Incoming>()> prepare)
{
    // Counted before the job starts, so isAdding is already true when addFiles or
    // pasteFromClipboard returns. A counter, not a flag, because several adds can overlap.
    ++m_pendingAdds;
    awaitAdmitted(std::move(prepare));
}

// The argument is taken by value because the coroutine outlives the call to admit, which does not
// wait for it.
QCoro::Task<> DazurAdazoController::awaitAdmitted(std::function<QList<Incoming>()> prepare)
{
    // Held until the items are in: a page that lets go meanwhile leaves nothing half done.
    const std::shared_ptr<DazurAdazoController> self = shared_from_this();
    auto work = [prepare = std::move(prepare)](const CancelToken&) { return prepare(); };
    auto job = m_jobs.run(this, std::move(work), CancelToken::make(), JobService::Lane::loads);
    const std::optional<QList<Incoming>> incoming = co_await job;
    // Goes down before the items are added, so listeners of the signals below no longer find this
    // add counted in isAdding.
    --m_pendingAdds;
    // Nothing comes back once the application quits.
    for (const Incoming& one : incoming.value_or(QList<Incoming>()))
        addItem(one);
    emit changed();
}

void DazurAdazoController::addItem(const Incoming& incoming)
{
    // An entry without bytes only sets the error; the other entries of the same add still become
    // items. A missing thumbnail is no obstacle.
    if (!incoming.bytes) {
        m_addError = damaged;
        emit changed();
        return;
    }
    DazurAdazoItem item;
    item.id = QUuid::createUuid();
    item.sourceURL = incoming.sourcePath.isEmpty() ? QUrl() : QUrl::fromLocalFile(incoming.sourcePath);
    item.displayName = incoming.filenameHint;
    item.originalData = *incoming.bytes;
    item.originalSizeBytes = incoming.bytes->size();
    item.thumbnailData = incoming.thumbnail;
    m_items.append(item);
    emit changed();
}

std::optional<DazurAdazoController::ClipboardContent> DazurAdazoController::readClipboardImage()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
        return std::nullopt;
    if (mime->hasUrls()) {
        for (const QUrl& url : mime->urls()) {
            // URLs that are not local files or have another extension are passed over, so a later
            // URL in the list can still be taken.
            if (!url.isLocalFile() || !hasAcceptedExtension(url.toLocalFile()))
                continue;
            const QString path = url.toLocalFile();
            if (std::optional<QByteArray> bytes = readWholeFile(path))
                return ClipboardContent{*bytes, path, QFileInfo(path).fileName()};
            break; // an unreadable file ends the search; the image data may still serve
        }
    }
    if (!mime->hasImage())
        return std::nullopt;
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull())
        return std::nullopt;
    // Pixels have no file bytes, so they are encoded as PNG, which loses nothing, and from there
    // on go the same way as the bytes of a file.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return ClipboardContent{png, QString(), QStringLiteral("Pasted Image.png")};
}

void DazurAdazoController::pasteFromClipboard()
{
    // The clipboard belongs to the GUI thread, so it is read here at once; only the preview is
    // left to the worker.
    const std::optional<ClipboardContent> content = readClipboardImage();
    if (!content) {
        m_addError = nothingOnClipboard;
        emit changed();
        return;
    }
    admit([content = *content] {
        return QList<Incoming>{{content.data, content.sourcePath, content.filenameHint, previewOf(content.data)}};
    });
}

// The pointer leads into m_items and holds only until the list changes. Don't keep it across a
// co_await or a signal whose listeners may add or remove items.
DazurAdazoItem* DazurAdazoController::findItem(const QUuid& id)
{
    for (DazurAdazoItem& item : m_items) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

void DazurAdazoController::requeueItem(const QUuid& id)
{
    DazurAdazoItem* item = findItem(id);
    // An item in work keeps its status, since finishItem will set it. Requeuing only changes the
    // status: a run that has already passed the item does not return to it, and the next
    // processAll picks it up.
    if (!item || item->status.kind == DazurAdazoItemStatus::Kind::processing)
        return;
    item->status = DazurAdazoItemStatus::pending();
    emit changed();
}

void DazurAdazoController::removeItem(const QUuid& id)
{
    // Allowed during a run: step skips ids it no longer finds, and finishItem copes with an item
    // that has gone.
    m_items.removeIf([&](const DazurAdazoItem& item) { return item.id == id; });
    emit changed();
}

void DazurAdazoController::clearAll()
{
    // Cancelled first, so the run stops after the image in work instead of stepping through ids
    // that no longer exist.
    cancelProcessing();
    m_items.clear();
    emit changed();
}

void DazurAdazoController::processAll()
{
    if (m_isRunning)
        return;
    // Failed items count as work too, so starting again retries them; only completed ones are left
    // out.
    const bool anyWork = std::any_of(m_items.begin(), m_items.end(), [](const DazurAdazoItem& item) {
        return item.status.kind != DazurAdazoItemStatus::Kind::completed;
    });
    if (!anyWork)
        return;
    if (m_run) {
        // A cancelled run is still finishing its image: this run starts when it has ended, so two
        // runs never work at once and the earlier one cannot end the later one's running state.
        m_startWhenIdle = true;
        // Set although no new run exists yet: the page shows it as running, and a second call
        // returns at the top.
        m_isRunning = true;
        emit changed();
        return;
    }
    startRun();
}

void DazurAdazoController::startRun()
{
    QList<QUuid> ids;
    for (const DazurAdazoItem& item : m_items) {
        if (item.status.kind != DazurAdazoItemStatus::Kind::completed)
            ids << item.id;
    }
    // Possible after waiting for a cancelled run: the items may have been removed meanwhile, or
    // the last one completed by that run. The running state set by processAll is taken back here.
    if (ids.isEmpty()) {
        m_isRunning = false;
        emit changed();
        return;
    }
    m_isRunning = true;
    auto run = std::make_shared<Run>();
    run->ids = ids;
    run->options = m_options;
    run->folder = m_outputFolder;
    run->keepAlive = shared_from_this();
    // Stored before the signal, so a listener that cancels reaches this run; step then finds the
    // flag set and ends it without starting an image.
    m_run = run;
    emit changed();
    step(run);
}

// Starts at most one image and returns; awaitItem calls it again when that image is done. The loop
// only goes round for removed items: with ids A, B, C and B removed, the call after A skips B and
// starts C. The cancelled flag is looked at here, between images.
void DazurAdazoController::step(const std::shared_ptr<Run>& run)
{
    while (!run->cancelled && run->next < run->ids.size()) {
        DazurAdazoItem* item = findItem(run->ids[run->next++]);
        if (!item)
            continue;
        item->status = DazurAdazoItemStatus::processing();
        // Copied before the signal, because a listener may change m_items and leave `item`
        // dangling.
        const DazurAdazoItem copy = *item;
        emit changed();
        awaitItem(run, copy);
        return;
    }
    finishRun(run);
}

// Run and item are taken by value, so they live in the coroutine while the caller's variables go
// away. The worker likewise gets copies of the processor, options and folder and reads no
// controller members.
QCoro::Task<> DazurAdazoController::awaitItem(std::shared_ptr<Run> run, DazurAdazoItem started)
{
    // What the image needed is handed back before the next one starts, so a batch holds no more
    // memory than its largest image. The output is written there too, away from the window.
    auto work = [processor = m_processor, copy = started, options = run->options,
                 folder = run->folder](const CancelToken&) {
        Processed processed{processor(copy, options), std::nullopt};
        image::releaseThreadMemory();
        if (processed.result)
            processed.written = DazurAdazoOutputWriter::writeOutput(copy, options, folder, processed.result->data);
        return processed;
    };
    // The run holds this controller, so only quitting or a work that threw hands nothing back.
    auto job = m_jobs.run(this, std::move(work));
    const std::optional<Processed> processed = co_await job;
    // After shutdown no further image is started: the waiting start is dropped, or finishRun would
    // begin another run, and step is not called.
    if (!processed && m_jobs.isShutDown()) {
        m_startWhenIdle = false;
        finishRun(run);
        co_return;
    }
    if (!processed)
        finishItem(run, started, Unexpected(DazurAdazoError::of(DazurAdazoError::Kind::conversionFailed)),
                   std::nullopt);
    else
        finishItem(run, started, processed->result, processed->written);
    step(run);
}

// Does not ask whether the run was cancelled: an image that was in work still gets its result and
// history record. Since this happens before finishRun, a waiting run no longer finds a completed
// item among its work.
void DazurAdazoController::finishItem(const std::shared_ptr<Run>& run, const DazurAdazoItem& started,
                                      const Result& result,
                                      const std::optional<Expected<QString, QString>>& writtenOutput)
{
    if (!result) {
        if (DazurAdazoItem* item = findItem(started.id))
            item->status = DazurAdazoItemStatus::failed(result.error());
        emit changed();
        return;
    }
    // The worker wrote the output whenever the image was made.
    const Expected<QString, QString>& written = *writtenOutput;
    DazurAdazoItem* item = findItem(started.id);
    if (!written) {
        if (item)
            item->status = DazurAdazoItemStatus::failed(DazurAdazoError::unknownWith(written.error()));
        emit changed();
        return;
    }
    if (!item)
        return; // removed while in work: the file stays, nothing is recorded
    const QUrl url = QUrl::fromLocalFile(*written);
    const qint64 size = result->data.size();
    item->status = DazurAdazoItemStatus::completed(url, size, result->note);
    // Built before the signal, while `item` is still valid. The format comes from the run's
    // options, as those on the page may have changed since.
    DazurAdazoHistoryRecord record{QUuid::createUuid(),
                                   item->displayName,
                                   url,
                                   title(run->options.outputFormat),
                                   item->originalSizeBytes,
                                   size,
                                   QDateTime::currentDateTimeUtc()};
    emit changed();
    m_history.add(record);
}

void DazurAdazoController::finishRun(const std::shared_ptr<Run>& run)
{
    // Let the controller go only when this function is done with it.
    const std::shared_ptr<DazurAdazoController> self = std::move(run->keepAlive);
    if (m_run == run)
        m_run.reset();
    // A cancelled run leaves the flag alone: cancelProcessing has already cleared it, and
    // processAll may have set it again for the waiting run.
    if (!run->cancelled)
        m_isRunning = false;
    emit runEnded();
    if (m_startWhenIdle) {
        m_startWhenIdle = false;
        startRun();
        return;
    }
    emit changed();
}

void DazurAdazoController::cancelProcessing()
{
    // The job itself is not interrupted and m_run stays set until it ends; that is how processAll
    // knows it has to wait.
    if (m_run)
        m_run->cancelled = true;
    m_startWhenIdle = false;
    m_isRunning = false;
    for (DazurAdazoItem& item : m_items) {
        if (item.status.kind == DazurAdazoItemStatus::Kind::processing)
            item.status = DazurAdazoItemStatus::pending();
    }
    emit changed();
}

QString DazurAdazoController::errorReport(const DazurAdazoItem& item) const
{
    if (item.status.kind != DazurAdazoItemStatus::Kind::failed)
        return {};
    const DazurAdazoError& error = item.status.error;
    return QStringList{
        QStringLiteral("Tolvane — Dazur Adazo error report"),
        QStringLiteral("File: ") + item.displayName,
        QStringLiteral("Output format: ") + title(m_options.outputFormat),
        QStringLiteral("Message: ") + error.message(),
        QStringLiteral("Detail: ")
            + (error.kind == DazurAdazoError::Kind::unknown ? error.text : QStringLiteral("none")),
    }
        .join(QLatin1Char('\n'));
}

void DazurAdazoController::copyErrorReport(const DazurAdazoItem& item) const
{
    const QString report = errorReport(item);
    // An item that has not failed gives an empty report, and the clipboard then keeps what it had.
    if (!report.isEmpty())
        clipboard::setText(report);
}

} // namespace tolvane
