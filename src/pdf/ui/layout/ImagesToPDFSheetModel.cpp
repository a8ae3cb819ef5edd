/*
 * Holds the ordered list of images that become PDF pages, and turns it into a build. Edits look an
 * item up by id, change the list and emit stateChanged, from which views read everything again.
 * Readiness depends on both the settings and the preview store, so a loaded or failed preview also
 * counts as a state change. A run works on a copy of the list in a cancellable operation, and its
 * result is passed back through a shared path. The geometry helper at the top maps page rectangles
 * to the preview.
 */
#include "pdf/ui/layout/ImagesToPDFSheetModel.h"

#include "pdf/core/OutputFolder.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/core/VerifiedOutput.h"
#include "pdf/ui/home/PdfChoosers.h"
#include "platform/JobService.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <memory>

namespace tolvane {

namespace {

// The key for comparing files: "/a/./b.png" and "/a/b.png" become equal. The cleaning is purely
// textual, so a symbolic link and its target stay different.
QUrl standardised(const QUrl& url) { return QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile())); }

// Goes by the last suffix in lower case, so "photo.JPG" is tested as "jpg"; the file itself is not
// opened.
bool hasImageExtension(const QUrl& url)
{
    return imagesToPDFExtensions().contains(QFileInfo(url.toLocalFile()).suffix().toLower());
}

QString fileNameOf(const FMWImagePDFItem& item) { return QFileInfo(item.sourceURL.toLocalFile()).fileName(); }

constexpr double defaultCustomWidth = 612;
constexpr double defaultCustomHeight = 792;
// setCustomSide() raises smaller sides to this value, and pageSidesWithoutImage() refuses them.
constexpr double minimumCustomSide = 50;

// The page's sides before an image size is known, or nothing when the settings cannot make one.
std::optional<QSizeF> pageSidesWithoutImage(const FMWImagePDFSettings& settings)
{
    double a = 0, b = 0;
    switch (settings.pageSize.kind) {
    case FMWImagePageSize::Kind::image:
        return std::nullopt;
    case FMWImagePageSize::Kind::a4:
        a = 595.2755905511812, b = 841.8897637795276;
        break;
    case FMWImagePageSize::Kind::letter:
        a = 612, b = 792;
        break;
    case FMWImagePageSize::Kind::custom:
        a = settings.pageSize.width, b = settings.pageSize.height;
        // NaN compares false with everything and would pass the minimum test, hence the separate
        // finite checks.
        if (!std::isfinite(a) || !std::isfinite(b) || a < minimumCustomSide || b < minimumCustomSide)
            return std::nullopt;
        break;
    }
    // The orientation decides which side is the width, whatever order the size was given in: a
    // custom 800 × 600 in portrait becomes 600 × 800.
    const double shorter = std::min(a, b), longer = std::max(a, b);
    switch (settings.orientation) {
    case FMWImageOrientation::portrait:
        return QSizeF(shorter, longer);
    case FMWImageOrientation::landscape:
        return QSizeF(longer, shorter);
    case FMWImageOrientation::automatic:
        // Until the image is known the page may turn either way, so both sides take the shorter
        // length. Margins that fit this square fit both orientations: for letter that is 612 ×
        // 612.
        return QSizeF(shorter, shorter);
    }
    return std::nullopt;
}

} // namespace

// One scale for both axes keeps the page's proportions. A space of 600 × 800 gives a target of 560
// × 760; a 612 × 792 page is then limited by its width and drawn at about 560 × 724.7. A page
// without a positive size fills the target and leaves both scales at 0.
FMWImageCompositionGeometry FMWImageCompositionGeometry::fit(const QSizeF& page, const QSizeF& available)
{
    const QSizeF target(std::max(available.width() - 40, 220.0), std::max(available.height() - 40, 280.0));
    FMWImageCompositionGeometry g;
    g.pageHeight = page.height();
    if (page.width() > 0 && page.height() > 0) {
        const double scale = std::min(target.width() / page.width(), target.height() / page.height());
        g.drawnSize = page * scale;
        g.sx = g.drawnSize.width() / page.width();
        g.sy = g.drawnSize.height() / page.height();
    } else {
        g.drawnSize = target;
    }
    return g;
}

