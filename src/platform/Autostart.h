#pragma once

#include "platform/Expected.h"

#include <QString>

namespace tolvane::autostart {

// Opening at login through the XDG autostart folder: $XDG_CONFIG_HOME/autostart/tolvane.desktop.
QString entryPath();
bool isEnabled();
// Writes or removes the entry. `executable` empty: the running program.
Expected<Ok, QString> setEnabled(bool enabled, const QString& executable = {});

} // namespace tolvane::autostart
