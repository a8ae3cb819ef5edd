#pragma once

namespace tolvane {

class FMWThumbnailRenderer;

// The renderer behind the page tool sheets' thumbnail stores: made on first use, kept for the process.
FMWThumbnailRenderer& pageToolThumbnailRenderer();

} // namespace tolvane
