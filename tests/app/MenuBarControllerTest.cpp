/*
 * Checks that the tray item follows its preference and that the panel opens and closes by toggle
 * and by notification. Preference changes are awaited through the event loop, whereas panel
 * changes are checked right after the call.
 */
#include "app/MenuBarController.h"
#include "app/Navigation.h"
#include "platform/NotificationCenter.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include "TestSupport.h"

#include <QLabel>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

using namespace tolvane;

TEST(MenuBarController, TheItemFollowsTheShowPreference)
{
    Preferences prefs(test::makeTempFolder("prefs") + "/p.json");
    NotificationCenter center;
    MenuBarController controller([] { return new QLabel("panel"); }, prefs, center);
    EXPECT_EQ(controller.lastAppliedMenuBarVisibility(), true); // absent: shown

    prefs.setBool(prefkeys::showMenuBarIcon, false);
    // The controller applies the change some time after the write, so the test waits for the
    // applied value before it looks at the item.
    ASSERT_TRUE(test::waitFor([&] { return controller.lastAppliedMenuBarVisibility() == false; }));
    EXPECT_FALSE(controller.statusItem()->isVisible());

    prefs.setString(prefkeys::showMenuBarIcon, "no"); // not a Boolean: shown
    ASSERT_TRUE(test::waitFor([&] { return controller.lastAppliedMenuBarVisibility() == true; }));
    EXPECT_TRUE(controller.statusItem()->isVisible());

    prefs.setInt("tolvane.unrelated", 1);
    // The condition is never true, so this simply runs the event loop for 50 ms and gives a wrong
    // late update the chance to show itself.
    test::waitFor([] { return false; }, 50);
    EXPECT_TRUE(controller.statusItem()->isVisible());
}

TEST(MenuBarController, TogglesThePanelAndClosesItOnRequest)
{
    Preferences prefs(test::makeTempFolder("prefs") + "/p.json");
    NotificationCenter center;
    MenuBarController controller([] { return new QLabel("panel"); }, prefs, center);
    center.post(navigation::closePanel); // closed: nothing happens
    EXPECT_FALSE(controller.isPanelShown());
    controller.togglePanel();
    EXPECT_TRUE(controller.isPanelShown());
    controller.togglePanel();
    EXPECT_FALSE(controller.isPanelShown());
    controller.togglePanel();
    // Posted while the panel is open, this closes it before post() returns.
    center.post(navigation::closePanel);
    EXPECT_FALSE(controller.isPanelShown());
}
