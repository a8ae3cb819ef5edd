#include "pdf/ui/annotate/AnnotateSheets.h"

#include "pdf/core/OutputFolder.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/annotate/FMWPageNumbersSheet.h"
#include "pdf/ui/home/VaraVadidEdodView.h"

namespace tolvane {

void registerAnnotateSheets()
{
    // One varaVadidEdodToolRouter::registerSheet line per sheet.
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::pageNumbers, [](std::function<void()> dismiss) {
        return new FMWPageNumbersSheet(std::move(dismiss), VaraVadidEdodHistoryStore::shared(),
                                       pdfOutput::outputFolderPath());
    });
}

} // namespace tolvane
