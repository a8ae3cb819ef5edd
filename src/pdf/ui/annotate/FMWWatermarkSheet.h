/*
 * Declares the widget side of the watermark tool: a small control for exclusive choices, and the
 * sheet that arranges a PDF picker and an editor around one model. The sheet holds that model by
 * value, while its widgets are plain pointers, nearly all starting as null until the interface is
 * built. State is reached through model(), and the accessors beside it hand out individual
 * controls without giving up ownership. Building is split between buildEditor and buildInspector.
 * The refresh methods take no arguments, so what they show has to come from the members.
 */
#pragma once

#include "pdf/ui/annotate/FMWWatermarkSheetModel.h"

#include <QList>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QStackedWidget;

namespace tolvane {

// Forward declarations are enough for these types because the header only holds pointers or
// references to them. The model is the exception: it is a member by value and needs its full
// header.
class FMWEditorColorControl;
class FMWEditorColorPanelSession;
class FMWEditorPrimaryButton;
class FMWEditorSliderRow;
class FMWEditorStatusChip;
class FMWInspectorSection;
class FMWWatermarkNumberField;
class FMWPageSelectionToolbar;
class FMWSinglePDFPickerSection;
class FMWValidationMessage;
class FMWVisualEditorContainer;
class FMWVisualPageGrid;
class FMWWatermarkPageCanvas;
class FMWWatermarkRectFields;
class JobService;
class VaraVadidEdodHistoryStore;

namespace kit {
class Button;
class KitLabel;
} // namespace kit

// A row of exclusive choices (the segmented pickers of the watermark inspector).
class FMWSegmentedPicker : public QWidget {
    Q_OBJECT
public:
    // Choices are addressed by integer index, not by title, so a caller that maps indices to enum
    // values depends on the order of the titles it passes.
    FMWSegmentedPicker(const QString& accessibleName, const QStringList& titles, QWidget* parent = nullptr);
    int current() const;
    void setCurrent(int index); // no signal
    QAbstractButton* segment(int index) const;

signals:
    void chosen(int index);

private:
    QButtonGroup* m_group;
};

// The Watermark sheet in the editor frame: the PDF picker until a document is open, then the pages
// column, the live page preview and the inspector; the footer's summary and "Export Watermarked PDF".
class FMWWatermarkSheet : public QWidget {
    Q_OBJECT
public:
    FMWWatermarkSheet(std::function<void()> dismiss, FMWThumbnailRenderer& renderer, VaraVadidEdodHistoryStore& history,
                      JobService& jobs, const QString& outputFolder, QWidget* parent = nullptr);
    // The members are destroyed after this destructor's body, and only then does the QWidget base
    // delete its remaining children. The model is therefore already gone when those children go,
    // and their destruction must not reach into it.
    ~FMWWatermarkSheet() override;

    // The reference is valid only as long as the sheet, because the model lives inside it.
    FMWWatermarkSheetModel& model() { return m_model; }
    FMWVisualEditorContainer* container() const { return m_container; }
    // Dereferences without a check, so the constructor must have set m_colorSession before anyone
    // calls this.
    FMWEditorColorPanelSession& colorPanelSession() const { return *m_colorSession; }
    bool showsEditor() const;
    FMWWatermarkPageCanvas* canvas() const { return m_canvas; }
    FMWEditorPrimaryButton* exportButton() const { return m_export; }
    FMWEditorStatusChip* summaryChip() const { return m_summary; }
    FMWInspectorSection* tilingSection() const { return m_tilingSection; }
    FMWInspectorSection* positionSection() const { return m_positionSection; }
    FMWSegmentedPicker* modePicker() const { return m_modePicker; }
    FMWSegmentedPicker* contentPicker() const { return m_contentPicker; }
    FMWSegmentedPicker* scopePicker() const { return m_scopePicker; }
    QLineEdit* textField() const { return m_text; }
    QComboBox* fontMenu() const { return m_font; }
    QWidget* customRangeRow() const { return m_customRow; }
    kit::Button* copyPlacementButton() const { return m_copyPlacement; }
    FMWValidationMessage* emptySelectionMessage() const { return m_emptySelection; }
    FMWValidationMessage* rangeMessage() const { return m_rangeMessage; }
    FMWEditorSliderRow* opacityRow() const { return m_opacity; }
    FMWEditorSliderRow* rotationRow() const { return m_rotation; }

private:
    QWidget* buildEditor();
    QWidget* buildInspector();
    void refresh();
    void refreshPreview();

    // Declared before the other members, so it is constructed first and may be used while they are
    // initialised.
    FMWWatermarkSheetModel m_model;
    std::function<void()> m_dismiss;
    // Has no default initialiser, unlike the widget pointers below; the constructor has to assign
    // it.
    FMWEditorColorPanelSession* m_colorSession;
    FMWVisualEditorContainer* m_container = nullptr;
    QStackedWidget* m_faces = nullptr;
    FMWSinglePDFPickerSection* m_picker = nullptr;
    bool m_editorShown = false;
    bool m_refreshing = false;
    FMWPageSelectionToolbar* m_toolbar = nullptr;
    FMWVisualPageGrid* m_grid = nullptr;
    kit::KitLabel* m_pageTitle = nullptr;
    // The inline "class" keyword declares the type in namespace tolvane, which spares a separate
    // forward declaration above. m_folderRow does the same.
    class FMWZoomToolbar* m_zoom = nullptr;
    FMWWatermarkPageCanvas* m_canvas = nullptr;
    FMWSegmentedPicker* m_contentPicker = nullptr;
    QStackedWidget* m_contentBlocks = nullptr;
    QLineEdit* m_text = nullptr;
    QComboBox* m_font = nullptr;
    FMWWatermarkNumberField* m_fontSize = nullptr;
    FMWEditorColorControl* m_colorControl = nullptr;
    QStackedWidget* m_imageBlocks = nullptr;
    kit::KitLabel* m_imageName = nullptr;
    FMWSegmentedPicker* m_modePicker = nullptr;
    FMWEditorSliderRow* m_opacity = nullptr;
    FMWEditorSliderRow* m_rotation = nullptr;
    FMWInspectorSection* m_positionSection = nullptr;
    FMWWatermarkRectFields* m_rectFields = nullptr;
    FMWSegmentedPicker* m_scopePicker = nullptr;
    FMWValidationMessage* m_emptySelection = nullptr;
    QWidget* m_customRow = nullptr;
    QLineEdit* m_rangeField = nullptr;
    FMWValidationMessage* m_rangeMessage = nullptr;
    kit::Button* m_copyPlacement = nullptr;
    FMWInspectorSection* m_tilingSection = nullptr;
    FMWWatermarkNumberField* m_horizontalSpacing = nullptr;
    FMWWatermarkNumberField* m_verticalSpacing = nullptr;
    QSpinBox* m_columns = nullptr;
    QSpinBox* m_rows = nullptr;
    class FMWOutputFolderRow* m_folderRow = nullptr;
    FMWEditorStatusChip* m_summary = nullptr;
    FMWEditorPrimaryButton* m_export = nullptr;
};

} // namespace tolvane
