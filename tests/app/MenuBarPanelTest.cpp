/*
 * Drives the menu bar panel over scripted services and checks its ready and set-up forms, its row
 * texts, and what its controls write, call or post. A test sets the scripted state, then either
 * builds a panel from it or calls publish() to push it into one that is open. Actions are read
 * back from the services' call list, the preferences or the notification center. Most checks look
 * at the panel without showing it.
 */
#include "app/MenuBarPanelView.h"
#include "app/Navigation.h"
#include "kit/MacToggle.h"
#include "kit/PanelRows.h"
#include "platform/NotificationCenter.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "standins/ScriptedShellServices.h"

#include "ShellFixture.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace tolvane;

namespace {
class MenuBarPanelTest : public test::ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        services.permissionState.knockHardwareSupported = true;
        services.macState.desktopIconsSupported = true;
    }
    std::unique_ptr<MenuBarPanelView> makePanel()
    {
        // The quit action only counts, so clicking Quit does not end the test run.
        return std::make_unique<MenuBarPanelView>(services, *prefs, [this] { ++quits; });
    }
    int quits = 0;
};
} // namespace

TEST_F(MenuBarPanelTest, ReadyNeedsOnboardingAndTheCompletedSetUp)
{
    const struct {
        bool onboarding, setup, ready;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    // Preference and state are set before the panel is built, so each case checks the form chosen
    // at construction.
    for (const auto& c : cases) {
        prefs->setBool(prefkeys::onboardingCompleted, c.onboarding);
        services.permissionState.hasCompletedInitialSetup = c.setup;
        auto panel = makePanel();
        EXPECT_EQ(panel->isReady(), c.ready);
        // isHidden() reads the widget's own flag. isVisible() would be false for both parts here,
        // as the panel itself is not shown.
        EXPECT_EQ(panel->controlsView()->isHidden(), !c.ready);
        EXPECT_EQ(panel->setupView()->isHidden(), c.ready);
        EXPECT_NE(panel->footerRow("Quit Tolvane"), nullptr);
        EXPECT_NE(panel->footerRow("Open Tolvane"), nullptr);
        // Settings is offered only when ready, so the lookup must give null otherwise; Quit and
        // Open are there in both forms.
        EXPECT_EQ(panel->footerRow("Settings") != nullptr, c.ready);
    }
    // It changes state while open when onboarding completes.
    prefs->setBool(prefkeys::onboardingCompleted, false);
    // The last case above left the set-up marked as complete, so onboarding is the one thing still
    // missing and the write below makes the panel ready.
    auto panel = makePanel();
    prefs->setBool(prefkeys::onboardingCompleted, true);
    EXPECT_TRUE(panel->setupView()->isHidden());
    QTest::mouseClick(panel->footerRow("Quit Tolvane"), Qt::LeftButton);
    EXPECT_EQ(quits, 1);
}

TEST_F(MenuBarPanelTest, SubtitlesFollowTheStateInTheirOrder)
{
    // The other two arguments are true here and still lose: missing hardware outranks the switch,
    // and in the next line a switch that is off outranks the chosen action.
    EXPECT_EQ(panel::knockSubtitle(false, true, true), "Not available on this computer");
    EXPECT_EQ(panel::knockSubtitle(true, false, true), "Paused");
    EXPECT_EQ(panel::knockSubtitle(true, true, true), "Screenshot on knock");
    EXPECT_EQ(panel::knockSubtitle(true, true, false), "Ready for knocks and taps");

    // A running lock is described by its remaining seconds whatever the second field says: 75
    // gives 01:15 even with that field false. The field counts only while unlocked, where false
    // turns the text into the X11 hint.
    const struct {
        KeyboardLockState state;
        const char* subtitle;
        const char* button;
    } locks[] = {
        {{true, true, 120}, "Unlocks in 02:00", "Unlock"}, {{true, false, 75}, "Unlocks in 01:15", "Unlock"},
        {{true, true, 5}, "Unlocks in 00:05", "Unlock"},   {{true, true, 0}, "Unlocks in 00:00", "Unlock"},
        {{false, true, 0}, "Mouse stays usable", "Lock"},  {{false, false, 0}, "Needs an X11 session", "Lock"},
    };
    for (const auto& l : locks) {
        EXPECT_EQ(panel::keyboardLockSubtitle(l.state), l.subtitle);
        EXPECT_EQ(panel::keyboardLockButtonLabel(l.state), l.button);
    }

    prefs->setBool(prefkeys::onboardingCompleted, true);
    prefs->setBool(prefkeys::slapSoundsEnabled, true);
    prefs->setString(prefkeys::knockAction, "screenshot");
    // Set before makePanel(), so the rows must show these values from the start, without a
    // publish().
    services.lockState = {true, true, 75};
    services.macState.screenCleanActive = true;
    auto panel = makePanel();
    EXPECT_EQ(MenuBarPanelView::subtitleOf(panel->knockRow()), "Screenshot on knock");
    EXPECT_EQ(MenuBarPanelView::subtitleOf(panel->batteryRow()), "Paused");
    EXPECT_EQ(MenuBarPanelView::subtitleOf(panel->keepAwakeRow()), "Normal sleep");
    EXPECT_EQ(MenuBarPanelView::subtitleOf(panel->desktopIconsRow()), "Desktop visible");
    EXPECT_EQ(MenuBarPanelView::subtitleOf(panel->dockRow()), "Always visible");
    EXPECT_EQ(panel->keyboardLockRow()->subtitleLabel()->text(), "Unlocks in 01:15");
    EXPECT_TRUE(panel->keyboardLockRow()->button()->isDangerous());
    EXPECT_EQ(panel->screenCleanRow()->button()->text(), "Dismiss");

    // On unsupported hardware the knock switch is disabled whatever the preference says.
    services.permissionState.knockHardwareSupported = false;
    // Busy concerns the desktop icons alone, so their row is disabled while the Dock row stays
    // usable.
    services.macState.desktopIconsBusy = true;
    // Changing the scripted state does not reach an open panel by itself; this announces it.
    services.publish();
    EXPECT_EQ(MenuBarPanelView::subtitleOf(panel->knockRow()), "Not available on this computer");
    EXPECT_FALSE(panel->knockRow()->isEnabled());
    EXPECT_FALSE(panel->desktopIconsRow()->isEnabled());
    EXPECT_TRUE(panel->dockRow()->isEnabled());
}

TEST_F(MenuBarPanelTest, ControlsWriteBackAndMacSwitchesShowOnlyWhatTheServicePublishes)
{
    prefs->setBool(prefkeys::onboardingCompleted, true);
    auto panel = makePanel();
    // The knock switch writes a preference, and its subtitle follows at once without a publish().
    panel->knockRow()->toggle()->click();
    EXPECT_EQ(prefs->boolValue(prefkeys::slapSoundsEnabled), true);
    EXPECT_EQ(MenuBarPanelView::subtitleOf(panel->knockRow()), "Ready for knocks and taps");
    panel->batteryRow()->toggle()->click();
    EXPECT_TRUE(services.chargeEnabled);
    EXPECT_EQ(MenuBarPanelView::subtitleOf(panel->batteryRow()), "Charging sounds on");

    panel->keepAwakeRow()->toggle()->click();
    EXPECT_TRUE(services.calls.contains("setKeepAwake true"));
    // Lets queued updates run first, so the switch is seen to stay off and not merely to be late.
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel->keepAwakeRow()->isOn()); // nothing published yet
    // Only now does the service report the new state, and the switch takes it over. A request that
    // fails would therefore leave the switch showing the truth.
    services.macState.keepAwakeEnabled = true;
    services.publish();
    EXPECT_TRUE(panel->keepAwakeRow()->isOn());
    EXPECT_EQ(MenuBarPanelView::subtitleOf(panel->keepAwakeRow()), "Sleep prevention on");
}

