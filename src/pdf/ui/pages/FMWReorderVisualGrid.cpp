/*
 * Shows the pages of a PDF as cards in output order and lets the user select and move them by
 * mouse, keyboard or drag and drop. Order, selection and drop target live in the model; the grid
 * passes input to it and repaints on its signals. Cards are placed by index in the order while the
 * model works with page ids, so methods translate through pageOrder().order(). Rectangles are in
 * coordinates of the unscrolled content. A drag goes from mousePressEvent() through
 * mouseMoveEvent() to startDrag(), which waits while the drop handlers run and then calls
 * endDrag().
 */
#include "pdf/ui/pages/FMWReorderVisualGrid.h"

#include "kit/FrameUpdate.h"
#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/ui/pages/ReorderPagesSheetModel.h"
#include "platform/Fonts.h"
#include "platform/SymbolCatalog.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {

constexpr int kCardRadius = 10;
constexpr int kThumbInset = 10;
// Takes the place of the lower inset: the picture area loses 10 at the left, top and right, but 36
// at the bottom.
constexpr int kCaptionHeight = 36;

} // namespace

FMWReorderVisualGrid::FMWReorderVisualGrid(ReorderPagesSheetModel& model, QWidget* parent)
    : QAbstractScrollArea(parent), m_model(&model)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(u"Reorder PDF pages"_s);
    // Each card is an item for assistive technologies, in output order; the first selected one has the focus.
    auto outputOrder = [this] { return m_model ? m_model->pageOrder().order() : QList<int>(); };
    kit::accessibility::makeItemList(
        this,
        {.count = [outputOrder] { return int(outputOrder().size()); },
         .name =
             [outputOrder](int index) {
                 // Page ids count from 0: with the order {2, 0, 1}, index 0 reads "Original page
                 // 3, output position 1". value() returns 0 for an index out of range, so a late
                 // request after the list shrank does not fail.
                 return u"Original page %1, output position %2"_s.arg(outputOrder().value(index) + 1).arg(index + 1);
             },
         .rect =
             [this](int index) {
                 // Turns content coordinates into those of this widget: with the viewport at 0 and
                 // scrolled by 300, a card at 500 is reported at 200.
                 return cardRect(index).translated(viewport()->pos() - QPoint(0, verticalScrollBar()->value()));
             },
         .current = [this] { return m_focusIndex; },
         .state =
             [this, outputOrder](int index, QAccessible::State& state) {
                 state.selectable = true;
                 state.selected = m_model && m_model->pageOrder().selected().contains(outputOrder().value(index));
             },
         .description = {},
         .press =
             [this, outputOrder](int index) {
                 // Acts like a mouse click without modifier keys, hence the 0.
                 if (m_model)
                     m_model->pageOrder().click(outputOrder().value(index), 0);
             },
         .role = {}});
    verticalScrollBar()->setSingleStep(cardHeight / 4);
    // The range comes first: a smaller card count can clamp the scroll value, and which cards are
    // visible depends on that value.
    auto redraw = [this] {
        updateScrollRange();
        requestVisibleThumbnails();
        viewport()->update();
    };
    FMWPageOrderState& order = model.pageOrder();
    connect(&order, &FMWPageOrderState::orderChanged, this, redraw);
    connect(&order, &FMWPageOrderState::selectedChanged, this, redraw);
    connect(&order, &FMWPageOrderState::selectedChanged, this, &FMWReorderVisualGrid::followSelection);
    connect(&model, &ReorderPagesSheetModel::dragChanged, this, redraw);
    connect(&model, &VisualPageToolModel::editorChanged, this, redraw);
    // Thumbnails arrive one by one: the grid repaints once a frame for all that came.
    connect(&model.thumbnailStore(), &FMWThumbnailStore::revisionChanged, new kit::FrameUpdate(viewport()),
            &kit::FrameUpdate::request);
    kit::accessibility::showFocusRing(this, 10);
    // The signal reports only later changes, so the focus index is set once from the selection as
    // it is now.
    followSelection();
}

// Worked out anew from the viewport's width on each call, so no stored geometry can go stale after
// a resize, and painting and hit testing agree.
AdaptiveGrid FMWReorderVisualGrid::layout() const
{
    return {adaptiveColumns(viewport()->width(), sidePadding, minimumColumnWidth, maximumColumnWidth, columnSpacing),
            columnSpacing, topPadding, cardHeight, rowSpacing};
}

int FMWReorderVisualGrid::columnCount() const { return layout().columns.columns; }

int FMWReorderVisualGrid::cardCount() const { return m_model ? int(m_model->pageOrder().order().size()) : 0; }

