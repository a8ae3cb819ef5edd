#pragma once

#include "platform/NavigationNames.h"

#include <QString>

class QWidget;

namespace tolvane {

// How the menu-bar panel drives the rest of the application: the notifications and the pending-navigation
// preference of platform/NavigationNames.h, and these requests.
namespace navigation {

// The main window: the first top-level window titled "Tolvane", else the first that is not a popup or
// tool window; nullptr when there is none.
QWidget* findMainWindow();

// Closes the panel, then shows the main window and makes it active (a minimised window stays minimised).
void showMainWindowFromPanel();
// Stores the page's title as pending, shows the main window, then posts the page's notification.
void requestPage(const QString& rawValue, const QString& notificationName);
// Opens Mac Controls, then asks it 0.15 s later to confirm emptying the Trash.
void requestEmptyTrash();
} // namespace navigation

} // namespace tolvane
