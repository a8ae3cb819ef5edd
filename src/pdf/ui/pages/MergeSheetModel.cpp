/*
 * Keeps the cards of a PDF merge and turns them into one written file. Adding files appends cards
 * and starts one load for each; the result comes back through applyLoadResult, which finds its
 * card by id because cards may have moved or gone in the meantime. Each card's load has a cancel
 * token in m_loadTokens, and cancelling it is what keeps a late result away from the model. Once
 * at least two cards have loaded without error, startMerge copies their paths and hands the job to
 * the base class's run, where runMerge opens the files again. Changes are announced through
 * changed().
 */
#include "pdf/ui/pages/MergeSheetModel.h"

#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/OutputFolder.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/core/VerifiedOutput.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/PdfChoosers.h"
#include "pdf/ui/pages/FMWMergeSplitRun.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <memory>
#include <qcoro/qcorotask.h>

namespace tolvane {

namespace {

// Cards are the same file when their paths agree after resolving symbolic links; a vanished file keys by
// its cleaned absolute path.
QString intakeKey(const QString& path)
{
    const QFileInfo info(path);
    // canonicalFilePath() is empty for a file that does not exist. Without the fallback below, all
    // vanished files would share the empty key and count as duplicates of one another.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString plural(qint64 n, const QString& singular, const QString& pluralForm)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? singular : pluralForm);
}

// Does the reading for one card away from the model: it touches only its arguments and returns
// everything in the result. A token cancelled before the start gives an empty result, which
// awaitLoad then discards because it checks the same token.
FMWMergeLoadResult loadDocument(const QUrl& url, const CancelToken& token)
{
    FMWMergeLoadResult result;
    if (token.isCancelled())
        return result;
    const QString path = url.toLocalFile();
    auto opened = captureFailure([&] { result.document = openPDF(path); });
    if (!opened) {
        // A failed result carries an error and no document, so canMerge and totalPageCount can
        // rely on the document being absent.
        result.document.reset();
        result.error = fmwSheetRuns::errorForRun(opened.error());
        return result;
    }
    result.document->keepPageSummaryOnly(); // the run opens the file itself: a long one is not held twice
    result.pageGeometries = result.document->pageGeometries();
    // The size stays unset when the file has disappeared since it was opened; that alone does not
    // make the load fail.
    const QFileInfo info(path);
    if (info.exists())
        result.fileSizeBytes = info.size();
    return result;
}

// The id, URL, token and callback are taken by value because the coroutine outlives the call that
// started it: references to the caller's variables would dangle after the first suspension.
QCoro::Task<> awaitLoad(JobService& jobs, QPointer<MergeSheetModel> model, QUuid id, QUrl url, CancelToken token,
                        std::function<void(const QUuid&, FMWMergeLoadResult)> apply)
{
    auto load = [url](const CancelToken& cancel) { return loadDocument(url, cancel); };
    QCoro::Task<std::optional<FMWMergeLoadResult>> run = jobs.run(model.data(), std::move(load), token,
                                                                  JobService::Lane::loads);
    std::optional<FMWMergeLoadResult> result = co_await run;
    // This check protects the model as well as the card. The callback holds a bare pointer to the
    // model, and the destructor, removeDocument and stopAllWork all cancel the token, so after any
    // of them the callback is not called.
    if (!result || token.isCancelled())
        co_return;
    apply(id, std::move(*result));
}

// Opens every file again, merges them in order and writes "<first>-merged.pdf" (" 2", " 3"… when taken).
// Returns the path written; throws what the operations throw.
QString runMerge(const QStringList& paths, const QString& folder, const CancelToken& token)
{
    PdfDocument merged = mergeDocuments(openPDFs(paths, {}, token), token); // the first one's model is taken over
    const QString base = QFileInfo(paths.first()).completeBaseName();
    const QString destination = pdfOutput::availableOutputPath(folder, base, QStringLiteral("merged"));
    // The page count is passed as an argument, so it is read before the callback runs and replaces
    // the merged document with an empty one.
    writeVerifiedPDF(
        destination, merged.pageCount(),
        [&](const QString& temporary) {
            saveDocumentOrThrow(merged, temporary, QStringLiteral("Could not save the merged PDF."), token);
            merged = PdfDocument(); // let go before the file is read back: never both in memory at once
        },
        token);
    return destination;
}

} // namespace

QString FMWMergeDocumentItem::fileName() const { return QFileInfo(url.toLocalFile()).fileName(); }

size_t qHash(const FMWMergeInsertionTarget& target, size_t seed)
{
    // The id is left out for an end target because operator== ignores it there too; equal targets
    // must hash alike.
    return target.kind == FMWMergeInsertionTarget::Kind::end ? ::qHash(0, seed) : ::qHash(target.id, seed ^ 1);
}

MergeSheetModel::MergeSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, FMWThumbnailStore* thumbnails,
                                 const QString& outputFolder, QObject* parent)
    : FMWToolSheetModel(VaraVadidEdodTool::merge, history, jobs,
                        {.repeatsEqualPhases = true, .cancelledRunsEndQuietly = false, .recordsUnshownRuns = false},
                        parent),
      m_thumbnails(thumbnails), m_operation(jobs),
      m_outputFolder(outputFolder.isEmpty() ? pdfChoosers::outputFolderPath() : outputFolder)
{}

