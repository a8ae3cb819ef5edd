#include "pdf/ui/pages/PagesSheets.h"

#include "pdf/ui/home/VaraVadidEdodView.h"

namespace tolvane {

void registerPagesSheets()
{
    // One varaVadidEdodToolRouter::registerSheet line per sheet.
}

} // namespace tolvane
