/*
 * Carries a request from the panel to the main window by way of a stored preference and posted
 * notifications. Requests for a page go through requestPage, which stores the page, brings the
 * window forward and then announces the page. Without a main window the showing step does nothing,
 * yet the preference and the notification still go out.
 */
#include "app/Navigation.h"

#include "app/NavItem.h"

#include "platform/NotificationCenter.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace tolvane::navigation {

namespace {
bool isPanelLike(const QWidget* w)
{
    switch (w->windowType()) {
    case Qt::Popup:
    case Qt::Tool:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Drawer:
    case Qt::Sheet:
        return true;
    default:
        return w->inherits("QMenu");
    }
}
} // namespace

QWidget* findMainWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w->windowTitle() == u"Tolvane"_s)
            return w;
    }
    // Reached only when no title matched, so a dialog earlier in the list cannot win over the
    // titled window.
    for (QWidget* w : windows) {
        if (!isPanelLike(w))
            return w;
    }
    return nullptr;
}

void showMainWindowFromPanel()
{
    NotificationCenter::shared().post(closePanel);
    QWidget* window = findMainWindow();
    if (!window)
        return;
    window->show(); // a minimised window is shown but not restored
    window->raise();
    window->activateWindow();
}

void requestPage(const QString& rawValue, const QString& notificationName)
{
    // Stored before the window is shown and the notification posted, so code reacting to either
    // already finds the page.
    Preferences::shared().setString(prefkeys::navigationPending, rawValue);
    showMainWindowFromPanel();
    NotificationCenter::shared().post(notificationName);
}

void requestEmptyTrash()
{
    requestPage(toRaw(NavItem::macControls), navigateToMacControls);
    QTimer::singleShot(150, qApp, [] { NotificationCenter::shared().post(showEmptyTrashConfirmation); });
}

} // namespace tolvane::navigation
