#include "pdf/ui/pages/PageToolRenderer.h"

#include "pdf/core/FMWThumbnailStore.h"

namespace tolvane {

FMWThumbnailRenderer& pageToolThumbnailRenderer()
{
    // Never destroyed: stores of sheets still closing may release documents during exit.
    static auto* renderer = new FMWThumbnailRenderer();
    return *renderer;
}

} // namespace tolvane