QRectF FMWImageCompositionGeometry::map(const QRectF& r) const
{
    // With y pointing up, QRectF's bottom() is the rectangle's upper edge on the page. On a 792
    // high page at scale 0.5, a rectangle with y 700 and height 50 starts at (792 - 750) * 0.5 =
    // 21 from the top of the view.
    return QRectF(r.left() * sx, (pageHeight - r.bottom()) * sy, r.width() * sx, r.height() * sy);
}

ImagesToPDFSheetModel::ImagesToPDFSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, QObject* parent)
    : LayoutSheetModel(VaraVadidEdodTool::imagesToPDF, history, jobs, parent),
      m_previews(*jobs.pool(JobService::Lane::loads)), m_operation(jobs)
{
    // isReadyForExport() reads the previews, so each new revision can change canRun().
    connect(&m_previews, &FMWImagePreviewStore::revisionChanged, this, &LayoutSheetModel::stateChanged);
}

ImagesToPDFSheetModel::~ImagesToPDFSheetModel() { m_operation.cancel(); }

// An id that matches no item falls back to the first one, so the result is empty only for an empty
// list.
std::optional<FMWImagePDFItem> ImagesToPDFSheetModel::selectedItem() const
{
    if (m_items.isEmpty())
        return std::nullopt;
    if (m_selectedID)
        for (const FMWImagePDFItem& item : m_items)
            if (item.id == *m_selectedID)
                return item;
    return m_items.first();
}

int ImagesToPDFSheetModel::indexOf(const QUuid& id) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].id == id)
            return i;
    return -1;
}

// The pointer goes into m_items and holds only until the list is next changed.
FMWImagePDFItem* ImagesToPDFSheetModel::find(const QUuid& id)
{
    const int index = indexOf(id);
    return index < 0 ? nullptr : &m_items[index];
}

void ImagesToPDFSheetModel::setMessage(const std::optional<QString>& message)
{
    m_validationMessage = message;
    emit stateChanged();
}

void ImagesToPDFSheetModel::addImages(const QList<QUrl>& urls)
{
    QList<QUrl> supported;
    for (const QUrl& url : urls)
        if (hasImageExtension(url))
            supported << url;
    QSet<QUrl> known;
    for (const FMWImagePDFItem& item : std::as_const(m_items))
        known.insert(standardised(item.sourceURL));
    QList<FMWImagePDFItem> added;
    for (const QUrl& url : std::as_const(supported)) {
        const QUrl key = standardised(url);
        if (known.contains(key))
            continue;
        // Recorded at once, so a file given twice in the same batch is also added only once.
        known.insert(key);
        FMWImagePDFItem item;
        item.sourceURL = url;
        added << item;
    }
    // Duplicates take precedence over unsupported files: for a.png, a.png and b.txt, two are
    // supported and one is added, so the duplicate note is shown. When nothing was skipped an
    // earlier message goes away.
    if (added.size() < supported.size())
        m_validationMessage = tr("Duplicate images were skipped so page order stays unambiguous.");
    else if (supported.size() < urls.size())
        m_validationMessage = tr("Some files were not supported images and were skipped.");
    else
        m_validationMessage.reset();
    m_items += added;
    if (!m_selectedID) {
        if (!added.isEmpty())
            m_selectedID = added.first().id;
        else if (!m_items.isEmpty())
            m_selectedID = m_items.first().id;
    }
    emit stateChanged();
}

void ImagesToPDFSheetModel::chooseImages()
{
    const QStringList paths = pdfChoosers::chooseImageFiles(true);
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    addImages(urls);
}

void ImagesToPDFSheetModel::selectImage(const QUuid& id)
{
    m_selectedID = id;
    emit stateChanged();
}

void ImagesToPDFSheetModel::rotateItem(const QUuid& id, int degrees)
{
    if (FMWImagePDFItem* item = find(id)) {
        // The remainder keeps its sign in C++: 270 + 90 gives 0, while 0 - 90 stays -90.
        item->rotationDegrees = (item->rotationDegrees + degrees) % 360;
        emit stateChanged();
    }
}