TEST_F(MenuBarPanelTest, ScreenCleanAndKeyboardLockRowsPickTheirAction)
{
    prefs->setBool(prefkeys::onboardingCompleted, true);
    auto panel = makePanel();
    // The first click finds screen-clean inactive and starts it. After the publish below the same
    // button stops it, so its action depends on the last published state.
    panel->screenCleanRow()->button()->click();
    services.macState.screenCleanActive = true;
    services.publish();
    panel->screenCleanRow()->button()->click();
    EXPECT_FALSE(services.macState.screenCleanActive);
    EXPECT_EQ(panel->screenCleanRow()->button()->text(), "Start");

    // Without an X11 session the button is disabled and a click does nothing.
    EXPECT_FALSE(panel->keyboardLockRow()->button()->isEnabled());
    // The exact call list at the end proves that this click left no trace: nothing stands between
    // stopScreenClean and lockKeyboard.
    panel->keyboardLockRow()->button()->click();
    services.lockState.hasAccessibilityPermission = true;
    services.publish();
    panel->keyboardLockRow()->button()->click();
    // Set by hand, so that the next click finds a locked keyboard and asks to unlock.
    services.lockState.isLocked = true;
    services.publish();
    panel->keyboardLockRow()->button()->click();
    // Cuts off the calls made before the first click, such as those from building the panel, and
    // then compares the rest in order.
    EXPECT_EQ(services.calls.mid(services.calls.indexOf("startScreenClean")),
              QStringList({"startScreenClean", "stopScreenClean", "lockKeyboard", "unlockKeyboard"}));
}

