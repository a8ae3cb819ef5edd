/*
 * Decides whether the session permits X11 input control, in steps that build on each other: the
 * display name, the open connection, then the XTest query. The first step that fails supplies the
 * reason, which its callers pass on unchanged.
 */
#include "platform/linux/X11Session.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace Qt::StringLiterals;

namespace tolvane::x11 {

Expected<QByteArray, QString> sessionDisplayName(const QString& displayName)
{
    // Tested before DISPLAY, because Wayland sessions often set that too, for XWayland, where a
    // grab would not reach native Wayland windows.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
        return Unexpected(u"Wayland sessions do not let applications take the keyboard."_s);
    const QByteArray name = displayName.isEmpty() ? qgetenv("DISPLAY") : displayName.toLocal8Bit();
    if (name.isEmpty())
        return Unexpected(u"No X11 display."_s);
    return name;
}

Expected<Display*, QString> openSessionDisplay(const QString& displayName)
{
    const auto name = sessionDisplayName(displayName);
    if (!name)
        return Unexpected(name.error());
    Display* display = XOpenDisplay(name->constData());
    if (!display)
        return Unexpected(u"The X11 display cannot be opened."_s);
    return display;
}

Expected<Ok, QString> requireXTest(Display* display)
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
        return Unexpected(u"The X11 server offers no XTest."_s);
    return Ok{};
}

Expected<Ok, QString> checkInputControl(const QString& displayName)
{
    const auto display = openSessionDisplay(displayName);
    if (!display)
        return Unexpected(display.error());
    // The result holds no pointer into the display, so it stays valid after the close.
    auto result = requireXTest(*display);
    XCloseDisplay(*display);
    return result;
}

} // namespace tolvane::x11
