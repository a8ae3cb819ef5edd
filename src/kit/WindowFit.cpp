/*
 * Chooses a size and position that keep a window, with its frame, within its screen's work area.
 * `fitToWorkArea` gathers the area and the frame, lets `fittedSize` do the arithmetic, resizes,
 * and then moves the window unless its parent will place it.
 */
#include "kit/WindowFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace tolvane::kit {

namespace {
// A title bar of the usual desktops when the window system has not said yet.
constexpr QMargins typicalFrame{0, 38, 0, 0};

// A window that has no native handle yet takes its parent's screen, found by the same steps, so a
// dialog is measured for the screen it will open on.
QScreen* screenOf(const QWidget* widget)
{
    if (!widget)
        return QGuiApplication::primaryScreen();
    const QWidget* window = widget->window();
    if (window->windowHandle() && window->windowHandle()->screen())
        return window->windowHandle()->screen();
    if (const QWidget* parent = window->parentWidget())
        return screenOf(parent);
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}
} // namespace

QRect workArea(const QWidget* widget)
{
    QScreen* screen = screenOf(widget);
    return screen ? screen->availableGeometry() : QRect();
}

QMargins frameAllowance(const QWidget* window)
{
    if (window && window->isVisible()) {
        const QRect outer = window->frameGeometry();
        const QRect inner = window->geometry();
        // Equal rectangles mean that no frame is reported, so the typical one is assumed.
        if (outer != inner)
            return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom()};
    }
    return typicalFrame;
}

QSize fittedSize(QSize designed, QRect area, QMargins frame, QSize minimum)
{
    if (area.isEmpty())
        return designed.expandedTo(minimum);
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    // The minimum is applied last and wins over the room. With 900 × 700 designed, an 800 × 600
    // area and a 38 high title bar, the result is 800 × 562.
    return designed.boundedTo(room).expandedTo(minimum);
}

void fitToWorkArea(QWidget* window, QSize designed)
{
    const QRect area = workArea(window);
    const QMargins frame = frameAllowance(window);
    const QSize size = fittedSize(designed, area, frame, window->minimumSize());
    window->resize(size);
    if (area.isEmpty() || (window->parentWidget() && !window->isVisible()))
        return; // a dialog is placed over its parent when shown, inside the work area
    const QSize outer = size.grownBy(frame);
    QPoint topLeft = window->isVisible() ? window->frameGeometry().topLeft()
                                         : area.center() - QPoint(outer.width() / 2, outer.height() / 2);
    // QRect::right() is left + width - 1, hence the + 1. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp requires: a 900 wide window in an 800 wide
    // area at 0 gives max(0, -100) = 0, so its left edge stays visible.
    topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
    topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    window->move(topLeft);
}

} // namespace tolvane::kit
