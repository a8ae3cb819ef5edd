#pragma once

#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/FMWVisualEditorState.h"

#include <QListView>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;

namespace tolvane {

// One side of a thumbnail key: the target size rounded up, at least `minimum`; a size that is not a number
// gives `minimum` and anything beyond kLargestThumbnailKeySide gives that.
inline constexpr int kLargestThumbnailKeySide = 16384;
int thumbnailKeySide(double points, int minimum);
// The key of a page thumbnail: the target size rounded up to at least 80 × 100, used in points as it is.
FMWThumbnailKey thumbnailKeyFor(const FMWThumbnailSource& source, int pageIndex, QSizeF targetSize,
                                FMWThumbnailDisplayBox box);

// What a thumbnail shows for its key: the cached image, the "Preview unavailable" look for a failed key,
// else a spinner (or, where no spinner is drawn, a blank white frame).
enum class FMWThumbnailLook { image, unavailable, pending };
FMWThumbnailLook thumbnailLook(const FMWThumbnailStore* store, const FMWThumbnailKey& key);

// A rotation in degrees brought into 0…359.
int normalizedDegrees(int degrees);

// The one timer behind every spinner of the thumbnails: it runs only while something that shows a spinner
// is visible, and every tick advances `phase`.
class FMWSpinnerClock : public QObject {
    Q_OBJECT
public:
    static FMWSpinnerClock& shared();
    int phase() const { return m_phase; }
    // `user` shows a spinner now (true) or not any more (false); the timer runs while anyone does.
    void setSpinning(const QObject* user, bool spinning);
    bool isRunning() const;

signals:
    void tick();

private:
    FMWSpinnerClock();
    class QTimer* m_timer;
    QSet<const QObject*> m_users;
    int m_phase = 0;
};

// Paints a thumbnail into `rect` on white: the image fitted keeping its aspect ratio (turned by
// `rotation` degrees about the rect's centre, the turned page fitted), the unavailable look, or, when
// `spinnerPhase` is given, a small spinner at that phase. Returns the look it drew.
FMWThumbnailLook paintThumbnail(QPainter& painter, const QRectF& rect, const FMWThumbnailStore* store,
                                const FMWThumbnailKey& key, int rotation = 0,
                                std::optional<int> spinnerPhase = std::nullopt);

// Keeps a shown thumbnail's key requested: asks the store when shown and whenever the key changes, and
// again after the store's revision changes while the image is missing and the key has not failed. Calls
// `changed` on every change of the store so the owner redraws.
class FMWThumbnailRequester : public QObject {
    Q_OBJECT
public:
    FMWThumbnailRequester(FMWThumbnailStore* store, QWidget* owner, std::function<void()> changed);
    void setKey(const FMWThumbnailKey& key);
    const FMWThumbnailKey& key() const { return m_key; }
    FMWThumbnailStore* store() const { return m_store; }
    // Asks the store when the owner is visible and the key is neither cached nor failed.
    void requestIfMissing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<FMWThumbnailStore> m_store;
    QWidget* m_owner;
    std::function<void()> m_changed;
    FMWThumbnailKey m_key;
};

// One page drawn from the sheet's thumbnail store: the image fitted on white, "Preview unavailable" for
// a page that cannot be drawn, else a small spinner (all spinners share one timer). It never renders.
class FMWAsyncThumbnail : public QWidget {
    Q_OBJECT
public:
    FMWAsyncThumbnail(FMWThumbnailStore& store, const FMWThumbnailSource& source, int pageIndex, QSizeF targetSize,
                      FMWThumbnailDisplayBox displayBox, QWidget* parent = nullptr);
    ~FMWAsyncThumbnail() override;

    void setSource(const FMWThumbnailSource& source);
    void setPageIndex(int pageIndex);
    void setTargetSize(QSizeF targetSize);
    void setDisplayBox(FMWThumbnailDisplayBox displayBox);
    // A drawing turn of the image (no new render).
    void setRotation(int degrees);

    FMWThumbnailKey thumbnailKey() const { return m_requester->key(); }
    FMWThumbnailLook look() const;
    bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rekey();
    void refreshSpinner();

