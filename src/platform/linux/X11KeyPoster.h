#pragma once

#include "platform/KeyPoster.h"

#include <memory>

namespace tolvane {

// XTest on the X11 display (`display` empty: $DISPLAY). Unavailable for the reasons of
// x11::checkInputControl: a Wayland session, no display, or no XTest.
std::unique_ptr<KeyPoster> makeX11KeyPoster(const QString& display = {});

} // namespace tolvane
