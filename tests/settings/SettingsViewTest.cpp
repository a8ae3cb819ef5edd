/*
 * Checks the settings page, its rows and the About page by building real widgets over scripted
 * services and reading back texts, buttons and accessibility roles. A test changes the services'
 * state, calls publish and then settle; the page may rebuild its cards in response, so a card or
 * button found before a change has to be looked up again after it. Preferences and the updater's
 * folders lie in one temporary folder for each world, while program launches and opened links go
 * to recording functions instead of the desktop.
 */
#include "TestSupport.h"

#include "kit/AccessibilityHelpLink.h"
#include "kit/Buttons.h"
#include "kit/Cards.h"
#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/MacToggle.h"
#include "kit/Rows.h"
#include "platform/JobService.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "settings/ui/AboutView.h"
#include "settings/ui/SettingsRows.h"
#include "settings/ui/SettingsView.h"
#include "settings/updater/SoftwareUpdateManager.h"
#include "standins/ScriptedSettingsServices.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <QSlider>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tolvane;
using namespace tolvane::test;

namespace {

// Titles are kept with their duplicates, so a test can count how many rows offer the same button.
// Buttons that were hidden explicitly are left out, such as the one a row keeps for its "checked"
// moment.
QStringList buttonTitles(const QWidget* root)
{
    QStringList titles;
    for (const kit::Button* button : root->findChildren<kit::Button*>())
        if (button->isVisibleTo(root->window()) || !button->isHidden())
            titles << button->text();
    return titles;
}

// Returns the first match, or null when the button is missing or hidden; tests use the null result
// to show that an action is not offered.
kit::Button* buttonNamed(const QWidget* root, const QString& title)
{
    for (kit::Button* button : root->findChildren<kit::Button*>())
        if (button->text() == title && !button->isHidden())
            return button;
    return nullptr;
}

// Unlike the button helpers, this takes hidden labels too.
QStringList labelTexts(const QWidget* root)
{
    QStringList texts;
    for (const kit::KitLabel* label : root->findChildren<kit::KitLabel*>())
        texts << label->text();
    return texts;
}

// Rebuilds happen through the event loop, so this must run between a change and the checks on it.
// The second round handles work that the first one left behind.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The launch function captures this, so a world must stay where it was built. The updater is
// declared after the preferences and jobs it is given and is therefore destroyed before them.
struct SettingsWorld {
    JobService jobs;
    // Must stand before preferences, whose initialiser uses it: members are built in the order of
    // declaration.
    QString base = makeTempFolder(u"settings-view"_s);
    Preferences preferences{base + u"/prefs.json"_s};
    ScriptedSettingsServices services;
    std::unique_ptr<SoftwareUpdateManager> updater;
    int launches = 0;

    SettingsWorld(bool installed = true, bool configured = false)
    {
        // Every permission starts out working, so a test only has to change the one it is about.
        services.state.knockHardwareSupported = true;
        services.state.sensorAccessStatus = PermissionStatus::active;
        services.state.accessibilityStatus = PermissionStatus::active;
        SoftwareUpdateManager::Options options;
        // With configured set, the key is 32 filler bytes in Base64, which is 44 characters;
        // otherwise it is the placeholder, which the updater takes as having no release key.
        const QString key = configured ? QString::fromLatin1(QByteArray(32, 'k').toBase64())
                                       : updatePublicKeyPlaceholder;
        options.updater.publicKey = [key] { return key; };
        options.updater.feedURL = [] { return QUrl(u"https://updates.invalid/feed.json"_s); };
        options.updater.roots = {base + u"/opt"_s, base + u"/local-opt"_s};
        // Decides where Tolvane appears to run from: a folder below the second root when
        // installed, or Downloads, which lies outside both roots.
        options.updater.installFolder = installed ? base + u"/local-opt/Tolvane"_s : base + u"/Downloads/Tolvane"_s;
        // Counts launches and reports success without starting a program.
        options.updater.launch = [this](const QString&) {
            ++launches;
            return true;
        };
        options.startUpdater = false;
        updater = std::make_unique<SoftwareUpdateManager>(preferences, jobs, options);
    }
    std::unique_ptr<SettingsView> page()
    {
        SettingsView::Options options;
        options.showNotices = [](QWidget*) {};
        return std::make_unique<SettingsView>(services, *updater, preferences, options);
    }
};

} // namespace

