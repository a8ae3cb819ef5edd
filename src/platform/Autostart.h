#pragma once

#include "platform/Expected.h"

#include <QString>

namespace tolvane::autostart {

// Desktop entries for the running program or an installed copy of it.
namespace desktopEntry {
// The entry's text: Tolvane's name, comment and icon, Exec the quoted program, then `extraLines` as given.
QString text(const QString& program, const QString& icon = QStringLiteral("tolvane"), const QString& extraLines = {});
// The user's applications-menu entry: $XDG_DATA_HOME/applications/com.tolvane.Tolvane.desktop.
QString menuEntryPath();
// Writes the menu entry for `program` (the icon from its install folder's share/icons when there is one).
Expected<Ok, QString> writeMenuEntry(const QString& program);
} // namespace desktopEntry

// Opening at login through the XDG autostart folder: $XDG_CONFIG_HOME/autostart/tolvane.desktop.
QString entryPath();
bool isEnabled();
// Writes or removes the entry. `executable` empty: the running program.
Expected<Ok, QString> setEnabled(bool enabled, const QString& executable = {});

} // namespace tolvane::autostart
