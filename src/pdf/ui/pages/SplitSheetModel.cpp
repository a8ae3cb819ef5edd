/*
 * Plans how a PDF is cut into consecutive parts and runs the split. The plan is a set of
 * separators, where b means that a new part starts at 0-based page b; refreshGroups derives the
 * boundaries, page groups and proposed names from it. Edits to the plan go through setSeparators,
 * which refreshes the groups and emits changed. The loader's signals set up or clear the plan as
 * files come and go. runSplit freezes the plan in a snapshot, and performSplit works from that
 * copy alone.
 */
#include "pdf/ui/pages/SplitSheetModel.h"
#include "pdf/ui/home/PdfChoosers.h"

#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/OutputFolder.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/core/VerifiedOutput.h"
#include "pdf/ui/home/FMWKit.h"

#include <QFileInfo>
#include <QPointer>
#include <charconv>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace tolvane {

namespace {

const QString kRangeFormatMessage = QStringLiteral("Use ranges such as 1-3; 4-7; 8-10.");
const QString kRangeCoverMessage = QStringLiteral(
    "Ranges must cover every page once, in order, without gaps or overlaps.");

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
bool isBlankOrBreak(QChar c) { return isBlank(c) || c == QLatin1Char('\n') || c == QLatin1Char('\r'); }

QString trimmedBy(const QString& text, bool (*strip)(QChar))
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && strip(text[from]))
        ++from;
    while (to > from && strip(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

// One or more digits, optionally after "+", whose value fits a signed 64-bit integer.
std::optional<qint64> parseNumber(const QString& piece)
{
    QString digits = piece;
    if (digits.startsWith(QLatin1Char('+')))
        digits.remove(0, 1);
    // A lone "+" ends up empty here, and a second sign fails the digit check below, so "+5" is
    // read as 5 while "++5" and "-5" are refused.
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const QByteArray ascii = digits.toLatin1();
    qint64 value = 0;
    // from_chars reports overflow through its error code, so a number too large for 64 bits is
    // refused instead of wrapping. It takes no leading "+", which is why the sign was removed
    // first.
    const auto [end, error] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), value);
    if (error != std::errc() || end != ascii.constData() + ascii.size())
        return std::nullopt;
    return value;
}

// Everything a run needs, held by value, so the work touches neither the model nor its loader
// while the user goes on editing.
struct SplitSnapshot {
    QString sourcePath;
    QString password;
    QList<QList<int>> groups;
    QString baseName;
    QString folder;
    std::function<void(int)> afterPartWritten;
};

// Opens the source again, names every part against the disk at this moment and writes them all or none.
// Returns the paths written; throws what the operations throw.
QStringList performSplit(const SplitSnapshot& snapshot, const CancelToken& token)
{
    QStringList destinations;
    PdfSplitSource source(openPDF(snapshot.sourcePath, snapshot.password, token));
    QList<int> counts;
    // All parts are named before the first one is written, so a group that is not contiguous
    // throws before any output exists. The counts stay in step with the destinations and tell the
    // writer how many pages each part must have.
    for (const QList<int>& pages : snapshot.groups) {
        FMWSplitGroup group;
        group.pageIndices = pages;
        const auto range = group.contiguousRange();
        if (!range)
            throw VaraVadidEdodError(VaraVadidEdodError::Kind::invalidPageRange);
        destinations.append(pdfOutput::availableOutputPath(snapshot.folder, snapshot.baseName,
                                                           splitPartName(range->first, range->second)));
        counts.append(static_cast<int>(pages.size()));
    }
    writeVerifiedSplitOutputs(
        destinations, counts,
        [&](int index, const QString& temporary) {
            throwIfCancelled(token);
            source.writePart(snapshot.groups[index], temporary, QStringLiteral("Could not save one of the split PDFs."),
                             token);
            // An exception from the hook leaves this callback just as a failed write would.
            if (snapshot.afterPartWritten)
                snapshot.afterPartWritten(index);
        },
        token);
    return destinations;
}

} // namespace

QString splitPartName(int first, int last)
{
    // Widened to 64 bits before the 1-based shift, so the largest int cannot overflow. Indices 3
    // and 6 give "pages-4-7".
    if (first == last)
        return QStringLiteral("page-%1").arg(qint64(first) + 1);
    return QStringLiteral("pages-%1-%2").arg(qint64(first) + 1).arg(qint64(last) + 1);
}