TEST(SettingsTexts, StatusesVolumesAndDates)
{
    // The fraction is cut, not rounded: 0.555 is 55.5 percent and shows as 55%.
    EXPECT_EQ(volumePercentText(0.555), u"55%"_s);
    EXPECT_EQ(volumePercentText(1.0), u"100%"_s);
    EXPECT_EQ(volumePercentText(0), u"0%"_s);
    EXPECT_EQ(sensorStatusText(PermissionStatus::needsRepair), u"Needs attention"_s);
    EXPECT_EQ(sensorStatusText(PermissionStatus::updateAvailable), u"Update available"_s);
    EXPECT_EQ(sensorStatusText(PermissionStatus::needed), u"Needs setup"_s);
    // An unknown status reads the same as a needed one, so the user is pointed to setup in both
    // cases.
    EXPECT_EQ(sensorStatusText(PermissionStatus::unknown), u"Needs setup"_s);
    EXPECT_EQ(sensorStatusText(PermissionStatus::active), u"Active"_s);
    // The flag after the version chooses the ending: false gives "bundled", true gives "updated".
    EXPECT_EQ(engineStatusText(DownloaderEngineStatus::ready(u"v1"_s, false)), u"yt-dlp v1 \u00B7 bundled"_s);
    EXPECT_EQ(engineStatusText(DownloaderEngineStatus::ready(u"v1"_s, true)), u"yt-dlp v1 \u00B7 updated"_s);
    // The reason "boom" is not part of the short text.
    EXPECT_EQ(engineStatusText(DownloaderEngineStatus::updateFailed(u"boom"_s)), u"Last update failed"_s);
    EXPECT_EQ(engineStatusText(DownloaderEngineStatus::unknown()), u"Engine not checked yet"_s);
    EXPECT_EQ(engineStatusText(DownloaderEngineStatus::updateRequired()), u"Engine needs an update"_s);
    EXPECT_EQ(engineStatusText(DownloaderEngineStatus::updating()), u"Working…"_s);
    // The present moment is passed in, so the expected texts do not depend on when the test runs.
    const QDateTime now(QDate(2026, 1, 10), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(lastCheckedText(std::nullopt, now), u"Never"_s);
    // 300 seconds are 5 minutes; the next two lines cover the singular and plural of days.
    EXPECT_EQ(lastCheckedText(now.addSecs(-300), now), u"5 min. ago"_s);
    EXPECT_EQ(lastCheckedText(now.addSecs(-86400), now), u"1 day ago"_s);
    EXPECT_EQ(lastCheckedText(now.addSecs(-3 * 86400), now), u"3 days ago"_s);
    // A check dated in the future, as after the clock was set back, is worded as such: 7200
    // seconds ahead is "in 2 hr."
    EXPECT_EQ(lastCheckedText(now.addSecs(7200), now), u"in 2 hr."_s);
}

TEST(SettingsView, PermissionsAndTroubleshootingFollowTheServices)
{
    SettingsWorld world;
    auto page = world.page();
    // Building the page must not start a check; only showing it does.
    EXPECT_TRUE(world.services.calls.contains(u"refreshAccessibilityStatus"_s) == false);
    page->show();
    EXPECT_TRUE(world.services.calls.contains(u"refreshAccessibilityStatus"_s)) << "re-checked when shown";
    QWidget* permissions = page->card(SettingsView::permissions);
    // One for the sensor row and one for the accessibility row.
    EXPECT_EQ(buttonTitles(permissions).count(u"Check Again"_s), 2);
    EXPECT_TRUE(permissions->findChildren<AccessibilityHelpLink*>().isEmpty());
    EXPECT_TRUE(buttonNamed(page->card(SettingsView::troubleshooting), u"Restore Sensor"_s));

    // Several changes are made before a single publish, so the page has to cope with all of them
    // in one update.
    world.services.state.knockHardwareSupported = false;
    world.services.state.accessibilityStatus = PermissionStatus::needed;
    world.services.state.installerBusy = true;
    world.services.state.setupMessage = u"Setting up Sensor..."_s;
    world.services.engine = DownloaderEngineStatus::updating();
    world.services.publish();
    settle();
    // The card is fetched anew because publishing may have replaced it, which would leave the
    // earlier pointer dangling.
    permissions = page->card(SettingsView::permissions);
    EXPECT_TRUE(labelTexts(permissions).contains(u"Not available"_s)
                || !permissions->findChildren<StatusPill*>().isEmpty());
    EXPECT_EQ(buttonTitles(permissions).count(u"Check Again"_s), 1) << "the sensor row only informs";
    EXPECT_EQ(permissions->findChildren<AccessibilityHelpLink*>().size(), 1);
    EXPECT_FALSE(buttonNamed(permissions, u"Open Settings"_s)) << "no settings pane to open on this desktop";
    // The status is still "needed"; this flag alone brings the button.
    world.services.state.accessibilitySettingsAvailable = true; // a desktop that has one
    world.services.publish();
    settle();
    kit::Button* open = buttonNamed(page->card(SettingsView::permissions), u"Open Settings"_s);
    ASSERT_TRUE(open);
    open->click();
    EXPECT_TRUE(world.services.calls.contains(u"openAccessibilitySettings"_s));
    permissions = page->card(SettingsView::permissions);
    QWidget* trouble = page->card(SettingsView::troubleshooting);
    // Without supported hardware neither title of the restore button appears, although the
    // installer is busy.
    EXPECT_FALSE(buttonNamed(trouble, u"Restore Sensor"_s));
    EXPECT_FALSE(buttonNamed(trouble, u"Restoring..."_s));
    // While the engine updates, the check button stays in the card but is disabled and retitled,
    // so a second check cannot be started from it.
    ASSERT_TRUE(buttonNamed(trouble, u"Updating..."_s));
    EXPECT_FALSE(buttonNamed(trouble, u"Updating..."_s)->isEnabled());
    EXPECT_TRUE(labelTexts(trouble).contains(u"Working…"_s));
    EXPECT_TRUE(labelTexts(trouble).contains(u"Setting up Sensor..."_s));
    EXPECT_FALSE(buttonNamed(trouble, u"Reset Downloader Override"_s));

    // The true flag marks an updated engine in place of the bundled one, which is what gives the
    // reset button something to undo.
    world.services.engine = DownloaderEngineStatus::ready(u"2026.07.04"_s, true);
    world.services.publish();
    settle();
    kit::Button* reset = buttonNamed(page->card(SettingsView::troubleshooting), u"Reset Downloader Override"_s);
    ASSERT_TRUE(reset);
    reset->click();
    buttonNamed(page->card(SettingsView::troubleshooting), u"Check Downloader"_s)->click();
    // Looked up again instead of reusing the first pointer, since a click may rebuild the card.
    // Both clicks have to reach the services, hence the count of 2 below.
    buttonNamed(page->card(SettingsView::troubleshooting), u"Check Downloader"_s)->click();
    EXPECT_EQ(world.services.calls.count(u"requestEngineCheck"_s), 2);
    EXPECT_TRUE(world.services.calls.contains(u"resetEngineOverride"_s));
}

// A troubleshooting message that appears while the page is open reads as an alert (announced when it shows),
// once: the card is rebuilt for other changes without saying it again; one there when the page opens is plain.
TEST(SettingsView, AMessageThatAppearsIsAnnouncedOnce)
{
    SettingsWorld world;
    // Gives NoRole when the card has no note, so a missing note fails the comparison instead of
    // crashing.
    const auto roleOfNote = [](QWidget* card) {
        const auto notes = card->findChildren<InfoNote*>();
        return notes.isEmpty() ? QAccessible::NoRole : QAccessible::queryAccessibleInterface(notes.first())->role();
    };
    auto page = world.page();
    page->show();
    // The page must be open and settled before the message is set; a message already there at
    // opening would count as old.
    settle();
    world.services.state.setupMessage = u"Setting up Sensor..."_s;
    world.services.publish();
    settle();
    // value(0) is null for an empty list and the query then returns null, so a missing note is
    // caught by the assertion below.
    QAccessibleInterface* note = QAccessible::queryAccessibleInterface(
        page->card(SettingsView::troubleshooting)->findChildren<InfoNote*>().value(0));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->role(), QAccessible::AlertMessage);
    EXPECT_EQ(note->text(QAccessible::Name), u"Setting up Sensor..."_s);
    // Changes another part of the card while the message stays the same, which forces a rebuild
    // without news to announce.
    world.services.state.installerBusy = true;
    world.services.publish();
    settle();
    EXPECT_TRUE(buttonNamed(page->card(SettingsView::troubleshooting), u"Restoring..."_s)) << "rebuilt";
    EXPECT_EQ(roleOfNote(page->card(SettingsView::troubleshooting)), QAccessible::Client);

    // This page is built with the message already in place, so its note must not be an alert.
    auto another = world.page();
    EXPECT_EQ(roleOfNote(another->card(SettingsView::troubleshooting)), QAccessible::Client);
}