TEST_F(MenuBarPanelTest, RowsOpenTheMainWindowOnTheirPage)
{
    prefs->setBool(prefkeys::onboardingCompleted, true);
    auto panel = makePanel();
    QStringList posted;
    for (const QString& name : {navigation::navigateToSettings, navigation::navigateToFeedback,
                                navigation::navigateToMacControls, navigation::closePanel})
        center.addObserver(name, nullptr, [&posted, name](const QVariantMap&) { posted << name; });

    const struct {
        const char* row;
        const char* pending;
    } rows[] = {{"Feedback", "Feedback"}, {"Settings", "Settings"}, {"Eject Disks", "Mac Controls"}};
    for (const auto& r : rows) {
        // Cleared for each row, so a value left by the previous click cannot pass for this one's.
        prefs->remove(prefkeys::navigationPending);
        QTest::mouseClick(panel->footerRow(r.row), Qt::LeftButton);
        // The target page is stored under its title, where a window that opens later can still
        // find it. Eject Disks has no page of its own and leads to Mac Controls.
        EXPECT_EQ(prefs->stringValue(prefkeys::navigationPending), QString(r.pending));
    }
    prefs->remove(prefkeys::navigationPending);
    posted.clear();
    QTest::mouseClick(panel->footerRow("Open Tolvane"), Qt::LeftButton);
    EXPECT_FALSE(prefs->contains(prefkeys::navigationPending));
    // Posts are recorded by name in order, so this also shows that opening the window asks for no
    // particular page.
    EXPECT_EQ(posted, QStringList{navigation::closePanel});
}

TEST_F(MenuBarPanelTest, ShowingThePanelRefreshesTheStatuses)
{
    prefs->setBool(prefkeys::onboardingCompleted, false);
    auto panel = makePanel();
    panel->show();
    // Before onboarding is complete only the Accessibility status is refreshed; the ready panel
    // below also asks for the Mac controls.
    EXPECT_EQ(services.calls, QStringList{"refreshAccessibilityStatus"});
    // Hidden first, so that the second show() is a real change and triggers the refresh again.
    panel->hide();
    prefs->setBool(prefkeys::onboardingCompleted, true);
    // Drops the calls made so far, so the comparison covers the second showing alone.
    services.calls.clear();
    panel->show();
    EXPECT_EQ(services.calls, QStringList({"refreshAccessibilityStatus", "refreshMacControls"}));
}
