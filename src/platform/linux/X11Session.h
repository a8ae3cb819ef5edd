#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

struct _XDisplay; // Xlib's Display

namespace tolvane::x11 {

// The one check of whether this desktop session lets Tolvane take the keyboard and post key events, shared
// by the keyboard grab and the key poster, with one set of reasons. `displayName` empty means $DISPLAY.

// The name of the session's X11 display; the reason when it is a Wayland session or there is none.
Expected<QByteArray, QString> sessionDisplayName(const QString& displayName = {});
// Opens the X11 display of the session; the reason when sessionDisplayName() has none or it does not open.
// The caller closes the display (XCloseDisplay).
Expected<_XDisplay*, QString> openSessionDisplay(const QString& displayName = {});
// Whether the display's server offers XTest; the reason when it does not.
Expected<Ok, QString> requireXTest(_XDisplay* display);
// An X11 session whose server offers XTest (opens the display and closes it again).
Expected<Ok, QString> checkInputControl(const QString& displayName = {});

} // namespace tolvane::x11