TEST(SettingsView, CheckAgainConfirmsForAMoment)
{
    int runs = 0;
    // The row is tested alone, without page or services, and is never shown; the checks therefore
    // use isHidden, not isVisible.
    PermissionSettingsRow::Fields fields;
    fields.title = u"Accessibility"_s;
    fields.status = u"Active"_s;
    fields.isReady = true;
    fields.secondaryTitle = u"Check Again"_s;
    fields.secondaryAction = [&runs] { ++runs; };
    fields.primaryTitle = u"Open Settings"_s;
    fields.primaryDisabled = true;
    PermissionSettingsRow row(fields);
    EXPECT_FALSE(row.primaryButton()->isEnabled());
    row.checkButton()->click();
    // The action runs within the click itself, not after the confirmation moment is over.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(row.justChecked());
    // The two buttons trade places: one is hidden exactly while the other is not.
    EXPECT_TRUE(row.checkButton()->isHidden());
    EXPECT_FALSE(row.checkedButton()->isHidden());
    // The row returns to its first state by itself; three seconds is the longest the test waits
    // for that.
    EXPECT_TRUE(waitFor([&] { return !row.justChecked(); }, 3000));
    EXPECT_FALSE(row.checkButton()->isHidden());

    PermissionSettingsRow::Fields info = fields;
    // Both titles and the action are still set in the copied fields, so the missing buttons come
    // from isInfo alone.
    info.isInfo = true;
    PermissionSettingsRow informational(info);
    EXPECT_TRUE(informational.findChildren<kit::Button*>().isEmpty());
    // When the first argument is true, the second makes no difference to the tint.
    EXPECT_EQ(PermissionSettingsRow::tileTint(true, true), PermissionSettingsRow::tileTint(true, false));
}

