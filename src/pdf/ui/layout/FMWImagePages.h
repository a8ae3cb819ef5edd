#pragma once

#include "pdf/core/FMWEditorValues.h"
#include "pdf/core/FMWImagePreviewStore.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace tolvane {

class ImagesToPDFSheetModel;
namespace kit {
class IconButton;
} // namespace kit

// One output page of Images to PDF: the image's preview turned by its rotation (a warning mark when it
// cannot be previewed; the preview is requested when the card first paints), "Page N", the file name, the
// rotate, replace and remove buttons and the drag handle. It drags its item as text (the item's id) and
// takes the drop of another card before itself; a drop mark shows above it while a card hovers it.
class FMWImageSourceCard : public QWidget {
    Q_OBJECT
public:
    FMWImageSourceCard(ImagesToPDFSheetModel& model, const QUuid& id, QWidget* parent = nullptr);
    QUuid itemID() const { return m_id; }
    kit::IconButton* rotateButton() const { return m_rotate; }
    kit::IconButton* replaceButton() const { return m_replace; }
    kit::IconButton* removeButton() const { return m_remove; }
    // Reads the item again (position, selection, drop mark).
    void refresh();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QRectF bodyRect() const;
    QRectF tileRect() const;

    ImagesToPDFSheetModel& m_model;
    QUuid m_id;
    kit::IconButton* m_rotate;
    kit::IconButton* m_replace;
    kit::IconButton* m_remove;
    QPointF m_pressAt;
    bool m_pressed = false;
};

// The strip after the last card: a drop there moves the dragged card to the end.
class FMWImageOrderEndTarget : public QWidget {
    Q_OBJECT
public:
    explicit FMWImageOrderEndTarget(ImagesToPDFSheetModel& model, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {200, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ImagesToPDFSheetModel& m_model;
};

// The cards of every output page in order, then the end strip; rebuilt (keeping cards by id) when the list
// changes.
class FMWImagePageList : public QWidget {
    Q_OBJECT
public:
    explicit FMWImagePageList(ImagesToPDFSheetModel& model, QWidget* parent = nullptr);
    QList<FMWImageSourceCard*> cards() const;
    FMWImageOrderEndTarget* endTarget() const { return m_end; }
    void sync();

private:
    ImagesToPDFSheetModel& m_model;
    QVBoxLayout* m_column;
    QHash<QUuid, QPointer<FMWImageSourceCard>> m_cards;
    FMWImageOrderEndTarget* m_end;
};

// The selected page as the writer lays it out: the page fitted into the space less 40 (at least 220 × 280),
// the image turned about its centre and clipped to the printable area, whose outline is dashed; "Choose a valid
// page size and margins." instead when the settings make no page.
class FMWImagePageCompositionPreview : public QWidget {
    Q_OBJECT
public:
    explicit FMWImagePageCompositionPreview(QWidget* parent = nullptr);
    void show(const FMWImagePDFItem& item, const FMWImagePreviewStore::Record& record);
    bool hasLayout() const { return m_hasLayout; }
    QSize sizeHint() const override { return {420, 520}; }
    QSize minimumSizeHint() const override { return {260, 320}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FMWImagePDFItem m_item;
    FMWImagePreviewStore::Record m_record;
    bool m_hasLayout = false;
};

} // namespace tolvane
