#pragma once

#include "download/engine/DownloadQueueController.h"

namespace tolvane::downloads {

// The application's download queue wiring: the real driver runner, the system clock, Qt timers, the media
// checks over the runtime's ffmpeg and ffprobe, the engine check, update and reset, the clipboard and the
// system's temporary folder, over `history`.
DownloadQueueController::Options systemQueueOptions(DownloadHistoryStore& history);

} // namespace tolvane::downloads
