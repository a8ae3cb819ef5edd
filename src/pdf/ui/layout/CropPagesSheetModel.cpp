/*
 * Keeps crop rectangles by page index for the open PDF and exports the pages in scope to a new
 * file. Edits go into m_cropBoxes and announce stateChanged; a page without an entry falls back to
 * its own crop box. canRun and startRun both take their rectangles from targetCropRects, so the
 * check and the export follow the same scope. A change of document drops crops and selection
 * before prepareEditor seeds the first page. A run works on copies of the state and opens the file
 * again by itself.
 */
#include "pdf/ui/layout/CropPagesSheetModel.h"

#include "pdf/core/PdfPageGeometryMapping.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/layout/CropGeometry.h"
#include "pdf/ui/pages/PageToolSheetModel.h"

#include <QFileInfo>
#include <algorithm>
#include <memory>

namespace tolvane {

CropPagesSheetModel::CropPagesSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, QObject* parent)
    : LayoutSheetModel(VaraVadidEdodTool::cropPages, history, jobs, parent), m_loader(jobs), m_operation(jobs)
{
    connect(&m_loader, &VaraVadidEdodLoadedPDF::documentChanged, this, &CropPagesSheetModel::documentChanged);
    connect(&m_selection, &FMWPageSelectionState::selectedChanged, this, &LayoutSheetModel::stateChanged);
    connect(&m_selection, &FMWPageSelectionState::focusedPageChanged, this, &LayoutSheetModel::stateChanged);
}

// The destructor's body runs before the members are destroyed, so the controller can still be told
// to cancel.
CropPagesSheetModel::~CropPagesSheetModel() { m_operation.cancel(); }

void CropPagesSheetModel::documentChanged()
{
    // Crops and marks belong to the file they were made on.
    m_cropBoxes.clear();
    m_selection.reset(0, false); // no focus: the editor focuses page 1 of the new file
    // Has to follow both resets: it focuses a page only when none is focused, and the crop it
    // seeds would otherwise be cleared again.
    prepareEditor();
    emit stateChanged();
}

void CropPagesSheetModel::setZoom(double zoom)
{
    // Clamping comes before the comparison, so zooming on at a limit changes nothing and sends no
    // signal: at 3.0, a request for 3.5 becomes 3.0 and returns.
    zoom = std::clamp(zoom, minimumZoom, maximumZoom);
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    emit stateChanged();
}

int CropPagesSheetModel::pageCount() const { return m_loader.hasDocument() ? m_loader.document()->pageCount() : 0; }

std::optional<PdfPageGeometry> CropPagesSheetModel::page(int index) const
{
    if (index < 0 || index >= pageCount())
        return std::nullopt;
    return m_loader.document()->pageGeometry(index);
}

int CropPagesSheetModel::currentPageIndex() const
{
    const int count = pageCount();
    if (count == 0)
        return 0;
    // The focus may be unset or lie past the end: no focus gives page 0, and focus 9 in a document
    // of 4 pages gives 3. Without a document the result is 0 as well, so callers still need page()
    // to tell whether that page exists.
    return std::min(count - 1, std::max(0, m_selection.focusedPage().value_or(0)));
}

QRectF CropPagesSheetModel::currentCropRect() const
{
    const int index = currentPageIndex();
    if (const auto found = m_cropBoxes.constFind(index); found != m_cropBoxes.cend())
        return *found;
    const std::optional<PdfPageGeometry> geometry = page(index);
    return geometry ? geometry->cropBox : QRectF();
}

int CropPagesSheetModel::targetedPageCount() const
{
    if (!m_loader.hasDocument())
        return 0;
    switch (m_applyScope) {
    case FMWVisualCropApplyScope::currentPage:
        return 1;
    case FMWVisualCropApplyScope::selectedPages:
        return int(m_selection.selected().size());
    case FMWVisualCropApplyScope::allPages:
        return pageCount();
    }
    return 0;
}

bool CropPagesSheetModel::isEncrypted() const { return m_loader.hasDocument() && m_loader.document()->isEncrypted(); }

void CropPagesSheetModel::setCrop(int index, const QRectF& rect)
{
    // Stores the rectangle as given. Clamping is up to the caller, and validity is judged later by
    // currentCropIsValid and canRun.
    m_cropBoxes.insert(index, rect);
    emit stateChanged();
}

void CropPagesSheetModel::setCurrentCropRect(const QRectF& rect)
{
    const int index = currentPageIndex();
    if (const std::optional<PdfPageGeometry> geometry = page(index))
        setCrop(index, clampRect(rect, geometry->mediaBox));
}

void CropPagesSheetModel::resetCrop()
{
    const int index = currentPageIndex();
    if (const std::optional<PdfPageGeometry> geometry = page(index))
        setCrop(index, geometry->mediaBox);
}