void ImagesToPDFSheetModel::replaceImage(const QUuid& id)
{
    const QStringList chosen = pdfChoosers::chooseImageFiles(false);
    replaceImageWith(id, chosen.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl::fromLocalFile(chosen.first())));
}

void ImagesToPDFSheetModel::replaceImageWith(const QUuid& id, const std::optional<QUrl>& url)
{
    bool usedElsewhere = false;
    if (url)
        for (const FMWImagePDFItem& other : std::as_const(m_items))
            if (other.id != id && standardised(other.sourceURL) == standardised(*url))
                usedElsewhere = true;
    FMWImagePDFItem* item = find(id);
    // Each of these cases leaves the item untouched and shows the same message.
    if (!url || !hasImageExtension(*url) || usedElsewhere || !item) {
        setMessage(tr("Choose a supported image that is not already in the page list."));
        return;
    }
    // The old preview is removed while the item still holds its address. Only the source changes
    // after that: id, rotation and settings stay.
    m_previews.remove(item->sourceURL);
    item->sourceURL = *url;
    m_previews.request(*url);
    setMessage(std::nullopt);
}

void ImagesToPDFSheetModel::removeImage(const QUuid& id)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    const FMWImagePDFItem removed = m_items.takeAt(index);
    m_previews.remove(removed.sourceURL);
    // The selection passes to the item that moved into the gap, or to the new last one. With A, B,
    // C, removing a selected B selects C, and removing a selected C selects B.
    if (m_selectedID == id) {
        if (index < m_items.size())
            m_selectedID = m_items[index].id;
        else if (!m_items.isEmpty())
            m_selectedID = m_items.last().id;
        else
            m_selectedID.reset();
    }
    emit stateChanged();
}

void ImagesToPDFSheetModel::moveItem(const QUuid& id, int offset)
{
    const int i = indexOf(id);
    if (offset == 0 || i < 0)
        return;
    // Clamped to the list, so with 3 items a move from 1 by 5 ends at 2. A move that changes
    // nothing emits no signal.
    const int target = std::max(0, std::min(i + offset, int(m_items.size()) - 1));
    if (target == i)
        return;
    m_items.move(i, target);
    emit stateChanged();
}

double ImagesToPDFSheetModel::customSide(const QUuid& id, Qt::Orientation side) const
{
    const int index = indexOf(id);
    if (index >= 0 && m_items[index].settings.pageSize.kind == FMWImagePageSize::Kind::custom) {
        const FMWImagePageSize& size = m_items[index].settings.pageSize;
        return side == Qt::Horizontal ? size.width : size.height;
    }
    return side == Qt::Horizontal ? defaultCustomWidth : defaultCustomHeight;
}

// Setting one side makes the page custom, with the other side read through customSide(). On an A4
// page a width of 300 gives 300 × 792, not 300 by the A4 height; a width of 20 is stored as 50.
void ImagesToPDFSheetModel::setCustomSide(const QUuid& id, Qt::Orientation side, double value)
{
    if (!find(id))
        return;
    double width = customSide(id, Qt::Horizontal);
    double height = customSide(id, Qt::Vertical);
    (side == Qt::Horizontal ? width : height) = value;
    auto atLeastMinimum = [](double v) { return std::isnan(v) || v < minimumCustomSide ? minimumCustomSide : v; };
    setSetting(id, &FMWImagePDFSettings::pageSize,
               FMWImagePageSize::custom(atLeastMinimum(width), atLeastMinimum(height)));
}

FMWImagePageSize ImagesToPDFSheetModel::customChoice(const QUuid& id) const
{
    return FMWImagePageSize::custom(customSide(id, Qt::Horizontal), customSide(id, Qt::Vertical));
}

double ImagesToPDFSheetModel::margin(const QUuid& id, double FMWImageMargins::*side) const
{
    const int index = indexOf(id);
    return index < 0 ? 0 : m_items[index].settings.margins.*side;
}

void ImagesToPDFSheetModel::setMargin(const QUuid& id, double FMWImageMargins::*side, double value)
{
    if (FMWImagePDFItem* item = find(id)) {
        // isReadyForExport() refuses negative and NaN margins, so they are turned into 0 here.
        item->settings.margins.*side = (std::isnan(value) || value < 0) ? 0 : value;
        emit stateChanged();
    }
}