QRect FMWReorderVisualGrid::cardRect(int index) const { return layout().cellRect(index); }

// Spans the full width of the viewport, side padding included, so a drop beside the drawn line
// counts as well. It lies below the last row and therefore also sets the content height.
QRect FMWReorderVisualGrid::endBandRect() const
{
    return QRect(0, topPadding + layout().rowsHeight(cardCount()), viewport()->width(), endBandHeight);
}

// QRect::bottom() is top + height - 1: a band at 400 that is 50 high has its bottom at 449, and
// the content is 450 high.
int FMWReorderVisualGrid::contentHeight() const { return endBandRect().bottom() + 1; }

// Content of 900 in a viewport of 600 gives the range 0 to 300; content that fits gives 0 to 0.
void FMWReorderVisualGrid::updateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

void FMWReorderVisualGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width can change the number of columns and so the height, which is why the range is
    // set before the visible cards are looked up.
    updateScrollRange();
    requestVisibleThumbnails();
}

void FMWReorderVisualGrid::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    updateScrollRange();
    // visiblePageIDs() is empty while the grid is hidden, so requests skipped until now are made
    // here.
    requestVisibleThumbnails();
}

// The scroll bar already has its new value at this point, so the request covers the cards that
// have just come into view.
void FMWReorderVisualGrid::scrollContentsBy(int dx, int dy)
{
    QAbstractScrollArea::scrollContentsBy(dx, dy);
    requestVisibleThumbnails();
}

QList<int> FMWReorderVisualGrid::visiblePageIDs() const
{
    QList<int> pages;
    if (!m_model || !isVisible())
        return pages;
    const QRect visible = viewport()->rect().translated(0, verticalScrollBar()->value());
    const QList<int> order = m_model->pageOrder().order();
    for (int index : layout().cellsMeeting(visible, int(order.size())))
        pages.append(order[index]);
    return pages;
}

void FMWReorderVisualGrid::requestVisibleThumbnails()
{
    for (int pageID : visiblePageIDs())
        m_model->thumbnailStore().request(thumbnailKey(pageID));
}

QSize FMWReorderVisualGrid::sizeHint() const { return {3 * (minimumColumnWidth + columnSpacing) + 20, 520}; }

// At most one of pageID and endBand is set; with neither, the point is on no card. Mouse and drag
// positions arrive in viewport coordinates, so the scroll value is added: y 50 at a scroll of 300
// is tested as 350.
FMWReorderVisualGrid::Hit FMWReorderVisualGrid::hitAt(const QPoint& viewportPoint) const
{
    Hit hit;
    if (!m_model)
        return hit;
    const QPoint point = viewportPoint + QPoint(0, verticalScrollBar()->value());
    if (endBandRect().contains(point)) {
        hit.endBand = true;
        return hit;
    }
    const QList<int> order = m_model->pageOrder().order();
    if (const std::optional<int> index = layout().indexAt(point, int(order.size())))
        hit.pageID = order[*index];
    return hit;
}

// Requests, lookups and painting share this key. If one of them used another size or box, it would
// ask for pictures the others never find.
FMWThumbnailKey FMWReorderVisualGrid::thumbnailKey(int pageID) const
{
    return FMWThumbnailKey{m_model ? m_model->thumbnailSource() : FMWThumbnailSource{}, pageID,
                           thumbnailPixelSize.width(), thumbnailPixelSize.height(), FMWThumbnailDisplayBox::cropBox};
}

// A failed thumbnail counts as settled, so one bad page does not keep the grid waiting for good.
// Without a model the list is empty, which is why the loop does not test m_model.
bool FMWReorderVisualGrid::isWaitingForThumbnails() const
{
    for (int pageID : visiblePageIDs()) {
        const FMWThumbnailKey key = thumbnailKey(pageID);
        if (!m_model->thumbnailStore().image(key) && !m_model->thumbnailStore().isFailed(key))
            return true;
    }
    return false;
}

// Moves only as far as needed, and not at all if the card is already in view. With a card bottom
// at 899, a row spacing of 10 and a viewport 600 high, the new value is 309. setValue() clamps the
// result to the range.
void FMWReorderVisualGrid::scrollToIndex(int index)
{
    const QRect rect = cardRect(index);
    QScrollBar* bar = verticalScrollBar();
    if (rect.top() - topPadding < bar->value())
        bar->setValue(rect.top() - topPadding);
    else if (rect.bottom() + rowSpacing > bar->value() + viewport()->height())
        bar->setValue(rect.bottom() + rowSpacing - viewport()->height());
}

