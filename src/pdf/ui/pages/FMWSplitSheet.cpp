/*
 * Shows a PDF's pages in a horizontal strip with a divider between each pair, and lets the user
 * turn the dividers into the bounds of separate output files. The sheet, the strip and the list of
 * proposed outputs all share one SplitSheetModel: clicks, keys, drags and inspector controls call
 * it, and its changed signal brings the result back through the sheet's refresh(). That method
 * picks the visible page, fills the controls, reloads the proposals and repaints the strip. The
 * model and thumbnail store must exist before the editor is built, and the widgets before the
 * first refresh().
 */
#include "pdf/ui/pages/FMWSplitSheet.h"

#include "kit/Cards.h"
#include "kit/FrameUpdate.h"
#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/SheetKeys.h"
#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/home/FMWOrderedFileDropZone.h"
#include "pdf/ui/home/FMWPageThumbnails.h"
#include "pdf/ui/home/FMWPageViews.h"
#include "pdf/ui/home/FMWSinglePDFPicker.h"
#include "pdf/ui/home/FMWVisualEditorContainer.h"
#include "pdf/ui/pages/FMWMergeSplitWidgets.h"
#include "platform/Fonts.h"
#include "platform/SymbolCatalog.h"
#include "platform/Workspace.h"

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>

namespace tolvane {

namespace {

using fmwSheetWidgets::textLabel;
using fmwSheetWidgets::trackedTitle;
using kit::KitLabel;
namespace colors = kit::colors;

// Agreed between FMWProposedSplitGroupList::data(), which fills these roles, and
// GroupCardDelegate, which reads them. Starting above Qt::UserRole keeps them clear of Qt's
// built-in roles.
enum GroupRole { descriptionRole = Qt::UserRole + 1, countRole, nameRole, numberRole };

// One proposed output card, painted: number badge, description, page count and name.
class GroupCardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Height of the card without the gap below it. buildInspector() adds the same 8 as sizeHint()
    // when it reserves room for four rows, so the two must change together.
    static constexpr int cardHeight = 70;

    // A row is 78 high: the 70 of the card and 8 of empty space that separates it from the next
    // one, since the view itself is given no spacing.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), cardHeight + 8};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The bottom inset takes the 8 gap back out of the row: in a row from 0 to 78 the card
        // runs from 0.5 to 69.5. The half pixels let a line of width 1 centred on the edge fill
        // whole pixels instead of blurring over two.
        const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -8.5);
        const QPainterPath shape = kit::continuousRect(card, 10);
        painter->fillPath(shape, colors::idle());
        kit::strokeShape(*painter, shape, colors::line(), 1);
        const QRectF badge(card.left() + 9, card.top() + 9, 24, 24);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colors::ink());
        painter->drawEllipse(badge);
        painter->setFont(fonts::ui(10, QFont::Bold));
        painter->setPen(Qt::white);
        painter->drawText(badge, Qt::AlignCenter, index.data(numberRole).toString());
        // The text starts 42 right of the card's left edge (9 margin, 24 badge, 9 gap) and stops 9
        // before its right edge, so a card 200 wide leaves 149 for text.
        const qreal x = badge.right() + 9;
        const qreal w = card.right() - 9 - x;
        qreal y = card.top() + 9;
        // Draws one line at y and moves y below it, so the order of the calls is the order on the
        // card. Text wider than w is elided, which keeps it inside the card.
        auto line = [&](const QString& text, const QFont& font, const QColor& color, Qt::TextElideMode elide) {
            painter->setFont(font);
            painter->setPen(color);
            const QFontMetricsF metrics(font);
            painter->drawText(QRectF(x, y, w, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(text, elide, w));
            y += metrics.height() + 3;
        };
        line(index.data(descriptionRole).toString(), fonts::ui(11, QFont::DemiBold), colors::ink(), Qt::ElideRight);
        line(index.data(countRole).toString(), fonts::ui(10), colors::slate(), Qt::ElideRight);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(9);
        // Elided in the middle so that both the start and the end of a long file name stay
        // readable; names in a set of outputs may differ at either end.
        line(index.data(nameRole).toString(), mono, colors::muted(), Qt::ElideMiddle);
        painter->restore();
    }
};

} // namespace

// ---- strip -----------------------------------------------------------------------------------------

