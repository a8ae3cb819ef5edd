#include "pdf/ui/layout/LayoutSheets.h"

#include "pdf/core/VaraVadidEdodHistoryStore.h"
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
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::compress, [](std::function<void()> dismiss) -> QWidget* {
        return new FMWCompressSheet(VaraVadidEdodHistoryStore::shared(), std::move(dismiss));
    });
    varaVadidEdodToolRouter::registerSheet(
        VaraVadidEdodTool::convertToPDF, [](std::function<void()> dismiss) -> QWidget* {
            return new FMWConvertToPDFSheet(VaraVadidEdodHistoryStore::shared(), std::move(dismiss));
        });
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::cropPages, [](std::function<void()> dismiss) -> QWidget* {
        return new FMWCropPagesSheet(VaraVadidEdodHistoryStore::shared(), sheetThumbnailRenderer(), std::move(dismiss));
    });
    varaVadidEdodToolRouter::registerSheet(
        VaraVadidEdodTool::imagesToPDF, [](std::function<void()> dismiss) -> QWidget* {
            return new FMWImagesToPDFSheet(VaraVadidEdodHistoryStore::shared(), std::move(dismiss));
        });
    varaVadidEdodToolRouter::registerSheet(
        VaraVadidEdodTool::pdfToImages, [](std::function<void()> dismiss) -> QWidget* {
            return new FMWPDFToImagesSheet(VaraVadidEdodHistoryStore::shared(), sheetThumbnailRenderer(),
                                           std::move(dismiss));
        });
}

} // namespace tolvane
