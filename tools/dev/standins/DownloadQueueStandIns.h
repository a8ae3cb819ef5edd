#pragma once

#include "download/engine/DownloadQueueController.h"

namespace tolvane::standins {

// Queue options that reach nothing outside the process, for tests, benchmarks and tolvane-dev scenes to start
// from and replace what they script: a driver that starts and never answers, a media check that passes, tools
// present, no engine found (an update fails as a network error, a reset succeeds), an empty clipboard, the
// system clock, Qt timers and the system's temporary folder, over `history` and `preferences`.
DownloadQueueController::Options inertQueueOptions(DownloadHistoryStore& history, Preferences& preferences);

} // namespace tolvane::standins
