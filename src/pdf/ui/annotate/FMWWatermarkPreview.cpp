/*
 * Shows a PDF page with its watermark on top, lets the user move or resize the watermark with the
 * mouse, and offers number fields for the same rectangle. The rectangle is kept in page space; the
 * geometry class maps it to the canvas for painting and hit testing and maps it back when a drag
 * ends. During a drag a temporary canvas rectangle takes over, so the stored one changes once per
 * gesture. Page and image pictures come from two shared stores whose revision signals trigger a
 * repaint. The scroll area decides the canvas size from its viewport, the displayed page size and
 * the zoom.
 */
#include "pdf/ui/annotate/FMWWatermarkPreview.h"

#include "kit/KitColors.h"
#include "kit/SheetKeys.h"
#include "pdf/core/FMWImagePreviewStore.h"
#include "pdf/core/PdfPageGeometryMapping.h"
#include "pdf/core/WatermarkFonts.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/SymbolCatalog.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace tolvane {

using namespace kit::colors;

namespace {

// Upper limits for the page picture that pageKey() asks for. They do not depend on the zoom, so
// zooming stretches the same picture instead of asking for another.
constexpr int kPageImageWidth = 1600;
constexpr int kPageImageHeight = 2000;

} // namespace

// ---- Geometry ---------------------------------------------------------------------------------------

FMWWatermarkCanvasGeometry::FMWWatermarkCanvasGeometry(const PdfPageGeometry& page, QSizeF canvas)
    : m_box(pageBoxBounds(page, PdfDisplayBox::crop)), m_transform(pageBoxTransform(page, PdfDisplayBox::crop)),
      m_canvas(canvas)
{
    // A quarter-turned page swaps its sides here: a 612 × 792 crop box is displayed as 792 × 612.
    // The scales below divide by this size, not by the size of the crop box.
    m_displayed = m_transform.mapRect(m_box).normalized();
}

// Takes the smaller of the two side ratios so that the whole page fits. With 832 × 1032 available,
// 800 × 1000 remains after the margin; a 612 × 792 page then scales by min(1.307, 1.263) and
// becomes about 773 × 1000. A displayed size without area falls back to the whole remaining space.
QSizeF FMWWatermarkCanvasGeometry::canvasSize(QSizeF available, QSizeF displayed, double zoom)
{
    const QSizeF a(std::max(available.width() - 32, 240.0), std::max(available.height() - 32, 280.0));
    QSizeF fitted = a;
    if (displayed.width() > 0 && displayed.height() > 0) {
        const double s = std::min(a.width() / displayed.width(), a.height() / displayed.height());
        fitted = displayed * s;
    }
    return fitted * zoom;
}

// Maps through the page transform, then scales and flips. In y-up space QRectF::top() is the lower
// edge, so the canvas top is the height minus the scaled offset and the scaled rectangle height.
// On a 500-point page shown 1000 high, y 50 with height 100 gives 1000 - 100 - 200 = 700, which
// leaves 100 below the box. A page without area yields an empty rectangle.
QRectF FMWWatermarkCanvasGeometry::displayRect(const QRectF& pdfRect) const
{
    const QRectF& d = m_displayed;
    if (d.width() <= 0 || d.height() <= 0)
        return {};
    const QRectF r = m_transform.mapRect(pdfRect.normalized()).normalized();
    const double sx = m_canvas.width() / d.width();
    const double sy = m_canvas.height() / d.height();
    return QRectF((r.left() - d.left()) * sx, m_canvas.height() - (r.top() - d.top()) * sy - r.height() * sy,
                  r.width() * sx, r.height() * sy)
        .normalized();
}

// The reverse of displayRect(): the distance of the rectangle's bottom from the canvas bottom
// becomes the page-space offset. In the example there, (1000 - 900) × 0.5 gives y 50 again. A
// change to the flip in one of the two methods has to be made in the other as well, or a box would
// shift when its drag is committed.
QRectF FMWWatermarkCanvasGeometry::pageRect(const QRectF& v) const
{
    const double w = m_canvas.width();
    const double h = m_canvas.height();
    if (w <= 0 || h <= 0)
        return m_box;
    const QRectF& d = m_displayed;
    const double kx = d.width() / w;
    const double ky = d.height() / h;
    const QRectF q(d.left() + v.left() * kx, d.top() + (h - v.bottom()) * ky, v.width() * kx, v.height() * ky);
    return clampRect(m_transform.inverted().mapRect(q).normalized(), m_box);
}

