#include "pdf/ui/pages/PagesSheets.h"

#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/home/FMWPageThumbnails.h"
#include "pdf/ui/home/VaraVadidEdodView.h"
#include "pdf/ui/pages/FMWExtractPagesSheet.h"
#include "pdf/ui/pages/FMWMergeSheet.h"
#include "pdf/ui/pages/FMWPasswordSheet.h"
#include "pdf/ui/pages/FMWRemovePagesSheet.h"
#include "pdf/ui/pages/FMWReorderPagesSheet.h"
#include "pdf/ui/pages/FMWRotatePagesSheet.h"
#include "pdf/ui/pages/FMWSplitSheet.h"

namespace tolvane {

void registerPagesSheets()
{
    // One varaVadidEdodToolRouter::registerSheet line per sheet.
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::removePages, [](std::function<void()> dismiss) {
        return new FMWRemovePagesSheet(VaraVadidEdodHistoryStore::shared(), sheetThumbnailRenderer(), dismiss);
    });
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::password, [](std::function<void()> dismiss) {
        return new FMWPasswordSheet(VaraVadidEdodHistoryStore::shared(), dismiss);
    });
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::extractPages, [](std::function<void()> dismiss) {
        return new FMWExtractPagesSheet(VaraVadidEdodHistoryStore::shared(), sheetThumbnailRenderer(), dismiss);
    });
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::reorderPages, [](std::function<void()> dismiss) {
        return new FMWReorderPagesSheet(VaraVadidEdodHistoryStore::shared(), sheetThumbnailRenderer(), dismiss);
    });
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::rotatePages, [](std::function<void()> dismiss) {
        return new FMWRotatePagesSheet(VaraVadidEdodHistoryStore::shared(), sheetThumbnailRenderer(), dismiss);
    });
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::merge, [](std::function<void()> dismiss) -> QWidget* {
        return new FMWMergeSheet(VaraVadidEdodHistoryStore::shared(), std::move(dismiss));
    });
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::split, [](std::function<void()> dismiss) -> QWidget* {
        return new FMWSplitSheet(VaraVadidEdodHistoryStore::shared(), std::move(dismiss));
    });
}

} // namespace tolvane
