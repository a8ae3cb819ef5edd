#include "pdf/ui/annotate/AnnotateSheets.h"

#include "pdf/core/OutputFolder.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/annotate/FMWPageNumbersSheet.h"
#include "pdf/ui/annotate/FMWSignatureEditorView.h"
#include "pdf/ui/annotate/FMWWatermarkSheet.h"
#include "pdf/ui/home/FMWPageThumbnails.h"
#include "pdf/ui/home/VaraVadidEdodView.h"

namespace tolvane {

void registerAnnotateSheets()
{
    // One varaVadidEdodToolRouter::registerSheet line per sheet.
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::pageNumbers, [](std::function<void()> dismiss) {
        return new FMWPageNumbersSheet(std::move(dismiss), VaraVadidEdodHistoryStore::shared(),
                                       pdfOutput::outputFolderPath());
    });
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::signature, [](std::function<void()> dismiss) {
        return new FMWSignatureEditorView(std::move(dismiss), VaraVadidEdodHistoryStore::shared(),
                                          sheetThumbnailRenderer());
    });
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::watermark, [](std::function<void()> dismiss) {
        return new FMWWatermarkSheet(std::move(dismiss), sheetThumbnailRenderer(), VaraVadidEdodHistoryStore::shared(),
                                     pdfOutput::outputFolderPath());
    });
}

} // namespace tolvane