void FMWReorderVisualGrid::paintEvent(QPaintEvent* event)
{
    if (!m_model)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const int offset = verticalScrollBar()->value();
    // From here the painter works in content coordinates like cardRect() and endBandRect(), so the
    // area to repaint is shifted to match.
    painter.translate(0, -offset);
    const QRect visible = event->rect().translated(0, offset);
    const QList<int> order = m_model->pageOrder().order();
    const AdaptiveGrid grid = layout();
    // A half-open range of the cards in rows that meet the repainted area; the card at end is not
    // drawn.
    const auto [first, end] = grid.cellsInRows(visible, int(order.size()));
    for (int index = first; index < end; ++index)
        paintCard(painter, index, order[index], grid.cellRect(index));
    if (endBandRect().intersects(visible))
        paintEndBand(painter, endBandRect());
}

// Also draws the drag preview into a pixmap, so the position comes from rect alone. Callers must
// have checked m_model.
void FMWReorderVisualGrid::paintCard(QPainter& painter, int index, int pageID, const QRect& rect)
{
    const bool selected = m_model->pageOrder().selected().contains(pageID);
    const QColor accent = kit::colors::ink();
    QPainterPath card;
    // The inset of half a pixel puts a line of width 1 on whole pixels, so antialiasing does not
    // blur it.
    card.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    painter.fillPath(card, selected ? palette::selectedCard() : palette::softSurface());
    painter.setPen(QPen(selected ? accent : kit::colors::line(), selected ? 2.0 : 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(card);

    // The page, fitted into the area above the caption, on white.
    const QRect area = rect.adjusted(kThumbInset, kThumbInset, -kThumbInset, -kCaptionHeight);
    const FMWThumbnailKey key = thumbnailKey(pageID);
    FMWThumbnailStore& store = m_model->thumbnailStore();
    if (auto image = store.image(key)) {
        // Keeps the proportions: a 200 by 100 picture in an area of 100 by 100 becomes 100 by 50,
        // centred.
        const QSizeF fitted = QSizeF(image->size()).scaled(area.size(), Qt::KeepAspectRatio);
        const QRectF target(QPointF(area.center()) - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *image);
        painter.setPen(QPen(kit::colors::line(), 1));
        painter.drawRect(target.adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
        // Until the picture arrives, a blank page in the proportions 220 to 280 is drawn.
        const QSizeF fitted = QSizeF(220, 280).scaled(area.size(), Qt::KeepAspectRatio);
        const QRectF target(QPointF(area.center()) - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.fillRect(target, Qt::white);
        painter.setPen(QPen(kit::colors::line(), 1));
        painter.drawRect(target.adjusted(0.5, 0.5, -0.5, -0.5));
        // Failed keys are left out because a change in the store repaints the grid; asking for
        // them again here could keep painting and requesting in a circle.
        if (!store.isFailed(key) && !store.isInFlight(key))
            store.request(key);
    }

    // "Original 3  → 5" and the selection mark.
    const QRect caption(rect.left() + 10, rect.bottom() - kCaptionHeight + 4, rect.width() - 20, kCaptionHeight - 8);
    painter.setFont(fonts::ui(11, QFont::DemiBold));
    painter.setPen(kit::colors::ink());
    // Both numbers are shown from 1: page id 2 at index 4 gives "Original 3" and "→ 5".
    const QString title = u"Original %1"_s.arg(pageID + 1);
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.setFont(fonts::ui(11, QFont::Medium));
    painter.setPen(kit::colors::slate());
    // Measured with the title's font, as the painter already has the lighter one. The arrow text
    // starts 6 after the title and leaves 22 free at the right for the mark, which is 16 wide.
    const int titleWidth = QFontMetrics(fonts::ui(11, QFont::DemiBold)).horizontalAdvance(title);
    painter.drawText(caption.adjusted(titleWidth + 6, 0, -22, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     u"→ %1"_s.arg(index + 1));
    const QRect mark(caption.right() - 16, caption.center().y() - 8, 16, 16);
    painter.drawPixmap(mark,
                       SymbolCatalog::pixmap(selected ? u"checkmark.circle.fill"_s : u"circle"_s, QSize(16, 16),
                                             selected ? accent : kit::colors::slate(), devicePixelRatioF()));

    // The insertion bar, in the gap before the card.
    if (m_model->insertionBefore() == pageID) {
        // With the card's left edge at 100, the bar covers 90 to 94.
        const QRectF bar(rect.left() - 8 - 2, rect.top() + 4, 4, rect.height() - 8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawRoundedRect(bar, 2, 2);
    }
    if (hasFocus() && m_model->pageOrder().anchorPageID() == pageID) { // the keyboard's place
        painter.setPen(QPen(accent, 1.0, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect).adjusted(3, 3, -3, -3), kCardRadius - 2, kCardRadius - 2);
    }
}

void FMWReorderVisualGrid::paintEndBand(QPainter& painter, const QRect& rect)
{
    const bool lit = m_model->isTargetingEnd();
    const QColor color = lit ? kit::colors::ink() : kit::colors::line();
    const int lineHeight = lit ? 4 : 2;
    const QRect inner = rect.adjusted(sidePadding, 14, -sidePadding, -14);
    // Half the difference in thickness is added to the top, so the line's middle stays put when it
    // lights up: from an inner top of 100 it covers 101 to 103, or 100 to 104 when lit.
    const QRectF line(inner.left(), inner.top() + (4 - lineHeight) / 2.0, inner.width(), lineHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(line, lineHeight / 2.0, lineHeight / 2.0);
    painter.setFont(fonts::ui(10, QFont::Medium));
    painter.setPen(lit ? kit::colors::ink() : kit::colors::slate());
    painter.drawText(QRect(inner.left(), inner.top() + 4 + 5, inner.width(), 14), Qt::AlignCenter,
                     u"Drop here to move selected pages to the end"_s);
}

// Only remembers the card. Selecting waits for the release, since the press can still turn into a
// drag; a press of another button drops the remembered card.
void FMWReorderVisualGrid::mousePressEvent(QMouseEvent* event)
{
    m_pressedID.reset();
    if (event->button() == Qt::LeftButton) {
        m_pressedID = hitAt(event->position().toPoint()).pageID;
        m_pressPoint = event->position().toPoint();
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void FMWReorderVisualGrid::mouseMoveEvent(QMouseEvent* event)
{
    // The distance is the sum of both directions: with a limit of 10, moving 6 across and 4 down
    // starts a drag, 5 and 4 does not.
    if (m_pressedID && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        const int id = *m_pressedID;
        // The press is used up before the drag starts, so a release that still arrives is not
        // taken for a click.
        m_pressedID.reset();
        startDrag(id);
        return;
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void FMWReorderVisualGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // Counts as a click only if press and release hit the same card; releasing over another card
    // or a gap changes nothing.
    if (m_model && event->button() == Qt::LeftButton && m_pressedID
        && hitAt(event->position().toPoint()).pageID == m_pressedID)
        m_model->pageOrder().click(*m_pressedID, editorModifierFlags(event->modifiers()));
    m_pressedID.reset();
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void FMWReorderVisualGrid::startDrag(int pageID)
{
    if (!m_model)
        return;
    // Must come before exec(), because the drop handlers commit the pages the model holds from
    // this call.
    const QString payload = m_model->beginDrag(pageID);
    auto* data = new QMimeData;
    // The payload has to be present even so: dragEnterEvent() and dragMoveEvent() refuse a drag
    // without text.
    data->setText(payload);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const QList<int> order = m_model->pageOrder().order();
    const int index = int(order.indexOf(pageID));
    // A page that is not in the order is dragged without a preview.
    if (index >= 0) {
        const QRect rect = cardRect(index);
        // Sized in device pixels and then given the ratio, so drawing stays in logical units: a
        // 150 by 200 card at ratio 2 makes a pixmap of 300 by 400.
        QPixmap preview(rect.size() * devicePixelRatioF());
        preview.setDevicePixelRatio(devicePixelRatioF());
        preview.fill(Qt::transparent);
        QPainter painter(&preview);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-rect.topLeft());
        paintCard(painter, index, pageID, rect);
        painter.end();
        drag->setPixmap(preview);
        // The press point relative to the card, so the preview stays under the pointer where it
        // was grabbed: a press at y 50, scrolled by 300, on a card at 320 gives 30.
        drag->setHotSpot(m_pressPoint + QPoint(0, verticalScrollBar()->value()) - rect.topLeft());
    }
    m_dragging = true;
    // exec() handles events until the drag ends, and the grid can be destroyed meanwhile. No
    // member may be touched afterwards until self has been checked.
    QPointer<FMWReorderVisualGrid> self(this);
    const Qt::DropAction result = drag->exec(Qt::MoveAction);
    if (!self)
        return;
    m_dragging = false;
    // Wherever the drag ended, no dragged pages stay behind for a later drop.
    if (m_model)
        m_model->endDrag();
    // Sent after endDrag(), so receivers find the model without a running drag. The result is
    // IgnoreAction when the drag was cancelled or no target took it.
    emit dragFinished(result != Qt::IgnoreAction);
}

void FMWReorderVisualGrid::followSelection()
{
    // The keyboard focus is on the first selected card in output order (where the arrows go on from).
    const QList<int> order = m_model ? m_model->pageOrder().order() : QList<int>();
    int index = -1;
    for (int i = 0; i < order.size(); ++i) {
        if (m_model->pageOrder().selected().contains(order[i])) {
            index = i;
            break;
        }
    }
    // Announces the focus only when it moved, so a selection change further down the order is not
    // read out again. -1 means that no card is selected.
    if (index == m_focusIndex)
        return;
    m_focusIndex = index;
    kit::accessibility::notifyItemFocus(this, index);
}

void FMWReorderVisualGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // paintCard() draws the dotted frame only with focus, so gaining and losing it both need a
    // repaint.
    viewport()->update();
    kit::accessibility::notifyItemFocus(this, m_focusIndex, true);
}

void FMWReorderVisualGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void FMWReorderVisualGrid::keyPressEvent(QKeyEvent* event)
{
    if (!m_model || (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
        QAbstractScrollArea::keyPressEvent(event); // Alt-arrows belong to the move buttons
        return;
    }
    using Arrow = ReorderPagesSheetModel::Arrow;
    std::optional<Arrow> arrow;
    switch (event->key()) {
    case Qt::Key_Up:
        arrow = Arrow::up;
        break;
    case Qt::Key_Down:
        arrow = Arrow::down;
        break;
    case Qt::Key_Left:
        arrow = Arrow::left;
        break;
    case Qt::Key_Right:
        arrow = Arrow::right;
        break;
    default:
        // Other keys go to the scroll area, which uses Page Up and Page Down for scrolling.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    m_model->arrow(*arrow);
    const QList<int> order = m_model->pageOrder().order();
    // Brings the first selected card in output order into view; with nothing selected the grid
    // does not scroll.
    for (int i = 0; i < order.size(); ++i)
        if (m_model->pageOrder().selected().contains(order[i])) {
            scrollToIndex(i);
            break;
        }
}

void FMWReorderVisualGrid::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    hover(hitAt(event->position().toPoint()));
}

void FMWReorderVisualGrid::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // accept() keeps the action set here, whereas acceptProposedAction() would go back to the one
    // the source proposed.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    hover(hitAt(event->position().toPoint()));
    autoScroll(event->position().toPoint());
}

void FMWReorderVisualGrid::dragLeaveEvent(QDragLeaveEvent* event)
{
    leaveTargets();
    QAbstractScrollArea::dragLeaveEvent(event);
}

void FMWReorderVisualGrid::dropEvent(QDropEvent* event)
{
    if (!m_model || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // The dropped text is never read: only the pages this grid started dragging move.
    const Hit hit = hitAt(event->position().toPoint());
    // The target is worked out again from the drop position. A card means "insert before this
    // page", and an empty optional means the end of the order.
    if (hit.pageID) {
        m_model->commitDrop(hit.pageID);
    } else if (hit.endBand) {
        m_model->commitDrop(std::nullopt);
    } else {
        // A drop between the targets clears the highlight and is refused, so the pages keep their
        // order.
        leaveTargets();
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// Runs on each drag move, so a target is entered only if it is not the current one already;
// resting on a card does not enter it again and again.
void FMWReorderVisualGrid::hover(const Hit& hit)
{
    if (!m_model)
        return;
    if (hit.pageID) {
        if (m_model->insertionBefore() != hit.pageID)
            m_model->enterCard(*hit.pageID);
    } else if (hit.endBand) {
        if (!m_model->isTargetingEnd())
            m_model->enterEnd();
    } else {
        leaveTargets();
    }
}

// Does nothing without a current target, so callers need not check first.
void FMWReorderVisualGrid::leaveTargets()
{
    if (!m_model)
        return;
    if (const auto current = m_model->insertionBefore())
        m_model->exitCard(*current);
    if (m_model->isTargetingEnd())
        m_model->exitEnd();
}

// Scrolls faster the nearer the pointer is to the edge: 10 below the top gives (40 - 10) / 2 + 1 =
// 16. The extra 1 keeps the step from becoming 0 at the inner border, where 1 / 2 rounds down.
// Each drag move event scrolls one step, and setValue() stops at the ends.
void FMWReorderVisualGrid::autoScroll(const QPoint& viewportPoint)
{
    constexpr int margin = 40;
    QScrollBar* bar = verticalScrollBar();
    if (viewportPoint.y() < margin)
        bar->setValue(bar->value() - (margin - viewportPoint.y()) / 2 - 1);
    else if (viewportPoint.y() > viewport()->height() - margin)
        bar->setValue(bar->value() + (viewportPoint.y() - viewport()->height() + margin) / 2 + 1);
}

} // namespace tolvane