void CropPagesSheetModel::trimCrop(double millimetres)
{
    const int index = currentPageIndex();
    if (const std::optional<PdfPageGeometry> geometry = page(index)) {
        // Measured from the media box, not from the present crop, so a second trim gives the same
        // result. The default 5 mm is about 14.17 points a side, which leaves 583.65 × 763.65 of a
        // 612 × 792 page.
        const double inset = millimetres * pointsPerMillimetre;
        setCrop(index, geometry->mediaBox.adjusted(inset, inset, -inset, -inset));
    }
}

void CropPagesSheetModel::centreCrop()
{
    const int index = currentPageIndex();
    if (const std::optional<PdfPageGeometry> geometry = page(index)) {
        const QRectF media = geometry->mediaBox;
        // A tenth off each side leaves the middle 80 percent: a 600 × 800 media box gives 480 ×
        // 640, inset by 60 and 80. The present crop plays no part.
        const double dx = 0.1 * media.width();
        const double dy = 0.1 * media.height();
        setCrop(index, media.adjusted(dx, dy, -dx, -dy));
    }
}

void CropPagesSheetModel::keepCurrentCrop()
{
    const int index = currentPageIndex();
    // Turns the fallback into an entry of its own: a page showing its plain crop box gets that box
    // stored, and a page already cropped keeps its rectangle.
    if (page(index))
        setCrop(index, currentCropRect());
}

void CropPagesSheetModel::applyCropToPages(const QSet<int>& pages)
{
    const std::optional<PdfPageGeometry> current = page(currentPageIndex());
    if (!current)
        return;
    // Taken before the loop, which may overwrite the current page's own entry. The fractions refer
    // to the displayed media box, so pages of other sizes get the same relative area: on unrotated
    // pages, x 60 to 540 of a width of 600 becomes 40 to 360 of a width of 400.
    const QRectF normalized = pageRectToNormalized(*current, PdfDisplayBox::media, currentCropRect());
    QList<int> sorted(pages.begin(), pages.end());
    std::sort(sorted.begin(), sorted.end());
    // Inserts directly instead of through setCrop, so listeners get one signal after the last page
    // and not one per page. Indexes the document does not have are skipped.
    for (int index : std::as_const(sorted)) {
        if (const std::optional<PdfPageGeometry> target = page(index))
            m_cropBoxes.insert(index, normalizedRectToPage(*target, PdfDisplayBox::media, normalized));
    }
    emit stateChanged();
}

void CropPagesSheetModel::setScope(FMWVisualCropApplyScope scope)
{
    m_applyScope = scope;
    emit stateChanged();
}

void CropPagesSheetModel::chooseCurrentPageOnly()
{
    keepCurrentCrop();
    setScope(FMWVisualCropApplyScope::currentPage);
}

void CropPagesSheetModel::chooseSelectedPages()
{
    if (m_selection.selected().isEmpty())
        return; // the button is disabled then
    // The current page supplies the crop even when it is not selected itself. The copy is made
    // once: a page selected afterwards is in scope, but exports with its own stored crop or crop
    // box.
    applyCropToPages(m_selection.selected());
    setScope(FMWVisualCropApplyScope::selectedPages);
}

void CropPagesSheetModel::chooseAllPages()
{
    QSet<int> all;
    for (int i = 0; i < pageCount(); ++i)
        all.insert(i);
    applyCropToPages(all);
    setScope(FMWVisualCropApplyScope::allPages);
}

bool CropPagesSheetModel::currentCropIsValid() const
{
    const std::optional<PdfPageGeometry> geometry = page(currentPageIndex());
    return geometry && cropGeometry::isValidCrop(currentCropRect(), geometry->mediaBox);
}

std::optional<QMap<int, QRectF>> CropPagesSheetModel::targetCropRects() const
{
    // The result is all or nothing: no document, an empty selection or one index without a page
    // gives no map, never a partial one.
    if (!m_loader.hasDocument())
        return std::nullopt;
    QList<int> pages;
    switch (m_applyScope) {
    case FMWVisualCropApplyScope::currentPage:
        pages = {currentPageIndex()};
        break;
    case FMWVisualCropApplyScope::selectedPages: {
        // Held in a local so that begin() and end() below belong to the same set.
        const QSet<int> selected = m_selection.selected();
        if (selected.isEmpty())
            return std::nullopt;
        pages = QList<int>(selected.begin(), selected.end());
        break;
    }
    case FMWVisualCropApplyScope::allPages:
        for (int i = 0; i < pageCount(); ++i)
            pages << i;
        break;
    }
    QMap<int, QRectF> map;
    for (int index : std::as_const(pages)) {
        const std::optional<PdfPageGeometry> geometry = page(index);
        if (!geometry)
            return std::nullopt;
        // A page never edited goes into the export with its existing crop box.
        map.insert(index, m_cropBoxes.value(index, geometry->cropBox));
    }
    return map;
}

