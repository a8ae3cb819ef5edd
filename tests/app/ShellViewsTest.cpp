#include "app/AppRootView.h"
#include "app/AppSidebar.h"
#include "app/ContentView.h"
#include "app/HomeView.h"
#include "app/Navigation.h"
#include "app/PlainPage.h"
#include "app/UnsupportedKnockView.h"
#include "image/ui/DazurAdazoView.h"
#include "kit/Cards.h"
#include "onboarding/OnboardingBlocks.h"
#include "onboarding/OnboardingProgressStore.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/PermissionSetupGateView.h"
#include "platform/Autostart.h"
#include "platform/NotificationCenter.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "standins/ScriptedShellServices.h"

#include "ShellFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace tolvane;

namespace {
class ShellViewsTest : public test::ShellFixture {
protected:
    // Stores the same pair of values that finishing the onboarding flow leaves behind, so that a
    // root view built afterwards goes past onboarding. It has to run before the root view is
    // built, because the route is already chosen in the constructor.
    void completeOnboarding()
    {
        prefs->setBool(prefkeys::onboardingCompleted, true);
        prefs->setInt(prefkeys::onboardingFlowVersion, 2);
    }
    // Returns the view sized but not shown, so a test can set preferences or services first and
    // decide itself when the show event comes.
    std::unique_ptr<ContentView> makeContent()
    {
        auto view = std::make_unique<ContentView>(services, *prefs, center);
        view->resize(1280, 820);
        return view;
    }
};
} // namespace

TEST_F(ShellViewsTest, AFirstRunShowsOnboardingAtOnceAndFinishingItMovesOn)
{
    OnboardingProgressStore progress(*prefs);
    AppRootView root(services, progress, *prefs, center);
    // Checked before show() as well as after it: the first route is settled during construction,
    // so no other screen flashes up ahead of onboarding.
    EXPECT_EQ(root.shownRoute(), AppRootRoute::onboarding);
    root.show();
    EXPECT_EQ(root.shownRoute(), AppRootRoute::onboarding);

    auto* onboarding = qobject_cast<OnboardingView*>(root.currentWidget());
    ASSERT_NE(onboarding, nullptr);
    // Finishes through the flow object instead of clicking through the steps; the root view has to
    // notice the end by itself and change its route.
    onboarding->flow().finishOnboarding();
    EXPECT_EQ(prefs->boolValue(prefkeys::onboardingCompleted), true);
    EXPECT_EQ(prefs->intValue(prefkeys::onboardingFlowVersion), 2);
    EXPECT_EQ(root.shownRoute(), AppRootRoute::content);
    EXPECT_NE(root.content(), nullptr);
}

TEST_F(ShellViewsTest, TheStartUpScreenWaitsForTheStartUpTaskAndEveryStatusThatApplies)
{
    completeOnboarding();
    services.permissionState.knockHardwareSupported = true;
    // With knock hardware present, an unresolved sensor status is enough to hold the start-up
    // screen, even though the other permissions are in place.
    services.permissionState.sensorAccessResolved = false;
    OnboardingProgressStore progress(*prefs);
    AppRootView root(services, progress, *prefs, center);
    EXPECT_EQ(root.shownRoute(), AppRootRoute::startupResolving);
    // Building the root view asks nothing of the services; the first call comes with show().
    EXPECT_TRUE(services.calls.isEmpty());

    root.show(); // the start-up task refreshes Accessibility once
    EXPECT_TRUE(root.startupValidationFinished());
    EXPECT_EQ(services.calls, QStringList{"refreshAccessibilityStatus"});
    // The start-up task has finished, yet the route stays, because the sensor status is still
    // open. Both conditions must hold before the content appears.
    EXPECT_EQ(root.shownRoute(), AppRootRoute::startupResolving);

    services.permissionState.sensorAccessResolved = true;
    services.publish();
    EXPECT_EQ(root.shownRoute(), AppRootRoute::content);
}