TEST(SettingsView, AudioAndStartupSwitches)
{
    SettingsWorld world;
    auto page = world.page();
    auto toggles = page->card(SettingsView::audio)->findChildren<ToggleRow*>();
    ASSERT_EQ(toggles.size(), 2);
    ToggleRow* own = toggles[0];
    EXPECT_FALSE(own->isOn()) << "absent preference: Use Tolvane volume is off";
    // Off, the volume slider is drawn as a disabled one, yet still takes a change; on, it is drawn active.
    auto* slider = page->card(SettingsView::audio)->findChild<QSlider*>();
    ASSERT_TRUE(slider);
    // The colour is taken from the slider's own palette, so the comparison holds under any theme.
    const QColor disabledFill = QApplication::palette(slider).color(QPalette::Disabled, QPalette::Highlight);
    EXPECT_EQ(slider->palette().color(QPalette::Active, QPalette::Highlight), disabledFill);
    // Only the colours say "disabled": the widget itself stays enabled, or it would not accept a
    // change.
    EXPECT_TRUE(slider->isEnabled());
    own->toggle()->click();
    // The switch is the inverse of the stored key: turning "Use Tolvane volume" on writes
    // useGlobalAppVolume as false.
    EXPECT_EQ(world.preferences.boolValue(prefkeys::useGlobalAppVolume), false);
    settle();
    // Fetched again because the card may have been rebuilt by the switch.
    slider = page->card(SettingsView::audio)->findChild<QSlider*>();
    EXPECT_EQ(slider->palette().color(QPalette::Active, QPalette::Highlight), kit::colors::ink());

    QWidget* startup = page->card(SettingsView::startup);
    auto* tray = startup->findChild<ToggleRow*>(u"ShowTrayIcon"_s);
    ASSERT_TRUE(tray);
    EXPECT_TRUE(tray->isOn());
    // The note belongs to the tray icon being off, so there is none yet; after the click below
    // there is exactly one.
    EXPECT_TRUE(startup->findChildren<InfoNote*>().isEmpty());
    tray->toggle()->click();
    settle();
    EXPECT_EQ(world.preferences.boolValue(prefkeys::showMenuBarIcon), false);
    EXPECT_EQ(page->card(SettingsView::startup)->findChildren<InfoNote*>().size(), 1);

    // From here on the scripted services refuse to register the start at login.
    world.services.launchFails = true;
    auto* launch = page->card(SettingsView::startup)->findChild<ToggleRow*>(u"LaunchAtStartup"_s);
    launch->toggle()->click();
    settle();
    // The request did go out, so the switch being off below is the answer to the failure and not a
    // click that was lost.
    EXPECT_TRUE(world.services.calls.contains(u"setLaunchAtStartup 1"_s));
    EXPECT_FALSE(page->card(SettingsView::startup)->findChild<ToggleRow*>(u"LaunchAtStartup"_s)->isOn())
        << "a failed registration leaves the switch off";
}

