#pragma once

#include "pdf/ui/pages/PageToolSheetModel.h"

#include <QUrl>
#include <memory>

namespace tolvane {

class FMWEditorOperationController;
class FMWThumbnailRenderer;
class FMWThumbnailStore;
class PdfDocument;
class VaraVadidEdodLoadedPDF;
struct FMWThumbnailSource;

// The state every visual page editor (Extract, Reorder, Rotate) keeps around its one PDF: the loader, the
// sheet's own thumbnail store, the operation controller of its export and the file it was set up for.
// The editor follows the loader: a new file URL drops the old file's previews and editing state; an opened
// document sets the editor up, unless it is the same file with the same page count (the user's work then
// stays). GUI thread only; no widgets.
class VisualPageToolModel : public PageToolSheetModel {
    Q_OBJECT
public:
    VisualPageToolModel(VaraVadidEdodTool tool, VaraVadidEdodHistoryStore& history, JobService& jobs,
                        FMWThumbnailRenderer& renderer, QObject* parent = nullptr);
    ~VisualPageToolModel() override;

    VaraVadidEdodLoadedPDF& loader() const { return *m_loader; }
    FMWThumbnailStore& thumbnailStore() const { return *m_store; }
    FMWEditorOperationController& operation() const { return *m_operation; }
    std::optional<QUrl> configuredFileURL() const { return m_configuredFileURL; }
    // The loader's file and password, as the thumbnails know it.
    FMWThumbnailSource thumbnailSource() const;
    // The editor shows (a document and a file URL); otherwise the picker.
    bool hasEditor() const;
    // The open document's page count (0 without one).
    int pageCount() const;

    QString inputFileName() const override;

    // Sets the editor up for the loader's document (what showing the editor does).
    void configure();
    // Reacts to the loader's file URL.
    void fileURLChanged();
    // Forgets the file and everything about it; the content falls back to the picker.
    void clearFile();
    // "Change PDF": asks for one PDF and loads it; a cancelled chooser changes nothing.
    void changePDF();
    // "Run Again": the empty picker.
    void runAgain();
    // Closing the sheet (its close button, or its disappearing): cancels the export, drops the previews.
    void cancelWork();

signals:
    void editorChanged();

protected:
    // The page count the editing state was set up for.
    virtual int configuredPageCount() const = 0;
    // Sets the editing state up for `pageCount` pages of a new file (0: no file).
    virtual void resetEditor(int pageCount) = 0;
    // The name the output and the history use: the file's name without its extension, trimmed.
    QString baseName() const;

private:
    VaraVadidEdodLoadedPDF* m_loader;
    std::unique_ptr<FMWThumbnailStore> m_store;
    FMWEditorOperationController* m_operation;
    std::optional<QUrl> m_configuredFileURL;
};

} // namespace tolvane