TEST_F(ShellViewsTest, TheGateStaysUntilConfirmedAndTheContentIsBuiltAnewAfterIt)
{
    completeOnboarding();
    OnboardingProgressStore progress(*prefs);
    AppRootView root(services, progress, *prefs, center);
    root.show();
    // A QPointer turns null when its object is destroyed, which lets the end of the test see that
    // this content view was really deleted and not merely hidden.
    QPointer<ContentView> first = root.content();
    ASSERT_TRUE(first);

    // A permission lost while running brings the gate back.
    services.permissionState.requiredPermissionsSatisfied = false;
    services.permissionState.accessibilityStatus = PermissionStatus::needed;
    // This flag is what keeps the gate up later: it stays true when the permissions come back, so
    // the route cannot return to the content until the user presses the button.
    services.permissionState.permissionGateAwaitingConfirmation = true;
    services.permissionState.gateStatusMessage = "Complete the required permissions to continue.";
    services.publish();
    ASSERT_EQ(root.shownRoute(), AppRootRoute::permissionGate);
    auto* gate = qobject_cast<PermissionSetupGateView*>(root.currentWidget());
    ASSERT_NE(gate, nullptr);
    // The button is disabled while a required permission is missing, so the gate cannot be
    // confirmed too early.
    EXPECT_FALSE(gate->nextButton()->isEnabled());
    ASSERT_EQ(gate->rows().size(), 2);
    EXPECT_EQ(gate->rows().last()->card().title, "Accessibility");
    EXPECT_EQ(gate->rows().last()->card().status, "Needed");
    // Without knock hardware the sensor row says so and does not block.
    EXPECT_EQ(gate->rows().first()->card().status, "Not available");

    // Granted again, but the gate waits for "Next".
    services.permissionState.requiredPermissionsSatisfied = true;
    services.permissionState.accessibilityStatus = PermissionStatus::active;
    services.publish();
    EXPECT_EQ(root.shownRoute(), AppRootRoute::permissionGate);
    EXPECT_TRUE(gate->nextButton()->isEnabled());
    QTest::mouseClick(gate->nextButton(), Qt::LeftButton);
    EXPECT_EQ(root.shownRoute(), AppRootRoute::content);
    // Runs the deletions queued with deleteLater(), which would otherwise wait for an event loop
    // that this test does not run. After this the first content view must be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_NE(root.content(), nullptr);
}

