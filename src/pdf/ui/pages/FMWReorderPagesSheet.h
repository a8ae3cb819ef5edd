#pragma once

#include "pdf/ui/pages/FMWSelectionEditorSheet.h"

#include <QKeySequence>
#include <optional>

class QBoxLayout;

namespace tolvane {

class FMWEditorPrimaryButton;
class FMWReorderVisualGrid;
class FMWSelectionBadge;
class FMWThumbnailRenderer;
class ReorderPagesSheetModel;
class JobService;
class VaraVadidEdodHistoryStore;
namespace kit {
class Button;
class KitLabel;
} // namespace kit

// The Reorder Pages sheet in the editor frame: the toolbar (Select All, Clear, Undo Ctrl+Z, Redo
// Ctrl+Shift+Z, Reset Order, the selected count) over the drag-and-drop grid; the inspector with the new
// order's facts, the keyboard alternative (Move Selected Earlier Alt+Up, Later Alt+Down) and the source
// and destination.
class FMWReorderPagesSheet : public FMWVisualToolSheet {
    Q_OBJECT
public:
    FMWReorderPagesSheet(VaraVadidEdodHistoryStore& history, JobService& jobs, FMWThumbnailRenderer& renderer,
                         std::function<void()> dismiss, QWidget* parent = nullptr);

    ReorderPagesSheetModel& model() const;
    FMWReorderVisualGrid* grid() const { return m_grid; }
    kit::Button* button(const QString& title) const;
    kit::KitLabel* selectionHint() const { return m_hint; }
    FMWEditorPrimaryButton* exportButton() const { return m_export; }
    bool isWaitingForPictures() const override;

protected:
    void refresh() override;

private:
    kit::Button* addButton(QBoxLayout* layout, const QString& title, const std::optional<QString>& icon,
                           std::function<void()> action, const QKeySequence& shortcut = {});

    FMWReorderVisualGrid* m_grid = nullptr;
    QHash<QString, kit::Button*> m_buttons;
    FMWSelectionBadge* m_badge = nullptr;
    kit::KitLabel* m_outputPages = nullptr;
    kit::KitLabel* m_hint = nullptr;
    FMWEditorPrimaryButton* m_export = nullptr;
};

} // namespace tolvane
