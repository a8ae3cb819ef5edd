#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace tolvane::kit {

// Windows on small screens. A window opens at its designed size when the work area of its screen (the
// screen less panels and docks) has room for it and its frame; otherwise it takes the room there is and
// what it holds scrolls.

// The work area of the screen `widget` shows on: its window's screen, else its parent window's, else the
// primary screen. Empty without a screen.
QRect workArea(const QWidget* widget);
// The frame the window system draws around `window` (title bar and borders) when it is known, otherwise
// room for a typical title bar.
QMargins frameAllowance(const QWidget* window);
// `designed` bounded by `area` less `frame`, never below `minimum`.
QSize fittedSize(QSize designed, QRect area, QMargins frame, QSize minimum = {});
// Resizes a window (before or after it is shown) to `designed` or to what its work area allows, keeping
// its minimum size; a shown window or one without a parent is moved inside the work area too.
void fitToWorkArea(QWidget* window, QSize designed);

} // namespace tolvane::kit