FMWVisualSplitPageStrip::FMWVisualSplitPageStrip(SplitSheetModel& model, FMWThumbnailStore& store, QWidget* parent)
    : QAbstractScrollArea(parent), m_model(model), m_store(store)
{
    // For assistive technologies the strip is a list of its pages and, between them, its dividers (buttons
    // named by their state whose press toggles them); the arrow keys walk the same sequence.
    kit::accessibility::makeItemList(
        this,
        {.count = [this] { return std::max(0, 2 * m_model.pageCount() - 1); },
         .name =
             [this](int item) {
                 // Even items are pages and odd ones dividers. With 3 pages there are 5 items: 0,
                 // 2 and 4 are pages 1 to 3, item 1 is the divider after page 1 and item 3 the one
                 // after page 2. pressItem(), moveCursor() and the painting of the focus ring use
                 // the same numbering.
                 return item % 2 == 0
                     ? QStringLiteral("Page %1, output %2").arg(item / 2 + 1).arg(m_model.outputNumber(item / 2))
                     : dividerLabel(item / 2 + 1);
             },
         .rect =
             [this](int item) {
                 const QRect content = item % 2 == 0 ? pageRect(item / 2) : dividerRect(item / 2 + 1);
                 // pageRect() and dividerRect() are in content coordinates, which ignore
                 // scrolling. Subtracting the scroll value and adding the viewport's position
                 // turns them into coordinates of the strip widget.
                 return content.translated(viewport()->pos() - QPoint(horizontalScrollBar()->value(), 0));
             },
         .current = [this] { return m_cursor; },
         .state =
             [this](int item, QAccessible::State& state) {
                 // Selection belongs to pages; a divider reports neither state and tells through
                 // its name whether it splits.
                 if (item % 2 == 0) {
                     state.selectable = true;
                     state.selected = m_model.selectedPage() == item / 2;
                 }
             },
         .description = {},
         .press = [this](int item) { pressItem(item); },
         .role = [](int item) { return item % 2 == 0 ? QAccessible::ListItem : QAccessible::Button; }});
    setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the viewport's height the same for short and long
    // documents, and buildEditor() counts its height into the panel.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("PDF pages and split points"));
    viewport()->setAcceptDrops(true);
    // Without tracking, moves arrive only while a button is held, which is all that
    // mouseMoveEvent() needs to start a drag.
    viewport()->setMouseTracking(false);
    horizontalScrollBar()->setSingleStep(40);
    // Thumbnails arrive one by one: the strip repaints once a frame for all that came.
    connect(&store, &FMWThumbnailStore::revisionChanged, new kit::FrameUpdate(viewport()), &kit::FrameUpdate::request);
    // Each tick repaints the strip so that waiting pages show the next spinner phase; paintEvent()
    // decides whether the strip still asks for ticks.
    connect(&FMWSpinnerClock::shared(), &FMWSpinnerClock::tick, viewport(), qOverload<>(&QWidget::update));
}

// The clock is shared with other widgets and is told about this strip by pointer, so the strip
// must withdraw before that pointer becomes invalid.
FMWVisualSplitPageStrip::~FMWVisualSplitPageStrip() { FMWSpinnerClock::shared().setSpinning(this, false); }

// There is one divider fewer than pages, because none follows the last page. An empty document
// gives 0 rather than a negative width.
int FMWVisualSplitPageStrip::contentWidth() const
{
    const int pages = m_model.pageCount();
    return pages <= 0 ? 0 : pages * columnWidth + (pages - 1) * dividerWidth;
}

// Centres the chip and cell vertically as one block. In a low viewport it stops at 2, so the block
// keeps its top visible and is cut at the bottom instead.
int FMWVisualSplitPageStrip::topOffset() const
{
    const int content = chipHeight + 5 + FMWVisualPageCell::height();
    return std::max(2, (viewport()->height() - content) / 2);
}

// Content coordinates, with a page counted from 0. The rectangle covers the output chip, the gap
// of 5 and the cell, so a click on the chip also selects the page.
QRect FMWVisualSplitPageStrip::pageRect(int page) const
{
    return {page * (columnWidth + dividerWidth), topOffset(), columnWidth,
            chipHeight + 5 + FMWVisualPageCell::height()};
}

// A boundary is the number of pages before it, so it runs from 1 to pageCount() - 1, and boundary
// 2 lies between the pages with index 1 and 2. QRect::right() is the last pixel inside the
// rectangle, hence the + 1 to start right after the column.
QRect FMWVisualSplitPageStrip::dividerRect(int boundary) const
{
    const QRect before = pageRect(boundary - 1);
    return {before.right() + 1, before.center().y() - dividerHeight / 2, dividerWidth, dividerHeight};
}

// Takes a point in the viewport and returns an empty Hit for places outside a page or divider,
// such as above a divider or past the last page.
FMWVisualSplitPageStrip::Hit FMWVisualSplitPageStrip::hitAt(const QPoint& viewportPoint) const
{
    const QPoint p = viewportPoint + QPoint(horizontalScrollBar()->value(), 0);
    const int pages = m_model.pageCount();
    if (p.x() < 0 || pages <= 0)
        return {};
    // Each slot is a page column followed by its divider, so the division finds the slot and the
    // remainder the part of it. With a column of 120 and a divider of 30, x = 280 gives slot 1 and
    // remainder 130, which is the divider with boundary 2.
    const int slot = p.x() / (columnWidth + dividerWidth);
    const int within = p.x() % (columnWidth + dividerWidth);
    if (within < columnWidth) {
        if (slot < pages && pageRect(slot).contains(p))
            return {Hit::Kind::page, slot};
        return {};
    }
    // The slot of the last page has no divider, so its boundary, equal to pages, is rejected by
    // the next test.
    const int boundary = slot + 1;
    if (boundary < pages && dividerRect(boundary).contains(p))
        return {Hit::Kind::divider, boundary};
    return {};
}

// Serves as the accessible name of a divider, so it states both whether the split is there and
// what pressing would do.
QString FMWVisualSplitPageStrip::dividerLabel(int boundary) const
{
    if (m_model.separators().contains(boundary))
        return QStringLiteral("Split after page %1, drag to move or click to remove").arg(boundary);
    return QStringLiteral("Add split after page %1").arg(boundary);
}

