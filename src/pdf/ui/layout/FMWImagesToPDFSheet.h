#pragma once

#include "pdf/ui/layout/ImagesToPDFSheetModel.h"

#include <QWidget>
#include <functional>

class QStackedWidget;
class QComboBox;

namespace tolvane {

class ChoiceRowBase;
class FMWEditorPrimaryButton;
class FMWEditorStatusChip;
class FMWImagePageCompositionPreview;
class FMWImagePageList;
class FMWLabeledNumberField;
class FMWOrderedFileDropZone;
class FMWOutputFolderRow;
class FMWValidationMessage;
class FMWVisualEditorContainer;
namespace kit {
class Button;
class KitLabel;
} // namespace kit

// The Images to PDF sheet in the large frame: the drop zone while the list is empty, then the page order,
// the selected page's composition with its layout note, and the inspector of the selected image (file,
// replace, rotate, move, page size, orientation, fitting, margins, apply to all, output folder); the footer's
// page count and "Create PDF".
class FMWImagesToPDFSheet : public QWidget {
    Q_OBJECT
public:
    FMWImagesToPDFSheet(VaraVadidEdodHistoryStore& history, JobService& jobs, std::function<void()> dismiss,
                        QWidget* parent = nullptr);
    ~FMWImagesToPDFSheet() override;

    ImagesToPDFSheetModel& model() { return m_model; }
    FMWVisualEditorContainer* container() const { return m_container; }
    FMWImagePageList* pageList() const { return m_list; }
    FMWImagePageCompositionPreview* preview() const { return m_preview; }
    FMWValidationMessage* layoutNote() const { return m_layoutNote; }
    FMWEditorPrimaryButton* createButton() const { return m_create; }
    QComboBox* pageSizeBox() const { return m_pageSize; }
    bool showsEditor() const;

private:
    void refresh();
    QWidget* buildInspector();

    ImagesToPDFSheetModel m_model;
    FMWVisualEditorContainer* m_container;
    QStackedWidget* m_pages;
    FMWImagePageList* m_list;
    QStackedWidget* m_composition;
    kit::KitLabel* m_previewTitle;
    kit::KitLabel* m_pixelSize;
    FMWImagePageCompositionPreview* m_preview;
    FMWValidationMessage* m_layoutNote;
    FMWValidationMessage* m_failedNote;
    kit::KitLabel* m_fileName;
    kit::Button* m_moveUp;
    kit::Button* m_moveDown;
    QComboBox* m_pageSize;
    QWidget* m_customRow;
    FMWLabeledNumberField* m_width;
    FMWLabeledNumberField* m_height;
    QComboBox* m_orientation;
    QWidget* m_fit;
    kit::Button* m_fitButtons[3];
    FMWLabeledNumberField* m_margins[4];
    FMWOutputFolderRow* m_folderRow;
    FMWValidationMessage* m_message;
    FMWEditorStatusChip* m_status;
    FMWEditorPrimaryButton* m_create;
    bool m_refreshing = false;
};

} // namespace tolvane