// Canvas units per page point, used to size the text. The smaller side ratio counts when the two
// differ; a page without area gives 1, which avoids a division by zero.
double FMWWatermarkCanvasGeometry::pageScale() const
{
    if (m_displayed.width() <= 0 || m_displayed.height() <= 0)
        return 1;
    return std::min(m_canvas.width() / m_displayed.width(), m_canvas.height() / m_displayed.height());
}

// Modes other than tiled draw the box alone. When tiled, the box is the lowest, leftmost tile:
// columns go right and rows go up, because r * stepY is subtracted in y-down coordinates. The
// spacings are page points and are scaled to the canvas first, so the gaps follow the zoom. With 3
// columns and 4 rows the list holds 12 tiles, some of which may lie outside the page.
QList<QRectF> FMWWatermarkCanvasGeometry::tileRects(const QRectF& v, const FMWWatermarkPreviewStyle& style) const
{
    if (style.mode != FMWWatermarkMode::tiled)
        return {v};
    const double gapX = style.horizontalSpacing * m_canvas.width() / std::max(m_displayed.width(), 1.0);
    const double gapY = style.verticalSpacing * m_canvas.height() / std::max(m_displayed.height(), 1.0);
    const double stepX = v.width() + gapX;
    const double stepY = v.height() + gapY;
    QList<QRectF> tiles;
    for (int r = 0; r < style.verticalRepetitions; ++r) {
        for (int c = 0; c < style.horizontalRepetitions; ++c)
            tiles.append(QRectF(v.left() + c * stepX, v.top() - r * stepY, v.width(), v.height()));
    }
    return tiles;
}

// Expects the rectangle from the start of the gesture and the whole distance since the press, not
// the last step.
QRectF FMWWatermarkCanvasGeometry::moved(const QRectF& start, QPointF delta) const
{
    return clampRect(start.translated(delta), QRectF(QPointF(0, 0), m_canvas));
}

// Moves the two edges that meet at the grabbed corner; the opposite corner is the anchor until the
// final clamp to the canvas.
QRectF FMWWatermarkCanvasGeometry::resized(FMWWatermarkResizeHandle handle, const QRectF& start, QPointF delta) const
{
    constexpr double minimum = FMWWatermarkOverlayCanvas::minimumSide;
    double left = start.left(), top = start.top(), right = start.right(), bottom = start.bottom();
    const bool movesLeft = handle == FMWWatermarkResizeHandle::topLeft
        || handle == FMWWatermarkResizeHandle::bottomLeft;
    const bool movesTop = handle == FMWWatermarkResizeHandle::topLeft || handle == FMWWatermarkResizeHandle::topRight;
    if (movesLeft)
        left += delta.x();
    else
        right += delta.x();
    if (movesTop)
        top += delta.y();
    else
        bottom += delta.y();
    // Below the minimum it is the dragged edge that gives way, so the anchor stays put. For a box
    // from 100 to 200 whose left edge is dragged by 90, left would be 190 and the width 10; left
    // is set back to 176. This also stops the box from turning inside out when the pointer passes
    // the opposite edge.
    if (right - left < minimum) {
        if (movesLeft)
            left = right - minimum;
        else
            right = left + minimum;
    }
    if (bottom - top < minimum) {
        if (movesTop)
            top = bottom - minimum;
        else
            bottom = top + minimum;
    }
    return clampRect(QRectF(left, top, right - left, bottom - top).normalized(), QRectF(QPointF(0, 0), m_canvas));
}

QPointF FMWWatermarkCanvasGeometry::cornerOf(const QRectF& rect, FMWWatermarkResizeHandle handle)
{
    switch (handle) {
    case FMWWatermarkResizeHandle::topLeft:
        break;
    case FMWWatermarkResizeHandle::topRight:
        return rect.topRight();
    case FMWWatermarkResizeHandle::bottomRight:
        return rect.bottomRight();
    case FMWWatermarkResizeHandle::bottomLeft:
        return rect.bottomLeft();
    }
    return rect.topLeft();
}

// ---- Overlay canvas ---------------------------------------------------------------------------------