void ImagesToPDFSheetModel::applySettingsToAll(const QUuid& id)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    // A copy, because the loop writes to the source item as well. Rotation is kept outside the
    // settings and is not spread to the others.
    const FMWImagePDFSettings settings = m_items[index].settings;
    for (FMWImagePDFItem& item : m_items)
        item.settings = settings;
    emit stateChanged();
}

QString ImagesToPDFSheetModel::beginImageDrag(const QUuid& id)
{
    // Drops are resolved from this id; the returned text is only the payload.
    m_draggedID = id;
    return id.toString(QUuid::WithoutBraces).toUpper();
}

void ImagesToPDFSheetModel::cardDropEntered(const QUuid& target)
{
    m_dropTargetID = target;
    emit stateChanged();
}

void ImagesToPDFSheetModel::cardDropExited(const QUuid& target)
{
    // Another card may be entered before this one reports its exit; the late exit must not clear
    // the newer target.
    if (m_dropTargetID == target) {
        m_dropTargetID.reset();
        emit stateChanged();
    }
}

bool ImagesToPDFSheetModel::performCardDrop(const QUuid& target)
{
    bool moved = false;
    const int from = m_draggedID ? indexOf(*m_draggedID) : -1;
    const int to = indexOf(target);
    if (m_draggedID && *m_draggedID != target && from >= 0 && to >= 0) {
        const FMWImagePDFItem item = m_items.takeAt(from);
        // The item lands in front of the target. Taking it out shifts later items down by one: in
        // A, B, C, D, dropping A on C inserts at 1 and gives B, A, C, D, while dropping D on B
        // needs no shift and gives A, D, B, C.
        m_items.insert(from < to ? to - 1 : to, item);
        moved = true;
    }
    m_draggedID.reset();
    m_dropTargetID.reset();
    emit stateChanged();
    return moved;
}

void ImagesToPDFSheetModel::endDropEntered()
{
    m_dropTargetID.reset();
    m_isEndDropTarget = true;
    emit stateChanged();
}

void ImagesToPDFSheetModel::endDropExited()
{
    m_isEndDropTarget = false;
    emit stateChanged();
}

bool ImagesToPDFSheetModel::performEndDrop()
{
    bool moved = false;
    const int from = m_draggedID ? indexOf(*m_draggedID) : -1;
    // With no dragged item the index is -1, and the last item is already in place; both cases only
    // clear the drag.
    if (from >= 0 && from != m_items.size() - 1) {
        m_items.append(m_items.takeAt(from));
        moved = true;
    }
    clearDrag();
    return moved;
}

void ImagesToPDFSheetModel::dragEnded() { clearDrag(); }

// Can run twice for one drag, from performEndDrop() and then dragEnded(); the second call finds
// nothing left to clear and only emits again.
void ImagesToPDFSheetModel::clearDrag()
{
    m_draggedID.reset();
    m_dropTargetID.reset();
    m_isEndDropTarget = false;
    emit stateChanged();
}

// Failed previews and bad margins rule an item out first. Once the pixel size is known the real
// layout decides; before that the answer is provisional and rests on the settings alone, so it can
// change when the preview arrives.
bool ImagesToPDFSheetModel::isReadyForExport(const FMWImagePDFItem& item) const
{
    if (m_previews.isFailed(item.sourceURL))
        return false;
    const FMWImageMargins& m = item.settings.margins;
    for (double v : {m.top, m.bottom, m.left, m.right})
        if (!std::isfinite(v) || v < 0)
            return false;
    if (const std::optional<FMWImagePreviewStore::Record> record = m_previews.record(item.sourceURL))
        return bool(layoutImagePage(item, record->pixelSize.width(), record->pixelSize.height()));
    if (item.settings.pageSize.kind == FMWImagePageSize::Kind::image)
        return item.settings.orientation == FMWImageOrientation::automatic;
    const std::optional<QSizeF> page = pageSidesWithoutImage(item.settings);
    // Strictly greater, so some printable area must remain: on a 612 wide page, left and right
    // margins adding up to 612 are refused.
    return page && page->width() > m.left + m.right && page->height() > m.top + m.bottom;
}

