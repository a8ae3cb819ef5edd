#pragma once

#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/ui/pages/AdaptiveColumns.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <optional>

namespace tolvane {

class ReorderPagesSheetModel;

// The Reorder Pages grid: one card per page in the current output order ("Original 3 → 5"), in as many
// 150–182 wide columns as fit (14 apart), and below them the end band "Drop here to move selected pages to
// the end". A click selects through the order state (Shift, Ctrl); the arrow keys walk the output order;
// dragging a card drags the selection (the card alone when it was not selected) as text ("2,5,6") and shows
// an insertion bar before the card under the pointer, or lights the end band. A drop moves the dragged
// pages through the sheet's model, which never reads the dropped text; when the drag ends, wherever it
// ended, the drag state is cleared. Only the visible cards are drawn.
class FMWReorderVisualGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int minimumColumnWidth = 150;
    static constexpr int maximumColumnWidth = 182;
    static constexpr int columnSpacing = 14;
    static constexpr int rowSpacing = 14;
    static constexpr int sidePadding = 10;
    static constexpr int topPadding = 4;
    static constexpr int cardHeight = 236;
    static constexpr int endBandHeight = 14 + 4 + 5 + 14 + 14;
    static constexpr QSize thumbnailPixelSize{220, 280};

    FMWReorderVisualGrid(ReorderPagesSheetModel& model, QWidget* parent = nullptr);

    // Layout of the unscrolled content.
    int columnCount() const;
    // The card at output position `index` (0-based).
    QRect cardRect(int index) const;
    QRect endBandRect() const;
    // What lies under a viewport point: a card's page id, the end band, or nothing.
    struct Hit {
        std::optional<int> pageID;
        bool endBand = false;
    };
    Hit hitAt(const QPoint& viewportPoint) const;
    FMWThumbnailKey thumbnailKey(int pageID) const;
    void scrollToIndex(int index);
    // Some visible card still waits for its thumbnail.
    bool isWaitingForThumbnails() const;
    // For tests and probes: what a drag from a card would carry.
    static QString mimeTextType() { return QStringLiteral("text/plain"); }

    QSize sizeHint() const override;

signals:
    // A drag left this grid (QDrag::exec returned); `accepted` when some target took it.
    void dragFinished(bool accepted);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followSelection();
    AdaptiveGrid layout() const;
    int cardCount() const;
    int contentHeight() const;
    void updateScrollRange();
    // The pages of the cards on screen, in output order (none while hidden).
    QList<int> visiblePageIDs() const;
    // Asks the store for the thumbnails of the visible cells (not only when they are painted).
    void requestVisibleThumbnails();
    void paintCard(QPainter& painter, int index, int pageID, const QRect& rect);
    void paintEndBand(QPainter& painter, const QRect& rect);
    void hover(const Hit& hit);
    void leaveTargets();
    void startDrag(int pageID);
    void autoScroll(const QPoint& viewportPoint);

    QPointer<ReorderPagesSheetModel> m_model;
    std::optional<int> m_pressedID;
    int m_focusIndex = -1; // output position of the card with the keyboard focus
    QPoint m_pressPoint;
    bool m_dragging = false;
};

} // namespace tolvane
