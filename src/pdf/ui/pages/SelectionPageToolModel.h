#pragma once

#include "pdf/ui/pages/VisualPageToolModel.h"

namespace tolvane {

class FMWPageSelectionState;

// A visual page editor that works on a selection of pages (Extract, Rotate): the selection, the page-range
// text of its toolbar and the zoom of its large preview. A newly set-up file starts with every page
// selected.
class SelectionPageToolModel : public VisualPageToolModel {
    Q_OBJECT
public:
    static constexpr double minimumZoom = 0.5;
    static constexpr double maximumZoom = 3.0;

    SelectionPageToolModel(VaraVadidEdodTool tool, VaraVadidEdodHistoryStore& history, JobService& jobs,
                           FMWThumbnailRenderer& renderer, QObject* parent = nullptr);

    FMWPageSelectionState& selection() const { return *m_selection; }
    QString rangeText() const { return m_rangeText; }
    void setRangeText(const QString& text);
    // Applies the range text to the selection; false (nothing changed) for an invalid text.
    bool applyRange();
    double previewZoom() const { return m_previewZoom; }
    void setPreviewZoom(double zoom); // kept within 0.5 … 3.0
    // The page the large preview shows: the focused page, else the first.
    int previewPage() const;
    // A double click in the grid: the preview shows that page.
    void openPreview(int page);
    // The selected pages, ascending.
    QList<int> selectedPages() const;

signals:
    void rangeTextChanged();
    void previewZoomChanged();

protected:
    int configuredPageCount() const override;
    void resetEditor(int pageCount) override;
    // What a tool adds to the set-up (its own state for the new file).
    virtual void resetToolState() {}

private:
    FMWPageSelectionState* m_selection;
    QString m_rangeText;
    double m_previewZoom = 1.0;
};

} // namespace tolvane
