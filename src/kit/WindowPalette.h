#pragma once

#include <QPalette>

namespace tolvane {

// The light palette every main-window widget and tool sheet draws with, whatever the desktop's scheme.
QPalette lightWindowPalette();

} // namespace tolvane
