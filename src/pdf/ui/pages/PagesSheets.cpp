/*
 * Connects seven page tools to the sheets that carry them out. Each registration gives the router
 * a factory, so no sheet is built here; one is made when the router calls the factory with the
 * shared services and a callback for dismissing it. The factories capture nothing, and whatever a
 * sheet needs has to come in through those two arguments.
 */
#include "pdf/ui/pages/PagesSheets.h"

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
    varaVadidEdodToolRouter::registerSheet(
        VaraVadidEdodTool::removePages, [](const VaraVadidEdodSheetServices& services, std::function<void()> dismiss) {
            // No parent is given here, so the caller of the factory has to take over the new
            // sheet.
            return new FMWRemovePagesSheet(services.history, services.jobs, services.thumbnails, dismiss);
        });
    varaVadidEdodToolRouter::registerSheet(
        VaraVadidEdodTool::password, [](const VaraVadidEdodSheetServices& services, std::function<void()> dismiss) {
            // The one sheet here that is built without the thumbnail service.
            return new FMWPasswordSheet(services.history, services.jobs, dismiss);
        });
    varaVadidEdodToolRouter::registerSheet(
        VaraVadidEdodTool::extractPages, [](const VaraVadidEdodSheetServices& services, std::function<void()> dismiss) {
            return new FMWExtractPagesSheet(services.history, services.jobs, services.thumbnails, dismiss);
        });
    varaVadidEdodToolRouter::registerSheet(
        VaraVadidEdodTool::reorderPages, [](const VaraVadidEdodSheetServices& services, std::function<void()> dismiss) {
            return new FMWReorderPagesSheet(services.history, services.jobs, services.thumbnails, dismiss);
        });
    varaVadidEdodToolRouter::registerSheet(
        VaraVadidEdodTool::rotatePages, [](const VaraVadidEdodSheetServices& services, std::function<void()> dismiss) {
            return new FMWRotatePagesSheet(services.history, services.jobs, services.thumbnails, dismiss);
        });
    varaVadidEdodToolRouter::registerSheet(
        VaraVadidEdodTool::merge,
        [](const VaraVadidEdodSheetServices& services, std::function<void()> dismiss) -> QWidget* {
            // `dismiss` arrives by value, so moving it hands the callback on without another copy.
            // The lambda names QWidget* as its result, where the factories above leave the sheet's
            // own pointer type to convert.
            return new FMWMergeSheet(services.history, services.jobs, services.thumbnails, std::move(dismiss));
        });
    varaVadidEdodToolRouter::registerSheet(
        VaraVadidEdodTool::split,
        [](const VaraVadidEdodSheetServices& services, std::function<void()> dismiss) -> QWidget* {
            return new FMWSplitSheet(services.history, services.jobs, services.thumbnails, std::move(dismiss));
        });
}

} // namespace tolvane
