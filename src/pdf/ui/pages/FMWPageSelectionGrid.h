#pragma once

#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/ui/pages/AdaptiveColumns.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QSet>
#include <functional>

namespace tolvane {

// Every page of one PDF as a clickable thumbnail cell, in as many 92–110 wide columns as fit (12 apart,
// centred, rows 14 apart). A click on a cell toggles that page in the owner's set (modifier keys do not
// matter, nothing else is cleared); the keyboard moves a focus ring with the arrow keys and toggles the
// focused page with Space or Enter. Only the visible cells are drawn, their thumbnails (the media box) from
// the owner's store. The set may hold pages the grid does not show; it neither shows nor removes them.
// With `selectAllOnAppear`, an empty set becomes every page each time the grid is shown.
class FMWPageSelectionGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int minimumColumnWidth = 92;
    static constexpr int maximumColumnWidth = 110;
    static constexpr int columnSpacing = 12;
    static constexpr int rowSpacing = 14;
    static constexpr int thumbnailWidth = 92;
    static constexpr int thumbnailHeight = 118;
    static constexpr int cellHeight = thumbnailHeight + 6 + 15;
    // The rendered thumbnail's size (pixels), as the cell asks the store for it.
    static constexpr QSize thumbnailPixelSize{140, 180};

    // `onSelectedChanged` receives the new set after every toggle (the owner stores it and calls
    // setSelected back, or not).
    FMWPageSelectionGrid(FMWThumbnailStore& store, std::function<void(const QSet<int>&)> onSelectedChanged,
                         bool selectAllOnAppear = false, QWidget* parent = nullptr);

    void setDocument(const FMWThumbnailSource& source, int pageCount);
    int pageCount() const { return m_pageCount; }
    const FMWThumbnailSource& source() const { return m_source; }
    QSet<int> selected() const { return m_selected; }
    // The owner's set changed: redraws.
    void setSelected(const QSet<int>& pages);
    // The action of every cell.
    void toggle(int page);
    std::optional<int> focusedPage() const { return m_focus; }

    // Layout, in viewport coordinates of the unscrolled grid.
    int columnCount() const;
    QRect cellRect(int page) const;
    // The page under a point of the viewport (scrolled), or nothing.
    std::optional<int> pageAt(const QPoint& viewportPoint) const;
    // The thumbnail key of a page's cell.
    FMWThumbnailKey thumbnailKey(int page) const;
    // Some visible cell still waits for its thumbnail.
    bool isWaitingForThumbnails() const;
    // Makes a page's cell visible.
    void scrollToPage(int page);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    AdaptiveGrid layout() const;
    int contentHeight() const;
    // The pages whose cells are on screen, in order (none while hidden).
    QList<int> visiblePages() const;
    void updateScrollRange();
    // Asks the store for the thumbnails of the visible cells (not only when they are painted).
    void requestVisibleThumbnails();
    void paintCell(QPainter& painter, int page, const QRect& rect);

    QPointer<FMWThumbnailStore> m_store;
    std::function<void(const QSet<int>&)> m_onSelectedChanged;
    bool m_selectAllOnAppear;
    FMWThumbnailSource m_source;
    int m_pageCount = 0;
    QSet<int> m_selected;
    std::optional<int> m_focus;
    std::optional<int> m_pressed;
};

} // namespace tolvane