FMWWatermarkOverlayCanvas::FMWWatermarkOverlayCanvas(FMWThumbnailStore& thumbnails, FMWImagePreviewStore& imagePreviews,
                                                     QWidget* parent)
    : QWidget(parent), m_thumbnails(thumbnails), m_imagePreviews(imagePreviews)
{
    // Without tracking, Qt sends move events only while a button is down, and the hover cursors in
    // mouseMoveEvent() would not appear.
    setMouseTracking(true);
    // paintEvent() and setStyle() merely request pictures; these signals bring the repaint that
    // shows them once the stores have changed.
    connect(&m_thumbnails, &FMWThumbnailStore::revisionChanged, this, qOverload<>(&QWidget::update));
    connect(&m_imagePreviews, &FMWImagePreviewStore::revisionChanged, this, qOverload<>(&QWidget::update));
}

void FMWWatermarkOverlayCanvas::setPage(const FMWThumbnailSource& source, int pageIndex, const PdfPageGeometry& page)
{
    m_source = source;
    m_pageIndex = pageIndex;
    m_page = page;
    // Keeps the canvas size and swaps the page, while setCanvasSize() does the reverse, so the two
    // can be called in either order.
    m_geometry = FMWWatermarkCanvasGeometry(page, m_geometry.canvas());
    setAccessibleName(QStringLiteral("Watermark preview on page %1").arg(pageIndex + 1));
    update();
}

void FMWWatermarkOverlayCanvas::setCanvasSize(QSizeF size)
{
    m_geometry = FMWWatermarkCanvasGeometry(m_page, size);
    setFixedSize(qRound(size.width()), qRound(size.height()));
    update();
}

// Has no visible effect on the box during a drag, because displayRect() prefers the live
// rectangle.
void FMWWatermarkOverlayCanvas::setPdfRect(const QRectF& rect)
{
    m_pdfRect = rect;
    update();
}

void FMWWatermarkOverlayCanvas::setStyle(const FMWWatermarkPreviewStyle& style)
{
    m_style = style;
    // Asks for the picture just when the store has neither a result nor a failure for it, so
    // repeated style updates do not retry an image that failed.
    if (style.imageURL && !m_imagePreviews.record(*style.imageURL) && !m_imagePreviews.isFailed(*style.imageURL))
        m_imagePreviews.request(*style.imageURL);
    update();
}

QRectF FMWWatermarkOverlayCanvas::displayRect() const
{
    return m_liveRect ? *m_liveRect : m_geometry.displayRect(m_pdfRect);
}

// Corners are tested before the box because their squares reach into it. The order is the reverse
// of the drawing order in paintEvent(), so the handle painted on top wins. Overlaps do occur: at
// the minimum side of 24 the centres are 24 apart and the squares are 26 wide, so neighbours share
// 2.
FMWWatermarkHit FMWWatermarkOverlayCanvas::hitTest(QPointF point) const
{
    using Kind = FMWWatermarkHit::Kind;
    const QRectF box = displayRect();
    const FMWWatermarkResizeHandle order[] = {FMWWatermarkResizeHandle::bottomLeft,
                                              FMWWatermarkResizeHandle::bottomRight, FMWWatermarkResizeHandle::topRight,
                                              FMWWatermarkResizeHandle::topLeft};
    for (FMWWatermarkResizeHandle handle : order) {
        const QPointF c = FMWWatermarkCanvasGeometry::cornerOf(box, handle);
        const QRectF hit(c - QPointF(handleHitSide / 2, handleHitSide / 2), QSizeF(handleHitSide, handleHitSide));
        if (hit.contains(point))
            return {Kind::handle, handle};
    }
    return {box.contains(point) ? Kind::box : Kind::none, FMWWatermarkResizeHandle::topLeft};
}

// Ends a drag. The live state is cleared and the new page rectangle stored before the callback
// runs, so code that the callback sets off already reads the committed box. A click without a drag
// has no live rectangle and reports nothing.
void FMWWatermarkOverlayCanvas::commitLiveRect()
{
    const std::optional<QRectF> live = m_liveRect;
    m_liveRect.reset();
    m_gestureStart.reset();
    if (live) {
        const QRectF page = m_geometry.pageRect(*live);
        m_pdfRect = page;
        if (m_onCommit)
            m_onCommit(page);
    }
    update();
}

void FMWWatermarkOverlayCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_grab = hitTest(event->position());
    m_pressPoint = event->position();
    event->accept();
}

