#include "pdf/ui/layout/LayoutSheets.h"

#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/home/VaraVadidEdodView.h"
#include "pdf/ui/layout/FMWCompressSheet.h"

namespace tolvane {

void registerLayoutSheets()
{
    // One varaVadidEdodToolRouter::registerSheet line per sheet.
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::compress, [](std::function<void()> dismiss) -> QWidget* {
        return new FMWCompressSheet(VaraVadidEdodHistoryStore::shared(), std::move(dismiss));
    });
}

} // namespace tolvane