TEST(SettingsView, AppUpdatesCard)
{
    {
        // No release key: the card informs and offers nothing, wherever Tolvane runs from.
        SettingsWorld world(false, false);
        auto page = world.page();
        QWidget* updates = page->card(SettingsView::updates);
        EXPECT_TRUE(labelTexts(updates).contains(u"Never"_s));
        EXPECT_TRUE(labelTexts(updates).contains(u"Version 1.0.0"_s));
        for (const QString& name : {u"CheckForUpdates"_s, u"AutomaticUpdates"_s, u"MoveToApplications"_s})
            EXPECT_FALSE(updates->findChild<QWidget*>(name)) << name.toStdString();
    }
    SettingsWorld world(true, true);
    auto page = world.page();
    auto* automatic = page->card(SettingsView::updates)->findChild<ToggleRow*>(u"AutomaticUpdates"_s);
    ASSERT_TRUE(automatic);
    automatic->toggle()->click();
    // One switch governs two settings: checking for updates and downloading them.
    EXPECT_TRUE(world.updater->controller().automaticallyChecksForUpdates());
    EXPECT_TRUE(world.updater->controller().automaticallyDownloadsUpdates());
    settle();
    ASSERT_TRUE(page->card(SettingsView::updates)->findChild<QWidget*>(u"CheckForUpdates"_s));
    // No version has been found yet, so there is nothing to install.
    EXPECT_FALSE(page->card(SettingsView::updates)->findChild<QWidget*>(u"InstallUpdate"_s));
    SoftwareUpdateManager::State state;
    // A version is known while another check runs. The check button must be blocked by that, but
    // the install button must not.
    state.availableVersion = u"1.2.0"_s;
    state.availableReleaseNotes = u"   "_s;
    state.isChecking = true;
    state.statusMessage = u"Checking for updates…"_s;
    world.updater->setStateForPreview(state);
    settle();
    QWidget* updates = page->card(SettingsView::updates);
    auto* check = qobject_cast<kit::Button*>(updates->findChild<QWidget*>(u"CheckForUpdates"_s));
    ASSERT_TRUE(check);
    EXPECT_EQ(check->text(), u"Checking..."_s);
    EXPECT_FALSE(check->isEnabled());
    auto* install = updates->findChild<QWidget*>(u"InstallUpdate"_s);
    ASSERT_TRUE(install);
    EXPECT_TRUE(install->isEnabled());
    EXPECT_TRUE(updates->findChild<QWidget*>(u"ReleaseNotes"_s)) << "whitespace notes still show the box";
}

