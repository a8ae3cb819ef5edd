#pragma once

#include "pdf/ui/pages/MergeSheetModel.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QStackedWidget;
class QVBoxLayout;

namespace tolvane {

class ActivitySpinner;
class FMWAsyncThumbnail;
class FMWEditorPrimaryButton;
class FMWEditorStatusChip;
class FMWLargePagePreview;
class FMWOutputFolderRow;
class FMWThumbnailRenderer;
class FMWThumbnailStore;
class FMWValidationMessage;
class FMWVisualEditorContainer;
class FMWZoomToolbar;
namespace kit {
class Button;
class IconButton;
class KitLabel;
} // namespace kit

// One card of the merge order: the first page, "<position>. <name>", the page count (or why it did not open,
// or "Loading preview…"), the size, the drag hint and the remove button. A click selects it; a press that
// moves past the drag distance drags it (plain text: its UUID); a drag carrying plain text that enters it
// shows where the dragged card would land, and a drop there moves the sheet's dragged card.
class FMWMergeDocumentCard : public QWidget {
    Q_OBJECT
public:
    FMWMergeDocumentCard(MergeSheetModel& model, FMWThumbnailStore& store, const QUuid& id, QWidget* parent = nullptr);

    QUuid id() const { return m_id; }
    void display(const FMWMergeDocumentItem& item, int position, bool isSelected, bool showsInsertionBefore);
    bool isSelected() const { return m_selected; }
    bool showsInsertionBefore() const { return m_insertion; }
    kit::KitLabel* titleLabel() const { return m_title; }
    kit::KitLabel* statusLabel() const { return m_status; }
    kit::KitLabel* sizeLabel() const { return m_size; }
    kit::IconButton* removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QRectF bodyRect() const;

    MergeSheetModel& m_model;
    FMWThumbnailStore& m_store;
    QUuid m_id;
    bool m_selected = false;
    bool m_insertion = false;
    std::optional<QPoint> m_pressAt;
    QWidget* m_thumbBox;
    QPointer<FMWAsyncThumbnail> m_thumbnail;
    ActivitySpinner* m_spinner;
    QWidget* m_missing;
    kit::KitLabel* m_title;
    kit::KitLabel* m_status;
    kit::KitLabel* m_size;
    kit::IconButton* m_remove;
};

// The 18-high strip after the last card: a drop anywhere in it moves the dragged card to the end.
class FMWMergeEndDropTarget : public QWidget {
    Q_OBJECT
public:
    FMWMergeEndDropTarget(MergeSheetModel& model, QWidget* parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return m_active; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    MergeSheetModel& m_model;
    bool m_active = false;
};

// The Merge PDFs sheet: the set-up drop zone, then the cards, the large preview and the inspector, in the
// visual editor frame. It shows its model and calls it.
class FMWMergeSheet : public QWidget {
    Q_OBJECT
public:
    FMWMergeSheet(VaraVadidEdodHistoryStore& history, JobService& jobs, FMWThumbnailRenderer& thumbnails,
                  std::function<void()> dismiss, QWidget* parent = nullptr);
    ~FMWMergeSheet() override;

    MergeSheetModel& model() { return *m_model; }
    FMWThumbnailStore& thumbnailStore() { return *m_store; }
    FMWVisualEditorContainer* container() const { return m_container; }
    bool showsEditor() const;
    QList<FMWMergeDocumentCard*> cards() const;
    FMWMergeEndDropTarget* endTarget() const { return m_endTarget; }
    FMWEditorPrimaryButton* mergeButton() const { return m_mergeButton; }
    FMWEditorStatusChip* documentChip() const { return m_documentChip; }
    kit::Button* moveEarlierButton() const { return m_moveEarlier; }
    kit::Button* moveLaterButton() const { return m_moveLater; }
    FMWValidationMessage* intakeMessage() const { return m_intake; }
    FMWValidationMessage* readinessMessage() const { return m_readiness; }
    FMWLargePagePreview* preview() const { return m_preview; }
    // Which of the preview column's three states shows: 0 the page, 1 loading, 2 the error.
    int previewState() const;

private:
    QWidget* buildSetup();
    QWidget* buildEditor();
    QWidget* buildCardsColumn();
    QWidget* buildPreviewColumn();
    QWidget* buildInspector();
    QWidget* buildFooter();
    void refresh();
    void refreshCards();
    void refreshPreview();
    void refreshInspector();
    void moveSelected(int offset);

    std::function<void()> m_dismiss;
    FMWThumbnailStore* m_store;
    MergeSheetModel* m_model;
    FMWVisualEditorContainer* m_container;
    QStackedWidget* m_pages;
    QVBoxLayout* m_cardList;
    QWidget* m_addButton = nullptr;
    QHash<QUuid, FMWMergeDocumentCard*> m_cards;
    FMWMergeEndDropTarget* m_endTarget;
    // preview column
    QStackedWidget* m_previewStates;
    kit::KitLabel* m_previewName;
    FMWZoomToolbar* m_zoom;
    FMWLargePagePreview* m_preview;
    kit::Button* m_previous;
    kit::Button* m_next;
    FMWEditorStatusChip* m_pageChip;
    kit::KitLabel* m_loadingLabel;
    FMWValidationMessage* m_previewError;
    QUuid m_previewedID;
    // inspector
    FMWEditorStatusChip* m_totalChip;
    QWidget* m_selectedSection;
    kit::KitLabel* m_selectedName;
    kit::KitLabel* m_selectedPages;
    kit::KitLabel* m_selectedSize;
    kit::Button* m_moveEarlier;
    kit::Button* m_moveLater;
    FMWValidationMessage* m_intake;
    FMWValidationMessage* m_readiness;
    FMWOutputFolderRow* m_folderRow;
    // footer
    FMWEditorStatusChip* m_documentChip;
    FMWEditorPrimaryButton* m_mergeButton;
};

} // namespace tolvane