TEST_F(ShellViewsTest, ThePendingPageIsConsumedOnlyWhenItIsAPageTitle)
{
    // Titles are compared exactly. "Settings" opens its page and the key is removed, while
    // "settings" and " Settings" differ by case or by a space, so Home stays selected and the key
    // is left in place.
    const struct {
        const char* stored;
        NavItem expected;
        bool keyRemains;
    } cases[] = {
        {"Settings", NavItem::settings, false}, {"Mac Controls", NavItem::macControls, false},
        {"settings", NavItem::home, true},      {"Preferences", NavItem::home, true},
        {" Settings", NavItem::home, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        prefs->setString(prefkeys::navigationPending, c.stored);
        // Each case gets a view of its own, since the stored title is taken up when a view starts,
        // not while it is running.
        auto content = makeContent();
        content->show();
        EXPECT_EQ(content->selectedNav(), c.expected);
        EXPECT_EQ(prefs->contains(prefkeys::navigationPending), c.keyRemains);
        EXPECT_EQ(content->sidebar()->button(c.expected)->isSelected(), true);
    }
}

TEST_F(ShellViewsTest, NavigationNotificationsSelectThePageAndDropAnyPendingKey)
{
    auto content = makeContent();
    content->show();
    const struct {
        QString name;
        NavItem item;
    } cases[] = {{navigation::navigateToSettings, NavItem::settings},
                 {navigation::navigateToFeedback, NavItem::feedback},
                 {navigation::navigateToMacControls, NavItem::macControls}};
    for (const auto& c : cases) {
        // The pending title names a page other than the one posted, so the checks show both that
        // the notification wins and that the stale key is dropped; otherwise the next start would
        // open About.
        prefs->setString(prefkeys::navigationPending, "About");
        center.post(c.name);
        EXPECT_EQ(content->selectedNav(), c.item);
        EXPECT_FALSE(prefs->contains(prefkeys::navigationPending));
    }
    // Selecting Feedback highlights the footer row and no main-list row.
    int highlighted = 0;
    for (NavItem item : allNavItems())
        highlighted += content->sidebar()->button(item)->isSelected() ? 1 : 0;
    // The last notification asked for Mac Controls, so the sum over all items is 1 and that one is
    // its row: earlier selections have been cleared.
    EXPECT_EQ(highlighted, 1);
    EXPECT_TRUE(content->sidebar()->button(NavItem::macControls)->isSelected());
}

TEST_F(ShellViewsTest, KnockPauseFollowsTheKnockSwitchButNotTheWindowAppearing)
{
    // Switched on before the view exists, so the view meets it as a starting value and not as a
    // change. The service is started, but no pause call may be logged.
    prefs->setBool(prefkeys::slapSoundsEnabled, true);
    auto content = makeContent();
    content->show();
    EXPECT_TRUE(services.knockServiceStarted);
    EXPECT_EQ(services.calls.filter("setKnockPaused").size(), 0);

    // The view follows the preference while it runs: switching off pauses the knock service,
    // switching on resumes it.
    prefs->setBool(prefkeys::slapSoundsEnabled, false);
    EXPECT_TRUE(services.knockPaused);
    prefs->setBool(prefkeys::slapSoundsEnabled, true);
    EXPECT_FALSE(services.knockPaused);
    prefs->setBool(prefkeys::slapSoundsEnabled, true); // no change, no call
    content->hide();
    content->show();
    // Four events follow the first show that could wrongly add a call: a repeated value, a hide
    // and a show must add none, so the log holds just the two real changes in order.
    EXPECT_EQ(services.calls.filter("setKnockPaused"), QStringList({"setKnockPaused true", "setKnockPaused false"}));
}

TEST_F(ShellViewsTest, SwitchingPagesDiscardsThePreviousPage)
{
    auto content = makeContent();
    QPointer<QWidget> home = content->currentPage();
    ASSERT_TRUE(qobject_cast<HomeView*>(home));
    content->select(NavItem::dazurAdazo);
    // No events are processed between the selection and this check, so the old page has to be
    // deleted by the time select() returns.
    EXPECT_FALSE(home);
    EXPECT_TRUE(qobject_cast<DazurAdazoView*>(content->currentPage()));
    QPointer<QWidget> images = content->currentPage();
    content->select(NavItem::home);
    content->select(NavItem::dazurAdazo);
    // Going away and back builds a new page of the same kind; the pointer to the earlier one is
    // null because pages are not kept for reuse.
    EXPECT_FALSE(images);
}

TEST_F(ShellViewsTest, TheKnockItemShowsTheUnsupportedPageOnlyWithoutKnockHardware)
{
    services.permissionState.knockHardwareSupported = false;
    auto content = makeContent();
    content->show();
    content->select(NavItem::vaduDeRuz);
    QCoreApplication::processEvents();
    auto* unsupported = qobject_cast<UnsupportedKnockView*>(content->currentPage());
    ASSERT_NE(unsupported, nullptr);
    // The preview is only a picture of the real page: disabled against the keyboard and
    // transparent to the mouse, so nothing in it can be operated.
    EXPECT_FALSE(unsupported->preview()->isEnabled());
    EXPECT_TRUE(unsupported->preview()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_LE(unsupported->card()->width(), 340);
    // Screen readers skip the blurred imitation, as eyes do.
    QAccessibleInterface* preview = QAccessible::queryAccessibleInterface(unsupported->preview());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->childCount(), 0);
    EXPECT_TRUE(preview->state().invisible);
    // Nothing on the page is named with a text that is not on the screen.
    for (QWidget* w : unsupported->findChildren<QWidget*>())
        EXPECT_NE(w->accessibleName(), QStringLiteral("Not supported"));

    // The test leaves the item and comes back after changing the flag, so that the page is chosen
    // again with the new value.
    services.permissionState.knockHardwareSupported = true;
    content->select(NavItem::home);
    content->select(NavItem::vaduDeRuz);
    EXPECT_EQ(qobject_cast<UnsupportedKnockView*>(content->currentPage()), nullptr);
}

// The page shown for Desktop Controls without its service names the desktop's own dock or panel, as the
// service's page and Home do.
TEST(PlainPage, TheDesktopControlsSummaryNamesThisDesktopsDockOrPanel)
{
    // The variable belongs to the whole process, so its value is kept here and put back after the
    // loop for the tests that run later.
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    for (const auto& [name, summary] :
         {std::pair{"XFCE", "Quick tools for your desktop, panel, sleep, and cleaning modes."},
          std::pair{"ubuntu:GNOME", "Quick tools for your desktop, Dock, sleep, and cleaning modes."}}) {
        // The two rounds run in one process and expect different texts, so the summary has to be
        // worked out from the variable on each call and not remembered. "ubuntu:GNOME" also shows
        // that a list of names separated by colons is understood.
        qputenv("XDG_CURRENT_DESKTOP", name);
        EXPECT_EQ(PlainPage::subtitleFor(NavItem::macControls), QString::fromLatin1(summary)) << name;
    }
    qputenv("XDG_CURRENT_DESKTOP", desktop);
}

TEST_F(ShellViewsTest, HomeShowsTwoColumnsFrom640AndTheFeatureStates)
{
    // Empty until a card is clicked, so a click that opens nothing cannot pass for one that opens
    // a page.
    std::optional<NavItem> opened;
    HomeView home(
        false, true, [&](NavItem item) { opened = item; }, 640);
    home.resize(640, 900);
    home.show();
    EXPECT_EQ(home.columnCount(), 2);
    // One pixel below the limit: 640 gives two columns and 639 gives one. The events are processed
    // first so that pending layout work is done before the count is read.
    home.resize(639, 900);
    QCoreApplication::processEvents();
    EXPECT_EQ(home.columnCount(), 1);

    ASSERT_EQ(home.cards().size(), 5);
    QStringList statuses;
    // A card without a status pill is listed by its title alone, so the comparison below also
    // proves that the first three cards have no pill.
    for (HomeCompactCard* card : home.cards())
        statuses << (card->statusPill() ? card->title() + "=" + card->statusPill()->text() : card->title());
    EXPECT_EQ(statuses, QStringList({"Download Videos", "RID Adazi", "Zuzeda", "Battery=On", "Dudar Udi Dev=Off"}));
    EXPECT_EQ(home.heroCard()->height(), HomeFeatureHeroCard::cardHeight);
    // A card is never shorter than its design height; it grows when its text needs the room.
    for (HomeCompactCard* card : home.cards())
        EXPECT_GE(card->height(), HomeCompactCard::cardHeight) << card->title().toStdString();

    QTest::mouseClick(home.heroCard(), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(opened, NavItem::macControls);
    QTest::mouseClick(home.cards().last(), Qt::LeftButton, {}, QPoint(30, 100));
    EXPECT_EQ(opened, NavItem::vaduDeRuz);
}

TEST_F(ShellViewsTest, OpenAtLoginStoresTheOutcomeAndTheOppositeOnFailure)
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The next step deletes this folder with all its contents, and QDir takes an empty path as the
    // working directory, so the test must stop here if the variable is not set.
    ASSERT_FALSE(config.isEmpty());
    QDir(config).removeRecursively();
    QDir().mkpath(config);
    auto content = makeContent();

    // The preference records what was achieved, not what was asked for. When the autostart entry
    // can be written or removed the two agree, as in these first two calls.
    content->setLaunchAtStartup(true);
    EXPECT_EQ(prefs->boolValue(prefkeys::launchAtStartup), true);
    EXPECT_TRUE(autostart::isEnabled());
    content->setLaunchAtStartup(false);
    EXPECT_EQ(prefs->boolValue(prefkeys::launchAtStartup), false);
    EXPECT_FALSE(autostart::isEnabled());

    // An autostart folder that cannot hold the entry (a file stands in its place; this also holds for root).
    QDir(config + "/autostart").removeRecursively();
    QFile blocker(config + "/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    content->setLaunchAtStartup(true);
    // Switching on was asked for but the entry could not be written, so the stored value is false,
    // matching the disk.
    EXPECT_EQ(prefs->boolValue(prefkeys::launchAtStartup), false);

    // An entry that cannot be removed (a non-empty folder in its place).
    QFile::remove(config + "/autostart");
    QDir().mkpath(config + "/autostart/tolvane.desktop/inner");
    content->setLaunchAtStartup(false);
    // Switching off failed, so the stored value goes back to true: the entry's path is still
    // occupied.
    EXPECT_EQ(prefs->boolValue(prefkeys::launchAtStartup), true);
    QDir(config + "/autostart").removeRecursively();
}

#include "app/AppServices.h"
#include "app/LiveShellServices.h"
#include "app/PageFactory.h"
#include "download/ui/DidoduzeViriruroView.h"
#include "pdf/ui/home/VaraVadidEdodView.h"
#include "reactions/ui/BatteryView.h"
#include "reactions/ui/VaduDeRuzView.h"
#include "settings/ui/AboutView.h"
#include "settings/ui/FeedbackView.h"
#include "settings/ui/SettingsView.h"
#include "system/ui/MacControlsView.h"

TEST_F(ShellViewsTest, ThePageFactoryBuildsTheOwnPageOfEveryItemOnTheStandIns)
{
    services.permissionState.knockHardwareSupported = true;
    const PageServices pageServices = services.pageServices();
    EXPECT_EQ(missingPageServices(pageServices), QStringList());
    QList<NavItem> selected;
    const PageActions actions{.select = [&selected](NavItem item) { selected << item; }};
    const std::map<NavItem, const char*> expected{
        {NavItem::home, "tolvane::HomeView"},
        {NavItem::macControls, "tolvane::MacControlsView"},
        {NavItem::battery, "tolvane::BatteryView"},
        {NavItem::vaduDeRuz, "tolvane::VaduDeRuzView"},
        {NavItem::didoduzeViriruro, "tolvane::DidoduzeViriruroView"},
        {NavItem::varaVadidEdod, "tolvane::VaraVadidEdodView"},
        {NavItem::dazurAdazo, "tolvane::DazurAdazoView"},
        {NavItem::settings, "tolvane::SettingsView"},
        {NavItem::feedback, "tolvane::FeedbackView"},
        {NavItem::about, "tolvane::AboutView"},
    };
    // Guards the lookup in the loop: an item added without a line in the table fails here, whereas
    // at() would throw for it.
    ASSERT_EQ(expected.size(), allNavItems().size());
    for (NavItem item : allNavItems()) {
        SCOPED_TRACE(navItemTitle(item).toStdString());
        // The page is built without a parent, so the unique_ptr owns it and destroys it before the
        // next item's page is made.
        std::unique_ptr<QWidget> page(buildPage(item, pageServices, services, *prefs, false, actions));
        ASSERT_NE(page, nullptr);
        EXPECT_STREQ(page->metaObject()->className(), expected.at(item));
    }
    // Without knock hardware the knock item shows the page that says so.
    services.permissionState.knockHardwareSupported = false;
    // The flag alone decides here: item, services and actions are the same as in the loop, where
    // this item gave the regular page.
    std::unique_ptr<QWidget> knock(buildPage(NavItem::vaduDeRuz, pageServices, services, *prefs, false, actions));
    EXPECT_NE(qobject_cast<UnsupportedKnockView*>(knock.get()), nullptr);
}

TEST(PageFactory, NamesEveryServiceLeftOut)
{
    const QStringList all{"permissions", "mac",       "keyboardLock", "sleepControl", "power",
                          "sound",       "downloads", "imageHistory", "pdfHistory",   "jobs",
                          "thumbnails",  "updates",   "feedback"};
    // Lists compare in order, so the names must come back in this sequence as well as completely.
    EXPECT_EQ(missingPageServices(PageServices{}), all);

    ScriptedShellServices standIns;
    const PageServices full = standIns.pageServices();
    const std::pair<const char*, std::function<void(PageServices&)>> cases[] = {
        {"permissions", [](PageServices& s) { s.permissions = nullptr; }},
        {"downloads", [](PageServices& s) { s.downloads = {}; }},
        {"jobs", [](PageServices& s) { s.jobs = nullptr; }},
        {"thumbnails", [](PageServices& s) { s.thumbnails = nullptr; }},
        {"feedback", [](PageServices& s) { s.feedback = nullptr; }},
    };
    for (const auto& [name, leaveOut] : cases) {
        // A fresh copy of the full set in each round, so that one service is missing at a time and
        // exactly one name may be reported.
        PageServices services = full;
        leaveOut(services);
        EXPECT_EQ(missingPageServices(services), QStringList{QString::fromLatin1(name)}) << name;
    }
}

TEST(LiveShellServices, HandThePagesTheApplicationsOwnServices)
{
    // This test has no fixture, so it brings its own preferences file. Locals are destroyed in
    // reverse order, which keeps the preferences alive longer than the services built on them.
    Preferences preferences(test::makeTempFolder("prefs") + "/p.json");
    AppServices appServices(preferences);
    LiveShellServices services(appServices.shellServices());
    const PageServices pages = services.pageServices();
    EXPECT_EQ(missingPageServices(pages), QStringList());
    // Addresses are compared, not contents: the pages must work on the application's own objects,
    // since a second history or job list would drift apart from the first.
    EXPECT_EQ(pages.imageHistory, &appServices.imageHistory());
    EXPECT_EQ(pages.pdfHistory, &appServices.pdfHistory());
    EXPECT_EQ(pages.jobs, &appServices.jobs());
    EXPECT_EQ(pages.thumbnails, &appServices.thumbnails());
    EXPECT_EQ(pages.sound, &appServices.sound());
}

TEST_F(ShellViewsTest, OnlyTheRowFocusedFromTheKeyboardShowsTheFocusRing)
{
    AppSidebar sidebar;
    sidebar.resize(AppSidebar::idealWidth, 820);
    sidebar.show();
    // Qt gives a widget keyboard focus only inside the active window, so without this the
    // setFocus() call below would have no visible effect.
    QApplication::setActiveWindow(&sidebar);
    const auto rows = sidebar.findChildren<SidebarButton*>();
    // The test goes as far as rows[3], hence at least four rows.
    ASSERT_GE(rows.size(), 4);
    // The focus reason tells keyboard from mouse: the Tab reason has to bring up the ring, while
    // the click further down moves the focus for another reason.
    rows[1]->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(rows[1]->showsFocusRing());

    // A click on another row moves the focus without a ring: no row looks selected twice.
    QTest::mouseClick(rows[2], Qt::LeftButton);
    EXPECT_FALSE(rows[1]->showsFocusRing());
    EXPECT_FALSE(rows[2]->showsFocusRing());
    // Tab from there: the next row shows the ring.
    QTest::keyClick(rows[2], Qt::Key_Tab);
    EXPECT_TRUE(rows[3]->showsFocusRing());
    EXPECT_FALSE(rows[2]->showsFocusRing());
}

TEST_F(ShellViewsTest, ReturnAndSpaceOnAFocusedSidebarRowOpenItsPage)
{
    completeOnboarding();
    auto content = makeContent();
    content->show();
    QApplication::setActiveWindow(content.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(content.get()));
    // Finds the sidebar row of an item, or gives null if there is none; the assertion below checks
    // both rows before they are used.
    auto row = [&](NavItem item) -> SidebarButton* {
        for (SidebarButton* button : content->sidebar()->findChildren<SidebarButton*>())
            if (button->item() == item)
                return button;
        return nullptr;
    };
    SidebarButton* pdf = row(NavItem::varaVadidEdod);
    SidebarButton* image = row(NavItem::dazurAdazo);
    ASSERT_TRUE(pdf && image);
    pdf->setFocus(Qt::TabFocusReason);
    // The key goes to whatever widget holds the focus, as a real key press would, so the test also
    // fails if the row did not accept the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(content->selectedNav(), NavItem::varaVadidEdod);
    image->setFocus(Qt::TabFocusReason);
    // Qt reports the keypad's Enter as a key of its own, distinct from Return, so it needs its own
    // check.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(content->selectedNav(), NavItem::dazurAdazo);
    // Focus returns to the first row while the other page is open, so Space has to cause a real
    // change of page to pass.
    pdf->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(content->selectedNav(), NavItem::varaVadidEdod);
}

TEST_F(ShellViewsTest, HomeCardsAreButtonsAndOpeningAPageFromOneFocusesThatPage)
{
    auto content = makeContent();
    content->show();
    QApplication::setActiveWindow(content.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(content.get()));
    auto* home = qobject_cast<HomeView*>(content->currentPage());
    ASSERT_NE(home, nullptr);

    // Each card is one button: its title for a name, its subtitle read after it, a press that opens it.
    QList<ClickableCard*> cards{home->heroCard()};
    for (HomeCompactCard* card : home->cards())
        cards << card;
    // The hero card plus the five compact cards.
    ASSERT_EQ(cards.size(), 6);
    for (ClickableCard* card : cards) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(card);
        ASSERT_NE(accessible, nullptr);
        SCOPED_TRACE(accessible->text(QAccessible::Name).toStdString());
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
        EXPECT_FALSE(accessible->text(QAccessible::Description).isEmpty());
        // Without an action interface an assistive technology could read the card but not press
        // it.
        ASSERT_NE(accessible->actionInterface(), nullptr);
        EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    // The sidebar marks the current page.
    auto rowState = [&](NavItem item) {
        for (SidebarButton* row : content->findChildren<SidebarButton*>())
            if (row->item() == item)
                return QAccessible::queryAccessibleInterface(row)->state();
        return QAccessible::State();
    };
    EXPECT_TRUE(rowState(NavItem::home).selected);
    EXPECT_FALSE(rowState(NavItem::varaVadidEdod).selected);

    // Return on the RID Adazi card opens its page, and the focus goes to that page's first control.
    HomeCompactCard* pdf = home->cards()[1];
    pdf->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pdf, Qt::Key_Return);
    // The focus may arrive after the page has changed, so the test waits until some widget has it
    // and then checks that this widget lies inside the new page.
    ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() != nullptr; }, 2000));
    EXPECT_TRUE(content->currentPage()->isAncestorOf(QApplication::focusWidget()));
    EXPECT_TRUE(rowState(NavItem::varaVadidEdod).selected);
    EXPECT_TRUE(rowState(NavItem::varaVadidEdod).checked);
    EXPECT_FALSE(rowState(NavItem::home).selected);

    // A press from an assistive technology does what a click does.
    content->select(NavItem::home);
    // Fetched again because the earlier Home page was destroyed when the other page opened; the
    // old pointer must not be used any more.
    home = qobject_cast<HomeView*>(content->currentPage());
    QAccessible::queryAccessibleInterface(home->heroCard())
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(rowState(NavItem::macControls).selected);
}