void FMWWatermarkOverlayCanvas::mouseMoveEvent(QMouseEvent* event)
{
    using Kind = FMWWatermarkHit::Kind;
    // No grab means the pointer is merely hovering: the cursor shows what a press would take hold
    // of. Opposite corners share a diagonal and therefore a cursor.
    if (m_grab.kind == Kind::none) {
        const FMWWatermarkHit hit = hitTest(event->position());
        if (hit.kind == Kind::none)
            unsetCursor();
        else if (hit.kind == Kind::box)
            setCursor(Qt::SizeAllCursor);
        else
            setCursor(hit.handle == FMWWatermarkResizeHandle::topLeft
                              || hit.handle == FMWWatermarkResizeHandle::bottomRight
                          ? Qt::SizeFDiagCursor
                          : Qt::SizeBDiagCursor);
        return;
    }
    const QPointF delta = event->position() - m_pressPoint;
    // Ignores jitter under one unit until the drag has begun, so a plain click does not commit a
    // rectangle. Once it has begun, moving back to the press point still updates the box.
    if (!m_gestureStart && std::hypot(delta.x(), delta.y()) < 1)
        return;
    // Frozen at the start of the drag. Each move applies the full distance from the press to this
    // rectangle, so clamping at an edge does not build up and the box follows the pointer back
    // again.
    if (!m_gestureStart)
        m_gestureStart = m_geometry.displayRect(m_pdfRect);
    m_liveRect = m_grab.kind == Kind::handle ? m_geometry.resized(m_grab.handle, *m_gestureStart, delta)
                                             : m_geometry.moved(*m_gestureStart, delta);
    update();
}

void FMWWatermarkOverlayCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_grab.kind == FMWWatermarkHit::Kind::none)
        return QWidget::mouseReleaseEvent(event);
    // The grab is released before the commit, so that later moves count as hovering.
    m_grab = {};
    commitLiveRect();
}

// Draws one copy around the tile's centre, which becomes the origin so that the rotation turns the
// content in place. The tile itself is not a clip: rotated content may reach past its edges.
void FMWWatermarkOverlayCanvas::drawTile(QPainter& painter, const QRectF& tile)
{
    painter.save();
    painter.translate(tile.center());
    painter.rotate(m_style.rotation); // positive turns clockwise on screen, as on the exported page
    painter.setOpacity(std::clamp(m_style.opacity, 0.0, 1.0));
    const QRectF local(-tile.width() / 2, -tile.height() / 2, tile.width(), tile.height());
    if (m_style.imageURL) {
        if (const auto record = m_imagePreviews.record(*m_style.imageURL)) {
            const QSizeF size = QSizeF(record->image.size()).scaled(local.size(), Qt::KeepAspectRatio);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), record->image);
        } else if (m_imagePreviews.isFailed(*m_style.imageURL)) {
            // Full opacity for the notice and for the waiting arc below; at the watermark's own
            // opacity, 0.14 by default, they would hardly be readable.
            painter.setOpacity(1);
            const QColor gold = palette::warning();
            const QPixmap icon = SymbolCatalog::pixmap(QStringLiteral("exclamationmark.triangle.fill"), QSize(12, 12),
                                                       gold);
            painter.setFont(fonts::ui(10, QFont::DemiBold));
            painter.setPen(gold);
            const QString label = QStringLiteral("Preview unavailable");
            const double w = QFontMetricsF(painter.font()).horizontalAdvance(label) + 16;
            painter.drawPixmap(QPointF(-w / 2, -6), icon);
            painter.drawText(QRectF(-w / 2 + 16, -8, w, 16), Qt::AlignLeft | Qt::AlignVCenter, label);
        } else {
            painter.setOpacity(1);
            painter.setPen(QPen(line(), 2));
            // QPainter counts angles in sixteenths of a degree, so this is three quarters of a
            // circle.
            painter.drawArc(QRectF(-7, -7, 14, 14), 0, 270 * 16);
        }
    } else {
        const QString text = m_style.text.isEmpty() ? QStringLiteral("Watermark") : m_style.text;
        QFont font = watermarkFonts::resolve(m_style.fontName, FMWWatermarkFontWeight::bold);
        // The size is in page points, so it is scaled to the canvas first and then turned into the
        // widget's font points. A size of 48 at a scale of 1.25 is 60 pixels, which is 45 points
        // at 96 dpi.
        const double px = std::max(m_style.fontSize * m_geometry.pageScale(), 1.0);
        font.setPointSizeF(px * 72.0 / std::max(logicalDpiY(), 1));
        const QSizeF s = QFontMetricsF(font, this).size(0, text);
        if (s.width() > 0 && s.height() > 0) {
            // Shrinks text that is too large for its tile and leaves smaller text alone. Text of
            // 400 × 60 in a 200 × 60 tile gets min(1, 0.5, 1) = 0.5.
            const double k = std::min({1.0, tile.width() / s.width(), tile.height() / s.height()});
            painter.scale(k, k);
            painter.setFont(font);
            painter.setPen(m_style.color);
            painter.drawText(QRectF(QPointF(-s.width() / 2, -s.height() / 2), s), Qt::AlignCenter, text);
        }
    }
    painter.restore();
}

