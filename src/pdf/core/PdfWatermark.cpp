/*
 * Stamps a text or an image onto chosen pages in two phases: checks that write nothing, then a
 * redraw that draws on each affected page. writeWatermarkedPDF fixes the order: pages are
 * resolved, numbers validated, content loaded and measured, and placements tested before the
 * output callback runs. watermarkPlacements is the shared centre, since both the check and
 * drawWatermark take their rectangles from it, so what was tested is what gets drawn. Rectangles
 * keep y up until drawWatermark mirrors them for the painter.
 */
#include "pdf/core/PdfWatermark.h"

#include "pdf/core/ImagesAndPdf.h"
#include "pdf/core/PdfRedraw.h"
#include "pdf/core/VerifiedOutput.h"
#include "pdf/core/WatermarkFonts.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <cmath>

namespace tolvane {

namespace {

using Kind = VaraVadidEdodError::Kind;

bool finite(double v) { return std::isfinite(v); }
bool finitePositive(double v) { return std::isfinite(v) && v > 0; }
bool unitInterval(double v) { return std::isfinite(v) && v >= 0 && v <= 1; }

// Normalizing first lets a rectangle with negative extents pass: a width of -50 counts as 50,
// while a width of 0 fails.
bool validRect(const QRectF& rect)
{
    const QRectF r = rect.normalized();
    return finite(r.x()) && finite(r.y()) && finitePositive(r.width()) && finitePositive(r.height());
}

// Whether two rectangles share some area (touching edges do not count).
bool meets(const QRectF& a, const QRectF& b) { return a.normalized().intersects(b.normalized()); }

// Share of the page's width and height that bounds the content when no placement is given; for
// tiled it bounds one tile. On a 612 × 792 page, single gives a box of 293.76 × 380.16.
double sizeFraction(FMWWatermarkMode mode)
{
    switch (mode) {
    case FMWWatermarkMode::single:
        return 0.48;
    case FMWWatermarkMode::fullPage:
        return 0.84;
    case FMWWatermarkMode::tiled:
        break;
    }
    return 0.22;
}

// The page redraw's painter draws on a 72-dpi PDF device: measuring on one gives the sizes drawn.
QSizeF measureText(const QFont& font, const QString& text)
{
    QBuffer sink;
    QPdfWriter device(&sink);
    // Has to come before the metrics are made, because they take the device's resolution to turn
    // points into units.
    device.setResolution(72);
    // With no flags set, a line break in the text starts a new line, so the size covers all lines,
    // as the later drawText needs.
    return QFontMetricsF(font, &device).size(0, text);
}

QRectF pageRectOf(const PdfPageGeometry& geometry) { return QRectF(QPointF(0, 0), geometry.displayedMediaSize()); }

// The page's own placement wins over the default one; with neither, the empty result makes
// watermarkPlacements centre the watermark.
std::optional<FMWWatermarkPlacement> placementFor(const FMWWatermarkConfiguration& configuration, int page)
{
    const auto it = configuration.pagePlacements.constFind(page);
    if (it != configuration.pagePlacements.constEnd())
        return *it;
    return configuration.defaultPlacement;
}

} // namespace

QSet<int> resolveWatermarkPages(const std::optional<QSet<int>>& indices, int pageCount)
{
    if (!indices) {
        QSet<int> all;
        for (int i = 0; i < pageCount; ++i)
            all.insert(i);
        return all;
    }
    if (indices->isEmpty())
        throw VaraVadidEdodError(Kind::invalidPageRange);
    // Indices count from 0, so with 5 pages index 4 passes and index 5 rejects the whole set.
    for (int index : *indices) {
        if (index < 0 || index >= pageCount)
            throw VaraVadidEdodError(Kind::invalidPageRange);
    }
    return *indices;
}

void validateWatermarkConfiguration(const FMWWatermarkConfiguration& c)
{
    if (!unitInterval(c.opacity) || !finite(c.rotationDegrees))
        throw VaraVadidEdodError::unknown(QStringLiteral("Choose valid watermark opacity and rotation values."));
    if (!unitInterval(c.color.red) || !unitInterval(c.color.green) || !unitInterval(c.color.blue)
        || !unitInterval(c.color.alpha))
        throw VaraVadidEdodError::unknown(QStringLiteral("Choose a valid watermark colour."));
    // Images don't use the font size, so a bad value is ignored for them.
    if (c.content.kind == FMWWatermarkContent::Kind::text && !finitePositive(c.fontSize))
        throw VaraVadidEdodError::unknown(QStringLiteral("Choose a valid watermark font size."));
    // Checked in tiled mode alone, where these values shape the grid. A spacing of 0 is allowed
    // and makes the tiles touch.
    if (c.mode == FMWWatermarkMode::tiled
        && (!finite(c.horizontalSpacing) || c.horizontalSpacing < 0 || !finite(c.verticalSpacing)
            || c.verticalSpacing < 0 || c.horizontalRepetitions < 1 || c.verticalRepetitions < 1))
        throw VaraVadidEdodError::unknown(QStringLiteral("Choose valid watermark repetition and spacing values."));
    auto validPlacement = [](const FMWWatermarkPlacement& p) {
        return validRect(p.rect) && (!p.rotationDegrees || finite(*p.rotationDegrees));
    };
    // Covers the placements of pages that won't be stamped too, so one bad rectangle stops the run
    // wherever it belongs.
    bool valid = true;
    for (const FMWWatermarkPlacement& placement : c.pagePlacements)
        valid = valid && validPlacement(placement);
    if (c.defaultPlacement)
        valid = valid && validPlacement(*c.defaultPlacement);
    if (!valid)
        throw VaraVadidEdodError::unknown(QStringLiteral("Choose a valid watermark placement."));
}

WatermarkContent loadWatermarkContent(const FMWWatermarkConfiguration& c)
{
    WatermarkContent content;
    if (c.content.kind == FMWWatermarkContent::Kind::image) {
        content.image = loadOrientedImage(c.content.imageURL.toLocalFile());
        content.size = QSizeF(content.image.width(), content.image.height());
        return content;
    }
    // Trimmed before the test for emptiness, so text made of blanks alone is refused.
    content.text = c.content.text.trimmed();
    if (content.text.isEmpty())
        throw VaraVadidEdodError::unknown(QStringLiteral("Enter watermark text."));
    content.font = watermarkFonts::resolve(c.fontName, c.fontWeight);
    content.font.setPointSizeF(c.fontSize); // on the 72-dpi PDF device one point is one unit
    content.color = QColor::fromRgbF(static_cast<float>(c.color.red), static_cast<float>(c.color.green),
                                     static_cast<float>(c.color.blue), static_cast<float>(c.color.alpha));
    content.size = measureText(content.font, content.text);
    // drawWatermark divides by both of these sizes, so neither may be zero.
    if (!finitePositive(content.size.width()) || !finitePositive(content.size.height()))
        throw VaraVadidEdodError::unknown(QStringLiteral("Could not measure the watermark text."));
    return content;
}

QSizeF aspectFitSize(QSizeF content, double boxWidth, double boxHeight)
{
    if (!finitePositive(content.width()) || !finitePositive(content.height()) || !finitePositive(boxWidth)
        || !finitePositive(boxHeight))
        return QSizeF(0, 0);
    // The smaller ratio keeps the whole content inside the box: 200 × 100 in 293.76 × 380.16 has
    // ratios 1.4688 and 3.8016, giving 293.76 × 146.88.
    const double scale = std::min(boxWidth / content.width(), boxHeight / content.height());
    return content * scale;
}

QList<WatermarkItem> watermarkPlacements(FMWWatermarkMode mode, const std::optional<FMWWatermarkPlacement>& placement,
                                         const FMWWatermarkConfiguration& c, QSizeF contentSize, const QRectF& pageRect)
{
    QRectF base;
    std::optional<double> rotation;
    // A given rectangle is used as it is, whatever the content's proportions; drawWatermark fits
    // the content into it later. An absent rotation stays absent, to be filled in there.
    if (placement) {
        base = placement->rect.normalized();
        rotation = placement->rotationDegrees;
    } else {
        const double f = sizeFraction(mode);
        const QSizeF size = aspectFitSize(contentSize, f * pageRect.width(), f * pageRect.height());
        // Centred on the page: a size of 293.76 × 146.88 on 612 × 792 starts at (159.12, 322.56).
        base = QRectF(pageRect.center() - QPointF(size.width() / 2, size.height() / 2), size);
    }
    if (mode != FMWWatermarkMode::tiled)
        return {WatermarkItem{base, rotation}};

    const int h = c.horizontalRepetitions;
    const int v = c.verticalRepetitions;
    const double tw = base.width();
    const double th = base.height();
    // With y running up, this is the lower left tile. A given placement therefore sets the first
    // tile, and the grid grows to the right and upwards from it.
    QPointF start = base.topLeft(); // the lowest x and y
    // Without a placement the whole grid is centred; n tiles have n - 1 gaps. Three tiles 134.64
    // wide with spacing 50 take 503.92, so on a page 612 wide the first starts at x = 54.04. A
    // grid wider than the page gets a negative start.
    if (!placement) {
        const double totalWidth = std::max(h - 1, 0) * c.horizontalSpacing + h * tw;
        const double totalHeight = std::max(v - 1, 0) * c.verticalSpacing + v * th;
        start = QPointF(pageRect.center().x() - totalWidth / 2, pageRect.center().y() - totalHeight / 2);
    }
    QList<WatermarkItem> items;
    for (int r = 0; r < v; ++r) {
        for (int col = 0; col < h; ++col)
            items.append(
                {QRectF(start.x() + col * (tw + c.horizontalSpacing), start.y() + r * (th + c.verticalSpacing), tw, th),
                 rotation});
    }
    return items;
}

void checkWatermarkPlacements(const FMWWatermarkConfiguration& c, const QSet<int>& affectedPages,
                              const PdfDocument& document, QSizeF contentSize)
{
    const int count = document.pageCount();
    for (int index : affectedPages) {
        // Guards direct callers; the set that writeWatermarkedPDF passes has already been held
        // against the page count.
        if (index < 0 || index >= count)
            throw VaraVadidEdodError(Kind::damagedPDF);
        const QRectF pageRect = pageRectOf(document.pageGeometry(index));
        const QList<WatermarkItem> items = watermarkPlacements(c.mode, placementFor(c, index), c, contentSize,
                                                               pageRect);
        // One visible tile is enough, so a grid may run over the page's edges. The rectangles are
        // compared unrotated, as in drawWatermark.
        const bool shows = std::any_of(items.begin(), items.end(),
                                       [&](const WatermarkItem& item) { return meets(item.rect, pageRect); });
        if (!shows)
            throw VaraVadidEdodError::unknown(QStringLiteral("A watermark placement is outside its PDF page."));
    }
}

void drawWatermark(int pageIndex, QPainter& painter, const QRectF& pageRect, const QSet<int>& affectedPages,
                   const FMWWatermarkConfiguration& c, const WatermarkContent& content)
{
    if (!affectedPages.contains(pageIndex))
        return;
    const QList<WatermarkItem> items = watermarkPlacements(c.mode, placementFor(c, pageIndex), c, content.size,
                                                           pageRect);
    for (const WatermarkItem& item : items) {
        const QRectF rect = item.rect.normalized();
        // An item's own angle wins even when it is 0; the configuration's angle fills in just when
        // there is none.
        const double rotation = item.rotationDegrees.value_or(c.rotationDegrees);
        // Skips the tiles of a large grid that lie wholly off this page.
        if (!meets(rect, pageRect) || !validRect(rect) || !finite(rotation))
            continue;
        painter.save();
        // Multiplies with the text colour's alpha: opacity 0.5 and alpha 0.5 show as 0.25.
        painter.setOpacity(c.opacity);
        // The painter's y runs down: the centre is mirrored, and a positive angle of QPainter already
        // turns clockwise as seen on the page.
        painter.translate(rect.center().x(), pageRect.height() - rect.center().y());
        // Turning after the move puts the pivot at the rectangle's centre, which is why the
        // content below is drawn around (0, 0). On a page 792 high, a centre at y = 100 has moved
        // to 692.
        painter.rotate(rotation);
        if (content.isImage()) {
            const double w = content.image.width();
            const double h = content.image.height();
            QSizeF drawn(0, 0);
            // Keeps an empty image from causing a division by zero; the drawn size then stays (0,
            // 0) and nothing is painted. Unlike text, an image is also enlarged to fill its
            // rectangle.
            if (w >= 1 && h >= 1)
                drawn = QSizeF(w, h) * std::min(rect.width() / w, rect.height() / h);
            if (!drawn.isEmpty()) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                // Makes the PDF engine embed the image with lossless compression instead of JPEG.
                painter.setRenderHint(QPainter::LosslessImageRendering);
                painter.drawImage(QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), content.image);
            }
        } else {
            // The 1.0 caps the scale, so text shrinks to fit but never grows past its font size.
            // Text of 200 × 40 is halved in a rectangle of 100 × 40 and stays unscaled, centred,
            // in one of 400 × 200.
            const double scale = std::min(
                {1.0, rect.width() / content.size.width(), rect.height() / content.size.height()});
            painter.scale(scale, scale);
            painter.setFont(content.font);
            painter.setPen(content.color);
            // The measured size is in units before scaling, which is right here because the
            // painter already carries the scale.
            const QSizeF size = content.size;
            painter.drawText(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), Qt::AlignCenter,
                             content.text);
        }
        painter.restore();
    }
}