// Cancelling the loads here stops awaitLoad from calling back into a destroyed model.
MergeSheetModel::~MergeSheetModel()
{
    for (const CancelToken& token : std::as_const(m_loadTokens))
        token.cancel();
    m_operation.cancel();
}

// ---- derived ---------------------------------------------------------------------------------------

const FMWMergeDocumentItem* MergeSheetModel::selectedItem() const
{
    // The returned pointer points into m_documents, so it holds only until the list next changes.
    // A selected id that no longer has a card falls back to the first card.
    if (m_documents.isEmpty())
        return nullptr;
    if (m_selectedID) {
        const int i = indexOf(*m_selectedID);
        if (i >= 0)
            return &m_documents[i];
    }
    return &m_documents.first();
}

int MergeSheetModel::indexOf(const QUuid& id) const
{
    for (int i = 0; i < m_documents.size(); ++i) {
        if (m_documents[i].id == id)
            return i;
    }
    return -1;
}

bool MergeSheetModel::canMerge() const
{
    // The size test also matters for an empty list, for which all_of would return true.
    if (m_documents.size() < 2)
        return false;
    return std::all_of(m_documents.begin(), m_documents.end(), [](const FMWMergeDocumentItem& item) {
        return item.document && !item.isLoading && !item.error;
    });
}

bool MergeSheetModel::hasFailedDocuments() const
{
    return std::any_of(m_documents.begin(), m_documents.end(),
                       [](const FMWMergeDocumentItem& item) { return item.error.has_value(); });
}

int MergeSheetModel::totalPageCount() const
{
    // Cards still loading or failed add nothing, so the total grows as loads arrive.
    int total = 0;
    for (const FMWMergeDocumentItem& item : m_documents) {
        if (item.document)
            total += item.pageCount;
    }
    return total;
}

QString MergeSheetModel::documentCountText() const
{
    return plural(m_documents.size(), QStringLiteral("document"), QStringLiteral("documents"));
}

QString MergeSheetModel::totalPagesText() const
{
    return plural(totalPageCount(), QStringLiteral("total page"), QStringLiteral("total pages"));
}

std::optional<MergeSheetModel::Readiness> MergeSheetModel::readiness() const
{
    // The order decides which message wins: a single card that failed to open reports the failure,
    // not the need for a second PDF.
    if (hasFailedDocuments())
        return Readiness{QStringLiteral("Remove PDFs that could not be opened before merging."), true};
    if (m_documents.size() < 2)
        return Readiness{QStringLiteral("Add at least two PDFs to merge."), false};
    if (std::any_of(m_documents.begin(), m_documents.end(),
                    [](const FMWMergeDocumentItem& item) { return item.isLoading; }))
        return Readiness{QStringLiteral("Wait for every PDF preview to finish loading."), false};
    return std::nullopt;
}

int MergeSheetModel::clampedPreviewPage() const
{
    const FMWMergeDocumentItem* item = selectedItem();
    if (!item || !item->document || item->pageCount < 1)
        return 0;
    // The stored index is not limited when it is set, only here. With an index of 7 and a
    // three-page document the preview shows index 2, the last page.
    return std::clamp(m_previewPageIndex, 0, item->pageCount - 1);
}

QStringList MergeSheetModel::fileNames() const
{
    QStringList names;
    for (const FMWMergeDocumentItem& item : m_documents)
        names.append(item.fileName());
    return names;
}

// ---- intake ----------------------------------------------------------------------------------------

