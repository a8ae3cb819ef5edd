#pragma once

#include "pdf/ui/pages/VisualPageToolModel.h"

#include <QList>
#include <optional>

namespace tolvane {

class FMWPageOrderState;

// Reorder Pages: the output order of the pages (page ids are the pages' 0-based numbers in the loaded
// file), the selection, undo and redo (FMWPageOrderState), and the drag in progress in the grid. The
// export opens the file again and writes "<name>-reordered.pdf" with the pages in the order shown.
class ReorderPagesSheetModel : public VisualPageToolModel {
    Q_OBJECT
public:
    enum class Arrow { up, down, left, right };

    ReorderPagesSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, FMWThumbnailRenderer& renderer,
                           QObject* parent = nullptr);

    FMWPageOrderState& pageOrder() const { return *m_pageOrder; }

    void selectAll();
    void clearSelection();
    void undo();
    void redo();
    void resetOrder();
    bool isOriginalOrder() const;
    // Moves the selected pages one unselected page earlier (−1) or later (+1), as one block.
    void moveSelection(int step);
    bool canMoveSelectionEarlier() const;
    bool canMoveSelectionLater() const;
    // The arrow keys of the focused grid: one position along the output order, that page alone selected.
    void arrow(Arrow direction);
    // "1–3, 7" of the selected original pages.
    QString selectedPagesSummary() const;
    // "Selected original pages: …", or how to select.
    QString selectionHint() const;
    // "<n> output pages".
    QString outputPagesText() const;
    // "<n> selected".
    QString selectedCountText() const;

    // Drag and drop. A drag starts on a card: an unselected card becomes the selection first; the
    // dragged pages are the selection in output order, and the payload is their ids joined with ",".
    QString beginDrag(int pageID);
    const QList<int>& draggedPageIDs() const { return m_draggedPageIDs; }
    std::optional<int> insertionBefore() const { return m_insertionBefore; }
    bool isTargetingEnd() const { return m_isTargetingEnd; }
    void enterCard(int pageID);
    void exitCard(int pageID);
    void enterEnd();
    void exitEnd();
    // A drop on a card (`target`) or on the end band (none). Moves `draggedPageIDs` (the dropped text is
    // never read), then clears the drag.
    void commitDrop(std::optional<int> target);
    // The drag ended (dropped anywhere or nowhere): no stale pages for a later drop.
    void endDrag();

    bool canRun() const;
    void startRun();

signals:
    void dragChanged();

protected:
    int configuredPageCount() const override;
    void resetEditor(int pageCount) override;

private:
    void clearDrag();

    FMWPageOrderState* m_pageOrder;
    QList<int> m_draggedPageIDs;
    std::optional<int> m_insertionBefore;
    bool m_isTargetingEnd = false;
};

} // namespace tolvane