bool ImagesToPDFSheetModel::canRun() const
{
    // all_of is true for an empty list, which must not count as runnable.
    if (m_items.isEmpty())
        return false;
    return std::all_of(m_items.cbegin(), m_items.cend(),
                       [this](const FMWImagePDFItem& item) { return isReadyForExport(item); });
}

QString ImagesToPDFSheetModel::statusText() const
{
    const int n = int(m_items.size());
    return n == 1 ? tr("1 output page") : tr("%1 output pages").arg(n);
}

// Only the first matching note is returned, so the order sets the priority: an invalid layout,
// then fill, then downscaling, then overflow at actual size.
std::optional<QString> ImagesToPDFSheetModel::layoutWarning(const FMWImagePDFItem& item, double pixelWidth,
                                                            double pixelHeight)
{
    const auto laidOut = layoutImagePage(item, pixelWidth, pixelHeight);
    if (!laidOut)
        return tr("Choose a valid page size and margins.");
    const FMWImagePageLayout& layout = *laidOut;
    if (item.settings.fitMode == FMWImageFitMode::fill)
        return tr("Fill may crop image edges. The preview shows the exact clipped area.");
    // Points per pixel across the width: 4000 pixels drawn 595 points wide give about 0.15 and the
    // warning. The lower limit of 1 avoids a division by zero.
    if (layout.imageRect.width() / std::max(pixelWidth, 1.0) < 0.35)
        return tr("This image will be heavily downscaled on the selected page size.");
    if (item.settings.fitMode == FMWImageFitMode::actualSize
        && (layout.imageRect.width() > layout.printableRect.width()
            || layout.imageRect.height() > layout.printableRect.height()))
        return tr("Actual size exceeds the printable area, so the page will clip the image.");
    return std::nullopt;
}

void ImagesToPDFSheetModel::startRun()
{
    if (!isConfiguring() || !canRun())
        return;
    // The work uses these copies, so later edits of the list or the folder do not reach a build
    // that has started.
    const QList<FMWImagePDFItem> items = m_items;
    const QString folder = outputFolder();
    QStringList names;
    for (const FMWImagePDFItem& item : items)
        names << fileNameOf(item);

    // The output path is chosen inside the work, but the finishing step needs it. Both share this
    // string, which is filled only after the writer has returned.
    auto written = std::make_shared<QString>();
    const int count = int(items.size());
    auto finished = [written, names, count] {
        return Finished{VaraVadidEdodSuccess{{QUrl::fromLocalFile(*written)},
                                             std::nullopt,
                                             std::nullopt,
                                             tr("Created a PDF from %1 images.").arg(count)},
                        names};
    };
    auto work = [=](const CancelToken& token) {
        const QString base = layoutRuns::baseNameOf(items.first().sourceURL.toLocalFile());
        const QString candidate = pdfOutput::availableOutputPath(folder, base, QStringLiteral("images"));
        // The count is the number of images, since each one makes a single page. The same token
        // goes to the writer and to the image code, so a cancel can reach both.
        writeVerifiedPDF(
            candidate, count, [&](const QString& temporaryPath) { writeImagesPDF(temporaryPath, items, token); },
            token);
        *written = candidate;
    };
    run(VaraVadidEdodPhase::running(0.3, tr("Building a PDF from %1 images…").arg(items.size())), work, finished,
        &m_operation);
}

void ImagesToPDFSheetModel::cancelWork()
{
    m_operation.cancel();
    m_previews.reset();
}

void ImagesToPDFSheetModel::runAgain()
{
    // The work is cancelled before the list is emptied and the phase goes back to configuring. The
    // output folder is not touched here.
    cancelWork();
    m_items.clear();
    m_selectedID.reset();
    m_draggedID.reset();
    m_dropTargetID.reset();
    m_isEndDropTarget = false;
    m_validationMessage.reset();
    setPhase(VaraVadidEdodPhase::configuring());
    emit stateChanged();
}

QStringList ImagesToPDFSheetModel::reportFileNames() const
{
    QStringList names;
    for (const FMWImagePDFItem& item : m_items)
        names << fileNameOf(item);
    return names;
}

} // namespace tolvane