void MergeSheetModel::addDocuments(const QList<QUrl>& urls)
{
    QSet<QString> keys;
    for (const FMWMergeDocumentItem& item : std::as_const(m_documents))
        keys.insert(intakeKey(item.url.toLocalFile()));

    QList<QUuid> added;
    QStringList duplicates;
    int others = 0;
    for (const QUrl& url : urls) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        // The suffix is compared in lower case, so "A.PDF" is accepted. URLs that are not local
        // files have an empty path here and are counted with the other skipped files.
        if (path.isEmpty() || QFileInfo(path).suffix().toLower() != QLatin1String("pdf")) {
            ++others;
            continue;
        }
        const QUrl standardized = QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        const QString key = intakeKey(standardized.toLocalFile());
        if (keys.contains(key)) {
            duplicates.append(QFileInfo(standardized.toLocalFile()).fileName());
            continue;
        }
        // Adding the key at once also catches the same file given twice within one call.
        keys.insert(key);
        FMWMergeDocumentItem item;
        item.url = standardized;
        added.append(item.id);
        m_documents.append(std::move(item));
    }

    QStringList messages;
    if (!duplicates.isEmpty()) {
        // At most three names are listed: five duplicates give the plural wording but name only
        // the first three.
        messages.append(
            QStringLiteral("%1 skipped: %2.")
                .arg(duplicates.size() == 1 ? QStringLiteral("Duplicate PDF") : QStringLiteral("Duplicate PDFs"),
                     duplicates.mid(0, 3).join(QStringLiteral(", "))));
    }
    if (others > 0) {
        messages.append(others == 1
                            ? QStringLiteral("Only PDF files can be added; 1 other file was skipped.")
                            : QStringLiteral("Only PDF files can be added; %1 other files were skipped.").arg(others));
    }
    m_validationMessage = messages.isEmpty() ? std::nullopt : std::optional(messages.join(QLatin1Char(' ')));

    // An existing selection is kept, so adding files does not move the preview away from the card
    // being viewed.
    if (!m_selectedID) {
        if (!added.isEmpty())
            select(added.first());
        else if (!m_documents.isEmpty())
            select(m_documents.first().id);
    }
    for (const QUuid& id : std::as_const(added))
        startLoad(id, m_documents[indexOf(id)].url);
    emit changed();
}

void MergeSheetModel::browseForDocuments()
{
    QList<QUrl> urls;
    for (const QString& path : pdfChoosers::choosePDFFiles(true))
        urls.append(QUrl::fromLocalFile(path));
    addDocuments(urls);
}

void MergeSheetModel::startLoad(const QUuid& id, const QUrl& url)
{
    const CancelToken token = CancelToken::make();
    // The token is registered before the load starts, so applyLoadResult finds it to remove and
    // pendingLoadCount includes this load from the beginning.
    m_loadTokens.insert(id, token);
    auto apply = [this](const QUuid& card, FMWMergeLoadResult result) { applyLoadResult(card, std::move(result)); };
    awaitLoad(jobs(), QPointer(this), id, url, token, apply);
}

void MergeSheetModel::applyLoadResult(const QUuid& id, FMWMergeLoadResult result)
{
    // The token goes first, even if the card is gone, so that the pending count falls for each
    // load that reports back.
    m_loadTokens.remove(id);
    const int i = indexOf(id);
    if (i < 0)
        return;
    FMWMergeDocumentItem& item = m_documents[i];
    // The page count must be read before the next line moves the document out of the result.
    item.pageCount = result.document ? result.document->pageCount() : 0;
    item.document = std::move(result.document);
    item.pageGeometries = std::move(result.pageGeometries);
    item.fileSizeBytes = result.fileSizeBytes;
    item.error = result.error;
    item.isLoading = false;
    emit changed();
    emit loadApplied(id);
}

// ---- selection and order ---------------------------------------------------------------------------

void MergeSheetModel::select(const std::optional<QUuid>& id)
{
    m_selectedID = id;
    m_previewPageIndex = 0;
    m_previewZoom = 1.0;
}

void MergeSheetModel::selectDocument(const QUuid& id)
{
    select(id);
    emit changed();
}

void MergeSheetModel::removeDocument(const QUuid& id)
{
    const int i = indexOf(id);
    if (i < 0)
        return;
    m_loadTokens.take(id).cancel();
    // The thumbnails are evicted before the card is removed because the card's URL identifies
    // them.
    if (m_thumbnails)
        m_thumbnails->evict(FMWThumbnailSource{m_documents[i].url, {}});
    m_documents.removeAt(i);
    m_validationMessage.reset();
    if (m_selectedID == id) {
        if (m_documents.isEmpty())
            select(std::nullopt);
        else
            select(m_documents[std::min<int>(i, m_documents.size() - 1)].id);
    }
    emit changed();
}

void MergeSheetModel::moveDocument(const QUuid& id, int offset)
{
    const int i = indexOf(id);
    if (offset == 0 || i < 0)
        return;
    // The sum is made in 64 bits so a very large offset cannot overflow. With four cards and the
    // card at index 1, an offset of 5 gives 3, the last place, and an offset of -3 gives -2, which
    // is raised to 0 below.
    int target = std::min<qint64>(qint64(i) + offset, m_documents.size() - 1);
    if (target < 0) {
        if (i == 0)
            return;
        target = 0;
    }
    if (target == i)
        return;
    m_documents.move(i, target);
    emit changed();
}