// Must run whenever the page count or the viewport width changes, as both set how far the strip
// can scroll: content of 1000 in a viewport of 600 scrolls from 0 to 400. Content that fits gives
// the range 0 to 0.
void FMWVisualSplitPageStrip::refresh()
{
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth() - viewport()->width()));
    viewport()->update();
}

void FMWVisualSplitPageStrip::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    refresh();
}

// Draws a capsule centred in the column and sized to its text: 31 for margins, icon and gap plus
// the text's width, so a text 50 wide makes a chip of 81. The text is not elided.
void FMWVisualSplitPageStrip::paintChip(QPainter& painter, const QRectF& rect, const QString& text) const
{
    const QFont font = fonts::ui(10, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const qreal width = 8 + 11 + 4 + metrics.horizontalAdvance(text) + 8;
    const QRectF chip(rect.center().x() - width / 2, rect.top(), width, rect.height());
    const QPainterPath shape = kit::capsule(chip);
    painter.fillPath(shape, colors::idle());
    kit::strokeShape(painter, shape, colors::line(), 1);
    const QRectF icon(chip.left() + 8, chip.center().y() - 5.5, 11, 11);
    painter.drawPixmap(icon.toRect(),
                       SymbolCatalog::pixmap(QStringLiteral("doc"), QSize(11, 11), colors::slate(),
                                             painter.device()->devicePixelRatioF()));
    painter.setFont(font);
    painter.setPen(colors::slate());
    painter.drawText(QRectF(icon.right() + 4, chip.top(), chip.right() - icon.right() - 4, chip.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text);
}

void FMWVisualSplitPageStrip::paintDivider(QPainter& painter, const QRect& rect, int boundary) const
{
    // Two independent states: active means a split exists here, target means a dragged divider
    // would land here. Either one gives the strong colour and the thick line, but the scissors
    // depend on active alone and the tinted background on target alone.
    const bool active = m_model.separators().contains(boundary);
    const bool target = m_model.targetedSeparator() == boundary;
    const QColor strong = colors::ink();
    if (target)
        painter.fillRect(rect, kit::withOpacity(strong, 0.08));
    const QColor tint = active || target ? strong : colors::muted();
    const QString symbol = active ? QStringLiteral("scissors") : QStringLiteral("plus.circle");
    const QRect icon(rect.center().x() - 7, rect.top() + 4, 14, 14);
    painter.drawPixmap(icon, SymbolCatalog::pixmap(symbol, icon.size(), tint, painter.device()->devicePixelRatioF()));
    const qreal lineWidth = active || target ? 3 : 1;
    // The offset takes half of the line's width, so the line grows from 1 to 3 evenly to both
    // sides and does not jump when the state changes.
    const QRectF line(rect.center().x() + 0.5 - lineWidth / 2, icon.bottom() + 6, lineWidth, 158);
    painter.setPen(Qt::NoPen);
    painter.setBrush(active || target ? strong : colors::line());
    painter.drawPath(kit::capsule(line));
}

// Paints and requests only the columns in view, so a long document does not load all its
// thumbnails at once. It also keeps the spinner clock informed: as long as a painted page is
// pending, ticks cause further repaints.
void FMWVisualSplitPageStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    m_painted.clear();
    const int pages = m_model.pageCount();
    const int scroll = horizontalScrollBar()->value();
    // From here on everything is drawn in content coordinates, the ones pageRect() and
    // dividerRect() return.
    painter.translate(-scroll, 0);
    const int stride = columnWidth + dividerWidth;
    // With a stride of 150, a scroll of 320 and a viewport of 500, the columns 2 to 5 are painted.
    // A divider counts with the page before it, so it is still drawn when that page has scrolled
    // out. Without pages, last is -1 and the loop does not run.
    const int first = std::max(0, scroll / stride);
    const int last = std::min(pages - 1, (scroll + viewport()->width()) / stride);
    const std::optional<int> phase = FMWSpinnerClock::shared().phase();
    bool pending = false;
    const FMWThumbnailSource source{m_model.loader().fileURL(), m_model.loader().documentPassword()};
    for (int page = first; page <= last; ++page) {
        const QRect column = pageRect(page);
        paintChip(painter, QRectF(column.left(), column.top(), column.width(), chipHeight),
                  QStringLiteral("Output %1").arg(m_model.outputNumber(page)));
        FMWVisualPageCell cell;
        cell.source = source;
        cell.pageIndex = page;
        cell.isSelected = m_model.selectedPage() == page;
        const FMWThumbnailKey key = cell.thumbnailKey();
        // Asked for before painting; a cell whose picture is not there yet reports pending, and
        // the store's revisionChanged signal later triggers the repaint that shows it.
        m_store.request(key);
        const QRectF cellRect(column.left(), column.top() + chipHeight + 5, column.width(),
                              FMWVisualPageCell::height());
        if (cell.paint(painter, cellRect, &m_store, phase) == FMWThumbnailLook::pending)
            pending = true;
        m_painted.append(page);
        if (page + 1 < pages)
            paintDivider(painter, dividerRect(page + 1), page + 1);
    }
    // Set on each paint, so the strip leaves the clock as soon as its visible pages are done. The
    // visibility test keeps a paint of a hidden strip from starting the spinner again after
    // hideEvent() stopped it.
    FMWSpinnerClock::shared().setSpinning(this, pending && isVisible());
    if (hasFocus() && pages > 0) {
        // The second test guards against a cursor left over from a longer document: with 3 pages,
        // item 5 would mean boundary 3, which does not exist. The ring then falls back to the
        // selected page.
        if (m_cursor % 2 != 0 && m_cursor / 2 + 1 < pages) {
            kit::paintFocusRing(painter, QRectF(dividerRect(m_cursor / 2 + 1)), 8, colors::ink());
        } else {
            const QRect selected = pageRect(std::clamp(m_model.selectedPage(), 0, pages - 1));
            // The ring surrounds the cell and not the chip: the cell begins at chipHeight + 5, and
            // the ring sits 1 inside it.
            kit::paintFocusRing(painter, QRectF(selected).adjusted(1, chipHeight + 6, -1, -1), 12, colors::ink());
        }
    }
}

void FMWVisualSplitPageStrip::hideEvent(QHideEvent* event)
{
    FMWSpinnerClock::shared().setSpinning(this, false);
    QAbstractScrollArea::hideEvent(event);
}

// A page is selected at once, but a press on a divider is only remembered, as it may become a
// click or a drag. mouseMoveEvent() or mouseReleaseEvent() settles which, and whichever does so
// clears m_pressedDivider.
void FMWVisualSplitPageStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Hit hit = hitAt(event->position().toPoint());
    m_pressedDivider.reset();
    if (hit.kind == Hit::Kind::divider) {
        m_pressedDivider = hit.index;
        m_pressAt = event->position().toPoint();
    } else if (hit.kind == Hit::Kind::page) {
        m_model.selectPage(hit.index);
        m_cursor = 2 * hit.index;
    }
}

