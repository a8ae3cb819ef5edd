#pragma once

namespace tolvane {

// Registers every built tool sheet with the RID Adazi page's router. Safe to call more than once; the
// application calls it before it builds the page, tolvane-dev before its scenes and probes.
void installPdfToolSheets();

} // namespace tolvane