QString splitGroupDescription(const FMWSplitGroup& group)
{
    const auto range = group.contiguousRange();
    if (!range)
        return QStringLiteral("Custom pages");
    if (range->first == range->second)
        return QStringLiteral("Page %1").arg(range->first + 1);
    return QStringLiteral("Pages %1–%2").arg(range->first + 1).arg(range->second + 1);
}

Expected<std::set<int>, QString> parseExhaustiveRanges(const QString& text, int pageCount)
{
    QString normalized = text;
    // Line breaks, commas and semicolons all end up as one separator, and en and em dashes as a
    // hyphen, so pasted text parses like typed text. The "\r" of a Windows line ending survives
    // this step and is trimmed from its entry below.
    normalized.replace(QLatin1Char('\n'), QLatin1Char(';'))
        .replace(QLatin1Char(','), QLatin1Char(';'))
        .replace(QChar(0x2013), QLatin1Char('-'))
        .replace(QChar(0x2014), QLatin1Char('-'));
    QStringList entries = normalized.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (QString& entry : entries)
        entry = trimmedBy(entry, isBlankOrBreak);
    // Empty entries are kept by the split so that they can be refused here: empty text, a doubled
    // separator and a trailing ";" all get the format message.
    if (std::any_of(entries.begin(), entries.end(), [](const QString& e) { return e.isEmpty(); }))
        return Unexpected(kRangeFormatMessage);

    const QString outOfRange = QStringLiteral("Every range must use page numbers from 1 through %1.").arg(pageCount);
    QList<FMWSplitGroup> groups;
    QList<qint64> lasts;
    for (const QString& entry : std::as_const(entries)) {
        const QStringList pieces = entry.split(QLatin1Char('-'), Qt::KeepEmptyParts);
        std::optional<qint64> first;
        std::optional<qint64> last;
        // With three or more pieces, as in "1-2-3", both ends stay unset and the entry is refused
        // below. "3-" has two pieces, but its empty second one fails to parse.
        if (pieces.size() == 2) {
            first = parseNumber(trimmedBy(pieces[0], isBlank));
            last = parseNumber(trimmedBy(pieces[1], isBlank));
        } else if (pieces.size() == 1) {
            first = last = parseNumber(entry);
        }
        if (!first || !last)
            return Unexpected(kRangeFormatMessage);
        // Must come before the loop: it bounds the number of indices appended and makes the casts
        // to int below lossless.
        if (*first < 1 || *last < *first || *last > pageCount)
            return Unexpected(outOfRange);
        FMWSplitGroup group;
        for (qint64 page = *first - 1; page < *last; ++page)
            group.pageIndices.append(static_cast<int>(page));
        groups.append(std::move(group));
        lasts.append(*last);
    }
    // Each range is valid by itself at this point; this checks them together. With 10 pages, "1-3;
    // 5-10" leaves out page 4 and is refused.
    if (!FMWSplitGroup::isContiguousPartition(groups, pageCount))
        return Unexpected(kRangeCoverMessage);
    std::set<int> separators;
    // The last range ends at the end of the document, which is no split point. Because pages are
    // typed 1-based, the last page of a range equals the 0-based index of the next part's first
    // page: "1-3; 4-7; 8-10" gives 3 and 7.
    for (qsizetype i = 0; i + 1 < lasts.size(); ++i)
        separators.insert(static_cast<int>(lasts[i]));
    return separators;
}

// ---- the model -------------------------------------------------------------------------------------

SplitSheetModel::SplitSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, FMWThumbnailStore* thumbnails,
                                 const QString& outputFolder, QObject* parent)
    : FMWToolSheetModel(VaraVadidEdodTool::split, history, jobs,
                        {.repeatsEqualPhases = true, .cancelledRunsEndQuietly = false, .recordsUnshownRuns = false},
                        parent),
      m_thumbnails(thumbnails), m_loader(new VaraVadidEdodLoadedPDF(jobs, this)), m_operation(jobs),
      m_outputFolder(outputFolder.isEmpty() ? pdfChoosers::outputFolderPath() : outputFolder)
{
    // The file URL and the document change at separate moments, so each has its own handler;
    // whichever finds both in place configures the plan. The other signals leave the plan alone
    // and just ask views to read the state again.
    connect(m_loader, &VaraVadidEdodLoadedPDF::fileURLChanged, this,
            [this] { handleFileURLChange(m_loader->fileURL()); });
    connect(m_loader, &VaraVadidEdodLoadedPDF::documentChanged, this, [this] { handleDocumentChange(); });
    connect(m_loader, &VaraVadidEdodLoadedPDF::opened, this, &SplitSheetModel::changed);
    connect(m_loader, &VaraVadidEdodLoadedPDF::unlockErrorChanged, this, &SplitSheetModel::changed);
    connect(m_loader, &VaraVadidEdodLoadedPDF::isLockedChanged, this, &SplitSheetModel::changed);
}

