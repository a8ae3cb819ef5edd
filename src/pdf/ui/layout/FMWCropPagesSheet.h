#pragma once

#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/ui/layout/CropPagesSheetModel.h"

#include <QWidget>
#include <functional>

class QStackedWidget;

namespace tolvane {

class FMWCropPageCanvas;
class FMWCropRectFields;
class FMWEditorPrimaryButton;
class FMWEditorStatusChip;
class FMWOutputFolderRow;
class FMWPageSelectionToolbar;
class FMWValidationMessage;
class FMWVisualEditorContainer;
class FMWVisualPageGrid;
class FMWZoomToolbar;
namespace kit {
class Button;
class KitLabel;
} // namespace kit

// The Crop Pages sheet in the large frame: the PDF picker until a file is open, then the page grid with its
// selection toolbar, the crop canvas with the page header and zoom, and the inspector (the crop in points,
// presets, where the crop applies, the output folder); the footer's targeted count and "Export Cropped PDF".
class FMWCropPagesSheet : public QWidget {
    Q_OBJECT
public:
    FMWCropPagesSheet(VaraVadidEdodHistoryStore& history, JobService& jobs, FMWThumbnailRenderer& renderer,
                      std::function<void()> dismiss, QWidget* parent = nullptr);
    ~FMWCropPagesSheet() override;

    CropPagesSheetModel& model() { return m_model; }
    FMWVisualEditorContainer* container() const { return m_container; }
    FMWCropPageCanvas* canvas() const { return m_canvas; }
    FMWCropRectFields* fields() const { return m_fields; }
    FMWEditorPrimaryButton* exportButton() const { return m_export; }
    FMWZoomToolbar* zoomToolbar() const { return m_zoom; }
    bool showsEditor() const;

private:
    void documentChanged();
    void refresh();

    CropPagesSheetModel m_model;
    FMWThumbnailStore m_thumbnails;
    FMWVisualEditorContainer* m_container;
    QStackedWidget* m_pages;
    FMWVisualPageGrid* m_grid;
    kit::KitLabel* m_pageHeader;
    FMWZoomToolbar* m_zoom;
    FMWCropPageCanvas* m_canvas;
    FMWCropRectFields* m_fields;
    kit::KitLabel* m_origin;
    kit::Button* m_selectedScope;
    FMWEditorStatusChip* m_scopeChip;
    FMWOutputFolderRow* m_folderRow;
    kit::KitLabel* m_encryptedNote;
    FMWValidationMessage* m_invalid;
    FMWEditorStatusChip* m_targeted;
    FMWEditorPrimaryButton* m_export;
};

} // namespace tolvane
