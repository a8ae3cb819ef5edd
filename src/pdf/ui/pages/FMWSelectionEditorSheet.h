#pragma once

#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>

class QStackedWidget;

namespace tolvane {

class FMWFileListRow;
class FMWLargePagePreview;
class FMWOutputFolderRow;
class FMWPageSelectionToolbar;
class FMWVisualEditorContainer;
class FMWVisualPageGrid;
class FMWZoomToolbar;
class SelectionPageToolModel;
class VisualPageToolModel;
enum class VaraVadidEdodTool;

// What the visual page editors share around their model: the editor frame wired to the model's phase and
// actions, and the content that follows the loader (the centred picker, or the editor once a document is
// open). The sheet's own editor is built by the subclass.
class FMWVisualToolSheet : public QWidget {
    Q_OBJECT
public:
    ~FMWVisualToolSheet() override;

    FMWVisualEditorContainer* frame() const { return m_frame; }
    // The content now shown: the picker's surface or the editor.
    bool showsEditor() const;
    QWidget* editor() const { return m_editor; }
    // Some visible page picture still waits for its thumbnail (for shots).
    virtual bool isWaitingForPictures() const = 0;

protected:
    // The sheet owns the model; its views go before it.
    FMWVisualToolSheet(std::unique_ptr<VisualPageToolModel> model, QWidget* parent);
    VisualPageToolModel& baseModel() const { return *m_owned; }
    // Builds the frame once the subclass made its editor and footer.
    void build(VaraVadidEdodTool tool, const QString& pickerSubtitle, const QString& pickerIcon, QWidget* editor,
               QWidget* footer, std::function<void()> dismiss);
    // The source and destination rows every editor has: the file row and the output folder row.
    FMWFileListRow* fileRow() const { return m_fileRow; }
    FMWOutputFolderRow* folderRow() const { return m_folderRow; }
    // "Change PDF" at the trailing edge over the file row and the output folder row.
    QWidget* makeSourceContent();
    // Shows the model's state (the subclass's own part after the shared one).
    virtual void refresh();

private:
    std::unique_ptr<VisualPageToolModel> m_owned;
    VisualPageToolModel& m_base;
    FMWVisualEditorContainer* m_frame = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_editor = nullptr;
    FMWFileListRow* m_fileRow;
    FMWOutputFolderRow* m_folderRow;
};

// Extract and Rotate: the selection toolbar and page grid on the left; on the right the preview row (its
// title and the zoom), the large preview and the tool's panels.
class FMWSelectionEditorSheet : public FMWVisualToolSheet {
    Q_OBJECT
public:
    FMWPageSelectionToolbar* toolbar() const { return m_toolbar; }
    FMWVisualPageGrid* grid() const { return m_grid; }
    FMWZoomToolbar* zoomToolbar() const { return m_zoom; }
    FMWLargePagePreview* preview() const { return m_preview; }
    bool isWaitingForPictures() const override;

protected:
    FMWSelectionEditorSheet(std::unique_ptr<SelectionPageToolModel> model, QWidget* parent);
    // The editor: toolbar and grid, then the inspector of `previewTitle`, the preview and `panels`.
    QWidget* makeEditor(const QString& previewTitle, int inspectorMinimum, int inspectorMaximum,
                        const QList<QWidget*>& panels);
    void refresh() override;
    // Each page's pending turn (Rotate).
    virtual QHash<int, int> rotations() const { return {}; }

private:
    SelectionPageToolModel& m_model;
    FMWPageSelectionToolbar* m_toolbar = nullptr;
    FMWVisualPageGrid* m_grid = nullptr;
    FMWZoomToolbar* m_zoom = nullptr;
    FMWLargePagePreview* m_preview = nullptr;
};

} // namespace tolvane
