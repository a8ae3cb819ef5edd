/*
 * Holds what selection-based page tools share: a selection object owned through its QObject
 * parent, the range text that applyRange hands to it, and the preview zoom. Setters emit only on a
 * real change, and resetEditor brings everything back to its starting state for a new page count.
 */
#include "pdf/ui/pages/SelectionPageToolModel.h"

#include "pdf/core/FMWVisualEditorState.h"

#include <algorithm>

namespace tolvane {

SelectionPageToolModel::SelectionPageToolModel(VaraVadidEdodTool tool, VaraVadidEdodHistoryStore& history,
                                               JobService& jobs, FMWThumbnailRenderer& renderer, QObject* parent)
    : VisualPageToolModel(tool, history, jobs, renderer, parent), m_selection(new FMWPageSelectionState(0, {}, this))
{}

void SelectionPageToolModel::setRangeText(const QString& text)
{
    if (text == m_rangeText)
        return;
    m_rangeText = text;
    emit rangeTextChanged();
}

bool SelectionPageToolModel::applyRange() { return m_selection->applyRangeText(m_rangeText); }

void SelectionPageToolModel::setPreviewZoom(double zoom)
{
    // Clamped before the comparison, so asking for 4.0 while already at 3.0 emits nothing.
    zoom = std::clamp(zoom, minimumZoom, maximumZoom);
    if (zoom == m_previewZoom)
        return;
    m_previewZoom = zoom;
    emit previewZoomChanged();
}

int SelectionPageToolModel::previewPage() const { return m_selection->focusedPage().value_or(0); }

void SelectionPageToolModel::openPreview(int page) { m_selection->setFocusedPage(page); }

QList<int> SelectionPageToolModel::selectedPages() const
{
    const QSet<int> selected = m_selection->selected();
    // QSet has no defined order, so the pages are sorted to give callers document order.
    QList<int> pages(selected.begin(), selected.end());
    std::sort(pages.begin(), pages.end());
    return pages;
}

int SelectionPageToolModel::configuredPageCount() const { return m_selection->pageCount(); }

void SelectionPageToolModel::resetEditor(int pageCount)
{
    // The selection is reset first, so a resetToolState override already works with the new page
    // count.
    m_selection->reset(pageCount, pageCount > 0);
    resetToolState();
    setRangeText(QString());
    setPreviewZoom(1.0);
}

} // namespace tolvane