FMWThumbnailKey FMWWatermarkOverlayCanvas::pageKey() const
{
    // The page at most 1600 × 2000 pixels, in its own proportions (the renderer centres a page of other
    // proportions on white).
    const QSizeF shown = m_geometry.displayedBox().size();
    // A 612 × 792 page gives 1545 × 2000. The lower limit of one pixel keeps a very narrow page
    // from asking for a picture without width.
    QSize pixels(kPageImageWidth, kPageImageHeight);
    if (shown.width() > 0 && shown.height() > 0)
        pixels =
            shown.scaled(QSizeF(kPageImageWidth, kPageImageHeight), Qt::KeepAspectRatio).toSize().expandedTo({1, 1});
    return {m_source, m_pageIndex, pixels.width(), pixels.height(), FMWThumbnailDisplayBox::cropBox};
}

bool FMWWatermarkOverlayCanvas::isWaitingForPage() const
{
    // A hidden canvas does not paint and so does not request its picture; reporting it as waiting
    // could last for good.
    if (m_source.url.isEmpty() || !isVisible())
        return false;
    const FMWThumbnailKey key = pageKey();
    return !m_thumbnails.image(key) && !m_thumbnails.isFailed(key);
}

void FMWWatermarkOverlayCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.fillRect(bounds, Qt::white);
    const FMWThumbnailKey key = pageKey();
    if (const std::optional<QImage> image = m_thumbnails.image(key)) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Painting is what starts the request. The in-flight and failed checks keep every further
        // repaint from asking again.
        painter.drawImage(bounds, *image);
    } else if (!m_source.url.isEmpty() && !m_thumbnails.isInFlight(key) && !m_thumbnails.isFailed(key)) {
        m_thumbnails.request(key);
    }
    painter.setClipRect(bounds);
    for (const QRectF& tile : tileRects())
        drawTile(painter, tile);

    // The frame and handles go on top of the tiles and stay unrotated, since dragging works on the
    // upright box. The circles are 14 across, smaller than the squares that catch the pointer.
    const QRectF box = displayRect();
    QPen dashed(ink(), 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setDashPattern({3, 2}); // 6 on, 4 off at a width of 2
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.setPen(QPen(ink(), 2));
    painter.setBrush(Qt::white);
    for (FMWWatermarkResizeHandle handle :
         {FMWWatermarkResizeHandle::topLeft, FMWWatermarkResizeHandle::topRight, FMWWatermarkResizeHandle::bottomRight,
          FMWWatermarkResizeHandle::bottomLeft})
        painter.drawEllipse(FMWWatermarkCanvasGeometry::cornerOf(box, handle), 7, 7);
}

// ---- Page canvas ------------------------------------------------------------------------------------

FMWWatermarkPageCanvas::FMWWatermarkPageCanvas(FMWThumbnailStore& thumbnails, FMWImagePreviewStore& imagePreviews,
                                               QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_holder = new QWidget;
    m_holder->setAutoFillBackground(false);
    m_overlay = new FMWWatermarkOverlayCanvas(thumbnails, imagePreviews, m_holder);
    setWidget(m_holder);
    // relayout() sizes the holder itself; a resizable widget would be stretched by the scroll area
    // instead.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(true);
    // The holder gets the white palette too, because QScrollArea::setWidget() turns on background
    // filling for the widget it is given.
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
    m_holder->setPalette(pal);
}

void FMWWatermarkPageCanvas::setZoom(double zoom)
{
    m_zoom = zoom;
    relayout();
}

void FMWWatermarkPageCanvas::setDisplayedSize(QSizeF displayed)
{
    m_displayed = displayed;
    relayout();
}

void FMWWatermarkPageCanvas::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

