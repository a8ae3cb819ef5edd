#pragma once

#include "download/engine/DownloadQueueController.h"

namespace tolvane::downloads {

// The application's download queue wiring: the real driver runner, the system clock, Qt timers, the media
// checks over the runtime's ffmpeg and ffprobe, the engine check, update and reset, the clipboard and the
// system's temporary folder, over `history` and `preferences`; the checks' and the engine's file work run as jobs
// of `jobs`.
DownloadQueueController::Options systemQueueOptions(DownloadHistoryStore& history, Preferences& preferences,
                                                    JobService& jobs);

// The queue's real time, also for stand-ins that script only the rest: the system clock (UTC) and Qt's
// single-shot timers.
std::function<QDateTime()> systemClock();
DownloadQueueController::TimerStarter qtTimers();

} // namespace tolvane::downloads
