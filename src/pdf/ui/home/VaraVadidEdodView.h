#pragma once

#include "pdf/core/VaraVadidEdodModels.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace tolvane {

class ClickableCard;
class VaraVadidEdodHistoryCard;
class VaraVadidEdodHistoryStore;

// Lays the tool cards out in as many columns as fit: n = max(1, ⌊(W + 16) / 266⌋) columns of
// min(340, (W − 16(n − 1)) / n), centred, 16 apart; each row as tall as its tallest cell (at least 148),
// a shorter card centred in its cell.
class FMWToolGrid : public QWidget {
    Q_OBJECT
public:
    explicit FMWToolGrid(QWidget* parent = nullptr);
    void addCard(QWidget* card);
    const QList<QWidget*>& cards() const { return m_cards; }

    static int columnsFor(int width);
    static int columnWidthFor(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Places the cards for `width` (when `apply`) and returns the height they take.
    int arrange(int width, bool apply) const;

    QList<QWidget*> m_cards;
};

// The sheet of one tool, in a window-modal dialog over the main window. No key closes it: its close
// button, or the window's, does.
class VaraVadidEdodSheetDialog : public QDialog {
    Q_OBJECT
public:
    VaraVadidEdodSheetDialog(VaraVadidEdodTool tool, QWidget* parent);
    VaraVadidEdodTool tool() const { return m_tool; }
    QWidget* sheet() const { return m_sheet; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    VaraVadidEdodTool m_tool;
    QWidget* m_sheet;
};

// Builds the sheet of a tool. A tool whose sheet is not built yet opens its frame with the tool's header
// and close button and nothing that pretends to work.
namespace varaVadidEdodToolRouter {
QWidget* buildSheet(VaraVadidEdodTool tool, std::function<void()> dismiss);
}

// The RID Adazi page: the fifteen tool cards and the history of recent outputs. A card opens its tool's
// sheet; closing the sheet returns here.
class VaraVadidEdodView : public QWidget {
    Q_OBJECT
public:
    explicit VaraVadidEdodView(VaraVadidEdodHistoryStore& history, QWidget* parent = nullptr);
    ~VaraVadidEdodView() override;

    std::optional<VaraVadidEdodTool> activeTool() const { return m_activeTool; }
    void openTool(VaraVadidEdodTool tool);
    VaraVadidEdodSheetDialog* openSheet() const { return m_dialog; }

    FMWToolGrid* toolGrid() const { return m_grid; }
    ClickableCard* cardOf(VaraVadidEdodTool tool) const;
    VaraVadidEdodHistoryCard* historyCard() const { return m_historyCard; }

private:
    std::optional<VaraVadidEdodTool> m_activeTool;
    QPointer<VaraVadidEdodSheetDialog> m_dialog;
    FMWToolGrid* m_grid;
    VaraVadidEdodHistoryCard* m_historyCard;
};

} // namespace tolvane
