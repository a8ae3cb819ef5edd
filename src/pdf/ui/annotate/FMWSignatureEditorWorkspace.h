#pragma once

#include "pdf/core/FMWSignatureEditorController.h"
#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/PdfDocument.h"
#include "pdf/core/VaraVadidEdodModels.h"
#include "pdf/ui/annotate/AnnotateRuns.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QAbstractButton;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace tolvane {

class FMWPDFKitView;
class FMWPrimaryButton;
class FMWSecondaryButton;
class FMWSignatureInspector;
class JobService;
class VaraVadidEdodHistoryStore;
enum class SignatureCreateMode;

namespace kit {
class IconButton;
class KitLabel;
} // namespace kit

// Where saving stands.
struct SignatureSavePhase {
    enum class Kind { success, failure, idle, saving };
    Kind kind = Kind::idle;
    QUrl url; // success
    std::optional<VaraVadidEdodError> error; // failure
    bool operator==(const SignatureSavePhase&) const = default;
};

// The signature editor's editing screen: header, toolbar (signatures, pages, zoom, more), the page view
// with its inspector, and the save bar. Keys act on the placements only while its window is active, no
// modal dialog of its own is up and nobody is typing.
class FMWSignatureEditorWorkspace : public QWidget {
    Q_OBJECT
public:
    // Asks before the opened file is replaced (tests answer it): true replaces.
    using ReplaceConfirmation = std::function<bool(QWidget* parent, const QString& path)>;

    FMWSignatureEditorWorkspace(FMWSignatureEditorController& controller, const QList<PdfPageGeometry>& pages,
                                FMWThumbnailRenderer& renderer, const FMWThumbnailSource& source,
                                VaraVadidEdodHistoryStore& history, JobService& jobs, std::function<void()> onClose,
                                QWidget* parent = nullptr);
    ~FMWSignatureEditorWorkspace() override;

    FMWSignatureEditorController& controller() const { return m_controller; }
    FMWPDFKitView* pageView() const { return m_pageView; }
    FMWSignatureInspector* inspector() const { return m_inspector; }
    const SignatureSavePhase& savePhase() const { return m_savePhase; }
    std::optional<QUuid> lastAssetID() const { return m_lastAssetID; }
    void setReplaceConfirmation(ReplaceConfirmation confirm) { m_confirmReplace = std::move(confirm); }
    // The create sheet's presenter (tests hand the image back without a dialog).
    void setCreateSheetPresenter(std::function<void(SignatureCreateMode, std::function<void(const QImage&)>)> p)
    {
        m_presentCreateSheet = std::move(p);
    }

    // Toolbar and menu actions.
    void openCreateSheet(SignatureCreateMode mode);
    void placeCreatedSignature(const QImage& image);
    void placeLastSignature();
    void deleteSelection();
    void rotateSelection(double degrees);
    void applyFitMode(FMWFitMode mode);
    void zoomIn();
    void zoomOut();
    void resetView();
    void setShowInspector(bool show);
    bool showsInspector() const;
    // A key press as the workspace sees it: true when it was consumed.
    bool handleKeyPress(QKeyEvent* event);
    bool isTyping() const;

    // Saving.
    void chooseDestination();
    void saveSignedPDF(const QString& destination);
    void copySaveReport() const;
    void setSavePhase(const SignatureSavePhase& phase);
    // Whether two paths name the same file (canonical paths, or the same device and inode).
    static bool sameFile(const QString& a, const QString& b);

    QAbstractButton* button(const QString& title) const;
    QToolButton* placementMenuButton() const { return m_placementMenuButton; }
    QMenu* moreMenu() const { return m_moreMenu; }
    kit::KitLabel* pageLabel() const { return m_pageLabel; }
    kit::IconButton* fitButton() const { return m_fitButton; }
    QWidget* saveBar() const { return m_saveBar; }

signals:
    void savePhaseChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildToolbar();
    QWidget* buildSaveBar();
    void refreshToolbar();
    void refreshSaveBar();

    static QCoro::Task<> awaitSave(JobService& jobs, QPointer<FMWSignatureEditorWorkspace> self,
                                   QPointer<VaraVadidEdodHistoryStore> history,
                                   std::function<annotateRuns::Outcome(const CancelToken&)> work, QString inputName);

    FMWSignatureEditorController& m_controller;
    VaraVadidEdodHistoryStore& m_history;
    JobService& m_jobs;
    std::function<void()> m_onClose;
    FMWThumbnailStore* m_thumbnails;
    FMWPDFKitView* m_pageView = nullptr;
    FMWSignatureInspector* m_inspector = nullptr;
    QWidget* m_inspectorSeparator = nullptr;
    std::optional<QUuid> m_lastAssetID;
    SignatureSavePhase m_savePhase;
    ReplaceConfirmation m_confirmReplace;
    std::function<void(SignatureCreateMode, std::function<void(const QImage&)>)> m_presentCreateSheet;
    QList<QAbstractButton*> m_buttons;
    QToolButton* m_placementMenuButton = nullptr;
    QMenu* m_placementMenu = nullptr;
    QMenu* m_moreMenu = nullptr;
    QAction* m_rotateMenuAction = nullptr;
    QAction* m_inspectorToggle = nullptr;
    QAbstractButton* m_previous = nullptr;
    QAbstractButton* m_next = nullptr;
    kit::IconButton* m_fitButton = nullptr;
    kit::KitLabel* m_pageLabel = nullptr;
    QWidget* m_saveBar = nullptr;
    QStackedWidget* m_saveStack = nullptr;
    FMWPrimaryButton* m_saveButton = nullptr;
    kit::KitLabel* m_successName = nullptr;
    kit::KitLabel* m_failureMessage = nullptr;
    QAbstractButton* m_failureCopy = nullptr;
};

} // namespace tolvane
