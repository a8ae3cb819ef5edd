/*
 * Lets the user rearrange pages by buttons, arrow keys or dragging, then exports them in that
 * order. The order and selection live in the page order state, and this model turns each action
 * into a click, commit or move on it. Drag state is kept here: beginDrag fixes the pages, the
 * enter and exit calls track the drop mark, and commitDrop or endDrag clears it. A run copies the
 * current order before it goes to the operation controller.
 */
#include "pdf/ui/pages/ReorderPagesSheetModel.h"

#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/core/OutputFolder.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/core/VerifiedOutput.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tolvane {

ReorderPagesSheetModel::ReorderPagesSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs,
                                               FMWThumbnailRenderer& renderer, QObject* parent)
    : VisualPageToolModel(VaraVadidEdodTool::reorderPages, history, jobs, renderer, parent),
      m_pageOrder(new FMWPageOrderState(this))
{}

int ReorderPagesSheetModel::configuredPageCount() const { return int(m_pageOrder->order().size()); }

void ReorderPagesSheetModel::resetEditor(int pageCount)
{
    // Page ids mean something only within one file, so a drag begun in the former file must not
    // survive into the new order.
    m_pageOrder->reset(pageCount);
    clearDrag();
}

void ReorderPagesSheetModel::selectAll()
{
    const QList<int> order = m_pageOrder->order();
    m_pageOrder->setSelected(QSet<int>(order.begin(), order.end()));
}

void ReorderPagesSheetModel::clearSelection() { m_pageOrder->setSelected({}); }

void ReorderPagesSheetModel::undo() { m_pageOrder->undo(); }

void ReorderPagesSheetModel::redo() { m_pageOrder->redo(); }

void ReorderPagesSheetModel::resetOrder()
{
    m_pageOrder->commit(m_pageOrder->originalOrder());
    m_pageOrder->setSelected({});
    m_pageOrder->clearAnchor();
}

bool ReorderPagesSheetModel::isOriginalOrder() const { return m_pageOrder->order() == m_pageOrder->originalOrder(); }

// Splits the order into selected and unselected pages and picks the unselected page the block
// should land before. With order 0,1,2,3,4 and pages 1 and 3 selected, `moving` is 1,3,
// `remaining` is 0,2,4 and `first` is 1. A step of +1 gives n = 2, so the target is page 4 and the
// order becomes 0,2,1,3,4; −1 gives n = 0, target page 0 and 1,3,0,2,4.
void ReorderPagesSheetModel::moveSelection(int step)
{
    const QSet<int> selected = m_pageOrder->selected();
    if (selected.isEmpty() || step == 0)
        return;
    const QList<int> order = m_pageOrder->order();
    QList<int> moving;
    QList<int> remaining;
    qsizetype first = -1;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (selected.contains(order[i])) {
            if (first < 0)
                first = i;
            moving.append(order[i]);
        } else {
            remaining.append(order[i]);
        }
    }
    if (moving.isEmpty())
        return;
    // Unselected pages before the first selected one, one fewer or one more.
    qsizetype n = first; // every page before `first` is unselected
    // Only the sign of `step` counts: 5 moves the block no further than 1.
    n += step < 0 ? -1 : 1;
    // No target means the end of the order. That is the result when n runs past the last
    // unselected page, or when every page is selected and `remaining` is empty.
    std::optional<int> target;
    if (n < 0)
        target = remaining.isEmpty() ? std::nullopt : std::optional<int>(remaining.first());
    else if (n < remaining.size())
        target = remaining[n];
    m_pageOrder->movePages(moving, target);
}

// Looks only at the first selected page in output order: once it stands in front the answer is no,
// even if other selected pages have gaps before them.
bool ReorderPagesSheetModel::canMoveSelectionEarlier() const
{
    const QList<int> order = m_pageOrder->order();
    const QSet<int> selected = m_pageOrder->selected();
    const auto it = std::find_if(order.begin(), order.end(), [&](int id) { return selected.contains(id); });
    return it != order.end() && it != order.begin();
}

// The same test from the back: in reverse, rbegin() is the last page of the order.
bool ReorderPagesSheetModel::canMoveSelectionLater() const
{
    const QList<int> order = m_pageOrder->order();
    const QSet<int> selected = m_pageOrder->selected();
    const auto it = std::find_if(order.rbegin(), order.rend(), [&](int id) { return selected.contains(id); });
    return it != order.rend() && it != order.rbegin();
}

