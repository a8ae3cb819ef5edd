/*
 * Holds what the visual page editor has selected and how its pages are ordered, and turns clicks,
 * arrow keys and range text into changes of that state. One class works on zero-based page indices
 * within a page count; the other works on page ids whose positions change, and records whole
 * orders for undo and redo. Both keep an anchor from which shift-clicks extend. Their setters
 * compare before storing, so a signal means that the value really changed.
 */
#include "pdf/core/FMWVisualEditorState.h"

#include "pdf/core/PageRanges.h"

#include <algorithm>

namespace tolvane {

// Only shift and control are carried over. On macOS Qt reports the Command key as ControlModifier,
// so one test serves each platform.
quint64 editorModifierFlags(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= kEditorShiftModifier;
    if (modifiers & Qt::ControlModifier)
        flags |= kEditorCommandModifier;
    return flags;
}

// Collapses zero-based pages into one-based runs: 4, 0, 1, 2, 6 is sorted to 0, 1, 2, 4, 6 and
// gives "1–3, 5, 7".
QString pageRangeSummary(const QList<int>& pages)
{
    if (pages.isEmpty())
        return QStringLiteral("None");
    QList<int> sorted = pages;
    std::sort(sorted.begin(), sorted.end());
    // A duplicate would not equal `last + 1` and would split its run.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QStringList runs;
    auto addRun = [&](qint64 first, qint64 last) {
        runs.append(first == last ? QString::number(first + 1)
                                  : QString::number(first + 1) + QChar(0x2013) + QString::number(last + 1));
    };
    // 64-bit, so that adding one cannot overflow for the largest int.
    qint64 first = sorted.first();
    qint64 last = first;
    for (qsizetype i = 1; i < sorted.size(); ++i) {
        if (sorted[i] == last + 1) {
            last = sorted[i];
            continue;
        }
        addRun(first, last);
        first = last = sorted[i];
    }
    // The loop closes a run only when the next one begins, so the final run is added here.
    addRun(first, last);
    return runs.join(QStringLiteral(", "));
}

namespace {

// Both ends are included and may come in either order, so a range can extend backwards from the
// anchor.
QSet<int> pagesBetween(int a, int b)
{
    QSet<int> range;
    for (int p = std::min(a, b); p <= std::max(a, b); ++p)
        range.insert(p);
    return range;
}

} // namespace

// ---- Selection --------------------------------------------------------------------------------------

FMWPageSelectionState::FMWPageSelectionState(int pageCount, const QSet<int>& initial, QObject* parent)
    : QObject(parent), m_pageCount(std::max(0, pageCount))
{
    // Pages outside the document are dropped. Focus and anchor then start on the lowest page left,
    // searched for because a set has no order; with none left, both stay empty.
    for (int page : initial)
        if (page >= 0 && page < m_pageCount)
            m_selected.insert(page);
    if (!m_selected.isEmpty())
        m_focusedPage = *std::min_element(m_selected.begin(), m_selected.end());
    m_anchorPage = m_focusedPage;
}

void FMWPageSelectionState::setSelected(const QSet<int>& pages)
{
    QSet<int> inside;
    for (int page : pages)
        if (page >= 0 && page < m_pageCount)
            inside.insert(page);
    // Compared after filtering, so a set that differs only by pages outside the document emits
    // nothing.
    if (inside == m_selected)
        return;
    m_selected = std::move(inside);
    emit selectedChanged();
}

void FMWPageSelectionState::setFocusedPage(std::optional<int> page)
{
    // A page outside the document counts as no focus rather than leaving the old one.
    if (page && (*page < 0 || *page >= m_pageCount))
        page.reset();
    if (page == m_focusedPage)
        return;
    m_focusedPage = page;
    emit focusedPageChanged();
}

void FMWPageSelectionState::reset(int pageCount, bool selectAll)
{
    // Set first, because setFocusedPage below checks against the new count.
    m_pageCount = std::max(0, pageCount);
    QSet<int> all;
    for (int p = 0; selectAll && p < m_pageCount; ++p)
        all.insert(p);
    // Assigned directly: the old selection may hold pages the new document lacks.
    if (all != m_selected) {
        m_selected = all;
        emit selectedChanged();
    }
    setFocusedPage(m_pageCount >= 1 ? std::optional<int>(0) : std::nullopt);
    m_anchorPage = m_focusedPage;
}

// Shift selects from the anchor and leaves the anchor in place: with anchor 2, a shift-click on 5
// selects 2 to 5, and a further one on 0 selects 0 to 2. Holding command as well adds the range to
// the selection. Without an anchor, shift is ignored.
void FMWPageSelectionState::click(int page, quint64 modifierFlags)
{
    if (page < 0 || page >= m_pageCount)
        return;
    const bool shift = modifierFlags & kEditorShiftModifier;
    const bool command = modifierFlags & kEditorCommandModifier;
    if (shift && m_anchorPage) {
        const QSet<int> range = pagesBetween(*m_anchorPage, page);
        setSelected(command ? m_selected + range : range);
    } else if (command) {
        QSet<int> toggled = m_selected;
        // `remove` returns false when the page was not selected, which makes this a toggle.
        if (!toggled.remove(page))
            toggled.insert(page);
        setSelected(toggled);
        m_anchorPage = page;
    } else {
        setSelected({page});
        m_anchorPage = page;
    }
    setFocusedPage(page);
}

// Odd refers to the one-based numbers users see: indices 0, 2, 4 are pages 1, 3, 5. Focus and
// anchor stay where they are.
void FMWPageSelectionState::selectOddPages()
{
    QSet<int> pages;
    for (int p = 0; p < m_pageCount; p += 2)
        pages.insert(p);
    setSelected(pages);
}

void FMWPageSelectionState::selectEvenPages()
{
    QSet<int> pages;
    for (int p = 1; p < m_pageCount; p += 2)
        pages.insert(p);
    setSelected(pages);
}

// Text that does not parse or names no page returns false and leaves the state untouched.
// Otherwise the first page the parser lists takes both focus and anchor.
bool FMWPageSelectionState::applyRangeText(const QString& text)
{
    const std::optional<QList<int>> pages = parsePageRanges(text, m_pageCount);
    if (!pages || pages->isEmpty())
        return false;
    setSelected(QSet<int>(pages->begin(), pages->end()));
    setFocusedPage(pages->first());
    m_anchorPage = pages->first();
    return true;
}

// Up and left go back one page, down and right go forward one, stopping at either end. With no
// focus the step starts from the lowest selected page, or from index 0, so down in an empty
// selection lands on index 1. The selection shrinks to the page reached.
void FMWPageSelectionState::moveFocus(Direction direction)
{
    if (m_pageCount == 0)
        return;
    int current = 0;
    if (m_focusedPage)
        current = *m_focusedPage;
    else if (!m_selected.isEmpty())
        current = *std::min_element(m_selected.begin(), m_selected.end());
    int next = current;
    if (direction == Direction::up || direction == Direction::left)
        next = std::max(current - 1, 0);
    else if (direction == Direction::down || direction == Direction::right)
        next = std::min(current + 1, m_pageCount - 1);
    setFocusedPage(next);
    setSelected({next});
    m_anchorPage = next;
}

QString FMWPageSelectionState::selectionSummary() const { return pageRangeSummary(m_selected.values()); }

// ---- Order ------------------------------------------------------------------------------------------

FMWPageOrderState::FMWPageOrderState(QObject* parent) : QObject(parent) {}

void FMWPageOrderState::setSelected(const QSet<int>& ids)
{
    if (ids == m_selected)
        return;
    m_selected = ids;
    emit selectedChanged();
}

void FMWPageOrderState::setOrder(const QList<int>& order)
{
    if (order == m_order)
        return;
    m_order = order;
    emit orderChanged();
}

// Takes the flags as they were before an edit, so call it once both stacks have their final
// contents.
void FMWPageOrderState::updateFlags(bool couldUndo, bool couldRedo)
{
    if (couldUndo != canUndo())
        emit canUndoChanged();
    if (couldRedo != canRedo())
        emit canRedoChanged();
}

// Ids are the pages' starting indices, so a count of 3 gives the order 0, 1, 2. The history is
// dropped because its orders belong to the former set of pages.
void FMWPageOrderState::reset(int pageCount)
{
    const bool couldUndo = canUndo();
    const bool couldRedo = canRedo();
    m_originalOrder.clear();
    for (int id = 0; id < pageCount; ++id)
        m_originalOrder.append(id);
    setOrder(m_originalOrder);
    setSelected({});
    m_undoStack.clear();
    m_redoStack.clear();
    m_anchorPageID.reset();
    updateFlags(couldUndo, couldRedo);
}

// Ranges follow positions, not ids: in the order 3, 0, 2, 1 with anchor 0, a shift-click on 1
// selects 0, 2 and 1. A shift range keeps the anchor; other clicks move it.
void FMWPageOrderState::click(int pageID, quint64 modifierFlags)
{
    const qsizetype position = m_order.indexOf(pageID);
    if (position < 0)
        return;
    const bool shift = modifierFlags & kEditorShiftModifier;
    const bool command = modifierFlags & kEditorCommandModifier;
    const qsizetype anchorPosition = m_anchorPageID ? m_order.indexOf(*m_anchorPageID) : -1;
    if (shift && anchorPosition >= 0) {
        QSet<int> range;
        for (qsizetype i = std::min(anchorPosition, position); i <= std::max(anchorPosition, position); ++i)
            range.insert(m_order[i]);
        setSelected(command ? m_selected + range : range);
        return;
    }
    if (command) {
        QSet<int> toggled = m_selected;
        if (!toggled.remove(pageID))
            toggled.insert(pageID);
        setSelected(toggled);
    } else {
        setSelected({pageID});
    }
    m_anchorPageID = pageID;
}

// Moves the dragged pages in front of `target`, keeping their current relative order: in 0, 1, 2,
// 3, 4, dragging 3 and 1 onto 4 gives 0, 2, 1, 3, 4. Dropping on a dragged page does nothing.
void FMWPageOrderState::movePages(const QList<int>& dragged, std::optional<int> target)
{
    const QSet<int> draggedSet(dragged.begin(), dragged.end());
    if (target && draggedSet.contains(*target))
        return;
    QList<int> moving;
    QList<int> rest;
    for (int id : m_order)
        (draggedSet.contains(id) ? moving : rest).append(id);
    if (moving.isEmpty())
        return;
    // Looked up among the remaining pages, since taking out the dragged ones shifts positions. No
    // target, or an unknown one, means the end.
    qsizetype insertAt = target ? rest.indexOf(*target) : -1;
    if (insertAt < 0)
        insertAt = rest.size();
    QList<int> result = rest.mid(0, insertAt);
    result.append(moving);
    result.append(rest.mid(insertAt));
    commit(result);
    setSelected(QSet<int>(moving.begin(), moving.end()));
}

// Accepts only a rearrangement of the present ids, checked by comparing sorted copies, so no page
// can be lost or doubled. An unchanged order is not recorded.
void FMWPageOrderState::commit(const QList<int>& newOrder)
{
    if (newOrder == m_order || newOrder.size() != m_order.size())
        return;
    QList<int> a = newOrder;
    QList<int> b = m_order;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b)
        return;
    const bool couldUndo = canUndo();
    const bool couldRedo = canRedo();
    m_undoStack.append(m_order);
    // A new edit ends the redo branch, whose orders followed from the state before it.
    m_redoStack.clear();
    setOrder(newOrder);
    updateFlags(couldUndo, couldRedo);
}

// Serves undo and redo by swapping the stacks' roles. With order B shown and A on the undo stack,
// undo shows A and puts B on the redo stack. The selection is not part of the history.
void FMWPageOrderState::step(QList<QList<int>>& from, QList<QList<int>>& to)
{
    if (from.isEmpty())
        return;
    const bool couldUndo = canUndo();
    const bool couldRedo = canRedo();
    const QList<int> next = from.takeLast();
    to.append(m_order);
    setOrder(next);
    updateFlags(couldUndo, couldRedo);
}

void FMWPageOrderState::undo() { step(m_undoStack, m_redoStack); }

void FMWPageOrderState::redo() { step(m_redoStack, m_undoStack); }

} // namespace tolvane
