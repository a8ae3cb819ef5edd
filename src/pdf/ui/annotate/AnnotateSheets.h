#pragma once

namespace tolvane {

// Registers this folder's tool sheets with the RID Adazi page's router (see installPdfToolSheets).
void registerAnnotateSheets();

} // namespace tolvane
