/*
 * Draws a scrolling grid of page thumbnails and lets mouse, keyboard or assistive technology
 * toggle pages in a selected set. Geometry is worked out from the viewport width in content
 * coordinates; the scroll value is added to go from viewport to content and taken off to go back.
 * Showing, scrolling, resizing or a new document asks the thumbnail store for the pages in view,
 * and the store's change signal brings a repaint. User toggles are reported through the callback,
 * while a selection set from outside is not.
 */
#include "pdf/ui/pages/FMWPageSelectionGrid.h"

#include "kit/FrameUpdate.h"
#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "platform/Fonts.h"
#include "platform/SymbolCatalog.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {

constexpr int kMargin = 4; // room for the selection border and the focus ring

} // namespace

FMWPageSelectionGrid::FMWPageSelectionGrid(FMWThumbnailStore& store,
                                           std::function<void(const QSet<int>&)> onSelectedChanged,
                                           bool selectAllOnAppear, QWidget* parent)
    : QAbstractScrollArea(parent), m_store(&store), m_onSelectedChanged(std::move(onSelectedChanged)),
      m_selectAllOnAppear(selectAllOnAppear)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(u"PDF pages"_s);
    // Each cell is an item for assistive technologies: "Page N", selected or not, pressed to toggle.
    kit::accessibility::makeItemList(this,
                                     {.count = [this] { return m_pageCount; },
                                      .name = [](int page) { return u"Page "_s + QString::number(page + 1); },
                                      .rect =
                                          [this](int page) {
                                              // Cell rectangles are in content coordinates, while
                                              // the item list gets them relative to the whole
                                              // widget. With the viewport at y 0 and scrolled by
                                              // 250, a cell at y 300 is given as y 50.
                                              return cellRect(page).translated(
                                                  viewport()->pos() - QPoint(0, verticalScrollBar()->value()));
                                          },
                                      .current = [this] { return m_focus.value_or(-1); },
                                      .state =
                                          [this](int page, QAccessible::State& state) {
                                              state.selectable = true;
                                              state.selected = m_selected.contains(page);
                                          },
                                      .description = {},
                                      .press = [this](int page) { toggle(page); },
                                      .role = {}});
    verticalScrollBar()->setSingleStep(cellHeight / 3);
    // Thumbnails arrive one by one: the grid repaints once a frame for all that came.
    connect(&store, &FMWThumbnailStore::revisionChanged, new kit::FrameUpdate(viewport()), &kit::FrameUpdate::request);
}

void FMWPageSelectionGrid::setDocument(const FMWThumbnailSource& source, int pageCount)
{
    // The selection is left as it is; only a focus past the new last page is dropped. A negative
    // count is stored as 0.
    m_source = source;
    m_pageCount = std::max(0, pageCount);
    if (m_focus && *m_focus >= m_pageCount)
        m_focus.reset();
    // The range goes first: shrinking it can move the scroll value, which decides the pages that
    // are in view.
    updateScrollRange();
    requestVisibleThumbnails();
    viewport()->update();
}

void FMWPageSelectionGrid::setSelected(const QSet<int>& pages)
{
    // Does not call the callback, so the owner can hand the reported set straight back from inside
    // it without starting a loop.
    if (pages == m_selected)
        return;
    m_selected = pages;
    viewport()->update();
}

void FMWPageSelectionGrid::toggle(int page)
{
    QSet<int> pages = m_selected;
    // remove() returns false when the page was not in the set, and only then is it added: toggling
    // 2 in {0, 2} leaves {0}, toggling 1 gives {0, 1, 2}.
    if (!pages.remove(page))
        pages.insert(page);
    m_selected = pages;
    viewport()->update();
    QAccessible::State changed;
    // Marks which state changed, not its new value, so it is true for deselecting as well.
    changed.selected = true;
    kit::accessibility::notifyItemStateChanged(this, page, changed);
    if (m_onSelectedChanged)
        m_onSelectedChanged(pages);
}

AdaptiveGrid FMWPageSelectionGrid::layout() const
{
    // Worked out afresh on each call, so painting, hit tests and scrolling follow the current
    // viewport width with nothing cached to go stale.
    return {adaptiveColumns(viewport()->width(), kMargin, minimumColumnWidth, maximumColumnWidth, columnSpacing),
            columnSpacing, kMargin, cellHeight, rowSpacing};
}

int FMWPageSelectionGrid::columnCount() const { return layout().columns.columns; }

QRect FMWPageSelectionGrid::cellRect(int page) const { return layout().cellRect(page); }

int FMWPageSelectionGrid::contentHeight() const
{
    // An empty document has no height at all, not even the margins, so its scroll range is 0.
    return m_pageCount == 0 ? 0 : 2 * kMargin + layout().rowsHeight(m_pageCount);
}

