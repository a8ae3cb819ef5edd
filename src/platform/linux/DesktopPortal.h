#pragma once

#include <optional>

namespace tolvane::portal {

// org.freedesktop.appearance color-scheme through the desktop portal on the session bus:
// true for "prefer dark", false for "no preference" or "prefer light", nothing when no portal answers.
std::optional<bool> prefersDarkAppearance(int timeoutMs = 1500);

} // namespace tolvane::portal
