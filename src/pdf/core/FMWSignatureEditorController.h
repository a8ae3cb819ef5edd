#pragma once

#include "pdf/core/FMWEditorValues.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <optional>

namespace tolvane {

class PdfDocument;

// The editor's page view, as the signature model sees it: something that can show a page.
class PageNavigator : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void goToPage(int pageIndex) = 0;
};

// The signature images by id.
using SignatureAssets = QHash<QUuid, SignatureAsset>;

// The signature editor's zoom mode; the model only keeps it for the view.
enum class FMWFitMode { fitPage, fitWidth, manual };

// The model behind the signature editor: the signature images, the signatures placed on pages, the
// selection, the page shown and an undo history of placement edits. It keeps the document's page count
// and media boxes (page space, points, y up) and never touches its pages. GUI thread only; no operation
// fails: one that finds nothing to act on changes nothing and records nothing.
class FMWSignatureEditorController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<SignaturePlacement> placements READ placements WRITE setPlacements NOTIFY placementsChanged)
    Q_PROPERTY(SignatureAssets assets READ assets NOTIFY assetsChanged)
    Q_PROPERTY(
        QUuid selectedPlacementID READ selectedPlacementID WRITE selectPlacement NOTIFY selectedPlacementIDChanged)
    Q_PROPERTY(int currentPageIndex READ currentPageIndex WRITE setCurrentPageIndex NOTIFY currentPageIndexChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY canRedoChanged)
    Q_PROPERTY(FMWFitMode fitMode READ fitMode WRITE setFitMode NOTIFY fitModeChanged)
public:
    // `mediaBoxes`: one per page, in page order; `rotations` the pages' turns (0, 90, 180 or 270; a page
    // without one is upright). `path` and `password` open the document for the save.
    FMWSignatureEditorController(const QString& path, const QString& password, const QList<QRectF>& mediaBoxes,
                                 QObject* parent = nullptr, const QList<int>& rotations = {});
    // Takes the page boxes and turns of an opened document.
    explicit FMWSignatureEditorController(const PdfDocument& document, QObject* parent = nullptr);

    QString originalPath() const { return m_path; }
    int pageCount() const { return static_cast<int>(m_mediaBoxes.size()); }
    std::optional<QRectF> mediaBox(int pageIndex) const;
    int pageRotation(int pageIndex) const; // 0 for a page it does not know

    QList<SignaturePlacement> placements() const { return m_placements; }
    void setPlacements(const QList<SignaturePlacement>& placements); // records nothing
    SignatureAssets assets() const { return m_assets; }
    void registerAsset(const SignatureAsset& asset); // records nothing
    QUuid selectedPlacementID() const { return m_selectedPlacementID; } // null: none
    int currentPageIndex() const { return m_currentPageIndex; }
    void setCurrentPageIndex(int index);
    bool canUndo() const { return !m_undoStack.isEmpty(); }
    bool canRedo() const { return !m_redoStack.isEmpty(); }
    FMWFitMode fitMode() const { return m_fitMode; }
    void setFitMode(FMWFitMode mode);
    PageNavigator* pdfView() const { return m_pdfView; }
    void setPdfView(PageNavigator* view) { m_pdfView = view; }
    const QList<SignatureEditorAction>& undoStack() const { return m_undoStack; }
    const QList<SignatureEditorAction>& redoStack() const { return m_redoStack; }

    // A placement of the asset, 30 % of the page wide and centred on it, on `pageIndex` (the current
    // page when none), upright as the page is shown; nothing when there is no such page.
    std::optional<SignaturePlacement> addPlacement(const SignatureAsset& asset,
                                                   std::optional<int> pageIndex = std::nullopt);
    void deletePlacement(const QUuid& id);
    void selectPlacement(const QUuid& id); // a null id clears the selection
    std::optional<SignaturePlacement> placement(const QUuid& id) const;
    // Enters a finished move, resize or rotation into the history, unless it changed nothing.
    void commitTransform(const QUuid& id, const SignaturePlacement& before, std::optional<QRectF> rect,
                         std::optional<double> rotationDegrees);
    void nudgeSelectedPlacement(double dx, double dy);
    void centerSelectedPlacement();
    void moveSelectedPlacementToBottomRight();
    void resetSelectedPlacementSize();
    void duplicateSelectedPlacement();
    // To another page, keeping position and size as fractions of the media box.
    void moveSelectedPlacement(int targetPageIndex);
    void goToNextPage();
    void goToPreviousPage();
    void undo();
    void redo();
    // The stamps to draw (placements whose asset is missing are left out); nothing when there are none.
    std::optional<SaveInputs> resolvedStamps() const;

    // The default size of a placement of `image` on a page of that media box.
    static QSizeF defaultSize(const QRectF& mediaBox, const QImage& image);

signals:
    void placementsChanged();
    void assetsChanged();
    void selectedPlacementIDChanged();
    void currentPageIndexChanged();
    void canUndoChanged();
    void canRedoChanged();
    void fitModeChanged();

private:
    qsizetype indexOf(const QUuid& id) const;
    // `defaultSize` in page space for a page as it is shown: sides exchanged on a page turned by 90 or 270,
    // so the image shows unsqueezed.
    QSizeF shownDefaultSize(int pageIndex, const QImage& image) const;
    std::optional<SignaturePlacement> selectedPlacement() const;
    void removeAll(const QUuid& id);
    void append(const SignaturePlacement& placement);
    void storeAt(qsizetype index, const SignaturePlacement& placement);
    void recordUndo(SignatureEditorAction action);
    void announceStacks(bool couldUndo, bool couldRedo);
    void applyAction(const SignatureEditorAction& action, bool redo);
    // Takes the newest action off `from`, reverts it (or re-applies it, for redo) and puts it on `to`.
    void step(QList<SignatureEditorAction>& from, QList<SignatureEditorAction>& to, bool redo);
    void goToPage(int index);

    QString m_path;
    QString m_password;
    QList<QRectF> m_mediaBoxes;
    QList<int> m_rotations;
    QList<SignaturePlacement> m_placements;
    SignatureAssets m_assets;
    QUuid m_selectedPlacementID;
    int m_currentPageIndex = 0;
    FMWFitMode m_fitMode = FMWFitMode::fitPage;
    QPointer<PageNavigator> m_pdfView;
    QList<SignatureEditorAction> m_undoStack;
    QList<SignatureEditorAction> m_redoStack;
};

} // namespace tolvane