bool CropPagesSheetModel::canRun() const
{
    const std::optional<QMap<int, QRectF>> map = targetCropRects();
    if (!map || map->isEmpty())
        return false;
    // One invalid page stops the whole run. With all pages in scope, a single page whose media box
    // is under 50 points on a side is enough, even if its crop was never touched.
    for (auto it = map->cbegin(); it != map->cend(); ++it) {
        const std::optional<PdfPageGeometry> geometry = page(it.key());
        if (!geometry || !cropGeometry::isValidCrop(it.value(), geometry->mediaBox))
            return false;
    }
    return true;
}

void CropPagesSheetModel::prepareEditor()
{
    const int count = pageCount();
    if (count == 0)
        return;
    // A missing focus marks a fresh document, since documentChanged resets the selection without
    // one; later calls leave the user's page alone. The reset to the real page count comes before
    // page 0 is clicked.
    if (!m_selection.focusedPage()) {
        m_selection.reset(count, false);
        m_selection.click(0, 0);
    }
    const int index = currentPageIndex();
    // An existing crop is never overwritten. Nothing is signalled from here, so the caller emits
    // stateChanged, as documentChanged does.
    if (!m_cropBoxes.contains(index))
        if (const std::optional<PdfPageGeometry> geometry = page(index))
            m_cropBoxes.insert(index, geometry->cropBox);
}

void CropPagesSheetModel::startRun()
{
    const std::optional<QMap<int, QRectF>> map = targetCropRects();
    // isConfiguring() keeps a second start from getting through while a run is under way. The map
    // is tested here because it is dereferenced below.
    if (!isConfiguring() || !m_loader.hasDocument() || m_loader.fileURL().isEmpty() || !canRun() || !map)
        return;
    // The work captures these values as copies, so edits made in the sheet during the run do not
    // reach the export.
    const QString source = m_loader.filePath();
    const QString password = m_loader.documentPassword();
    const int pages = pageCount();
    const QString folder = outputFolder();
    const QString base = layoutRuns::baseNameOf(source);
    const int targeted = int(map->size());

    // Carries the path of the written file from the work to the finished step. Both lambdas
    // outlive this function, so they share ownership of the string, and finished may read it only
    // once the work has set it.
    auto written = std::make_shared<QString>();
    auto finished = [written, base, targeted] {
        const QString message = targeted == 1 ? tr("Cropped 1 page.") : tr("Cropped %1 pages.").arg(targeted);
        return Finished{VaraVadidEdodSuccess{{QUrl::fromLocalFile(*written)}, std::nullopt, std::nullopt, message},
                        {base}};
    };
    const QMap<int, QRectF> rects = *map;
    auto work = [=](const CancelToken& token) {
        PdfDocument cropped = cropPages(openPDF(source, password, token), rects, token);
        *written = writeNewPDF(std::move(cropped), folder, base, QStringLiteral("cropped"), pages,
                               tr("Could not save the cropped PDF."), token);
    };
    run(VaraVadidEdodPhase::running(0.3, tr("Cropping %1 pages…").arg(targeted)), work, finished, &m_operation);
}

void CropPagesSheetModel::runAgain()
{
    // The running export is cancelled before the state it came from is cleared. The rest goes back
    // to the values of a new sheet, except the output folder, which is left as it is.
    m_operation.cancel();
    m_loader.reset();
    m_selection.reset(0, false);
    m_cropBoxes.clear();
    m_applyScope = FMWVisualCropApplyScope::allPages;
    m_rangeText.clear();
    m_zoom = 1.0;
    setPhase(VaraVadidEdodPhase::configuring());
    emit stateChanged();
}

QStringList CropPagesSheetModel::reportFileNames() const
{
    // The list has one entry even without a file; that entry is then an empty string.
    return {m_loader.fileURL().isEmpty() ? QString() : QFileInfo(m_loader.filePath()).fileName()};
}

QString CropPagesSheetModel::pageHeader() const
{
    return tr("Page %1 of %2").arg(currentPageIndex() + 1).arg(pageCount());
}

QString CropPagesSheetModel::originCaption() const
{
    // In page space top() is the smaller y, so Y is the distance up to the crop's lower edge.
    // Values are rounded for display only: a stored 14.1732 reads 14.2.
    const QRectF r = currentCropRect().normalized();
    return tr("X %1 · Y %2").arg(r.left(), 0, 'f', 1).arg(r.top(), 0, 'f', 1);
}

QString CropPagesSheetModel::scopeChipText() const
{
    switch (m_applyScope) {
    case FMWVisualCropApplyScope::currentPage:
        return tr("Exporting the current page crop");
    case FMWVisualCropApplyScope::selectedPages:
        return tr("Exporting selected page crops");
    case FMWVisualCropApplyScope::allPages:
        return tr("Exporting crops for all pages");
    }
    return {};
}

QString CropPagesSheetModel::targetedChipText() const
{
    const int n = targetedPageCount();
    return n == 1 ? tr("1 page targeted") : tr("%1 pages targeted").arg(n);
}

} // namespace tolvane