void FMWWatermarkPageCanvas::paintEvent(QPaintEvent* event)
{
    QScrollArea::paintEvent(event);
    // In a scroll area paint events belong to the viewport, so the painter has to be opened on it.
    // The half-pixel inset below puts the one-pixel frame on pixel centres.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(line(), 1));
    painter.drawRoundedRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// Sizes the overlay first, since centring reads its new width and height. For an 800 × 600
// viewport and a 612 × 792 page, the canvas is 439 × 568 and sits at 180, 16. At zoom 2 it is 878
// × 1136, the holder grows to 910 × 1168 and the area scrolls with the margin kept.
void FMWWatermarkPageCanvas::relayout()
{
    const QSizeF canvas = FMWWatermarkCanvasGeometry::canvasSize(QSizeF(viewport()->size()), m_displayed, m_zoom);
    m_overlay->setCanvasSize(canvas);
    const QSize holder(std::max(qRound(canvas.width()) + 32, viewport()->width()),
                       std::max(qRound(canvas.height()) + 32, viewport()->height()));
    m_holder->resize(holder);
    m_overlay->move((holder.width() - m_overlay->width()) / 2, (holder.height() - m_overlay->height()) / 2);
}

// ---- Number fields ----------------------------------------------------------------------------------

FMWWatermarkNumberField::FMWWatermarkNumberField(const QString& label, std::function<void(double)> onCommit,
                                                 QWidget* parent)
    : QWidget(parent), m_onCommit(std::move(onCommit))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* title = new QLabel(label);
    title->setFont(fonts::ui(9, QFont::DemiBold));
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, palette::textTertiary());
    title->setPalette(pal);
    m_field = new QLineEdit;
    m_field->setPlaceholderText(label);
    m_field->setAccessibleName(label);
    m_field->setFont(fonts::ui(10));
    column->addWidget(title);
    column->addWidget(m_field);
    // editingFinished arrives on Return and again when the field loses focus; the modified flag
    // lets one edit through once. It is cleared before the callback so that a setValue() made from
    // there can replace the typed text. Unreadable input puts the last value back.
    auto commit = [this] {
        if (!m_field->isModified())
            return;
        m_field->setModified(false);
        if (const std::optional<double> value = parse(m_field->text()); value && m_onCommit)
            m_onCommit(*value);
        else
            m_field->setText(format(m_value));
    };
    connect(m_field, &QLineEdit::editingFinished, this, commit);
    kit::setUsesReturn(m_field);
}

void FMWWatermarkNumberField::setValue(double value)
{
    m_value = value;
    // Text being typed survives a refresh from outside; the value is still remembered and is what
    // a failed parse restores.
    if (!m_field->hasFocus() || !m_field->isModified())
        m_field->setText(format(value));
}

// Rounds before choosing the digits, so 12.04 reads as 12 and not as 12.0, while 12.34 keeps one
// digit.
QString FMWWatermarkNumberField::format(double value)
{
    const double rounded = std::round(value * 10) / 10;
    return QLocale().toString(rounded, 'f', std::fmod(rounded, 1.0) == 0 ? 0 : 1);
}

// Tries the user's locale first, so a German 12,5 is read as 12.5, and then the C locale with its
// decimal point. QLocale also accepts words such as inf and nan, hence the finite check.
std::optional<double> FMWWatermarkNumberField::parse(const QString& text)
{
    bool ok = false;
    double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

FMWWatermarkRectFields::FMWWatermarkRectFields(std::function<void(const QRectF&)> onRect, QWidget* parent)
    : QWidget(parent), m_onRect(std::move(onRect))
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    // The position in this list is the component number for setRectComponent() and the index into
    // the values of setRect(); all three orders have to agree.
    const QStringList labels{QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Width"),
                             QStringLiteral("Height")};
    for (int i = 0; i < labels.size(); ++i) {
        auto* field = new FMWWatermarkNumberField(labels[i], [this, i](double value) {
            // Starts from the rectangle last given to setRect() and does not store the result. The
            // owner has to pass the accepted rectangle back, which also corrects the other fields
            // after clamping.
            const QRectF rect = setRectComponent(m_rect, i, value, m_bounds);
            if (m_onRect)
                m_onRect(rect);
        });
        m_fields.append(field);
        grid->addWidget(field, i / 2, i % 2);
    }
}

void FMWWatermarkRectFields::setRect(const QRectF& rect, const QRectF& allowedBounds)
{
    m_rect = rect;
    m_bounds = allowedBounds;
    const double values[] = {rect.x(), rect.y(), rect.width(), rect.height()};
    for (int i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setValue(values[i]);
}

} // namespace tolvane
