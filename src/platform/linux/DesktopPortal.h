#pragma once

#include "platform/Expected.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace tolvane::portal {

// org.freedesktop.appearance color-scheme as the desktop portal defines it; an unknown value reads as
// no preference.
enum class ColorScheme { noPreference = 0, preferDark = 1, preferLight = 2 };

// The one reader of the colour scheme: Settings.Read through the desktop portal on the session bus, without
// blocking. An error when no portal answers within `timeoutMs` or the answer is not a number.
QCoro::Task<Expected<ColorScheme, QString>> readColorScheme(int timeoutMs = 1500);

// Whether the desktop asks for less motion. TOLVANE_REDUCE_MOTION=1|0 decides when set; otherwise the last answer
// of the portal's org.gnome.desktop.interface enable-animations (false asks for less motion), off until one came.
bool reduceMotion();
// Reads enable-animations through the portal without blocking and keeps the answer for reduceMotion().
QCoro::Task<Expected<bool, QString>> loadReduceMotion(int timeoutMs = 1500);

// Shows `path` in the desktop's file manager through the portal's OpenURI: a file in its folder
// (OpenDirectory), a folder itself (OpenFile). Never blocks: the call is awaited (at most `callTimeoutMs`), then
// the Request's Response (at most `answerTimeoutMs`; a portal still silent then has taken the request). An error
// when the path cannot be opened, no portal answers, or the portal reports that nothing opened it.
QCoro::Task<Expected<Ok, QString>> showInFileManager(QString path, int callTimeoutMs = 3000,
                                                     int answerTimeoutMs = 5000);

} // namespace tolvane::portal
