#pragma once

#include "pdf/core/FMWEditorOperationController.h"
#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/ui/layout/LayoutSheetModel.h"

#include <QMap>
#include <QRectF>

namespace tolvane {

// Which pages a crop export touches.
enum class FMWVisualCropApplyScope { currentPage, selectedPages, allPages };

// The Crop Pages sheet's state: one PDF, the page grid's selection, a crop rectangle per page (page space,
// PDF points, y up), the export scope, the canvas zoom and the output folder. Boxes and rotations come from
// the loaded document on the GUI thread; the export re-opens the file through the operation controller
// and writes "<name>-cropped.pdf" through the verified writer. Another file starts with no crops.
class CropPagesSheetModel : public LayoutSheetModel {
    Q_OBJECT
public:
    static constexpr double minimumZoom = 0.5;
    static constexpr double maximumZoom = 3.0;
    static constexpr double pointsPerMillimetre = 2.834645669291339;

    explicit CropPagesSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, QObject* parent = nullptr);
    ~CropPagesSheetModel() override;

    VaraVadidEdodLoadedPDF& loader() { return m_loader; }
    FMWPageSelectionState& selection() { return m_selection; }
    const QMap<int, QRectF>& cropBoxes() const { return m_cropBoxes; }
    FMWVisualCropApplyScope applyScope() const { return m_applyScope; }
    QString rangeText() const { return m_rangeText; }
    void setRangeText(const QString& text) { m_rangeText = text; }
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);

    int pageCount() const;
    // The page's boxes and rotation; nothing for a page the document does not have.
    std::optional<PdfPageGeometry> page(int index) const;
    int currentPageIndex() const;
    QRectF currentCropRect() const;
    int targetedPageCount() const;
    bool isEncrypted() const;

    // The crop binding's write: the rectangle clamped into the current page's media box.
    void setCurrentCropRect(const QRectF& rect);
    void resetCrop();
    void trimCrop(double millimetres = 5);
    void centreCrop();
    void keepCurrentCrop();
    // The current crop at the same place, relative to each page's displayed media box.
    void applyCropToPages(const QSet<int>& pages);
    void chooseCurrentPageOnly();
    void chooseSelectedPages();
    void chooseAllPages();

    bool currentCropIsValid() const;
    std::optional<QMap<int, QRectF>> targetCropRects() const;
    bool canRun() const;

    // Focuses page 0 of a fresh document and makes its crop explicit.
    void prepareEditor();
    void startRun();
    void cancelWork() { m_operation.cancel(); }
    void runAgain();
    QStringList reportFileNames() const override;

    // Texts the editor shows.
    QString pageHeader() const; // "Page 1 of 10"
    QString originCaption() const; // "X 0.0 · Y 0.0"
    QString scopeChipText() const;
    QString targetedChipText() const; // "10 pages targeted"

private:
    void documentChanged();
    void setCrop(int index, const QRectF& rect);
    void setScope(FMWVisualCropApplyScope scope);

    VaraVadidEdodLoadedPDF m_loader;
    FMWPageSelectionState m_selection;
    FMWEditorOperationController m_operation;
    QMap<int, QRectF> m_cropBoxes;
    FMWVisualCropApplyScope m_applyScope = FMWVisualCropApplyScope::allPages;
    QString m_rangeText;
    double m_zoom = 1.0;
};

} // namespace tolvane
