#pragma once

#include "pdf/ui/pages/FMWSelectionEditorSheet.h"

namespace tolvane {

class FMWEditorPrimaryButton;
class FMWEditorStatusChip;
class FMWThumbnailRenderer;
class FMWValidationMessage;
class RotatePagesSheetModel;
class JobService;
class VaraVadidEdodHistoryStore;
namespace kit {
class Button;
class KitLabel;
} // namespace kit

// The Rotate Pages sheet in the editor frame: turn the selected pages a quarter or half turn; the cells and
// the preview show the pending turns; the export applies them.
class FMWRotatePagesSheet : public FMWSelectionEditorSheet {
    Q_OBJECT
public:
    FMWRotatePagesSheet(VaraVadidEdodHistoryStore& history, JobService& jobs, FMWThumbnailRenderer& renderer,
                        std::function<void()> dismiss, QWidget* parent = nullptr);

    RotatePagesSheetModel& model() const;
    kit::Button* turnButton(int turn) const; // −90, 90, 180
    FMWEditorStatusChip* chip() const { return m_chip; }
    kit::Button* resetButton() const { return m_reset; }
    kit::KitLabel* hint() const { return m_hint; }
    FMWValidationMessage* selectionNote() const { return m_note; }
    FMWEditorPrimaryButton* exportButton() const { return m_export; }

protected:
    void refresh() override;
    QHash<int, int> rotations() const override;

private:
    QHash<int, kit::Button*> m_turns;
    FMWEditorStatusChip* m_chip = nullptr;
    kit::Button* m_reset = nullptr;
    kit::KitLabel* m_hint = nullptr;
    FMWValidationMessage* m_note = nullptr;
    FMWEditorPrimaryButton* m_export = nullptr;
};

} // namespace tolvane
