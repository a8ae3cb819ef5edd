/*
 * Implements a dashed drop target that lights up while an acceptable drag is over it. wantsDrag()
 * decides on enter and move, and takeDrop() decides whether the drop is used; both have defaults
 * here, and the default takeDrop() refuses everything. The targeted flag links the drag events to
 * painting, where it swaps the fill and edge colours.
 */
#include "kit/DropArea.h"

#include "kit/KitPaint.h"
#include "platform/Palette.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <algorithm>

namespace tolvane {

namespace {
constexpr qreal kLineWidth = 1.5;
} // namespace

DropArea::Frame DropArea::card() { return {palette::surface(), 16, 7, 5, Frame::Fill::clippedEdge}; }

DropArea::Frame DropArea::intake() { return {palette::toolSurface(), 16, 6, 4, Frame::Fill::insetFace}; }

DropArea::Frame DropArea::panel() { return {palette::toolSurface(), 18, 6, 4, Frame::Fill::pathEdge}; }

DropArea::DropArea(Frame frame, QWidget* parent) : QWidget(parent), m_frame(std::move(frame)) { setAcceptDrops(true); }

void DropArea::setTargeted(bool targeted)
{
    if (m_targeted == targeted)
        return;
    m_targeted = targeted;
    update();
}

bool DropArea::wantsDrag(const QMimeData& data) const { return data.hasUrls(); }

bool DropArea::takeDrop(const QMimeData*) { return false; }

// Keeps the order and any duplicates, and drops web addresses and file URLs without a path.
QList<QUrl> DropArea::localFiles(const QList<QUrl>& items)
{
    QList<QUrl> files;
    std::copy_if(items.begin(), items.end(), std::back_inserter(files),
                 [](const QUrl& item) { return item.isLocalFile() && !item.toLocalFile().isEmpty(); });
    return files;
}

void DropArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // A pen is centred on its path, so moving the path in by 1.5 / 2 = 0.75 puts the line's outer
    // side on the widget's edge.
    const qreal inset = kLineWidth / 2;
    const QRectF face = bounds.adjusted(inset, inset, -inset, -inset);
    const QColor fill = m_targeted ? kit::withOpacity(palette::navy(), 0.08) : m_frame.fill;
    QPainterPath frame;
    switch (m_frame.fillMode) {
    case Frame::Fill::insetFace:
        frame = kit::continuousRect(face, m_frame.radius);
        painter.fillPath(frame, fill);
        break;
    case Frame::Fill::clippedEdge:
        // This clip stays in force for the dashed edge drawn below as well.
        painter.setClipPath(kit::continuousRect(bounds, m_frame.radius));
        painter.fillRect(bounds, fill);
        frame = kit::continuousRect(face, m_frame.radius - inset);
        break;
    case Frame::Fill::pathEdge:
        painter.fillPath(kit::continuousRect(bounds, m_frame.radius), fill);
        // Taking the inset off the radius, 16 to 15.25 for example, keeps the edge concentric with
        // the fill.
        frame = kit::continuousRect(face, m_frame.radius - inset);
        break;
    }
    // Qt counts dash lengths in line widths.
    QPen dashes(m_targeted ? palette::navy() : palette::border(), kLineWidth);
    // A dash of 7 becomes 7 / 1.5, about 4.67 line widths.
    dashes.setDashPattern({m_frame.dash / kLineWidth, m_frame.gap / kLineWidth});
    // Qt's default square cap would lengthen every dash by 0.75 at both ends and narrow the gaps
    // by 1.5.
    dashes.setCapStyle(Qt::FlatCap);
    painter.setPen(dashes);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(frame);
}

void DropArea::dragEnterEvent(QDragEnterEvent* event)
{
    if (!wantsDrag(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setTargeted(true);
}

void DropArea::dragMoveEvent(QDragMoveEvent* event)
{
    // Each move is answered separately, using the same test as on entry.
    if (wantsDrag(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DropArea::dragLeaveEvent(QDragLeaveEvent* event)
{
    setTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void DropArea::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the highlight has to be cleared here, whether or
    // not the drop is taken.
    setTargeted(false);
    if (takeDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace tolvane
