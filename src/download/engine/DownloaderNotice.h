#pragma once

#include "download/engine/DownloadModels.h"
#include "download/engine/DownloaderError.h"

#include <optional>

namespace tolvane {

// The one problem notice of the Download Videos screen.
struct DownloaderNotice {
    enum class Kind { startupFailure, engineUpdate, failure, blockedSite };
    Kind kind = Kind::failure;
    std::optional<DownloaderError> error; // startupFailure, failure
    std::optional<DownloaderEngineStatus> engine; // engineUpdate

    // First rule that applies wins; an absent `runtimeHealthy` counts as healthy.
    static std::optional<DownloaderNotice> resolve(std::optional<bool> runtimeHealthy,
                                                   const std::optional<DownloaderError>& fetchError,
                                                   const DownloaderEngineStatus& engineStatus);
    bool operator==(const DownloaderNotice& other) const = default;
};

} // namespace tolvane