std::optional<int> FMWPageSelectionGrid::pageAt(const QPoint& viewportPoint) const
{
    return layout().indexAt(viewportPoint + QPoint(0, verticalScrollBar()->value()), m_pageCount);
}

QList<int> FMWPageSelectionGrid::visiblePages() const
{
    // A hidden grid has no visible pages, so it asks for no thumbnails until showEvent does.
    if (!m_store || !isVisible())
        return {};
    return layout().cellsMeeting(viewport()->rect().translated(0, verticalScrollBar()->value()), m_pageCount);
}

FMWThumbnailKey FMWPageSelectionGrid::thumbnailKey(int page) const
{
    // Requests and lookups must use the same key, so it is built only here.
    return FMWThumbnailKey{m_source, page, thumbnailPixelSize.width(), thumbnailPixelSize.height(),
                           FMWThumbnailDisplayBox::mediaBox};
}

bool FMWPageSelectionGrid::isWaitingForThumbnails() const
{
    for (int page : visiblePages()) {
        const FMWThumbnailKey key = thumbnailKey(page);
        // A failed page counts as finished; otherwise one unreadable page would keep the grid
        // waiting for good.
        if (!m_store->image(key) && !m_store->isFailed(key))
            return true;
    }
    return false;
}

void FMWPageSelectionGrid::scrollToPage(int page)
{
    const QRect rect = cellRect(page);
    QScrollBar* bar = verticalScrollBar();
    // Scrolls only as far as needed, keeping the margin in view. In a viewport 200 high at scroll
    // 0, a cell ending at 260 moves the bar to 64; a cell already in view moves nothing.
    if (rect.top() - kMargin < bar->value())
        bar->setValue(rect.top() - kMargin);
    else if (rect.bottom() + kMargin > bar->value() + viewport()->height())
        bar->setValue(rect.bottom() + kMargin - viewport()->height());
}

// Low enough that a sheet's form fits at its full height around it (sheets let it grow into the room left).
QSize FMWPageSelectionGrid::sizeHint() const { return {4 * (minimumColumnWidth + columnSpacing), 230}; }

void FMWPageSelectionGrid::updateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // The last position puts the end of the content at the bottom of the viewport: 900 of content
    // in 230 gives 0 to 670. Content that fits gives 0, never a negative maximum.
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

void FMWPageSelectionGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width can change the column count and so the content height, so the range is renewed
    // before the visible pages are worked out.
    updateScrollRange();
    requestVisibleThumbnails();
}

void FMWPageSelectionGrid::scrollContentsBy(int dx, int dy)
{
    // The base class repaints the viewport; without this call the old cells would stay on screen.
    QAbstractScrollArea::scrollContentsBy(dx, dy);
    requestVisibleThumbnails();
}

void FMWPageSelectionGrid::requestVisibleThumbnails()
{
    // The store is used without a check because visiblePages() is empty when there is none.
    for (int page : visiblePages())
        m_store->request(thumbnailKey(page));
}

void FMWPageSelectionGrid::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    updateScrollRange();
    requestVisibleThumbnails();
    // Takes effect only if the document was set before the show; setDocument does not select pages
    // later. It is tested on each show, so a selection that is empty by then is filled again.
    if (m_selectAllOnAppear && m_selected.isEmpty() && m_pageCount > 0) {
        QSet<int> all;
        for (int page = 0; page < m_pageCount; ++page)
            all.insert(page);
        m_selected = all;
        viewport()->update();
        if (m_onSelectedChanged)
            m_onSelectedChanged(all);
    }
}

void FMWPageSelectionGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const int offset = verticalScrollBar()->value();
    // Cells are painted in content coordinates, so the painter moves up by the scroll value and
    // the exposed rectangle moves down by it.
    painter.translate(0, -offset);
    const AdaptiveGrid grid = layout();
    const auto [first, end] = grid.cellsInRows(event->rect().translated(0, offset), m_pageCount);
    // Only rows touching the exposed area are painted; end is one past the last page.
    for (int page = first; page < end; ++page)
        paintCell(painter, page, grid.cellRect(page));
}

