#pragma once

#include "pdf/ui/pages/SplitSheetModel.h"

#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QWidget>
#include <functional>

class QLineEdit;
class QListView;
class QSpinBox;
class QStackedWidget;

namespace tolvane {

class FMWEditorPrimaryButton;
class FMWEditorStatusChip;
class FMWFileListRow;
class FMWLargePagePreview;
class FMWOutputFolderRow;
class FMWThumbnailRenderer;
class FMWThumbnailStore;
class FMWValidationMessage;
class FMWVisualEditorContainer;
class FMWZoomToolbar;
namespace kit {
class Button;
class KitLabel;
} // namespace kit

// The loaded PDF as one horizontal strip: every page's "Output N" chip over its cell, and between two pages
// the divider of that boundary ("scissors" on a 3-wide line when it is a split point, "plus.circle" on a
// hairline otherwise). Painted and hit-tested, so a long document keeps only what is on screen; only the
// visible cells ask for thumbnails. A click on a page selects it; a click on a divider toggles it; a press
// on a divider that moves past the drag distance drags it (plain text "split-boundary-N"), and a gap takes
// the drop only while a divider drag of this sheet is under way. Left and Right walk the pages and the
// dividers between them (a page reached is selected); Space or Return toggles the divider that has the focus.
class FMWVisualSplitPageStrip : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int columnWidth = 146;
    static constexpr int dividerWidth = 30;
    static constexpr int dividerHeight = 194;
    static constexpr int chipHeight = 22;

    FMWVisualSplitPageStrip(SplitSheetModel& model, FMWThumbnailStore& store, QWidget* parent = nullptr);
    ~FMWVisualSplitPageStrip() override;

    // Content rectangles (strip coordinates, before scrolling).
    QRect pageRect(int page) const;
    QRect dividerRect(int boundary) const;
    // What lies under a viewport point.
    struct Hit {
        enum class Kind { none, page, divider };
        Kind kind = Kind::none;
        int index = 0; // the page, or the divider's boundary
    };
    Hit hitAt(const QPoint& viewportPoint) const;
    // The accessible label of a divider.
    QString dividerLabel(int boundary) const;
    // Pages painted by the last paint.
    const QList<int>& paintedPages() const { return m_painted; }
    SplitSheetModel& model() const { return m_model; }
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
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
    void hideEvent(QHideEvent* event) override;

private:
    // The keyboard's item: even numbers are pages (2 × index), odd ones the dividers between them.
    void moveCursor(int item);
    void pressItem(int item);
    int m_cursor = 0;
    int contentWidth() const;
    int topOffset() const;
    void hoverGap(std::optional<int> gap);
    void paintChip(QPainter& painter, const QRectF& rect, const QString& text) const;
    void paintDivider(QPainter& painter, const QRect& rect, int boundary) const;

    SplitSheetModel& m_model;
    FMWThumbnailStore& m_store;
    std::optional<int> m_pressedDivider;
    QPoint m_pressAt;
    std::optional<int> m_hoverGap;
    QList<int> m_painted;
};

// The proposed outputs as a lazily painted list: the number badge, "Pages A–B", "<n> pages" and the name.
class FMWProposedSplitGroupList : public QAbstractListModel {
    Q_OBJECT
public:
    explicit FMWProposedSplitGroupList(SplitSheetModel& model, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void reload();

private:
    SplitSheetModel& m_model;
    int m_rows = 0;
    quint64 m_revision = ~quint64(0);
};

// The Split PDF sheet: the set-up drop zone, the unlock picker for a locked file, then the strip, the large
// preview and the inspector, in the visual editor frame. It shows its model and calls it.
class FMWSplitSheet : public QWidget {
    Q_OBJECT
public:
    FMWSplitSheet(VaraVadidEdodHistoryStore& history, JobService& jobs, FMWThumbnailRenderer& thumbnails,
                  std::function<void()> dismiss, QWidget* parent = nullptr);
    ~FMWSplitSheet() override;

    SplitSheetModel& model() { return *m_model; }
    FMWThumbnailStore& thumbnailStore() { return *m_store; }
    FMWVisualEditorContainer* container() const { return m_container; }
    // 0 the editor, 1 the set-up drop zone, 2 the unlock picker.
    int contentState() const;
    FMWVisualSplitPageStrip* strip() const { return m_strip; }
    FMWEditorPrimaryButton* splitButton() const { return m_splitButton; }
    FMWEditorStatusChip* proposedChip() const { return m_proposedChip; }
    kit::Button* splitBeforeButton() const { return m_splitBefore; }
    kit::Button* splitAfterButton() const { return m_splitAfter; }
    QSpinBox* everyNField() const { return m_everyN; }
    QLineEdit* rangeField() const { return m_ranges; }
    FMWValidationMessage* rangeMessage() const { return m_rangeError; }
    QListView* proposals() const { return m_proposals; }

protected:
    bool event(QEvent* event) override;

private:
    QWidget* buildEditor();
    QWidget* buildInspector();
    QWidget* buildFooter();
    void refresh();

    std::function<void()> m_dismiss;
    FMWThumbnailStore* m_store;
    SplitSheetModel* m_model;
    FMWVisualEditorContainer* m_container;
    QStackedWidget* m_pages;
    FMWVisualSplitPageStrip* m_strip;
    FMWEditorStatusChip* m_selectedChip;
    FMWZoomToolbar* m_zoom;
    FMWLargePagePreview* m_preview;
    std::optional<QUrl> m_previewedFile;
    FMWEditorStatusChip* m_pagesChip;
    FMWFileListRow* m_fileRow;
    kit::Button* m_splitBefore;
    kit::Button* m_splitAfter;
    QSpinBox* m_everyN;
    QLineEdit* m_ranges;
    FMWValidationMessage* m_rangeError;
    FMWProposedSplitGroupList* m_groupList;
    QListView* m_proposals;
    FMWOutputFolderRow* m_folderRow;
    FMWEditorStatusChip* m_proposedChip;
    FMWEditorPrimaryButton* m_splitButton;
};

} // namespace tolvane