void FMWVisualSplitPageStrip::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressedDivider
        || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    const int boundary = *m_pressedDivider;
    // Cleared before the drag starts, so a release that arrives later cannot also toggle the
    // divider that was dragged.
    m_pressedDivider.reset();
    auto* data = new QMimeData;
    // The model is told which boundary is on its way and supplies the text for the drag. The drop
    // handlers here do not read that text back; they ask the model.
    data->setText(m_model.beginSeparatorDrag(boundary));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // Blocks in its own event loop until the drag ends. The result is not needed, because
    // dropEvent() has the model carry out the move.
    drag->exec(Qt::MoveAction);
}

void FMWVisualSplitPageStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressedDivider && event->button() == Qt::LeftButton) {
        const int boundary = *m_pressedDivider;
        m_pressedDivider.reset();
        m_model.toggleSeparator(boundary); // a press that did not move past the drag distance is a click
    }
}

// Shared by the keyboard and by the press action of assistive technologies. The range test also
// covers an empty document, where the upper bound is -1 and every item is turned away. The cursor
// stays where it is.
void FMWVisualSplitPageStrip::pressItem(int item)
{
    if (item < 0 || item >= 2 * m_model.pageCount() - 1)
        return;
    if (item % 2 == 0)
        m_model.selectPage(item / 2);
    else
        m_model.toggleSeparator(item / 2 + 1);
    viewport()->update();
}

// Landing on a page also selects it, while landing on a divider leaves the selection alone. From
// page 1, one step right focuses the divider and the next one selects page 2. Steps past either
// end stay on the first or last item.
void FMWVisualSplitPageStrip::moveCursor(int item)
{
    const int items = 2 * m_model.pageCount() - 1;
    if (items <= 0)
        return;
    m_cursor = std::clamp(item, 0, items - 1);
    if (m_cursor % 2 == 0)
        m_model.selectPage(m_cursor / 2);
    const QRect rect = m_cursor % 2 == 0 ? pageRect(m_cursor / 2) : dividerRect(m_cursor / 2 + 1);
    // Scrolls only when the item crosses an edge of the viewport, so walking among visible items
    // does not move the strip.
    const int scroll = horizontalScrollBar()->value();
    if (rect.left() < scroll)
        horizontalScrollBar()->setValue(rect.left());
    else if (rect.right() > scroll + viewport()->width())
        horizontalScrollBar()->setValue(rect.right() - viewport()->width());
    viewport()->update();
    kit::accessibility::notifyItemFocus(this, m_cursor);
}

void FMWVisualSplitPageStrip::keyPressEvent(QKeyEvent* event)
{
    // Left and Right walk pages and the dividers between them; Space or Return presses what has the focus
    // (a divider adds or removes its split); Home and End go to the first and last page.
    const int pages = m_model.pageCount();
    // A key pressed with a modifier, or any key while there are no pages, goes to the base class.
    if (pages > 0 && event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Left:
            moveCursor(m_cursor - 1);
            return;
        case Qt::Key_Right:
            moveCursor(m_cursor + 1);
            return;
        case Qt::Key_Home:
            moveCursor(0);
            return;
        case Qt::Key_End:
            // The last item is the last page: 3 pages have the items 0 to 4, and 2 * 3 - 2 is 4.
            moveCursor(2 * pages - 2);
            return;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            pressItem(m_cursor);
            return;
        default:
            break;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// A cursor left on a divider is not restored when the focus returns: with page 3 selected it goes
// back to item 4.
void FMWVisualSplitPageStrip::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The keyboard starts on the selected page.
    if (m_model.pageCount() > 0 && (m_cursor % 2 != 0 || m_cursor / 2 != m_model.selectedPage()))
        m_cursor = 2 * std::clamp(m_model.selectedPage(), 0, m_model.pageCount() - 1);
    viewport()->update();
    kit::accessibility::notifyItemFocus(this, m_cursor, true);
}

void FMWVisualSplitPageStrip::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// Reports the gap under a dragged divider to the model, once per change although move events come
// repeatedly. Going from gap 2 to gap 3 first leaves 2 and then enters 3, so the model never hears
// of two entered gaps at a time; nullopt only leaves.
void FMWVisualSplitPageStrip::hoverGap(std::optional<int> gap)
{
    if (m_hoverGap == gap)
        return;
    if (m_hoverGap)
        m_model.separatorDropExited(*m_hoverGap);
    m_hoverGap = gap;
    if (gap)
        m_model.separatorDropEntered(*gap);
}

void FMWVisualSplitPageStrip::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends move events only to a widget that accepted the enter event, so any text is let in
    // here and judged later.
    if (event->mimeData()->hasText())
        event->acceptProposedAction(); // the moves decide per gap
}

