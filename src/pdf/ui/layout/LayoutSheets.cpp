#include "pdf/ui/layout/LayoutSheets.h"

#include "pdf/ui/home/FMWPageThumbnails.h"
#include "pdf/ui/home/VaraVadidEdodView.h"
#include "pdf/ui/layout/FMWCompressSheet.h"
#include "pdf/ui/layout/FMWConvertToPDFSheet.h"
#include "pdf/ui/layout/FMWCropPagesSheet.h"
#include "pdf/ui/layout/FMWImagesToPDFSheet.h"
#include "pdf/ui/layout/FMWPDFToImagesSheet.h"

namespace tolvane {

void registerLayoutSheets()
{
    // One varaVadidEdodToolRouter::registerSheet line per sheet.
    varaVadidEdodToolRouter::registerSheet(
        VaraVadidEdodTool::compress,
        [](const VaraVadidEdodSheetServices& services, std::function<void()> dismiss) -> QWidget* {
            return new FMWCompressSheet(services.history, services.jobs, std::move(dismiss));
        });
    varaVadidEdodToolRouter::registerSheet(
        VaraVadidEdodTool::convertToPDF,
        [](const VaraVadidEdodSheetServices& services, std::function<void()> dismiss) -> QWidget* {
            return new FMWConvertToPDFSheet(services.history, services.jobs, std::move(dismiss));
        });
    varaVadidEdodToolRouter::registerSheet(
        VaraVadidEdodTool::cropPages,
        [](const VaraVadidEdodSheetServices& services, std::function<void()> dismiss) -> QWidget* {
            return new FMWCropPagesSheet(services.history, services.jobs, services.thumbnails, std::move(dismiss));
        });
    varaVadidEdodToolRouter::registerSheet(
        VaraVadidEdodTool::imagesToPDF,
        [](const VaraVadidEdodSheetServices& services, std::function<void()> dismiss) -> QWidget* {
            return new FMWImagesToPDFSheet(services.history, services.jobs, std::move(dismiss));
        });
    varaVadidEdodToolRouter::registerSheet(
        VaraVadidEdodTool::pdfToImages,
        [](const VaraVadidEdodSheetServices& services, std::function<void()> dismiss) -> QWidget* {
            return new FMWPDFToImagesSheet(services.history, services.jobs, services.thumbnails, std::move(dismiss));
        });
}

} // namespace tolvane
