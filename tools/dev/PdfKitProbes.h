#pragma once

#include "dev/DevRegistry.h"

namespace tolvane::dev {

// `probe pdf-thumbnails FILE --pages R --size WxH`: asks the sheets' thumbnail store for the pages and
// prints each page's arrival time and the longest stall of the GUI thread meanwhile.
int runPageGridThumbnailProbe(const DevArgs& args);

} // namespace tolvane::dev