void FMWVisualSplitPageStrip::dragMoveEvent(QDragMoveEvent* event)
{
    // A drop needs both the model's consent and a divider under the pointer. Elsewhere the gap is
    // left as well, so its highlight does not stay behind while the pointer crosses a page.
    const Hit hit = hitAt(event->position().toPoint());
    if (!m_model.separatorDropAllowed() || hit.kind != Hit::Kind::divider) {
        hoverGap(std::nullopt);
        event->ignore();
        return;
    }
    hoverGap(hit.index);
    event->acceptProposedAction();
}

void FMWVisualSplitPageStrip::dragLeaveEvent(QDragLeaveEvent*) { hoverGap(std::nullopt); }

void FMWVisualSplitPageStrip::dropEvent(QDropEvent* event)
{
    const Hit hit = hitAt(event->position().toPoint());
    // Forgotten directly and not through hoverGap(), so the model gets no exit call before it
    // performs the drop.
    m_hoverGap.reset();
    if (hit.kind != Hit::Kind::divider) {
        event->ignore();
        return;
    }
    // The model may refuse the move, and the event then tells the drag's source so.
    event->setAccepted(m_model.performSeparatorDrop(hit.index));
}

// ---- proposals -------------------------------------------------------------------------------------

FMWProposedSplitGroupList::FMWProposedSplitGroupList(SplitSheetModel& model, QObject* parent)
    : QAbstractListModel(parent), m_model(model)
{}

// Returns the count last announced to the views, not the model's current one. Views must not see a
// row count change outside a reset, and the groups can change before reload() runs. A valid parent
// has no rows, since the list is flat.
int FMWProposedSplitGroupList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

QVariant FMWProposedSplitGroupList::data(const QModelIndex& index, int role) const
{
    // Checked against the live groups, because they may already be fewer than m_rows when a view
    // asks before reload().
    const auto& groups = m_model.proposedGroups();
    if (!index.isValid() || index.row() >= groups.size())
        return {};
    const FMWSplitGroup& group = groups[index.row()];
    const int n = static_cast<int>(group.pageIndices.size());
    const QString count = QStringLiteral("%1 page%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
    switch (role) {
    case descriptionRole:
        return splitGroupDescription(group);
    case countRole:
        return count;
    case nameRole:
        return group.proposedFileName;
    case numberRole:
        return index.row() + 1;
    case Qt::AccessibleTextRole:
    case Qt::DisplayRole:
        // The last two values go into one arg() call, which replaces both places in a single pass.
        // In separate calls, a file name or description containing something like %3 could itself
        // be taken for a place to fill.
        return QStringLiteral("Output %1, %2, %3")
            .arg(index.row() + 1)
            .arg(splitGroupDescription(group), group.proposedFileName);
    default:
        return {};
    }
}

// Called on every refresh of the sheet, so it first compares revisions and does nothing while the
// groups are unchanged. Going from 3 outputs to 3 others redraws the rows; going from 3 to 4
// resets the list.
void FMWProposedSplitGroupList::reload()
{
    if (m_revision == m_model.groupsRevision())
        return;
    m_revision = m_model.groupsRevision();
    const int rows = static_cast<int>(m_model.proposedGroups().size());
    if (rows == m_rows) { // the same number of outputs: redraw in place, keeping the scroll position
        if (rows > 0)
            emit dataChanged(index(0), index(rows - 1));
        return;
    }
    beginResetModel();
    // Changed between the begin and end of the reset, as Qt requires, because rowCount() reads it.
    m_rows = rows;
    endResetModel();
}

// ---- sheet -----------------------------------------------------------------------------------------

FMWSplitSheet::FMWSplitSheet(VaraVadidEdodHistoryStore& history, JobService& jobs, FMWThumbnailRenderer& thumbnails,
                             std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), m_dismiss(std::move(dismiss))
{
    // The store comes first because the model receives it, and both come before buildEditor(),
    // which dereferences them. As children of the sheet they are deleted with it.
    m_store = new FMWThumbnailStore(thumbnails, this);
    m_model = new SplitSheetModel(history, jobs, m_store, {}, this);

    m_pages = new QStackedWidget;
    // The order of the addWidget() calls fixes the indices that refresh() and contentState() use:
    // 0 for the editor, 1 for the empty drop zone, 2 for the unlock page.
    m_pages->addWidget(buildEditor());
    auto* zone = new FMWOrderedFileDropZone(
        QStringLiteral("Add a PDF to split"),
        QStringLiteral("Drop a PDF to see every page and create visual output groups."),
        QStringLiteral("square.split.2x1.fill"), QStringLiteral("Browse PDF…"), {},
        [this] { m_model->browseForFile(); },
        [this](const QList<QUrl>& urls) { m_model->loader().loadFirstPDF(urls); });
    m_pages->addWidget(new FMWEditorSetupSurface(zone));
    auto* unlock = new QWidget;
    auto* unlockLayout = kit::column(0, unlock);
    unlockLayout->setContentsMargins(28, 28, 28, 28);
    auto* picker = new FMWSinglePDFPickerSection(m_model->loader(), QStringLiteral("Add a PDF to split"),
                                                 QStringLiteral("Unlock the PDF to preview and split its pages."),
                                                 QStringLiteral("square.split.2x1.fill"));
    picker->setMaximumWidth(620);
    picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The stretch of 100 against 1 gives the picker nearly the whole width until it reaches its
    // maximum of 620; the rest is then shared by both sides. In a row of 1000 it gets 620, with
    // 190 left and right.
    auto* pickerRow = kit::row(0);
    pickerRow->addStretch(1);
    pickerRow->addWidget(picker, 100);
    pickerRow->addStretch(1);
    unlockLayout->addStretch(1);
    unlockLayout->addLayout(pickerRow);
    unlockLayout->addStretch(1);
    m_pages->addWidget(unlock);

    m_container = fmwSheetWidgets::frame(
        VaraVadidEdodTool::split, m_model, [this] { m_model->runAgain(); }, m_dismiss, m_pages, buildFooter());
    kit::column(0, this)->addWidget(m_container);

    // Connected once all the widgets exist, since refresh() touches those of the editor, inspector
    // and footer without testing for null. The direct call then sets the first state, as no signal
    // has come yet.
    connect(m_model, &SplitSheetModel::changed, this, &FMWSplitSheet::refresh);
    refresh();
}

// Runs while the model, the store and the widgets are still alive; the QWidget destructor deletes
// them afterwards.
FMWSplitSheet::~FMWSplitSheet() { m_model->stopAllWork(); }

bool FMWSplitSheet::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && m_model->hasDocument())
        m_model->refreshGroups(); // files may have appeared in the folder meanwhile
    return QWidget::event(event);
}

