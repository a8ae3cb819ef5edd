/*
 * Fills the tool router with one factory per annotation tool, so a sheet is built when the router
 * calls its factory and not at registration. Each factory moves the dismiss callback into the new
 * sheet and passes on the services that sheet takes.
 */
#include "pdf/ui/annotate/AnnotateSheets.h"

#include "pdf/ui/annotate/FMWPageNumbersSheet.h"
#include "pdf/ui/annotate/FMWSignatureEditorView.h"
#include "pdf/ui/annotate/FMWWatermarkSheet.h"
#include "pdf/ui/home/FMWPageThumbnails.h"
#include "pdf/ui/home/PdfChoosers.h"
#include "pdf/ui/home/VaraVadidEdodView.h"

namespace tolvane {

void registerAnnotateSheets()
{
    // One varaVadidEdodToolRouter::registerSheet line per sheet.
    varaVadidEdodToolRouter::registerSheet(
        VaraVadidEdodTool::pageNumbers, [](const VaraVadidEdodSheetServices& services, std::function<void()> dismiss) {
            // The output folder is read inside the factory, so each new sheet gets the path
            // current at that moment.
            return new FMWPageNumbersSheet(std::move(dismiss), services.history, services.jobs,
                                           pdfChoosers::outputFolderPath());
        });
    varaVadidEdodToolRouter::registerSheet(
        VaraVadidEdodTool::signature, [](const VaraVadidEdodSheetServices& services, std::function<void()> dismiss) {
            return new FMWSignatureEditorView(std::move(dismiss), services.history, services.jobs, services.thumbnails);
        });
    varaVadidEdodToolRouter::registerSheet(
        VaraVadidEdodTool::watermark, [](const VaraVadidEdodSheetServices& services, std::function<void()> dismiss) {
            // The thumbnails come first here, unlike in the signature editor's constructor.
            return new FMWWatermarkSheet(std::move(dismiss), services.thumbnails, services.history, services.jobs,
                                         pdfChoosers::outputFolderPath());
        });
}

} // namespace tolvane