void MergeSheetModel::setPreviewPageIndex(int index)
{
    m_previewPageIndex = index;
    emit changed();
}

void MergeSheetModel::setPreviewZoom(double zoom)
{
    m_previewZoom = zoom;
    emit changed();
}

void MergeSheetModel::setOutputFolder(const QString& folder)
{
    m_outputFolder = folder;
    emit changed();
}

// ---- drag ordering ---------------------------------------------------------------------------------

QString MergeSheetModel::beginDrag(const QUuid& id)
{
    m_draggedID = id;
    m_insertionTarget.reset();
    emit changed();
    return id.toString(QUuid::WithoutBraces).toUpper();
}

void MergeSheetModel::dropEntered(const FMWMergeInsertionTarget& destination)
{
    m_insertionTarget = destination;
    emit changed();
}

void MergeSheetModel::dropExited(const FMWMergeInsertionTarget& destination)
{
    // Only the target still shown is cleared, so an exit that arrives after another target was
    // entered does not wipe the newer one.
    if (m_insertionTarget == destination) {
        m_insertionTarget.reset();
        emit changed();
    }
}

bool MergeSheetModel::performDrop(const FMWMergeInsertionTarget& destination)
{
    bool taken = false;
    // Without a drag under way, or when the dragged card has since been removed, this is -1: the
    // order stays as it is and the drop returns false.
    const int from = m_draggedID ? indexOf(*m_draggedID) : -1;
    if (from >= 0) {
        taken = true;
        // Dropping a card in front of itself counts as taken but must skip the move: once the card
        // is taken out, its own id would not be found and it would land at the end.
        const bool ontoItself = destination.kind == FMWMergeInsertionTarget::Kind::before
            && destination.id == *m_draggedID;
        if (!ontoItself) {
            FMWMergeDocumentItem moved = m_documents.takeAt(from);
            // The destination is looked up after the card is taken out, so the index already
            // allows for the gap. Dragging A before D in A, B, C, D leaves B, C, D, finds D at 2
            // and gives B, C, A, D. A destination that no longer exists means the end.
            const int before = destination.kind == FMWMergeInsertionTarget::Kind::end ? -1 : indexOf(destination.id);
            if (before < 0)
                m_documents.append(std::move(moved));
            else
                m_documents.insert(before, std::move(moved));
        }
    }
    m_draggedID.reset();
    m_insertionTarget.reset();
    emit changed();
    return taken;
}

// ---- the run ---------------------------------------------------------------------------------------

void MergeSheetModel::startMerge()
{
    if (!canMerge())
        return;
    QStringList paths;
    QStringList names;
    for (const FMWMergeDocumentItem& item : std::as_const(m_documents)) {
        paths.append(item.url.toLocalFile());
        names.append(item.fileName());
    }
    // The paths, names and folder are copied, so reordering cards or choosing another folder
    // during the run does not affect it.
    const QString folder = m_outputFolder;
    // Shared by both lambdas: the work stores the written path here and the finishing step reads
    // it for the success result.
    auto written = std::make_shared<QString>();
    auto work = [paths, folder, written](const CancelToken& token) { *written = runMerge(paths, folder, token); };
    auto finished = [written, names] {
        VaraVadidEdodSuccess success;
        success.outputURLs = {QUrl::fromLocalFile(*written)};
        success.message = QStringLiteral("Merged %1 PDFs into one file.").arg(names.size());
        return Finished{success, names};
    };
    // A run replaced or stopped by startOver, or ended after the sheet closed, leaves no trace.
    run(VaraVadidEdodPhase::running(0.25, QStringLiteral("Merging %1 PDFs…").arg(paths.size())), work, finished,
        &m_operation);
}

void MergeSheetModel::stopAllWork()
{
    m_operation.cancel();
    for (const CancelToken& token : std::as_const(m_loadTokens))
        token.cancel();
    // Clearing the tokens brings the pending count to zero at once, though cancelled loads may
    // still be winding down; they end without applying anything.
    m_loadTokens.clear();
    if (m_thumbnails)
        m_thumbnails->reset();
    // A cancelled run still ends by itself, once it has cleaned up: as a failure carrying the cancellation.
}

void MergeSheetModel::startOver()
{
    stopAllWork();
    forgetRuns(); // whatever the stopped run reports no longer applies
    m_documents.clear();
    select(std::nullopt);
    m_draggedID.reset();
    m_insertionTarget.reset();
    m_validationMessage.reset();
    // The phase is set last because phaseDidChange emits changed(), and listeners should then see
    // the cleared state. The output folder is kept for the next merge.
    setPhase(VaraVadidEdodPhase::configuring());
}

} // namespace tolvane