// Builds page 0. The strip's panel has a fixed height, so the preview, the one entry with stretch
// in the column, takes the height that is left. The inspector beside it is bounded in width, and
// the left side gets the rest.
QWidget* FMWSplitSheet::buildEditor()
{
    auto* editor = new QWidget;
    auto* row = kit::row(0, editor);

    auto* left = new QWidget;
    left->setMinimumWidth(560);
    auto* column = kit::column(12, left);
    column->setContentsMargins(18, 18, 18, 18);
    auto* header = kit::row(8);
    auto* titles = kit::column(2);
    titles->addWidget(trackedTitle(QStringLiteral("PAGES AND SPLIT POINTS")));
    titles->addWidget(
        textLabel(QStringLiteral("Click between pages to add or remove a split. Drag an active divider to "
                                 "move it."),
                  10, QFont::Normal, colors::slate()));
    header->addLayout(titles, 1);
    m_selectedChip = new FMWEditorStatusChip({}, QStringLiteral("doc"));
    header->addWidget(m_selectedChip, 0, Qt::AlignVCenter);
    column->addLayout(header);
    m_strip = new FMWVisualSplitPageStrip(*m_model, *m_store);
    auto* panel = new FMWEditorPanel(std::nullopt, m_strip);
    panel->layout()->setContentsMargins(14, 10, 14, 8);
    // 244 high, or as much more as the chips, cells and the scroll bar need, so nothing is cut.
    const int stripHeight = FMWVisualSplitPageStrip::chipHeight + 5 + FMWVisualPageCell::height() + 4
        + m_strip->horizontalScrollBar()->sizeHint().height();
    // The 18 is the panel's margins, 10 above and 8 below. The 4 in stripHeight matches
    // topOffset(), which leaves at least 2 above the cells, and 2 below. A strip height of 230
    // gives a panel of 248; anything up to 226 gives 244.
    panel->setFixedHeight(std::max(244, stripHeight + 18));
    column->addWidget(panel);
    auto* previewHeader = kit::row(8);
    previewHeader->addWidget(textLabel(QStringLiteral("Selected page preview"), 12, QFont::DemiBold, colors::slate(),
                                       KitLabel::Lines::single),
                             1);
    m_zoom = new FMWZoomToolbar(1.0, 0.5, 3.0);
    // The toolbar does not set the preview directly. The zoom goes to the model, and refresh()
    // gives it to both the preview and the toolbar, so the two show the same value.
    connect(m_zoom, &FMWZoomToolbar::zoomChanged, this, [this](double zoom) { m_model->setPreviewZoom(zoom); });
    previewHeader->addWidget(m_zoom);
    column->addLayout(previewHeader);
    m_preview = new FMWLargePagePreview(*m_store);
    // At the sheet's least height the preview still shows a useful part of the page (it scrolls), and the
    // sheet still fits a laptop's low screen.
    m_preview->setMinimumHeight(150);
    column->addWidget(m_preview, 1);
    row->addWidget(left, 1);

    row->addWidget(new DividerLine(Qt::Vertical));
    row->addWidget(buildInspector());
    return editor;
}