TEST(SettingsView, MoveToTheInstallFolder)
{
    // A configured updater running from Downloads, which is the case in which the card offers the
    // move.
    SettingsWorld world(false, true);
    const QString source = world.base + u"/Downloads/Tolvane"_s;
    // The folder being moved has to exist on disk; an empty program file is enough, as nothing
    // here runs it.
    QDir().mkpath(source + u"/bin"_s);
    QFile program(source + u"/bin/tolvane"_s);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    QDir().mkpath(world.base + u"/local-opt/Tolvane"_s); // an older copy is already there
    auto page = world.page();
    ASSERT_TRUE(page->card(SettingsView::updates)->findChild<QWidget*>(u"MoveToApplications"_s));
    page->confirmMoveToApplications();
    // The attempt ends in instructions for moving by hand. The checks below follow from that: the
    // button gives way to one note, and no program is launched.
    ASSERT_TRUE(waitFor([&] { return page->showManualMoveSteps(); }, 5000));
    settle();
    EXPECT_FALSE(page->card(SettingsView::updates)->findChild<QWidget*>(u"MoveToApplications"_s));
    EXPECT_EQ(page->card(SettingsView::updates)->findChildren<InfoNote*>().size(), 1);
    EXPECT_EQ(world.launches, 0);
    // The target folder was created empty, so a count of 0 shows that no part of the copy was left
    // in it.
    EXPECT_EQ(QDir(world.base + u"/local-opt/Tolvane"_s).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);
}

TEST(SettingsRows, LegalRowTargets)
{
    QList<QUrl> opened;
    // The handlers apply to the whole process, so the earlier ones are kept and put back at the
    // end; later tests would otherwise call a lambda whose list no longer exists.
    const auto previous = workspace::setHandlers({[&opened](const QUrl& url) {
                                                      opened << url;
                                                      return true;
                                                  },
                                                  {}});
    // With neither address nor action the given title "Open" is replaced and the button disabled.
    LegalSupportRow none(u"doc.text.fill"_s, u"Terms"_s, u"…"_s, u"Open"_s, QString());
    EXPECT_FALSE(none.button()->isEnabled());
    EXPECT_EQ(none.button()->text(), u"Unavailable"_s);
    int runs = 0;
    // An action makes up for the empty address.
    LegalSupportRow action(u"doc.text.fill"_s, u"Terms"_s, u"…"_s, u"Open"_s, QString(), [&runs] { ++runs; });
    EXPECT_EQ(action.button()->text(), u"Open"_s);
    action.button()->click();
    EXPECT_EQ(runs, 1);
    LegalSupportRow link(u"doc.text.fill"_s, u"Terms"_s, u"…"_s, u"Open"_s, u"https://tolvane.invalid/terms"_s);
    link.button()->click();
    // The space and the bare percent signs make this an invalid URL. The row looks only at whether
    // there is an address, so the button is enabled, and the fault shows when it is clicked:
    // nothing is opened.
    LegalSupportRow broken(u"doc.text.fill"_s, u"Terms"_s, u"…"_s, u"Open"_s, u"https://exa mple/%%"_s);
    EXPECT_TRUE(broken.button()->isEnabled());
    broken.button()->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://tolvane.invalid/terms"_s)});
    workspace::setHandlers(previous);
}

