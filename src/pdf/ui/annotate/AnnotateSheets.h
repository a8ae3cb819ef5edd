#pragma once

namespace tolvane {

class FMWThumbnailRenderer;

// Registers this folder's tool sheets with the RID Adazi page's router (see installPdfToolSheets).
void registerAnnotateSheets();

// The page renderer these sheets share, made on first use and kept until the application object goes.
FMWThumbnailRenderer& annotateThumbnailRenderer();

} // namespace tolvane
