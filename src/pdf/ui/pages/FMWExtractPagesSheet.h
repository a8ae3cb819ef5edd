#pragma once

#include "pdf/ui/pages/FMWSelectionEditorSheet.h"

namespace tolvane {

class ExtractPagesSheetModel;
class FMWEditorPrimaryButton;
class FMWEditorStatusChip;
class FMWThumbnailRenderer;
class JobService;
class VaraVadidEdodHistoryStore;
namespace kit {
class KitLabel;
}

// The Extract Pages sheet in the editor frame: pick pages in the grid (all are picked for a new file), see
// the focused one large, and export them in document order.
class FMWExtractPagesSheet : public FMWSelectionEditorSheet {
    Q_OBJECT
public:
    FMWExtractPagesSheet(VaraVadidEdodHistoryStore& history, JobService& jobs, FMWThumbnailRenderer& renderer,
                         std::function<void()> dismiss, QWidget* parent = nullptr);

    ExtractPagesSheetModel& model() const;
    FMWEditorStatusChip* chip() const { return m_chip; }
    kit::KitLabel* hint() const { return m_hint; }
    FMWEditorPrimaryButton* exportButton() const { return m_export; }

protected:
    void refresh() override;

private:
    FMWEditorStatusChip* m_chip = nullptr;
    kit::KitLabel* m_hint = nullptr;
    FMWEditorPrimaryButton* m_export = nullptr;
};

} // namespace tolvane
