/*
 * Registers the page, layout and annotation sheets through a function-local static, so later calls
 * find the work already done.
 */
#include "pdf/ui/sheets/PdfToolSheets.h"

#include "pdf/ui/annotate/AnnotateSheets.h"
#include "pdf/ui/layout/LayoutSheets.h"
#include "pdf/ui/pages/PagesSheets.h"

namespace tolvane {

void installPdfToolSheets()
{
    static const bool installed = [] {
        registerPagesSheets();
        registerLayoutSheets();
        registerAnnotateSheets();
        return true;
    }();
    (void)installed;
}

} // namespace tolvane