// Works along the order and not by grid rows, so up equals left and down equals right. It starts
// from the first selected page: with positions 2 and 5 selected, right selects position 3 alone.
// Both ends are clamped, so the first and last pages are not passed.
void ReorderPagesSheetModel::arrow(Arrow direction)
{
    const QList<int> order = m_pageOrder->order();
    if (order.isEmpty())
        return;
    const QSet<int> selected = m_pageOrder->selected();
    qsizetype i = 0;
    for (qsizetype k = 0; k < order.size(); ++k) {
        if (selected.contains(order[k])) {
            i = k;
            break;
        }
    }
    if (direction == Arrow::up || direction == Arrow::left)
        i = std::max<qsizetype>(0, i - 1);
    else
        i = std::min<qsizetype>(order.size() - 1, i + 1);
    m_pageOrder->click(order[i], 0);
}

QString ReorderPagesSheetModel::selectedPagesSummary() const
{
    const QSet<int> selected = m_pageOrder->selected();
    return pageRangeSummary(QList<int>(selected.begin(), selected.end()));
}

QString ReorderPagesSheetModel::selectionHint() const
{
    if (m_pageOrder->selected().isEmpty())
        return u"Select a page, or Ctrl-click and Shift-click to select a block."_s;
    return u"Selected original pages: "_s + selectedPagesSummary();
}

QString ReorderPagesSheetModel::outputPagesText() const { return u"%1 output pages"_s.arg(pageCount()); }

QString ReorderPagesSheetModel::selectedCountText() const
{
    return u"%1 selected"_s.arg(m_pageOrder->selected().size());
}

QString ReorderPagesSheetModel::beginDrag(int pageID)
{
    if (!m_pageOrder->selected().contains(pageID))
        m_pageOrder->click(pageID, 0);
    const QSet<int> selected = m_pageOrder->selected();
    QList<int> dragged;
    QStringList ids;
    // Walks the order because a QSet has none of its own: with order 2,0,1 and pages 1 and 2
    // selected, the payload is "2,1".
    for (int id : m_pageOrder->order()) {
        if (selected.contains(id)) {
            dragged.append(id);
            ids.append(QString::number(id));
        }
    }
    m_draggedPageIDs = dragged;
    emit dragChanged();
    return ids.join(u',');
}

void ReorderPagesSheetModel::enterCard(int pageID)
{
    m_insertionBefore = pageID;
    // A card and the end band are never both marked, so the grid has one drop position to show.
    m_isTargetingEnd = false;
    emit dragChanged();
}

void ReorderPagesSheetModel::exitCard(int pageID)
{
    // Entering card 5 may be reported before leaving card 4; clearing without this test would then
    // wipe the mark for 5.
    if (m_insertionBefore != pageID)
        return; // a later card's entry stays
    m_insertionBefore.reset();
    emit dragChanged();
}

void ReorderPagesSheetModel::enterEnd()
{
    m_insertionBefore.reset();
    m_isTargetingEnd = true;
    emit dragChanged();
}

void ReorderPagesSheetModel::exitEnd()
{
    m_isTargetingEnd = false;
    emit dragChanged();
}

void ReorderPagesSheetModel::commitDrop(std::optional<int> target)
{
    // The move must come first, since clearDrag empties m_draggedPageIDs.
    m_pageOrder->movePages(m_draggedPageIDs, target);
    clearDrag();
}

void ReorderPagesSheetModel::endDrag() { clearDrag(); }

void ReorderPagesSheetModel::clearDrag()
{
    // When endDrag follows a drop that already cleared everything, no second signal goes out.
    if (m_draggedPageIDs.isEmpty() && !m_insertionBefore && !m_isTargetingEnd)
        return;
    m_draggedPageIDs.clear();
    m_insertionBefore.reset();
    m_isTargetingEnd = false;
    emit dragChanged();
}

bool ReorderPagesSheetModel::canRun() const { return loader().hasDocument() && !m_pageOrder->order().isEmpty(); }

void ReorderPagesSheetModel::startRun()
{
    if (!hasEditor() || m_pageOrder->order().isEmpty())
        return;
    const QString path = loader().filePath();
    const QString password = loader().documentPassword();
    // A copy, so edits made in the grid during the export do not change what is written.
    const QList<int> order = m_pageOrder->order();
    const QString base = baseName();
    const QString folder = outputFolder();
    auto work = [path, password, order, base, folder](const CancelToken& cancel) {
        PdfDocument result = reorderPages(openPDF(path, password, cancel), order, cancel);
        // The output must hold one page for each entry in the order, hence its size as the
        // expected count.
        return writeNewPDF(std::move(result), folder, base, u"reordered"_s, int(order.size()),
                           u"Could not save the reordered PDF."_s, cancel);
    };
    // Goes through the operation controller, so starting another export cancels this one instead
    // of leaving both to finish.
    runCancellable(operation(), u"Saving new page order…"_s, std::move(work),
                   u"Saved the pages in the visual order shown."_s, base);
}

} // namespace tolvane