void FMWPageSelectionGrid::paintCell(QPainter& painter, int page, const QRect& rect)
{
    const bool selected = m_selected.contains(page);
    const QRectF frame(rect.center().x() - thumbnailWidth / 2.0, rect.top(), thumbnailWidth, thumbnailHeight);
    QPainterPath clip;
    clip.addRoundedRect(frame, 8, 8);
    painter.fillPath(clip, Qt::white);

    if (m_store) {
        const FMWThumbnailKey key = thumbnailKey(page);
        if (auto image = m_store->image(key)) {
            painter.save();
            painter.setClipPath(clip);
            // Leaves at least 4 pixels free on each side of the frame and keeps the page's
            // proportions.
            const QSizeF fitted = QSizeF(image->size()).scaled(frame.size() - QSizeF(8, 8), Qt::KeepAspectRatio);
            const QRectF target(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, *image);
            // Drops the clip, which would otherwise cut off the focus ring and the page number
            // outside the frame.
            painter.restore();
        } else if (!m_store->isFailed(key)) {
            // Failed pages are left out, or each repaint would ask for them again.
            m_store->request(key);
        }
    }

    const QColor accent = kit::colors::ink();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(selected ? accent : kit::colors::line(), selected ? 2.0 : 1.0));
    // Half the pen width, so the whole stroke stays inside the frame: 1 for the 2-pixel border,
    // 0.5 for the 1-pixel one.
    const qreal inset = selected ? 1.0 : 0.5;
    painter.drawRoundedRect(frame.adjusted(inset, inset, -inset, -inset), 8, 8);

    // The badge: a filled check mark when selected, an empty circle otherwise.
    const QRectF badge(frame.right() - 4 - 16, frame.top() + 4, 16, 16);
    // A white disc behind the symbol keeps it readable over the thumbnail; it is a pixel smaller
    // all round so it does not show past the edge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(badge.adjusted(1, 1, -1, -1));
    const QString symbol = selected ? u"checkmark.circle.fill"_s : u"circle"_s;
    const QColor tint = selected ? accent : kit::colors::slate();
    painter.drawPixmap(badge.toRect(), SymbolCatalog::pixmap(symbol, QSize(16, 16), tint, devicePixelRatioF()));

    painter.setPen(selected ? accent : kit::colors::slate());
    painter.setFont(fonts::ui(11, QFont::Medium));
    const QRectF number(rect.left(), frame.bottom() + 6, rect.width(), 15);
    painter.drawText(number, Qt::AlignHCenter | Qt::AlignVCenter, QString::number(page + 1));

    if (hasFocus() && m_focus == page) {
        painter.setPen(QPen(accent, 2.0));
        painter.setBrush(Qt::NoBrush);
        // The ring's line runs 3 pixels outside the frame and half its 2-pixel pen adds 1 more,
        // which uses up the 4 pixels of kMargin.
        painter.drawRoundedRect(frame.adjusted(-3, -3, 3, 3), 10, 10);
    }
}

void FMWPageSelectionGrid::mousePressEvent(QMouseEvent* event)
{
    // A press only remembers the page; the toggle waits for the release, so moving off the cell
    // first cancels it.
    if (event->button() == Qt::LeftButton)
        m_pressed = pageAt(event->position().toPoint());
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void FMWPageSelectionGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // m_pressed is tested by itself because two empty results compare equal: a press and release
    // both outside the cells would otherwise pass and read an empty value.
    if (event->button() == Qt::LeftButton && m_pressed && pageAt(event->position().toPoint()) == m_pressed) {
        m_focus = *m_pressed;
        toggle(*m_pressed); // modifiers do not matter: one page toggled
    }
    // Releasing any button forgets the press, so a right release during a left press cancels the
    // click.
    m_pressed.reset();
    event->accept();
}

void FMWPageSelectionGrid::keyPressEvent(QKeyEvent* event)
{
    if (m_pageCount == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // With no focused cell, keys act as if the first page had the focus.
    const int current = m_focus.value_or(0);
    int next = current;
    switch (event->key()) {
    case Qt::Key_Left:
        next = current - 1;
        break;
    case Qt::Key_Right:
        next = current + 1;
        break;
    case Qt::Key_Up:
        next = current - columnCount();
        break;
    case Qt::Key_Down:
        next = current + columnCount();
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = m_pageCount - 1;
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_focus = current;
        toggle(current);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Moves past either end stop at the first or last page. With 10 pages in 4 columns, Down from
    // index 8 gives 12 and lands on 9; Up from 1 gives -3 and lands on 0.
    m_focus = std::clamp(next, 0, m_pageCount - 1);
    scrollToPage(*m_focus);
    // scrollToPage does nothing for a cell already in view, so the ring's move needs its own
    // repaint.
    viewport()->update();
    kit::accessibility::notifyItemFocus(this, *m_focus);
}

void FMWPageSelectionGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The ring shows on a cell as soon as the grid has the focus: the first one when none had it.
    if (!m_focus && m_pageCount > 0)
        m_focus = 0;
    viewport()->update();
    if (m_focus)
        kit::accessibility::notifyItemFocus(this, *m_focus, true);
}

void FMWPageSelectionGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Erases the ring, which is painted only while the grid has the focus; m_focus is kept, so the
    // ring returns to the same cell.
    viewport()->update();
}

} // namespace tolvane