TEST(AboutView, FallbacksAndLinks)
{
    AboutView::Options options;
    // Only the version is given, so the build number has to fall back.
    options.info = {{u"CFBundleShortVersionString"_s, u"2.4.0"_s}};
    AboutView page(options);
    const QStringList texts = labelTexts(&page);
    EXPECT_TRUE(texts.contains(u"2.4.0"_s));
    EXPECT_TRUE(texts.contains(u"-"_s)) << "no build number: a dash";
    EXPECT_TRUE(texts.contains(u"Quick tools for desktop, Dock, sleep, cleaning, disks, and Trash."_s));
    // Affects only the page built next. The name is put into the sentence in lower case: "Panel"
    // appears as "panel".
    options.dockName = u"Panel"_s; // a desktop whose bar is a panel
    // The temporary page lives until the end of this statement, which is long enough because
    // labelTexts returns copies of the strings.
    EXPECT_TRUE(labelTexts(std::make_unique<AboutView>(options).get())
                    .contains(u"Quick tools for desktop, panel, sleep, cleaning, disks, and Trash."_s));
    const auto tiles = page.findChildren<AboutLinkButton*>();
    ASSERT_EQ(tiles.size(), 6);
    for (const AboutLinkButton* tile : tiles)
        EXPECT_FALSE(tile->isEnabled()) << tile->text().toStdString() << ": no address, coming soon";

    QList<QUrl> opened;
    // Records links instead of opening a browser; as in LegalRowTargets, the former handlers must
    // be restored.
    const auto previous = workspace::setHandlers({[&opened](const QUrl& url) {
                                                      opened << url;
                                                      return true;
                                                  },
                                                  {}});
    AboutLinkButton site(u"Website"_s, u"https://tolvane.invalid"_s);
    EXPECT_TRUE(site.isEnabled());
    site.click();
    AboutLinkButton broken(u"Website"_s, u"https://exa mple/%%"_s);
    EXPECT_TRUE(broken.isEnabled());
    broken.click();
    // One entry only: the valid link arrived and the broken one was dropped without reaching the
    // handler.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://tolvane.invalid"_s)});
    workspace::setHandlers(previous);
}

TEST(SettingsView, ASwitchThatRebuildsItsCardKeepsTheFocusAndTheTabOrder)
{
    SettingsWorld world;
    auto page = world.page();
    page->resize(900, 1400);
    page->show();
    QApplication::setActiveWindow(page.get());
    // Focus can be tested only in an active window, so the test stops here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));

    // The page's Tab stops, card by card in the order the cards stand.
    auto cardsInTabOrder = [&] {
        QList<int> order;
        for (QWidget* stop : kit::accessibility::tabStops(page.get())) {
            for (int which = 0; which < SettingsView::cardCount; ++which) {
                QWidget* card = page->card(SettingsView::Card(which));
                if (card && card->isAncestorOf(stop))
                    order.append(which);
            }
        }
        return order;
    };
    for (const QString& name : {u"ShowTrayIcon"_s, u"LaunchAtStartup"_s}) {
        SCOPED_TRACE(name.toStdString());
        // Valid only until settle: the key press makes the page rebuild the card, so the switch is
        // looked up by name again afterwards.
        QWidget* before = page->card(SettingsView::startup)->findChild<ToggleRow*>(name)->toggle();
        QApplication::setActiveWindow(page.get());
        before->setFocus(Qt::TabFocusReason);
        // Space toggles the focused switch as a keyboard user would, so the focus is inside the
        // card when it is replaced.
        QTest::keyClick(before, Qt::Key_Space);
        settle();
        ToggleRow* after = page->card(SettingsView::startup)->findChild<ToggleRow*>(name);
        ASSERT_TRUE(after);
        // (The switch's halo may hold the application's focus a moment; the window's focus is what returns.)
        EXPECT_EQ(page->focusWidget(), after->toggle()) << "the focus stays on the switch";
        QList<int> order = cardsInTabOrder();
        QStringList cardsText;
        for (int which : order)
            cardsText << QString::number(which);
        // is_sorted accepts equal neighbours, so repeated numbers are fine. New controls that
        // joined the end of the Tab chain would give something like 0 1 3 2 and fail.
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()))
            << "the rebuilt card keeps its place in Tab order: " << cardsText.join(u' ').toStdString();
    }
}
