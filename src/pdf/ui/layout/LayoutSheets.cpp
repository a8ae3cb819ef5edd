#include "pdf/ui/layout/LayoutSheets.h"

#include "pdf/ui/home/VaraVadidEdodView.h"

namespace tolvane {

void registerLayoutSheets()
{
    // One varaVadidEdodToolRouter::registerSheet line per sheet.
}

} // namespace tolvane
