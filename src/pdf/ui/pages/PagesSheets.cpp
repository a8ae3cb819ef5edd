#include "pdf/ui/pages/PagesSheets.h"

#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/home/VaraVadidEdodView.h"
#include "pdf/ui/pages/FMWMergeSheet.h"
#include "pdf/ui/pages/FMWSplitSheet.h"

namespace tolvane {

void registerPagesSheets()
{
    // One varaVadidEdodToolRouter::registerSheet line per sheet.
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::merge, [](std::function<void()> dismiss) -> QWidget* {
        return new FMWMergeSheet(VaraVadidEdodHistoryStore::shared(), std::move(dismiss));
    });
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::split, [](std::function<void()> dismiss) -> QWidget* {
        return new FMWSplitSheet(VaraVadidEdodHistoryStore::shared(), std::move(dismiss));
    });
}

} // namespace tolvane