SplitSheetModel::~SplitSheetModel() { m_operation.cancel(); }

QString SplitSheetModel::baseName() const
{
    return pdfOutput::outputBaseName(QFileInfo(m_loader->filePath()).completeBaseName());
}

void SplitSheetModel::refreshGroups()
{
    // Starts from empty lists, so without a document there are no groups and canSplit is false.
    m_boundaries.clear();
    m_groups.clear();
    if (hasDocument() && m_pageCount >= 1) {
        for (int b : m_separators) {
            // Separators outside this range stay in the plan but are ignored here. The strict
            // bounds and the ascending order of the set make sure that no group is empty.
            if (b > 0 && b < m_pageCount)
                m_boundaries.push_back(b);
        }
        const QString base = baseName();
        int start = 0;
        // Runs once more than there are boundaries, the extra turn closing the last group at the
        // page count. Boundaries 3 and 7 in 10 pages give the indices 0-2, 3-6 and 7-9.
        for (size_t i = 0; i <= m_boundaries.size(); ++i) {
            const int end = i < m_boundaries.size() ? m_boundaries[i] : m_pageCount;
            FMWSplitGroup group;
            group.pageIndices.reserve(end - start);
            for (int page = start; page < end; ++page)
                group.pageIndices.append(page);
            // A proposal based on the folder as it is now; performSplit asks again when it runs,
            // so the final name can differ if files have appeared since.
            group.proposedFileName = QFileInfo(pdfOutput::availableOutputPath(m_outputFolder, base,
                                                                              splitPartName(start, end - 1)))
                                         .fileName();
            m_groups.append(std::move(group));
            start = end;
        }
    }
    ++m_groupsRevision;
    emit changed();
}

int SplitSheetModel::outputNumber(int page) const
{
    // upper_bound counts the boundaries at or before the page, and a boundary page belongs to the
    // part it starts. With boundaries 3 and 7, page index 2 is in output 1, index 3 in output 2
    // and index 7 in output 3.
    return 1
        + static_cast<int>(std::upper_bound(m_boundaries.begin(), m_boundaries.end(), page) - m_boundaries.begin());
}

bool SplitSheetModel::canSplit() const
{
    return hasDocument() && FMWSplitGroup::isContiguousPartition(m_groups, m_pageCount);
}

