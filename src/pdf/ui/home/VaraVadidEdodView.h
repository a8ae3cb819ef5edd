#pragma once

#include "kit/AdaptiveCardGrid.h"
#include "pdf/core/VaraVadidEdodModels.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace tolvane {

class ClickableCard;
class FMWThumbnailRenderer;
class JobService;
class VaraVadidEdodHistoryCard;
class VaraVadidEdodHistoryStore;

// What the page and its tool sheets are made with: the services the application makes once. Every sheet's
// thumbnail store draws with `thumbnails`.
struct VaraVadidEdodSheetServices {
    VaraVadidEdodHistoryStore& history;
    JobService& jobs;
    FMWThumbnailRenderer& thumbnails;
};

// The tool cards in as many columns of 250 to 340 as fit, 16 apart, centred; each row at least 148 high, a
// shorter card centred in its cell.
class FMWToolGrid : public AdaptiveCardGrid {
    Q_OBJECT
public:
    explicit FMWToolGrid(QWidget* parent = nullptr);
    static const Metrics& metrics();
    static int columnsFor(int width) { return columnCount(metrics(), width); }
    static int columnWidthFor(int width) { return columnWidth(metrics(), width); }
};

// The sheet of one tool, in a window-modal dialog over the main window, at the sheet's designed size or as
// much of it as the screen's work area holds. The sheet's keys (kit/SheetKeys.h): Escape and Ctrl+W press
// its cancel or close button (closing it, or cancelling its run), Return its primary button.
class VaraVadidEdodSheetDialog : public QDialog {
    Q_OBJECT
public:
    VaraVadidEdodSheetDialog(VaraVadidEdodTool tool, const VaraVadidEdodSheetServices& services, QWidget* parent);
    VaraVadidEdodTool tool() const { return m_tool; }
    QWidget* sheet() const { return m_sheet; }

private:
    VaraVadidEdodTool m_tool;
    QWidget* m_sheet;
};

// Builds the sheet of a tool. A tool whose sheet is not built yet opens its frame with the tool's header
// and close button and nothing that pretends to work. The sheets live in libraries above this one: each
// registers its factory (see installPdfToolSheets), so the page never links them itself.
namespace varaVadidEdodToolRouter {
using SheetFactory = std::function<QWidget*(const VaraVadidEdodSheetServices& services, std::function<void()> dismiss)>;
void registerSheet(VaraVadidEdodTool tool, SheetFactory factory); // an empty factory unregisters
bool hasSheet(VaraVadidEdodTool tool);
QWidget* buildSheet(VaraVadidEdodTool tool, const VaraVadidEdodSheetServices& services, std::function<void()> dismiss);
} // namespace varaVadidEdodToolRouter

// The RID Adazi page: the fifteen tool cards and the history of recent outputs. A card opens its tool's
// sheet; closing the sheet returns here.
class VaraVadidEdodView : public QWidget {
    Q_OBJECT
public:
    explicit VaraVadidEdodView(const VaraVadidEdodSheetServices& services, QWidget* parent = nullptr);
    ~VaraVadidEdodView() override;

    std::optional<VaraVadidEdodTool> activeTool() const { return m_activeTool; }
    void openTool(VaraVadidEdodTool tool);
    VaraVadidEdodSheetDialog* openSheet() const { return m_dialog; }

    FMWToolGrid* toolGrid() const { return m_grid; }
    ClickableCard* cardOf(VaraVadidEdodTool tool) const;
    VaraVadidEdodHistoryCard* historyCard() const { return m_historyCard; }

private:
    VaraVadidEdodSheetServices m_services;
    std::optional<VaraVadidEdodTool> m_activeTool;
    QPointer<VaraVadidEdodSheetDialog> m_dialog;
    FMWToolGrid* m_grid;
    VaraVadidEdodHistoryCard* m_historyCard;
};

} // namespace tolvane