// Creates the controls that refresh() later fills and enables. The buttons act on the model alone,
// so their effect shows up here through its changed signal.
QWidget* FMWSplitSheet::buildInspector()
{
    auto* content = new QWidget;
    auto* stack = kit::column(18, content);
    auto section = [&](const QString& title, QWidget* body) {
        stack->addWidget(new FMWInspectorSection(title, true, body));
    };
    auto button = [](const QString& title, kit::Button::Style style, std::function<void()> action) {
        return new kit::Button(title, std::nullopt, style, std::move(action));
    };

    auto* source = new QWidget;
    auto* sourceLayout = kit::column(8, source);
    auto* sourceRow = kit::row(8);
    m_pagesChip = new FMWEditorStatusChip({}, QStringLiteral("doc"));
    sourceRow->addWidget(m_pagesChip);
    sourceRow->addStretch(1);
    sourceRow->addWidget(
        button(QStringLiteral("Change PDF"), kit::Button::Style::editorBordered, [this] { m_model->browseForFile(); }));
    sourceLayout->addLayout(sourceRow);
    m_fileRow = new FMWFileListRow({}, QStringLiteral("doc.fill"), [this] { m_model->clearFile(); });
    sourceLayout->addWidget(m_fileRow);
    section(QStringLiteral("Source PDF"), source);

    auto* selected = new QWidget;
    auto* selectedRow = kit::row(7, selected);
    m_splitBefore = button(QStringLiteral("Split Before"), kit::Button::Style::editorBordered,
                           [this] { m_model->splitBefore(); });
    m_splitAfter = button(QStringLiteral("Split After"), kit::Button::Style::editorBordered,
                          [this] { m_model->splitAfter(); });
    selectedRow->addWidget(m_splitBefore);
    selectedRow->addWidget(m_splitAfter);
    selectedRow->addStretch(1);
    section(QStringLiteral("Selected page"), selected);

    auto* every = new QWidget;
    auto* everyLayout = kit::column(8, every);
    auto* everyRow = kit::row(8);
    m_everyN = new QSpinBox;
    m_everyN->setFont(fonts::ui(11, QFont::Medium));
    m_everyN->setPrefix(QStringLiteral("Every "));
    m_everyN->setAccelerated(true);
    m_everyN->setAccessibleName(QStringLiteral("Split every N pages"));
    // Runs for changes by the user; refresh() blocks the signal and sets the suffix itself.
    // Passing the number on is separate from the Apply button, which calls applyEveryNPages().
    connect(m_everyN, &QSpinBox::valueChanged, this, [this](int n) {
        m_everyN->setSuffix(n == 1 ? QStringLiteral(" page") : QStringLiteral(" pages"));
        if (n != m_model->pagesPerFile())
            m_model->setPagesPerFile(n);
    });
    everyRow->addWidget(m_everyN, 1);
    everyRow->addWidget(
        button(QStringLiteral("Apply"), kit::Button::Style::editorProminent, [this] { m_model->applyEveryNPages(); }));
    everyLayout->addLayout(everyRow);
    everyLayout->addWidget(button(QStringLiteral("Remove All Split Points"), kit::Button::Style::editorBordered,
                                  [this] { m_model->removeAllSplitPoints(); }),
                           0, Qt::AlignLeft);
    section(QStringLiteral("Split every N pages"), every);

    auto* ranges = new QWidget;
    auto* rangesLayout = kit::column(8, ranges);
    m_ranges = new QLineEdit;
    m_ranges->setPlaceholderText(QStringLiteral("1-3; 4-7; 8-10"));
    m_ranges->setFont(fonts::ui(11));
    m_ranges->setAccessibleName(QStringLiteral("Custom ranges"));
    // textEdited comes from typing and not from setText(), so the text refresh() writes is not
    // sent back to the model as input.
    connect(m_ranges, &QLineEdit::textEdited, this, [this](const QString& text) { m_model->setCustomRangeText(text); });
    connect(m_ranges, &QLineEdit::returnPressed, this, [this] { m_model->applyCustomRanges(); });
    kit::setUsesReturn(m_ranges);
    rangesLayout->addWidget(m_ranges);
    rangesLayout->addWidget(button(QStringLiteral("Apply Exhaustive Ranges"), kit::Button::Style::editorBordered,
                                   [this] { m_model->applyCustomRanges(); }),
                            0, Qt::AlignLeft);
    rangesLayout->addWidget(
        textLabel(QStringLiteral("Separate output groups with semicolons or commas. Every page must "
                                 "appear exactly once, in order."),
                  10, QFont::Normal, colors::muted()));
    m_rangeError = new FMWValidationMessage({}, true);
    rangesLayout->addWidget(m_rangeError);
    section(QStringLiteral("Custom ranges"), ranges);

    m_groupList = new FMWProposedSplitGroupList(*m_model, this);
    m_proposals = new QListView;
    m_proposals->setModel(m_groupList);
    // A view takes ownership of neither its delegate nor its model, so the delegate gets the view
    // as parent and the list model gets the sheet.
    m_proposals->setItemDelegate(new GroupCardDelegate(m_proposals));
    // Lets the view measure one row for all of them, which holds as long as sizeHint() returns the
    // same height for every group.
    m_proposals->setUniformItemSizes(true);
    m_proposals->setFrameShape(QFrame::NoFrame);
    m_proposals->setSelectionMode(QAbstractItemView::NoSelection);
    m_proposals->setFocusPolicy(Qt::TabFocus);
    m_proposals->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Room for four rows, 4 * 78 = 312; further ones are reached by scrolling.
    m_proposals->setMinimumHeight(4 * (GroupCardDelegate::cardHeight + 8));
    m_proposals->setAccessibleName(QStringLiteral("Proposed output files"));
    QPalette listPalette = m_proposals->palette();
    listPalette.setColor(QPalette::Base, colors::whiteCard());
    m_proposals->setPalette(listPalette);
    section(QStringLiteral("Proposed output files"), m_proposals);

    m_folderRow = new FMWOutputFolderRow(m_model->outputFolder(),
                                         [this](const QString& folder) { m_model->setOutputFolder(folder); });
    section(QStringLiteral("Save split PDFs"), m_folderRow);
    stack->addStretch(1);

    auto* inspector = new FMWInspectorScrollView(content);
    inspector->setMinimumWidth(330);
    inspector->setMaximumWidth(420);
    return inspector;
}