QString SplitSheetModel::proposedFilesText() const
{
    const auto n = m_groups.size();
    return QStringLiteral("%1 proposed file%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

QString SplitSheetModel::everyNPagesText(int n)
{
    return QStringLiteral("Every %1 page%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

// ---- setting up a file -----------------------------------------------------------------------------

void SplitSheetModel::handleFileURLChange(const QUrl& url)
{
    const std::optional<QUrl> next = url.isEmpty() ? std::nullopt : std::optional(url);
    if (next == m_configuredFileURL)
        return;
    if (m_thumbnails)
        m_thumbnails->reset();
    // The old plan is dropped even if the new file cannot be configured yet; in that case
    // handleDocumentChange does it once the document appears.
    resetPlan();
    m_configuredFileURL.reset();
    // The loader names the new file before it drops the old document: only a document of this file counts.
    if (next && m_loader->document() && m_loader->document()->sourcePath() == next->toLocalFile())
        configure(*next);
    refreshGroups();
}

void SplitSheetModel::handleDocumentChange()
{
    const bool has = m_loader->hasDocument();
    // Only the step from no document to a document sets up a plan, so a repeated signal for a
    // loaded document keeps the user's split points.
    const bool appeared = has && !m_hadDocument;
    m_hadDocument = has;
    // Set before configure, which builds the first separators from the page count.
    m_pageCount = has ? m_loader->document()->pageCount() : 0;
    if (appeared && !m_loader->fileURL().isEmpty())
        configure(m_loader->fileURL());
    refreshGroups();
}

void SplitSheetModel::configure(const QUrl& url)
{
    // The same file can be reported by both handlers; the second call must not wipe edits to the
    // plan.
    if (m_configuredFileURL == url)
        return;
    m_configuredFileURL = url;
    m_selectedPage = 0;
    m_pagesPerFile = 1;
    m_separators.clear();
    // The starting plan gives every page its own file, matching one page per file: 4 pages get the
    // separators 1, 2 and 3. Values arrive in ascending order, so the end hint makes each
    // insertion cheap.
    for (int b = 1; b < m_pageCount; ++b)
        m_separators.insert(m_separators.end(), b);
    m_draggedSeparator.reset();
    m_targetedSeparator.reset();
    m_customRangeText.clear();
    m_customRangeError.reset();
    m_previewZoom = 1.0;
}

void SplitSheetModel::resetPlan()
{
    m_selectedPage = 0;
    m_separators.clear();
    m_draggedSeparator.reset();
    m_targetedSeparator.reset();
    m_pagesPerFile = 1;
    m_customRangeText.clear();
    m_customRangeError.reset();
    m_previewZoom = 1.0;
}

void SplitSheetModel::browseForFile()
{
    const QStringList chosen = pdfChoosers::choosePDFFiles(false);
    if (!chosen.isEmpty())
        m_loader->load(QUrl::fromLocalFile(chosen.first()));
}

void SplitSheetModel::clearFile()
{
    m_operation.cancel();
    forgetRuns();
    if (m_thumbnails)
        m_thumbnails->reset();
    // Cleared before the loader is reset, so an empty URL reported by the loader already equals
    // the configured one and handleFileURLChange returns at once.
    m_configuredFileURL.reset();
    resetPlan();
    m_loader->reset();
    refreshGroups();
}

// ---- the plan --------------------------------------------------------------------------------------

void SplitSheetModel::setSeparators(std::set<int> separators, bool clearsRangeError)
{
    // Callers pass a changed copy of the set. A plan that was accepted makes an earlier range
    // error obsolete, so the error goes before refreshGroups emits changed.
    m_separators = std::move(separators);
    if (clearsRangeError)
        m_customRangeError.reset();
    refreshGroups();
}

void SplitSheetModel::selectPage(int page)
{
    m_selectedPage = page;
    emit changed();
}

void SplitSheetModel::splitBefore()
{
    if (!canSplitBefore())
        return;
    auto next = m_separators;
    // The selected page index is itself the boundary, so that page starts the new part; splitAfter
    // uses the next index to keep the page in the part before. Inserting a boundary that exists
    // already changes nothing.
    next.insert(m_selectedPage);
    setSeparators(std::move(next));
}

void SplitSheetModel::splitAfter()
{
    if (!canSplitAfter())
        return;
    auto next = m_separators;
    next.insert(m_selectedPage + 1);
    setSeparators(std::move(next));
}

void SplitSheetModel::setPagesPerFile(int n)
{
    // Stored as given; applyEveryNPages limits it when the value is used, and the plan stays as it
    // is until then.
    m_pagesPerFile = n;
    emit changed();
}

void SplitSheetModel::applyEveryNPages()
{
    // At least 1, or the loop below would not advance. A value at or above the page count yields
    // no separators and so a single file.
    const int n = std::max(1, std::min(m_pagesPerFile, m_pageCount));
    std::set<int> next;
    // With 10 pages and n = 3 this gives 3, 6 and 9, leaving one page for the last file. The
    // 64-bit counter cannot overflow when the final step passes the page count.
    for (qint64 b = n; b < m_pageCount; b += n)
        next.insert(next.end(), static_cast<int>(b));
    setSeparators(std::move(next));
}

void SplitSheetModel::removeAllSplitPoints() { setSeparators({}); }

void SplitSheetModel::setCustomRangeText(const QString& text)
{
    m_customRangeText = text;
    emit changed();
}

bool SplitSheetModel::applyCustomRanges()
{
    auto parsed = parseExhaustiveRanges(m_customRangeText, m_pageCount);
    // Refused text leaves the current plan untouched; only the error message changes.
    if (!parsed) {
        m_customRangeError = parsed.error();
        emit changed();
        return false;
    }
    setSeparators(std::move(*parsed));
    return true;
}

void SplitSheetModel::setPreviewZoom(double zoom)
{
    m_previewZoom = zoom;
    emit changed();
}

void SplitSheetModel::setOutputFolder(const QString& folder)
{
    // Proposed names depend on which files the folder holds, so they are derived again.
    m_outputFolder = folder;
    refreshGroups();
}

// ---- the strip -------------------------------------------------------------------------------------

void SplitSheetModel::toggleSeparator(int boundary)
{
    auto next = m_separators;
    // erase returns how many elements it removed, so zero means that the divider was absent and
    // has to be added.
    if (!next.erase(boundary))
        next.insert(boundary);
    setSeparators(std::move(next));
}

QString SplitSheetModel::beginSeparatorDrag(int boundary)
{
    m_draggedSeparator = boundary;
    emit changed();
    return QStringLiteral("split-boundary-%1").arg(boundary);
}

void SplitSheetModel::separatorDropEntered(int boundary)
{
    if (!m_draggedSeparator)
        return;
    m_targetedSeparator = boundary;
    emit changed();
}

void SplitSheetModel::separatorDropExited(int boundary)
{
    // Clears the highlight only if this gap still holds it; if the next gap was entered before
    // this one was left, its highlight stays.
    if (m_targetedSeparator == boundary) {
        m_targetedSeparator.reset();
        emit changed();
    }
}

bool SplitSheetModel::performSeparatorDrop(int boundary)
{
    bool taken = false;
    // The dragged divider may have left the plan since the drag began, and then nothing is moved.
    // Dropping it on its own gap leaves the plan equal, and dropping it on another divider merges
    // the two, giving one part fewer.
    if (m_draggedSeparator && m_separators.contains(*m_draggedSeparator)) {
        auto next = m_separators;
        next.erase(*m_draggedSeparator);
        next.insert(boundary);
        // The drag state is cleared before setSeparators emits changed, so views do not redraw
        // with a drag that is over.
        m_draggedSeparator.reset();
        m_targetedSeparator.reset();
        setSeparators(std::move(next));
        return true;
    }
    m_draggedSeparator.reset();
    m_targetedSeparator.reset();
    emit changed();
    return taken;
}

// ---- the run ---------------------------------------------------------------------------------------

void SplitSheetModel::runSplit()
{
    if (!hasDocument())
        return;
    // Derives the groups again right before the check, so that canSplit and the snapshot use the
    // current plan and file.
    refreshGroups();
    if (!canSplit())
        return;
    SplitSnapshot snapshot;
    snapshot.sourcePath = m_loader->filePath();
    snapshot.password = m_loader->documentPassword();
    for (const FMWSplitGroup& group : std::as_const(m_groups))
        snapshot.groups.append(group.pageIndices);
    snapshot.baseName = baseName();
    snapshot.folder = m_outputFolder;
    snapshot.afterPartWritten = m_afterPartWritten;
    const QString inputName = QFileInfo(snapshot.sourcePath).fileName();

    // Shared by both callbacks: the work fills the list and the finishing step reads it.
    // performSplit returns its paths after all parts are written, so the list holds either every
    // path or none.
    auto written = std::make_shared<QStringList>();
    auto work = [snapshot, written](const CancelToken& token) { *written = performSplit(snapshot, token); };
    auto finished = [written, inputName] {
        VaraVadidEdodSuccess success;
        for (const QString& path : std::as_const(*written))
            success.outputURLs.append(QUrl::fromLocalFile(path));
        success.message = QStringLiteral("Split into %1 files.").arg(written->size());
        return Finished{success, {inputName}}; // the record holds the first part
    };
    // A run replaced or dropped by clearFile, or ended after the sheet closed, leaves no trace.
    run(VaraVadidEdodPhase::running(0.25, QStringLiteral("Splitting PDF…")), work, finished, &m_operation);
}

void SplitSheetModel::stopAllWork()
{
    m_operation.cancel();
    if (m_thumbnails)
        m_thumbnails->reset();
}

void SplitSheetModel::runAgain()
{
    clearFile();
    setPhase(VaraVadidEdodPhase::configuring());
}

void SplitSheetModel::tryAgain()
{
    // Files may have appeared in the folder since the last attempt, so the proposed names are
    // renewed before the sheet goes back to the plan.
    refreshGroups();
    FMWToolSheetModel::tryAgain();
}

QStringList SplitSheetModel::reportFileNames() const { return {QFileInfo(m_loader->filePath()).fileName()}; }

} // namespace tolvane
