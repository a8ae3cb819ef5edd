/*
 * Holds the state of the watermark tool and turns it into an export job. Setters change one value
 * and emit stateChanged only on a real change, while signals from the loader, page selection and
 * image previews are relayed into the same signal, so a view needs a single connection. Placements
 * are stored per page in page space but travel between pages as fractions of the crop box. An
 * export resolves the target pages from the scope, freezes the settings in a configuration and
 * runs a job on copies of them. Closing or restarting the sheet goes through one teardown that
 * cancels the running job first.
 */
#include "pdf/ui/annotate/FMWWatermarkSheetModel.h"

#include "pdf/core/ImagesAndPdf.h"
#include "pdf/core/OutputFolder.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/PdfWatermark.h"
#include "pdf/ui/annotate/AnnotateRuns.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/PdfChoosers.h"
#include "platform/JobService.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <memory>

namespace tolvane {

namespace {

// False for NaN as well as for both infinities.
bool finite(double v) { return std::isfinite(v); }

// A function-local static is built on first use. The constructor and resetDefaults share it, so a
// new sheet and a reset one start with the same font.
const QString& defaultFontName()
{
    static const QString name = QStringLiteral("Helvetica Bold");
    return name;
}

} // namespace

namespace fmwWatermarkApplyScope {

const QList<FMWWatermarkApplyScope>& allCases()
{
    static const QList<FMWWatermarkApplyScope> cases{
        FMWWatermarkApplyScope::currentPage, FMWWatermarkApplyScope::selectedPages, FMWWatermarkApplyScope::allPages,
        FMWWatermarkApplyScope::customRange};
    return cases;
}

// allPages leaves the switch and shares the final return, which also catches a value outside the
// enum. With no default label, compilers can warn when a new enumerator is left unhandled.
QString toRaw(FMWWatermarkApplyScope scope)
{
    switch (scope) {
    case FMWWatermarkApplyScope::currentPage:
        return QStringLiteral("currentPage");
    case FMWWatermarkApplyScope::selectedPages:
        return QStringLiteral("selectedPages");
    case FMWWatermarkApplyScope::allPages:
        break;
    case FMWWatermarkApplyScope::customRange:
        return QStringLiteral("customRange");
    }
    return QStringLiteral("allPages");
}

// Inverts toRaw by trying each case, so the strings are spelled in one place only. The match is
// exact: "allPages" is found, while "AllPages" or an empty string gives nullopt. A new scope must
// also be added to allCases() or it can never be read back.
std::optional<FMWWatermarkApplyScope> fromRaw(const QString& raw)
{
    for (FMWWatermarkApplyScope scope : allCases()) {
        if (toRaw(scope) == raw)
            return scope;
    }
    return std::nullopt;
}

QString label(FMWWatermarkApplyScope scope)
{
    switch (scope) {
    case FMWWatermarkApplyScope::currentPage:
        return QStringLiteral("Current");
    case FMWWatermarkApplyScope::selectedPages:
        return QStringLiteral("Selected");
    case FMWWatermarkApplyScope::allPages:
        break;
    case FMWWatermarkApplyScope::customRange:
        return QStringLiteral("Custom");
    }
    return QStringLiteral("All");
}

} // namespace fmwWatermarkApplyScope

// single takes the shared return at the end, so an out-of-range value also reads "Single".
QString fmwWatermarkModeLabel(FMWWatermarkMode mode)
{
    switch (mode) {
    case FMWWatermarkMode::single:
        break;
    case FMWWatermarkMode::fullPage:
        return QStringLiteral("Full page");
    case FMWWatermarkMode::tiled:
        return QStringLiteral("Tiled");
    }
    return QStringLiteral("Single");
}

FMWWatermarkSheetModel::FMWWatermarkSheetModel(FMWThumbnailRenderer& renderer, VaraVadidEdodHistoryStore& history,
                                               JobService& jobs, const QString& outputFolder, QObject* parent)
    : FMWToolSheetModel(VaraVadidEdodTool::watermark, history, jobs,
                        {.repeatsEqualPhases = false, .cancelledRunsEndQuietly = false, .recordsUnshownRuns = true},
                        parent),
      m_loader(jobs), m_thumbnails(renderer), m_imagePreviews(*jobs.pool(JobService::Lane::loads)), m_operation(jobs),
      m_fontName(defaultFontName()), m_outputFolder(outputFolder)
{
    // Passing this as the context ends each connection together with the model. A changed file URL
    // also closes the colour panel, so it does not stay open across a switch of document.
    connect(&m_loader, &VaraVadidEdodLoadedPDF::documentChanged, this, &FMWWatermarkSheetModel::stateChanged);
    connect(&m_loader, &VaraVadidEdodLoadedPDF::fileURLChanged, this, [this] {
        closeColorPanel();
        emit stateChanged();
    });
    connect(&m_selection, &FMWPageSelectionState::selectedChanged, this, &FMWWatermarkSheetModel::stateChanged);
    connect(&m_selection, &FMWPageSelectionState::focusedPageChanged, this, &FMWWatermarkSheetModel::stateChanged);
    connect(&m_imagePreviews, &FMWImagePreviewStore::revisionChanged, this, &FMWWatermarkSheetModel::stateChanged);
}

// Cancels a run still in progress. The work closure built in startExport captures copies and a
// shared string rather than this, so it does not depend on the model while it winds down.
FMWWatermarkSheetModel::~FMWWatermarkSheetModel() { m_operation.cancel(); }

// ---- Plain state ------------------------------------------------------------------------------------

#define TOLVANE_SET(member, value)                                                                                     \
    do {                                                                                                               \
        if ((member) == (value))                                                                                       \
            return;                                                                                                    \
        (member) = (value);                                                                                            \
        emit stateChanged();                                                                                           \
    } while (false)

void FMWWatermarkSheetModel::setContentKind(FMWWatermarkEditorContentKind kind)
{
    // Runs before the equality check, so choosing image closes the panel even if image is already
    // the current kind.
    if (kind == FMWWatermarkEditorContentKind::image)
        closeColorPanel();
    // TOLVANE_SET returns from the enclosing function when the value is unchanged, so nothing
    // placed after it can be relied on to run.
    TOLVANE_SET(m_contentKind, kind);
}

void FMWWatermarkSheetModel::setText(const QString& text) { TOLVANE_SET(m_text, text); }

void FMWWatermarkSheetModel::setMode(FMWWatermarkMode mode)
{
    // Choosing the current mode again must not reach applyModeDefaults, which would overwrite the
    // placement the user has set.
    if (mode == m_mode)
        return;
    m_mode = mode;
    applyModeDefaults(mode);
    // Still needed after applyModeDefaults, which returns without a signal when there is no
    // current page.
    emit stateChanged();
}

void FMWWatermarkSheetModel::setFontName(const QString& name) { TOLVANE_SET(m_fontName, name); }

void FMWWatermarkSheetModel::setFontSize(double size)
{
    // NaN would pass through std::clamp unchanged and never compare equal to itself, so it is
    // refused here. Infinity is refused too, instead of becoming the maximum.
    if (!finite(size))
        return;
    TOLVANE_SET(m_fontSize, std::clamp(size, minimumFontSize, maximumFontSize));
}

// Brings the stored size back into range, with 48, the same size resetDefaults uses, in place of a
// non-finite value. A size already in range causes no signal.
void FMWWatermarkSheetModel::commitFontSize()
{
    const double size = finite(m_fontSize) ? std::clamp(m_fontSize, minimumFontSize, maximumFontSize) : 48.0;
    TOLVANE_SET(m_fontSize, size);
}

void FMWWatermarkSheetModel::setWatermarkColor(const QColor& color) { TOLVANE_SET(m_color, color); }
// Opacity, rotation and the two spacings are stored as given. canExport is where their limits are
// tested, so an out-of-range value blocks the export rather than being altered here.
void FMWWatermarkSheetModel::setOpacity(double opacity) { TOLVANE_SET(m_opacity, opacity); }
void FMWWatermarkSheetModel::setRotation(double rotation) { TOLVANE_SET(m_rotation, rotation); }
void FMWWatermarkSheetModel::setHorizontalSpacing(double value) { TOLVANE_SET(m_horizontalSpacing, value); }
void FMWWatermarkSheetModel::setVerticalSpacing(double value) { TOLVANE_SET(m_verticalSpacing, value); }
void FMWWatermarkSheetModel::setHorizontalRepetitions(int value)
{
    // Out-of-range counts are pulled to the nearest limit: 0 becomes 1 and 20 becomes 12. At least
    // one repetition always remains.
    TOLVANE_SET(m_horizontalRepetitions, std::clamp(value, 1, 12));
}
void FMWWatermarkSheetModel::setVerticalRepetitions(int value)
{
    TOLVANE_SET(m_verticalRepetitions, std::clamp(value, 1, 16));
}
void FMWWatermarkSheetModel::setApplyScope(FMWWatermarkApplyScope scope) { TOLVANE_SET(m_applyScope, scope); }
void FMWWatermarkSheetModel::setRangeText(const QString& text) { TOLVANE_SET(m_rangeText, text); }
void FMWWatermarkSheetModel::setZoom(double zoom) { TOLVANE_SET(m_zoom, std::clamp(zoom, 0.5, 3.0)); }
void FMWWatermarkSheetModel::setOutputFolder(const QString& folder) { TOLVANE_SET(m_outputFolder, folder); }

#undef TOLVANE_SET

// Both conditions matter, because startExport reopens the file from its path and a document
// without a URL would leave it nothing to open.
bool FMWWatermarkSheetModel::showsEditor() const { return m_loader.hasDocument() && !m_loader.fileURL().isEmpty(); }

// ---- Pages and placements ---------------------------------------------------------------------------

int FMWWatermarkSheetModel::currentPageIndex() const
{
    // The focused page is clamped to the document: focus on index 7 in a five-page file gives 4,
    // and no focus gives 0. The result is also 0 when there are no pages, so callers must still
    // check page(index).
    const int count = m_loader.hasDocument() ? m_loader.document()->pageCount() : 0;
    if (count < 1)
        return 0;
    return std::min(std::max(m_selection.focusedPage().value_or(0), 0), count - 1);
}

// The shared bounds check for the placement code: no document or an index outside it gives
// nullopt, which callers treat as nothing to do.
std::optional<PdfPageGeometry> FMWWatermarkSheetModel::page(int index) const
{
    if (!m_loader.hasDocument() || index < 0 || index >= m_loader.document()->pageCount())
        return std::nullopt;
    return m_loader.document()->pageGeometry(index);
}

QRectF FMWWatermarkSheetModel::placementRect(int index, const PdfPageGeometry& geometry) const
{
    // A page's own placement wins. Otherwise the lowest-numbered page that has one serves as the
    // pattern, and defaultFractions is the last resort. With placements stored for pages 2 and 5,
    // page 5 uses its own and page 7 follows page 2, so moving the mark on page 2 also moves it on
    // page 7.
    const auto own = m_placements.constFind(index);
    if (own != m_placements.constEnd())
        return *own;
    if (!m_placements.isEmpty()) {
        const int lowest = m_placements.firstKey();
        if (const std::optional<PdfPageGeometry> source = page(lowest)) {
            // Going through fractions keeps the relative position and size when the two pages have
            // different crop boxes. Copying page coordinates directly could put the mark outside a
            // smaller page.
            const QRectF fractions = pageRectToNormalized(*source, PdfDisplayBox::crop, m_placements.first());
            return normalizedRectToPage(geometry, PdfDisplayBox::crop, fractions);
        }
    }
    return normalizedRectToPage(geometry, PdfDisplayBox::crop, defaultFractions);
}

std::optional<QRectF> FMWWatermarkSheetModel::currentPlacement() const
{
    const std::optional<PdfPageGeometry> current = page(currentPageIndex());
    if (!current)
        return std::nullopt;
    return placementRect(currentPageIndex(), *current);
}

void FMWWatermarkSheetModel::setCurrentPlacement(const QRectF& rect)
{
    const int index = currentPageIndex();
    const std::optional<PdfPageGeometry> current = page(index);
    if (!current)
        return;
    // Clamping to the crop box on entry keeps a dragged or typed rectangle within the bounds
    // canExport tests later.
    const QRectF clamped = clampRect(rect, pageBoxBounds(*current, PdfDisplayBox::crop));
    // value() returns an empty rectangle for a missing key, so contains() is needed to tell
    // "nothing stored" from "an equal rectangle is stored".
    if (m_placements.value(index) == clamped && m_placements.contains(index))
        return;
    m_placements.insert(index, clamped);
    emit stateChanged();
}

// Replaces the page's placement and emits every time, even if the rectangle is the same. Code that
// updates many pages writes to m_placements directly to avoid a signal per page.
void FMWWatermarkSheetModel::storeFractions(int index, const PdfPageGeometry& geometry, const QRectF& fractions)
{
    m_placements.insert(index, normalizedRectToPage(geometry, PdfDisplayBox::crop, fractions));
    emit stateChanged();
}

// The one place where the scope becomes page numbers; the summary, canExport and the export all
// use it. No document or an empty selection gives nullopt, but allPages on a document without
// pages gives an empty set, so callers test for both.
std::optional<QSet<int>> FMWWatermarkSheetModel::targetPageIndices() const
{
    if (!m_loader.hasDocument())
        return std::nullopt;
    switch (m_applyScope) {
    case FMWWatermarkApplyScope::currentPage:
        return QSet<int>{currentPageIndex()};
    case FMWWatermarkApplyScope::allPages: {
        QSet<int> all;
        for (int i = 0; i < m_loader.document()->pageCount(); ++i)
            all.insert(i);
        return all;
    }
    // A custom range has no page set of its own: applyCustomRange applies the text to m_selection,
    // and both scopes read that. Changing the selection afterwards therefore changes what a custom
    // range covers.
    case FMWWatermarkApplyScope::selectedPages:
    case FMWWatermarkApplyScope::customRange:
        break;
    }
    if (m_selection.selected().isEmpty())
        return std::nullopt;
    return m_selection.selected();
}

QString FMWWatermarkSheetModel::exportSummary() const
{
    const std::optional<QSet<int>> targets = targetPageIndices();
    if (!targets || targets->isEmpty())
        return QStringLiteral("No pages selected");
    const int count = static_cast<int>(targets->size());
    // Reaching this point proves that a document exists, since targetPageIndices gives nullopt
    // without one.
    const int pageCount = m_loader.document()->pageCount();
    // The comparison is by count, not by scope: selecting all 5 of 5 pages reads the same as the
    // allPages scope, and so does the current page of a one-page file.
    if (count == pageCount)
        return QStringLiteral("All ") + annotateRuns::pageCountText(pageCount);
    return annotateRuns::pageCountText(count);
}

bool FMWWatermarkSheetModel::canExport() const
{
    if (!m_loader.hasDocument())
        return false;
    // Text made only of spaces counts as empty. For image content this also guarantees that
    // m_imageURL is set, which the dereferences near the end rely on.
    if (m_contentKind == FMWWatermarkEditorContentKind::text ? m_text.trimmed().isEmpty() : !m_imageURL)
        return false;
    const std::optional<QSet<int>> targets = targetPageIndices();
    if (!targets || targets->isEmpty())
        return false;
    // Each target is checked, including pages whose placement is only inherited, because a
    // rectangle is exported for those too.
    for (int index : *targets) {
        const std::optional<PdfPageGeometry> geometry = page(index);
        if (!geometry)
            return false;
        // normalized() turns negative widths and heights into positive ones, so the edge
        // comparisons below see left before right.
        const QRectF r = placementRect(index, *geometry).normalized();
        const QRectF box = pageBoxBounds(*geometry, PdfDisplayBox::crop);
        if (!finite(r.x()) || !finite(r.y()) || !finite(r.width()) || !finite(r.height()) || r.width() <= 0
            || r.height() <= 0)
            return false;
        // QRectF's top() is the lower edge in page space.
        if (r.left() < box.left() || r.right() > box.right() || r.top() < box.top() || r.bottom() > box.bottom())
            return false;
    }
    // Zero is refused because the mark would be invisible; exactly 1 is allowed.
    if (!finite(m_opacity) || m_opacity <= 0 || m_opacity > 1)
        return false;
    if (!finite(m_rotation))
        return false;
    if (m_contentKind == FMWWatermarkEditorContentKind::text
        && (!finite(m_fontSize) || m_fontSize < minimumFontSize || m_fontSize > maximumFontSize))
        return false;
    // Tested in every mode, so a negative spacing blocks the export even when nothing is tiled.
    if (!finite(m_horizontalSpacing) || m_horizontalSpacing < 0 || !finite(m_verticalSpacing) || m_verticalSpacing < 0)
        return false;
    if (m_contentKind == FMWWatermarkEditorContentKind::image
        && (!m_imagePreviews.record(*m_imageURL) || m_imagePreviews.isFailed(*m_imageURL)))
        return false;
    return true;
}

void FMWWatermarkSheetModel::prepareLoadedDocument()
{
    if (!m_loader.hasDocument() || m_loader.document()->pageCount() < 1)
        return;
    // Only an unfocused selection is set up, so calling this again keeps the user's current page
    // and selection. The reset tells the selection its page count before the first page is
    // clicked.
    if (!m_selection.focusedPage()) {
        m_selection.reset(m_loader.document()->pageCount(), false);
        m_selection.click(0, 0);
    }
    const int index = currentPageIndex();
    // Gives the current page a stored placement, which other pages then inherit through
    // placementRect until they get their own. An existing one is left alone.
    if (!m_placements.contains(index)) {
        if (const std::optional<PdfPageGeometry> geometry = page(index))
            storeFractions(index, *geometry, defaultFractions);
    }
}

void FMWWatermarkSheetModel::applyModeDefaults(FMWWatermarkMode mode)
{
    const int index = currentPageIndex();
    const std::optional<PdfPageGeometry> geometry = page(index);
    if (!geometry)
        return;
    // Rectangles are fractions of the crop box. Full page spans 0.08 to 0.92 across and 0.10 to
    // 0.90 up, so it is centred. Only the current page's placement is replaced; other stored
    // placements stay.
    switch (mode) {
    case FMWWatermarkMode::single:
        storeFractions(index, *geometry, defaultFractions);
        break;
    case FMWWatermarkMode::fullPage:
        storeFractions(index, *geometry, QRectF(0.08, 0.10, 0.84, 0.80));
        // Raises small sizes without shrinking large ones: 48 becomes 120, while 150 stays.
        m_fontSize = std::max(m_fontSize, 120.0);
        m_rotation = 45;
        break;
    case FMWWatermarkMode::tiled:
        storeFractions(index, *geometry, QRectF(0.08, 0.08, 0.20, 0.07));
        m_rotation = 30;
        break;
    }
    // storeFractions has already emitted, but before font size and rotation changed, so listeners
    // need this second signal to see the final values.
    emit stateChanged();
}

// applyPlacementPreset compares against these exact strings, so a renamed or translated entry must
// be changed there too or it does nothing.
const QStringList& FMWWatermarkSheetModel::presetNames()
{
    static const QStringList names{QStringLiteral("Top left"), QStringLiteral("Centre"), QStringLiteral("Bottom right"),
                                   QStringLiteral("Diagonal")};
    return names;
}

void FMWWatermarkSheetModel::applyPlacementPreset(const QString& preset)
{
    const int index = currentPageIndex();
    const std::optional<PdfPageGeometry> geometry = page(index);
    if (!geometry)
        return;
    // The only preset that touches mode and rotation; the others just move the rectangle. It calls
    // this method again with "Centre", which does not match this branch, so the recursion is one
    // level deep.
    if (preset == QLatin1String("Diagonal")) {
        const bool modeChanges = m_mode != FMWWatermarkMode::single;
        m_mode = FMWWatermarkMode::single;
        m_rotation = 45;
        applyPlacementPreset(QStringLiteral("Centre"));
        if (modeChanges)
            applyModeDefaults(FMWWatermarkMode::single);
        emit stateChanged();
        return;
    }
    // Origins are lower-left corners, with y growing upwards, for a box of 0.38 by 0.12. Top left
    // ends at 0.82 + 0.12 = 0.94, leaving 0.06 above. Centre has its middle at 0.31 + 0.19 = 0.5
    // and 0.44 + 0.06 = 0.5. Bottom right ends at 0.56 + 0.38 = 0.94. An unknown name changes
    // nothing.
    QPointF origin;
    if (preset == QLatin1String("Top left"))
        origin = QPointF(0.06, 0.82);
    else if (preset == QLatin1String("Centre"))
        origin = QPointF(0.31, 0.44);
    else if (preset == QLatin1String("Bottom right"))
        origin = QPointF(0.56, 0.06);
    else
        return;
    storeFractions(index, *geometry, QRectF(origin, QSizeF(0.38, 0.12)));
}

void FMWWatermarkSheetModel::applyPlacementToSelectedPages()
{
    const int index = currentPageIndex();
    const std::optional<PdfPageGeometry> current = page(index);
    if (!current)
        return;
    // Taken once, before any insert: the current page may be inheriting its rectangle from a page
    // that the loop is about to overwrite.
    const QRectF fractions = pageRectToNormalized(*current, PdfDisplayBox::crop, placementRect(index, *current));
    QList<int> selected = m_selection.selected().values();
    std::sort(selected.begin(), selected.end());
    for (int target : selected) {
        // Inserts directly instead of using storeFractions, so the whole batch causes one signal.
        // Selected indices outside the document are skipped.
        if (const std::optional<PdfPageGeometry> geometry = page(target))
            m_placements.insert(target, normalizedRectToPage(*geometry, PdfDisplayBox::crop, fractions));
    }
    emit stateChanged();
}

void FMWWatermarkSheetModel::applyCustomRange()
{
    // If the text is rejected, the scope stays as it was and only the invalid flag is raised. The
    // signal goes out either way, so a message can appear or clear.
    const bool valid = m_selection.applyRangeText(m_rangeText);
    m_customRangeIsInvalid = !valid;
    if (valid)
        m_applyScope = FMWWatermarkApplyScope::customRange;
    emit stateChanged();
}

void FMWWatermarkSheetModel::customRangeAppliedFromToolbar()
{
    // The range text is not parsed here; the pages come from m_selection. Clearing the flag drops
    // an error left by an earlier failed entry.
    m_applyScope = FMWWatermarkApplyScope::customRange;
    m_customRangeIsInvalid = false;
    emit stateChanged();
}

void FMWWatermarkSheetModel::chooseWatermarkImage()
{
    const QStringList chosen = pdfChoosers::chooseImageFiles(false);
    // An empty list leaves the present image in place.
    if (!chosen.isEmpty())
        setWatermarkImage(QUrl::fromLocalFile(chosen.first()));
}

void FMWWatermarkSheetModel::setWatermarkImage(const QUrl& url)
{
    // The suffix is lower-cased first, so "PHOTO.JPG" is matched as "jpg". A file that fails the
    // test leaves the current image untouched.
    if (!imagesToPDFExtensions().contains(QFileInfo(url.toLocalFile()).suffix().toLower()))
        return;
    // The old preview is removed before the new one is requested. In the opposite order, choosing
    // the same file again would remove the entry just requested.
    if (m_imageURL)
        m_imagePreviews.remove(*m_imageURL);
    m_imageURL = url;
    m_imagePreviews.request(url);
    emit stateChanged();
}

// ---- Lifecycle --------------------------------------------------------------------------------------

void FMWWatermarkSheetModel::closeColorPanel()
{
    // The callback is optional, so the model also works with no panel attached.
    if (m_closeColorPanel)
        m_closeColorPanel();
}

// Shared by closeSheet and resetForNewRun. It stops work and drops thumbnails and previews but
// leaves the document and settings alone.
void FMWWatermarkSheetModel::tearDownSheet()
{
    closeColorPanel();
    m_operation.cancel();
    m_thumbnails.reset();
    m_imagePreviews.reset();
}

void FMWWatermarkSheetModel::closeSheet(const std::function<void()>& dismiss)
{
    tearDownSheet();
    // Runs last, after all use of the members, so a callback that deletes the sheet, and the model
    // with it, does no harm.
    if (dismiss)
        dismiss();
}

// Assigns members directly and emits nothing; the caller signals once when everything is
// consistent. The output folder is not reset, so the user's choice carries over to the next run.
void FMWWatermarkSheetModel::resetDefaults()
{
    m_contentKind = FMWWatermarkEditorContentKind::text;
    m_text.clear();
    m_imageURL.reset();
    m_mode = FMWWatermarkMode::single;
    m_fontName = defaultFontName();
    m_fontSize = 48;
    m_color = Qt::black;
    m_opacity = 0.14;
    m_rotation = 45;
    m_horizontalSpacing = 24;
    m_verticalSpacing = 24;
    m_horizontalRepetitions = 3;
    m_verticalRepetitions = 4;
    m_applyScope = FMWWatermarkApplyScope::allPages;
    m_rangeText.clear();
    m_customRangeIsInvalid = false;
    m_placements.clear();
    m_zoom = 1.0;
}

void FMWWatermarkSheetModel::resetForNewRun()
{
    // Cancels the running job before the document and settings are cleared.
    tearDownSheet();
    m_loader.reset();
    m_selection.reset(0, false);
    resetDefaults();
    setPhase(VaraVadidEdodPhase::configuring());
    emit stateChanged();
}

QStringList FMWWatermarkSheetModel::reportFileNames() const
{
    // The list has exactly one entry, which is an empty string when no file is loaded.
    return {m_loader.fileURL().isEmpty() ? QString() : QFileInfo(m_loader.filePath()).fileName()};
}

// ---- Export -----------------------------------------------------------------------------------------

FMWRGBAColor FMWWatermarkSheetModel::watermarkRGBAColor(const QColor& color)
{
    // Converts other colour models, such as HSV, to RGB before the components are read. An invalid
    // colour becomes opaque black.
    const QColor rgb = color.toRgb();
    if (!rgb.isValid())
        return {0, 0, 0, 1};
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

std::optional<FMWWatermarkConfiguration> FMWWatermarkSheetModel::exportConfiguration() const
{
    // Checks its own preconditions instead of relying on canExport: no target pages, or image
    // content without a file, gives nullopt.
    const std::optional<QSet<int>> targets = targetPageIndices();
    if (!targets || targets->isEmpty())
        return std::nullopt;
    FMWWatermarkConfiguration c;
    if (m_contentKind == FMWWatermarkEditorContentKind::image) {
        if (!m_imageURL)
            return std::nullopt;
        c.content = FMWWatermarkContent::makeImage(*m_imageURL);
    } else {
        c.content = FMWWatermarkContent::makeText(m_text);
    }
    c.mode = m_mode;
    c.fontName = m_fontName;
    c.fontWeight = FMWWatermarkFontWeight::bold;
    c.fontSize = std::max(m_fontSize, minimumFontSize);
    c.color = watermarkRGBAColor(m_color);
    // Values are forced into range here as well, so an opacity of 0 becomes 0.01 and a negative
    // spacing below becomes 0.
    c.opacity = std::clamp(m_opacity, 0.01, 1.0);
    c.rotationDegrees = m_rotation;
    c.affectedPageIndices = *targets;
    // Inherited and default placements are resolved now, so the writer gets explicit rectangles
    // and needs no knowledge of the fallback order in placementRect.
    for (int index : *targets) {
        const std::optional<PdfPageGeometry> geometry = page(index);
        if (!geometry)
            continue;
        // The writer takes the rectangle as displayed: the media box turned upright, at the origin.
        const QRectF displayed =
            pageBoxTransform(*geometry, PdfDisplayBox::media).mapRect(placementRect(index, *geometry)).normalized();
        c.pagePlacements.insert(index, FMWWatermarkPlacement{displayed, std::nullopt});
    }
    c.horizontalSpacing = std::max(m_horizontalSpacing, 0.0);
    c.verticalSpacing = std::max(m_verticalSpacing, 0.0);
    c.horizontalRepetitions = m_horizontalRepetitions;
    c.verticalRepetitions = m_verticalRepetitions;
    return c;
}

void FMWWatermarkSheetModel::startExport()
{
    if (!m_loader.hasDocument() || m_loader.fileURL().isEmpty())
        return;
    const std::optional<QSet<int>> targets = targetPageIndices();
    if (!targets || targets->isEmpty())
        return;
    closeColorPanel();
    // Everything the job needs is copied into locals first, so later edits to the model cannot
    // change an export already under way.
    const QString path = m_loader.filePath();
    const QString password = m_loader.documentPassword();
    const QString folder = m_outputFolder;
    // completeBaseName drops only the last suffix: "report.v2.pdf" gives "report.v2".
    const QString base = pdfOutput::outputBaseName(QFileInfo(path).completeBaseName());
    const std::optional<FMWWatermarkConfiguration> configuration = exportConfiguration();
    if (!configuration)
        return;
    const int pageSetSize = static_cast<int>(targets->size());

    const FMWWatermarkConfiguration c = *configuration;
    // The final path is known only inside the job, so a shared string carries it to the finishing
    // closure and stays alive as long as either closure does.
    auto written = std::make_shared<QString>();
    auto work = [path, password, folder, base, c, written](const CancelToken& cancel) {
        PdfDocument document = openPDF(path, password, cancel);
        // The free name is looked up inside the job, right before writing, rather than when the
        // button is pressed.
        const QString destination = pdfOutput::availableOutputPath(folder, base, QStringLiteral("watermarked"));
        writeWatermarkedPDF(std::move(document), c, destination, cancel);
        *written = destination;
    };
    auto finished = [written, base, pageSetSize] {
        const QString message = QStringLiteral("Added a watermark to %1.")
                                    .arg(annotateRuns::pageCountText(pageSetSize));
        return Finished{VaraVadidEdodSuccess{{QUrl::fromLocalFile(*written)}, std::nullopt, std::nullopt, message},
                        {base}};
    };
    // Handing over m_operation ties this run to the handle that tearDownSheet and the destructor
    // cancel.
    run(VaraVadidEdodPhase::running(0.3, QStringLiteral("Adding watermark…")), work, finished, &m_operation);
}

} // namespace tolvane
