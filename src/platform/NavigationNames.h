#pragma once

#include <QString>

namespace tolvane::navigation {

// The in-process notifications (on NotificationCenter::shared()) by which the tray panel asks the main
// window for a page, closes itself, and asks the Mac Controls page to confirm emptying the Trash. They live
// here so the panel, the shell and the pages share one spelling. The page asked for while the main window
// is away waits in the preference prefkeys::navigationPending.
inline const QString navigateToSettings = QStringLiteral("tolvane.navigateToSettings");
inline const QString navigateToMacControls = QStringLiteral("tolvane.navigateToMacControls");
inline const QString navigateToFeedback = QStringLiteral("tolvane.navigateToFeedback");
inline const QString closePanel = QStringLiteral("tolvane.closePanel");
inline const QString showEmptyTrashConfirmation = QStringLiteral("tolvane.showEmptyTrashConfirmation");

} // namespace tolvane::navigation
