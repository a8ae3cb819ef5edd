/*
 * Draws a page with its crop on top and turns mouse drags into a new crop. The crop itself lives
 * outside: the overlay is given a reader and a writer in page space and converts to and from its
 * own widget size. While a drag runs, the shown rectangle comes from m_live instead, and the
 * writer is called once, on release. The scroll area around the overlay gives it the size of the
 * fitted page, so drawing and conversion both rest on the size set there.
 */
#include "pdf/ui/layout/FMWCropCanvas.h"

#include "kit/KitColors.h"
#include "pdf/ui/layout/FMWLayoutFields.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tolvane {

using namespace cropGeometry;

FMWCropOverlayCanvas::FMWCropOverlayCanvas(FMWThumbnailStore* store, QWidget* parent) : QWidget(parent), m_store(store)
{
    // With this attribute Qt no longer clears the background, so paintEvent has to cover the whole
    // widget itself; its white fill does so first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 5);
    shadow->setColor(QColor(0, 0, 0, 41));
    setGraphicsEffect(shadow);
    if (m_store)
        connect(m_store, &FMWThumbnailStore::revisionChanged, this, qOverload<>(&QWidget::update));
}

FMWThumbnailKey FMWCropOverlayCanvas::imageKey(const FMWThumbnailSource& source, int pageIndex)
{
    return {source, pageIndex, 1600, 2000, FMWThumbnailDisplayBox::mediaBox};
}

void FMWCropOverlayCanvas::setPage(const FMWThumbnailSource& source, const PdfPageGeometry& page, int pageIndex,
                                   Read read, Write write)
{
    m_source = source;
    m_page = page;
    m_pageIndex = pageIndex;
    m_read = std::move(read);
    m_write = std::move(write);
    // A drag still running is dropped without a write: m_live was measured on the old canvas and
    // would not fit the new page.
    m_live.reset();
    m_gestureStart.reset();
    m_drag = Drag::none;
    setAccessibleName(tr("Crop area on page %1").arg(pageIndex + 1));
    const FMWThumbnailKey key = imageKey(m_source, m_pageIndex);
    if (m_store && !source.url.isEmpty() && !m_store->image(key) && !m_store->isFailed(key))
        m_store->request(key); // the page image starts drawing before the canvas first paints
    update();
}

bool FMWCropOverlayCanvas::isWaitingForImage() const
{
    return m_store && m_store->isInFlight(imageKey(m_source, m_pageIndex));
}

QRectF FMWCropOverlayCanvas::shownRect() const
{
    if (m_live)
        return *m_live;
    return m_read ? canvasRect(m_page, m_read(), size()) : QRectF();
}

void FMWCropOverlayCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF canvas(QPointF(0, 0), size());
    painter.fillRect(canvas, Qt::white);
    if (m_store) {
        const FMWThumbnailKey key = imageKey(m_source, m_pageIndex);
        if (const std::optional<QImage> image = m_store->image(key))
            painter.drawImage(canvas, *image);
        else if (!m_store->isFailed(key))
            m_store->request(key);
    }
    const QRectF r = shownRect();
    // Canvas and crop form one odd-even path: a point inside the crop lies in both rectangles,
    // counts two and stays clear, while a point outside counts one and is dimmed with alpha 107 of
    // 255, about 42%.
    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(canvas);
    outside.addRect(r);
    painter.fillPath(outside, QColor(0, 0, 0, 107));
    painter.setPen(QPen(kit::colors::ink(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r);
    painter.setBrush(Qt::white);
    for (Handle handle : allHandles) {
        const QPointF at = anchorPoint(handle, r);
        painter.drawEllipse(at, handleDiameter / 2, handleDiameter / 2);
    }
}

void FMWCropOverlayCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_read)
        return QWidget::mousePressEvent(event);
    const QRectF r = shownRect();
    const QPointF at = event->position();
    m_dragging = false;
    m_gestureStart.reset();
    // Handles are tested before the inside, because a handle on the crop's edge also covers part
    // of its inside.
    if (const std::optional<Handle> handle = handleAt(r, at)) {
        m_drag = Drag::handle;
        m_handle = *handle;
    } else if (r.contains(at)) {
        m_drag = Drag::move;
    } else {
        m_drag = Drag::none;
    }
    m_pressAt = at;
    event->accept();
}

void FMWCropOverlayCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (m_drag == Drag::none)
        return QWidget::mouseMoveEvent(event);
    const QPointF translation = event->position() - m_pressAt;
    // The threshold counts until the drag has begun: a move of (0.6, 0.6) is about 0.85 long and
    // is ignored. Afterwards small offsets still apply, so the crop can be brought back to its
    // start.
    if (!m_dragging && std::hypot(translation.x(), translation.y()) < 1)
        return;
    m_dragging = true;
    // Each move applies the whole offset since the press to this fixed start. Adding it to m_live
    // would count it twice: offsets of 10 and then 20 would shift the crop by 30.
    if (!m_gestureStart)
        m_gestureStart = shownRect();
    m_live = m_drag == Drag::move ? moved(*m_gestureStart, translation, size())
                                  : resized(m_handle, *m_gestureStart, translation, size());
    update();
}

void FMWCropOverlayCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_drag == Drag::none)
        return QWidget::mouseReleaseEvent(event);
    if (m_dragging && m_live && m_write)
        m_write(pageRect(m_page, *m_live, size()));
    m_live.reset();
    m_gestureStart.reset();
    m_drag = Drag::none;
    m_dragging = false;
    update();
}

FMWCropPageCanvas::FMWCropPageCanvas(FMWThumbnailStore* store, QWidget* parent)
    : QScrollArea(parent), m_holder(new QWidget), m_overlay(new FMWCropOverlayCanvas(store, m_holder))
{
    setWidgetResizable(false);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_holder->setAutoFillBackground(false);
    setWidget(m_holder);
    viewport()->setAutoFillBackground(false);
}

void FMWCropPageCanvas::setPage(const FMWThumbnailSource& source, const PdfPageGeometry& page, int pageIndex,
                                FMWCropOverlayCanvas::Read read, FMWCropOverlayCanvas::Write write)
{
    m_page = page;
    m_overlay->setPage(source, page, pageIndex, std::move(read), std::move(write));
    fit();
}

void FMWCropPageCanvas::setZoom(double zoom)
{
    m_zoom = zoom;
    fit();
}

void FMWCropPageCanvas::fit()
{
    const QSizeF canvas = fittedCanvasSize(m_page, viewport()->size(), m_zoom);
    const QSize size(qRound(canvas.width()), qRound(canvas.height()));
    // A canvas of 400 × 500 sits at (16, 16) in a holder of 432 × 532. The overlay converts with
    // this rounded size, so the drawn crop and the written one use the same scale.
    m_overlay->setFixedSize(size);
    m_overlay->move(16, 16);
    m_holder->setFixedSize(size + QSize(32, 32));
    m_overlay->update();
}

void FMWCropPageCanvas::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fit();
}

void FMWCropPageCanvas::paintEvent(QPaintEvent* event)
{
    // A scroll area gets its paint events for the viewport, so the painter has to open there and
    // not on this widget.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(area, 14, 14);
    painter.fillPath(path, kit::colors::pageBackground());
    painter.setPen(QPen(kit::colors::line(), 1));
    painter.drawPath(path);
    QScrollArea::paintEvent(event);
}

} // namespace tolvane
