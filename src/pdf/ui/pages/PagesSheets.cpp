#include "pdf/ui/pages/PagesSheets.h"

#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/home/VaraVadidEdodView.h"
#include "pdf/ui/pages/FMWPasswordSheet.h"
#include "pdf/ui/pages/FMWRemovePagesSheet.h"
#include "pdf/ui/pages/PageToolRenderer.h"

namespace tolvane {

void registerPagesSheets()
{
    // One varaVadidEdodToolRouter::registerSheet line per sheet.
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::removePages, [](std::function<void()> dismiss) {
        return new FMWRemovePagesSheet(VaraVadidEdodHistoryStore::shared(), pageToolThumbnailRenderer(), dismiss);
    });
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::password, [](std::function<void()> dismiss) {
        return new FMWPasswordSheet(VaraVadidEdodHistoryStore::shared(), dismiss);
    });
}

} // namespace tolvane