void writeWatermarkedPDF(PdfDocument document, const FMWWatermarkConfiguration& configuration,
                         const QString& destination, const CancelToken& cancel)
{
    const int count = document.pageCount();
    if (count < 1)
        throw VaraVadidEdodError(Kind::damagedPDF);
    const QSet<int> affected = resolveWatermarkPages(configuration.affectedPageIndices, count);
    // A placement for a page that isn't being stamped is accepted as long as the document has that
    // page.
    for (auto it = configuration.pagePlacements.constBegin(); it != configuration.pagePlacements.constEnd(); ++it) {
        if (it.key() < 0 || it.key() >= count)
            throw VaraVadidEdodError(Kind::invalidPageRange);
    }
    // Runs before loading, which puts the font size into a font, and the placement check below
    // needs the size that loading measures.
    validateWatermarkConfiguration(configuration);
    const WatermarkContent content = loadWatermarkContent(configuration);
    checkWatermarkPlacements(configuration, affected, document, content.size);
    // Takes the count read at the start, since the document is moved away during the write. The
    // callbacks hold the locals by reference, so they are valid only while this function runs.
    writeVerifiedPDF(
        destination, count,
        [&](const QString& temporary) {
            // The move empties this function's document, so the callback can serve a single call.
            writeRedrawnPDF(
                std::move(document), temporary,
                [&](int index, QPainter& painter, const QRectF& pageRect) {
                    drawWatermark(index, painter, pageRect, affected, configuration, content);
                },
                cancel);
        },
        cancel);
}

} // namespace tolvane