    FMWThumbnailSource m_source;
    int m_pageIndex;
    QSizeF m_targetSize;
    FMWThumbnailDisplayBox m_box;
    int m_rotation = 0;
    FMWThumbnailRequester* m_requester;
};

// A small fixed page tile of the page-selection grids: the page's 140 × 180 media-box thumbnail from the
// sheet's store, fitted in a 92 × 118 white frame (a blank white frame until it arrives), outlined (navy 2
// when selected, hairline 1 otherwise), an optional check mark in its corner, and the page number under it.
class FMWPageThumbnailCell : public QWidget {
    Q_OBJECT
public:
    FMWPageThumbnailCell(FMWThumbnailStore& store, const FMWThumbnailSource& source, int pageIndex, int pageNumber,
                         bool isSelected, bool showsCheckmark, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool showsCheckmark() const { return m_checkmark; }
    int pageNumber() const { return m_pageNumber; }
    FMWThumbnailKey thumbnailKey() const { return m_requester->key(); }
    static constexpr QSize thumbnailFrame{92, 118};

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FMWThumbnailRequester* m_requester;
    int m_pageNumber;
    bool m_selected;
    bool m_checkmark;
};

// One page tile of the visual editors, painted (not a widget) so a grid of thousands of pages keeps only
// what is on screen: the crop-box thumbnail (220 × 280) turned by `rotationDelta`, outlined and checked
// when selected, a rotation badge, and the caption "<titlePrefix> <n>" with "→ <outputPosition>".
struct FMWVisualPageCell {
    FMWThumbnailSource source;
    int pageIndex = 0;
    bool isSelected = false;
    std::optional<int> outputPosition;
    int rotationDelta = 0;
    QString titlePrefix = QStringLiteral("Page");

    static constexpr QSizeF targetSize{220, 280};
    static constexpr int thumbnailAreaHeight = 148;
    static int height();

    FMWThumbnailKey thumbnailKey() const;
    // "270°" for a turn of -90; nothing for no turn.
    QString badgeText() const;
    QString caption() const;
    QString accessibleLabel() const; // "Original page 5, output position 2"
    QString accessibleValue() const; // "Selected" / "Not selected"
    // Paints the cell into `rect` (its full extent); returns the thumbnail's look.
    FMWThumbnailLook paint(QPainter& painter, const QRectF& rect, const FMWThumbnailStore* store,
                           std::optional<int> spinnerPhase) const;
};

// A single visual page cell as a widget (page strips and small rows): it requests its thumbnail like
// FMWAsyncThumbnail and takes no input of its own.
class FMWVisualPageCellView : public QWidget {
    Q_OBJECT
public:
    FMWVisualPageCellView(FMWThumbnailStore& store, const FMWVisualPageCell& cell, QWidget* parent = nullptr);
    ~FMWVisualPageCellView() override;
    const FMWVisualPageCell& cell() const { return m_cell; }
    void setCell(const FMWVisualPageCell& cell);

    QSize sizeHint() const override { return {160, FMWVisualPageCell::height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    FMWVisualPageCell m_cell;
    FMWThumbnailRequester* m_requester;
    FMWThumbnailLook m_look = FMWThumbnailLook::pending;
};

// The scrolling grid of every page of one document (accessible name "PDF pages"). Only the cells near
// the visible rows are painted and ask the store for their thumbnails. Columns of 142 to 172, 12 apart,
// as many as fit. A click selects through `selection` with the held Shift (range) and Ctrl (toggle)
// keys; a double click makes the page the only selection and calls `onOpenPreview` once; the arrow keys
// move the focus (without scrolling). Each cell is an item whose accessible text and description are
// its label and value.
class FMWVisualPageGrid : public QListView {
    Q_OBJECT
public:
    FMWVisualPageGrid(FMWThumbnailStore& store, FMWPageSelectionState& selection, const FMWThumbnailSource& source,
                      int pageCount, QWidget* parent = nullptr);
    ~FMWVisualPageGrid() override;

    void setSource(const FMWThumbnailSource& source, int pageCount);
    void setRotations(const QHash<int, int>& rotations);
    void setOnOpenPreview(std::function<void(int)> onOpenPreview);
    int pageCount() const { return m_pageCount; }
    const QHash<int, int>& rotations() const { return m_rotations; }
    FMWThumbnailSource source() const { return m_source; }
    FMWThumbnailStore& store() const { return *m_store; }
    FMWPageSelectionState& selection() const { return *m_selection; }

    FMWVisualPageCell cellAt(int pageIndex) const;
    // The page under a viewport point, or -1.
    int pageAt(const QPoint& viewportPoint) const;
    // Viewport rectangle of a page's cell.
    QRect cellRect(int pageIndex) const;
    // Pages whose cells were painted by the last paint.
    const QList<int>& paintedPages() const { return m_painted; }
    // Column layout for a width: count and column width (142…172 where the width allows, 12 apart).
    static std::pair<int, int> columnsFor(int width);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    class Model;
    class Delegate;
    friend class Delegate;
    // The view's current item is the focused page while the grid has the keyboard focus, else none: a cell
    // reads as focused to assistive technologies only while the grid holds the focus.
    void syncCurrent();
    void relayout();
    void requestNear();
    int layoutWidth() const;

    QPointer<FMWThumbnailStore> m_store;
    QPointer<FMWPageSelectionState> m_selection;
    FMWThumbnailSource m_source;
    int m_pageCount;
    QHash<int, int> m_rotations;
    std::function<void(int)> m_onOpenPreview;
    Model* m_model;
    int m_pressedPage = -1;
    QList<int> m_painted;
    bool m_spinning = false;
};

} // namespace tolvane
