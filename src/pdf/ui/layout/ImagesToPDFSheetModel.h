#pragma once

#include "pdf/core/FMWEditorOperationController.h"
#include "pdf/core/FMWEditorValues.h"
#include "pdf/core/FMWImagePreviewStore.h"
#include "pdf/core/ImagesAndPdf.h"
#include "pdf/ui/layout/LayoutSheetModel.h"

#include <QUuid>

namespace tolvane {

// Where the composition preview draws a page: the page fitted into the space less 40 (at least
// 220 × 280), and its page-space rectangles (y up) mapped onto the view (y down).
struct FMWImageCompositionGeometry {
    QSizeF drawnSize;
    double sx = 0;
    double sy = 0;
    double pageHeight = 0;
    static FMWImageCompositionGeometry fit(const QSizeF& pageSize, const QSizeF& available);
    QRectF map(const QRectF& pageRect) const;
};

// The Images to PDF sheet's state: the output pages in order (one image each, with its own rotation and
// page settings), the selection, the drag state of the page list, the previews and the output folder.
// Every operation finds its item by id, so a control made for an item that has gone changes nothing. The
// build runs through the operation controller and writes "<first image>-images.pdf" through the verified
// writer; closing the sheet cancels it and leaves nothing.
class ImagesToPDFSheetModel : public LayoutSheetModel {
    Q_OBJECT
public:
    explicit ImagesToPDFSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, QObject* parent = nullptr);
    ~ImagesToPDFSheetModel() override;

    FMWImagePreviewStore& previews() { return m_previews; }
    const QList<FMWImagePDFItem>& items() const { return m_items; }
    std::optional<QUuid> selectedID() const { return m_selectedID; }
    std::optional<QUuid> draggedID() const { return m_draggedID; }
    std::optional<QUuid> dropTargetID() const { return m_dropTargetID; }
    bool isEndDropTarget() const { return m_isEndDropTarget; }
    std::optional<QString> validationMessage() const { return m_validationMessage; }

    std::optional<FMWImagePDFItem> selectedItem() const;
    // The 0-based place of the item, or -1.
    int indexOf(const QUuid& id) const;

    void addImages(const QList<QUrl>& urls);
    void chooseImages();
    void selectImage(const QUuid& id);
    void rotateImage(const QUuid& id) { rotateItem(id, 90); }
    void rotateItem(const QUuid& id, int degrees);
    void replaceImage(const QUuid& id);
    // The replacement itself, once a file was chosen (nothing: the chooser was cancelled).
    void replaceImageWith(const QUuid& id, const std::optional<QUrl>& url);
    void removeImage(const QUuid& id);
    void moveImage(const QUuid& id, int offset) { moveItem(id, offset); }
    void moveItem(const QUuid& id, int offset);

    // Settings of one item, read from it (or from the selected item when it has gone) and written into it
    // (nothing when it has gone).
    template <typename T>
    T setting(const QUuid& id, T FMWImagePDFSettings::*field) const;
    template <typename T>
    void setSetting(const QUuid& id, T FMWImagePDFSettings::*field, const T& value);
    // The custom page size's side (612 × 792 until the page is custom); writes at least 50 and keep the other side.
    double customSide(const QUuid& id, Qt::Orientation side) const;
    void setCustomSide(const QUuid& id, Qt::Orientation side, double value);
    // What choosing "Custom" stores: the current custom size, else 612 × 792.
    FMWImagePageSize customChoice(const QUuid& id) const;
    // One margin (0 when the item has gone); writes a negative or non-number as 0.
    double margin(const QUuid& id, double FMWImageMargins::*side) const;
    void setMargin(const QUuid& id, double FMWImageMargins::*side, double value);
    void applySettingsToAll(const QUuid& id);

    // The drag: the payload names the item (upper-case UUID with hyphens); the drop targets read the
    // dragged id alone. dragEnded() runs when the drag is over, wherever it ended.
    QString beginImageDrag(const QUuid& id);
    void cardDropEntered(const QUuid& target);
    void cardDropExited(const QUuid& target);
    bool performCardDrop(const QUuid& target);
    void endDropEntered();
    void endDropExited();
    bool performEndDrop();
    void dragEnded();

    bool isReadyForExport(const FMWImagePDFItem& item) const;
    bool canRun() const;
    QString statusText() const; // "3 output pages"

    void startRun();
    void cancelWork();
    void runAgain();
    QStringList reportFileNames() const override;

    // The note under the composition preview, if any.
    static std::optional<QString> layoutWarning(const FMWImagePDFItem& item, double pixelWidth, double pixelHeight);

private:
    FMWImagePDFItem* find(const QUuid& id);
    void setMessage(const std::optional<QString>& message);
    void clearDrag();

    FMWImagePreviewStore m_previews;
    FMWEditorOperationController m_operation;
    QList<FMWImagePDFItem> m_items;
    std::optional<QUuid> m_selectedID;
    std::optional<QUuid> m_draggedID;
    std::optional<QUuid> m_dropTargetID;
    bool m_isEndDropTarget = false;
    std::optional<QString> m_validationMessage;
};

template <typename T>
T ImagesToPDFSheetModel::setting(const QUuid& id, T FMWImagePDFSettings::*field) const
{
    for (const FMWImagePDFItem& item : m_items)
        if (item.id == id)
            return item.settings.*field;
    if (const std::optional<FMWImagePDFItem> selected = selectedItem())
        return selected->settings.*field;
    return FMWImagePDFSettings{}.*field;
}

template <typename T>
void ImagesToPDFSheetModel::setSetting(const QUuid& id, T FMWImagePDFSettings::*field, const T& value)
{
    if (FMWImagePDFItem* item = find(id)) {
        item->settings.*field = value;
        emit stateChanged();
    }
}

} // namespace tolvane
