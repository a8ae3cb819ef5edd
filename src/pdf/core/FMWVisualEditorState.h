#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

namespace tolvane {

// Click modifiers of the page grids, as device-independent bits: Shift and Ctrl (the range and toggle
// keys). Every other bit is ignored.
inline constexpr quint64 kEditorShiftModifier = 0x20000;
inline constexpr quint64 kEditorCommandModifier = 0x100000;
// The bits above for a click's keyboard modifiers.
quint64 editorModifierFlags(Qt::KeyboardModifiers modifiers);

// 0-based pages as the user counts them: runs of consecutive pages joined by an en dash, runs separated
// by ", " ("1–3, 5, 7–8"); "None" for no pages. Duplicates and order do not matter.
QString pageRangeSummary(const QList<int>& pages);

// Which pages of one document are selected in a page grid, which has the keyboard focus, and where a
// Shift-click range starts. Pages are 0-based; every page it holds is below pageCount. GUI thread only.
class FMWPageSelectionState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSet<int> selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(std::optional<int> focusedPage READ focusedPage WRITE setFocusedPage NOTIFY focusedPageChanged)
public:
    enum class Direction { up, down, left, right, none };

    explicit FMWPageSelectionState(int pageCount = 0, const QSet<int>& initial = {}, QObject* parent = nullptr);

    QSet<int> selected() const { return m_selected; }
    // Pages outside the document are dropped.
    void setSelected(const QSet<int>& pages);
    std::optional<int> focusedPage() const { return m_focusedPage; }
    // A page outside the document clears the focus.
    void setFocusedPage(std::optional<int> page);
    std::optional<int> anchorPage() const { return m_anchorPage; }
    int pageCount() const { return m_pageCount; }

    void reset(int pageCount, bool selectAll);
    void click(int page, quint64 modifierFlags);
    void selectOddPages(); // pages 1, 3, 5… as the user counts them
    void selectEvenPages(); // pages 2, 4, 6…
    // Selects the pages of a 1-based range text ("1, 3-5"); false, changing nothing, when it is invalid.
    bool applyRangeText(const QString& text);
    // Arrow keys: one page back (up, left) or forward (down, right), collapsing the selection onto it.
    void moveFocus(Direction direction);
    QString selectionSummary() const;

signals:
    void selectedChanged();
    void focusedPageChanged();

private:
    void setAnchor(std::optional<int> page) { m_anchorPage = page; }

    QSet<int> m_selected;
    std::optional<int> m_focusedPage;
    std::optional<int> m_anchorPage;
    int m_pageCount = 0;
};

// The order the Reorder Pages tool builds: page ids (the 0-based page numbers of the document as it was
// opened) in their new order, the ids picked for the next move, and an undo history of whole orders.
// GUI thread only.
class FMWPageOrderState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<int> order READ order NOTIFY orderChanged)
    Q_PROPERTY(QSet<int> selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY canRedoChanged)
public:
    explicit FMWPageOrderState(QObject* parent = nullptr);

    QList<int> order() const { return m_order; }
    QSet<int> selected() const { return m_selected; }
    void setSelected(const QSet<int>& ids);
    bool canUndo() const { return !m_undoStack.isEmpty(); }
    bool canRedo() const { return !m_redoStack.isEmpty(); }
    QList<int> originalOrder() const { return m_originalOrder; }
    std::optional<int> anchorPageID() const { return m_anchorPageID; }
    void clearAnchor() { m_anchorPageID.reset(); }
    int undoDepth() const { return static_cast<int>(m_undoStack.size()); }

    void reset(int pageCount);
    void click(int pageID, quint64 modifierFlags);
    // Moves the dragged ids, as one block in their current order, before `target` (the end when none).
    void movePages(const QList<int>& dragged, std::optional<int> target);
    // Takes a new order when it is a different permutation of the current one; one history entry.
    void commit(const QList<int>& newOrder);
    void undo();
    void redo();

signals:
    void orderChanged();
    void selectedChanged();
    void canUndoChanged();
    void canRedoChanged();

private:
    void setOrder(const QList<int>& order);
    void updateFlags(bool couldUndo, bool couldRedo);
    // Moves the newest order of `from` into place, the current one onto `to`.
    void step(QList<QList<int>>& from, QList<QList<int>>& to);

    QList<int> m_order;
    QSet<int> m_selected;
    QList<int> m_originalOrder;
    QList<QList<int>> m_undoStack;
    QList<QList<int>> m_redoStack;
    std::optional<int> m_anchorPageID;
};

} // namespace tolvane
