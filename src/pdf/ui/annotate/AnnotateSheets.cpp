#include "pdf/ui/annotate/AnnotateSheets.h"

#include "pdf/ui/home/VaraVadidEdodView.h"

namespace tolvane {

void registerAnnotateSheets()
{
    // One varaVadidEdodToolRouter::registerSheet line per sheet.
}

} // namespace tolvane
