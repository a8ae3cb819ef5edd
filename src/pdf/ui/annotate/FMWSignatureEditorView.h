#pragma once

#include "pdf/core/FMWSignatureEditorController.h"
#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/ui/home/FMWEditorKit.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QStackedWidget;

namespace tolvane {

class FMWSignatureEditorWorkspace;
class FMWSinglePDFPickerSection;
class FMWThumbnailRenderer;
class JobService;
class VaraVadidEdodHistoryStore;

namespace kit {
class KitLabel;
}

// The signature editor: the intake (header and the one-PDF picker) until a document with pages is open,
// then the workspace for the rest of the presentation. A locked PDF opens once it is unlocked. It prefers
// 1280 × 840 and follows its window down to 980 × 520, for low screens, never below what it shows needs.
class FMWSignatureEditorView : public PreferredExtentWidget {
    Q_OBJECT
public:
    FMWSignatureEditorView(std::function<void()> dismiss, VaraVadidEdodHistoryStore& history, JobService& jobs,
                           FMWThumbnailRenderer& renderer, QWidget* parent = nullptr);
    ~FMWSignatureEditorView() override;

    VaraVadidEdodLoadedPDF& loader() { return m_loader; }
    FMWSignatureEditorController* editorController() const { return m_controller.get(); }
    FMWSignatureEditorWorkspace* workspace() const { return m_workspace; }
    FMWSinglePDFPickerSection* picker() const { return m_picker; }
    QString loadError() const { return m_loadError; }
    static constexpr QSize idealExtent{1280, 840};
    static constexpr QSize minimumExtent{980, 520};

private:
    void openLoadedDocument();

    std::function<void()> m_dismiss;
    VaraVadidEdodHistoryStore& m_history;
    JobService& m_jobs;
    FMWThumbnailRenderer& m_renderer;
    VaraVadidEdodLoadedPDF m_loader;
    std::unique_ptr<FMWSignatureEditorController> m_controller;
    QStackedWidget* m_faces;
    FMWSinglePDFPickerSection* m_picker;
    kit::KitLabel* m_errorLabel;
    FMWSignatureEditorWorkspace* m_workspace = nullptr;
    QString m_loadError;
};

} // namespace tolvane