// Called from the constructor's frame() call, so the chip and button exist by the time of the
// first refresh().
QWidget* FMWSplitSheet::buildFooter()
{
    m_proposedChip = new FMWEditorStatusChip({}, QStringLiteral("square.split.2x1"));
    m_splitButton = new FMWEditorPrimaryButton(QStringLiteral("Split PDF"), QStringLiteral("wand.and.stars"), true,
                                               [this] { m_model->runSplit(); });
    return editorFooter(m_proposedChip, m_splitButton);
}

// 0 is the editor, 1 the drop zone, 2 the unlock page, following the order in which the
// constructor added them.
int FMWSplitSheet::contentState() const { return m_pages->currentIndex(); }

// Brings every widget in line with the model and is called for each of its changes, from a new
// file to a new zoom. The steps that are costly or would disturb the user compare first and skip
// what is unchanged.
void FMWSplitSheet::refresh()
{
    const bool editor = m_model->hasDocument();
    // An open document shows the editor. Without one, the file URL decides: empty means nothing
    // was chosen yet, so the drop zone shows, and otherwise the file is not open yet and the
    // unlock page shows.
    m_pages->setCurrentIndex(editor ? 0 : m_model->loader().fileURL().isEmpty() ? 1 : 2);
    m_proposedChip->setVisible(editor);
    m_proposedChip->setText(m_model->proposedFilesText());
    m_splitButton->setEnabled(m_model->canSplit());
    // Placed before the early return, so the proposals are also brought up to date when the
    // document has been closed.
    m_groupList->reload();
    if (!editor) {
        // Forgotten so that opening the same file again passes it to the preview anew; otherwise
        // the comparison below would find it unchanged.
        m_previewedFile.reset();
        return;
    }
    const int pages = m_model->pageCount();
    // The model counts pages from 0, the chip from 1.
    m_selectedChip->setText(QStringLiteral("Page %1 selected").arg(m_model->selectedPage() + 1));
    m_pagesChip->setText(QStringLiteral("%1 pages").arg(pages));
    m_fileRow->setUrl(m_model->loader().fileURL());
    m_splitBefore->setEnabled(m_model->canSplitBefore());
    m_splitAfter->setEnabled(m_model->canSplitAfter());
    {
        // Without it, setRange() could write to the model: with 10 shown and a new document of 4
        // pages, it cuts the value to 4 and valueChanged would store that through
        // setPagesPerFile().
        const QSignalBlocker block(m_everyN);
        // Set before the value, because setValue() is limited to the current range: 8 would become
        // 4 if the range still came from a document of 4 pages.
        m_everyN->setRange(1, std::max(pages, 1));
        m_everyN->setValue(m_model->pagesPerFile());
        m_everyN->setSuffix(m_everyN->value() == 1 ? QStringLiteral(" page") : QStringLiteral(" pages"));
    }
    // setText() moves the cursor to the end and drops the undo history, so it must not run while
    // the user types and the texts already agree.
    if (m_ranges->text() != m_model->customRangeText())
        m_ranges->setText(m_model->customRangeText());
    m_rangeError->setVisible(m_model->customRangeError().has_value());
    if (const auto error = m_model->customRangeError())
        m_rangeError->setMessage(*error, true);
    if (m_folderRow->folderPath() != m_model->outputFolder())
        m_folderRow->setFolderPath(m_model->outputFolder());
    const QUrl file = m_model->loader().fileURL();
    // refresh() also runs for a changed selection or zoom; comparing the URL keeps those from
    // loading the preview again. Reading the page geometries relies on the early return above,
    // which leaves only an open document here.
    if (m_previewedFile != file) {
        m_previewedFile = file;
        m_preview->setDocument(FMWThumbnailSource{file, m_model->loader().documentPassword()},
                               m_model->loader().document()->pageGeometries());
    }
    // Follows setDocument(), so the index applies to the new document. The clamp keeps it at 0
    // when there are no pages.
    m_preview->setPageIndex(std::clamp(m_model->selectedPage(), 0, std::max(pages - 1, 0)));
    m_preview->setZoom(m_model->previewZoom());
    m_zoom->setZoom(m_model->previewZoom());
    // Needed after each change, since a new document alters the scroll range and a new selection
    // or split alters what is painted.
    m_strip->refresh();
}

} // namespace tolvane
