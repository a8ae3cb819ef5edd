#pragma once

#include <QString>

namespace tolvane::navigation {

// The in-process notifications (on NotificationCenter::shared()) and the preference by which the tray
// panel asks the main window for a page, closes itself, and asks the Mac Controls page to confirm
// emptying the Trash. They live here so the panel, the shell and the pages share one spelling.
inline const QString navigateToSettings = QStringLiteral("tolvane.navigateToSettings");
inline const QString navigateToMacControls = QStringLiteral("tolvane.navigateToMacControls");
inline const QString navigateToFeedback = QStringLiteral("tolvane.navigateToFeedback");
inline const QString closePanel = QStringLiteral("tolvane.closePanel");
inline const QString showEmptyTrashConfirmation = QStringLiteral("tolvane.showEmptyTrashConfirmation");
inline const QString pendingKey = QStringLiteral("tolvane.navigation.pending");

} // namespace tolvane::navigation
