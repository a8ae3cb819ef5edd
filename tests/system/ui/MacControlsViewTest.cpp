/*
 * Drives the desktop controls page through its own widgets and checks that it agrees with the
 * services behind it. The fixture builds those services over a private state where logind and the
 * desktop back-end are missing, so several tests follow a click through a refused change to the
 * switch and its note. Others go the opposite way: a state set on a service, or a posted
 * notification, has to show on the page. Changes that settle within the click are checked at once,
 * and those that run on are awaited.
 */
#include "system/ui/MacControlsView.h"
#include "platform/NavigationNames.h"

#include "TestSupport.h"
#include "kit/KitColors.h"
#include "platform/JobService.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "reactions/BatteryAudioCoordinator.h"
#include "reactions/PowerMonitor.h"
#include "standins/ScriptedPowerSource.h"
#include "system/KeyboardLockService.h"
#include "system/MacControlService.h"
#include "system/ScreenCleanPresenter.h"
#include "system/SleepControlService.h"
#include "system/ui/MacControlsParts.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;
using namespace Qt::StringLiterals;

namespace {

// The page over services on a private state: no desktop back-end, no reachable logind, a scripted battery.
struct Fixture {
    // Members are made in the order of their declaration, so screenClean and jobs exist when
    // service takes them. power and view come last and are destroyed first, since the view works
    // on the services and the battery monitor declared above it.
    explicit Fixture(bool battery = true, bool trusted = true)
        : preferences(QDir(makeTempFolder(u"Prefs"_s)).filePath(u"p.json"_s)),
          service(screenClean, jobs, MacControlService::Options{u"none"_s, {}, false}),
          keyboardLock(KeyboardLockService::Options{[trusted] { return trusted; }, {}, false, {}})
    {
        // The snapshot is set before the move, since the monitor owns the source from then on.
        // Without a battery the percentage is empty, not 0.
        auto source = std::make_unique<ScriptedPowerSource>();
        PowerSnapshot snapshot;
        snapshot.hasInternalBattery = battery;
        snapshot.batteryPercent = battery ? std::optional(50) : std::nullopt;
        source->setSnapshot(snapshot);
        power = std::make_unique<PowerMonitor>(preferences, std::move(source), audio);
        view = std::make_unique<MacControlsView>(service, keyboardLock, *power, sleep);
        view->resize(1000, 900);
    }

    Preferences preferences;
    HeadlessScreenClean screenClean;
    JobService jobs;
    MacControlService service;
    KeyboardLockService keyboardLock;
    SleepControlService sleep;
    // Both callbacks do nothing, so a charge event has no effect outside the test.
    BatteryAudioCoordinator audio{[](const QString&, ChargeEvent, double) {}, [] {}};
    std::unique_ptr<PowerMonitor> power;
    std::unique_ptr<MacControlsView> view;
};

// Compares the whole label, case included, and gives nullptr when none matches.
QAbstractButton* buttonNamed(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

// The callers check the page right after this, so the notification has to be delivered within
// post().
void postTrashRequest() { NotificationCenter::shared().post(navigation::showEmptyTrashConfirmation); }

} // namespace

TEST(MacControlsView, AFailingSwitchStaysWhereItWasAndShowsTheMessage)
{
    Fixture f;
    f.view->show();
    // No logind here: keeping awake fails, so the switch must not move and the row shows the error.
    f.view->keepAwakeSwitch()->click();
    // Checked with no wait: without logind the change has failed by the time click() returns.
    EXPECT_FALSE(f.service.keepAwakeEnabled());
    EXPECT_FALSE(f.view->keepAwakeSwitch()->isChecked());
    // Fatal, because an empty note would equal an empty message and the text check below would
    // prove nothing.
    ASSERT_FALSE(f.service.keepAwakeMessage().isEmpty());
    EXPECT_TRUE(f.view->keepAwakeRow()->noteLabel()->isVisibleTo(f.view.get()));
    EXPECT_EQ(f.view->keepAwakeRow()->noteLabel()->text(), f.service.keepAwakeMessage());
    EXPECT_EQ(f.view->keepAwakeRow()->noteLabel()->color(), kit::colors::gold());

    // A desktop without a back-end shows why instead of a switch that could never work.
    EXPECT_FALSE(f.view->desktopIconsSwitch()->isVisibleTo(f.view.get()));
    EXPECT_EQ(f.view->desktopIconsRow()->noteLabel()->text(), u"Not available on this desktop."_s);
    EXPECT_FALSE(f.view->dockSwitch()->isVisibleTo(f.view.get()));
}

// A message that appears while the page is shown reads as an alert with its sentence (announced when it
// shows); one already there when the page opens stays plain, and a cleared one is silent again.
TEST(MacControlsView, MessagesThatAppearAreAnnounced)
{
    Fixture f;
    // The role and name are asked of the accessible interface, as a screen reader does, not of the
    // widget.
    const auto roleOf = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->role(); };
    const auto nameOf = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    f.service.setTrashMessage(u"Trash emptied successfully."_s);
    f.view->show();
    EXPECT_NE(roleOf(f.view->trashNote()), QAccessible::AlertMessage);

    f.view->keepAwakeSwitch()->click(); // fails: no logind here
    ASSERT_FALSE(f.service.keepAwakeMessage().isEmpty());
    EXPECT_EQ(roleOf(f.view->keepAwakeRow()->noteLabel()), QAccessible::AlertMessage);
    EXPECT_EQ(nameOf(f.view->keepAwakeRow()->noteLabel()), f.service.keepAwakeMessage());

    // Set on the service itself: no disk is needed, and the page has to follow the change.
    f.service.setEjectMessage(u"The disk could not be ejected."_s);
    EXPECT_EQ(roleOf(f.view->ejectNote()), QAccessible::AlertMessage);
    EXPECT_EQ(nameOf(f.view->ejectNote()), u"The disk could not be ejected."_s);
    f.service.setEjectMessage({});
    EXPECT_NE(roleOf(f.view->ejectNote()), QAccessible::AlertMessage);
}

TEST(MacControlsView, LidClosedAwakeSwitchIsDisabledWhileAChangeRuns)
{
    Fixture f;
    f.view->show();
    // Showing the page may leave it busy for a while, and a change while busy is ignored, so the
    // click waits its turn.
    ASSERT_TRUE(waitFor([&] { return !f.view->lidClosedAwakeBusy(); }));
    f.view->lidClosedAwakeSwitch()->click();
    // Checked before the test waits again, so the change is still open: busy, switch disabled, no
    // message yet.
    EXPECT_TRUE(f.view->lidClosedAwakeBusy());
    EXPECT_FALSE(f.view->lidClosedAwakeSwitch()->isEnabled());
    EXPECT_TRUE(f.view->lidClosedAwakeMessage().isEmpty());
    // A second change while busy is ignored.
    f.view->switchLidClosedAwake(false);
    ASSERT_TRUE(waitFor([&] { return !f.view->lidClosedAwakeBusy(); }));
    EXPECT_TRUE(f.view->lidClosedAwakeSwitch()->isEnabled());
    // logind is unreachable: the setting reads back as off and the row shows the returned message.
    EXPECT_FALSE(f.view->lidClosedAwakeEnabled());
    EXPECT_FALSE(f.view->lidClosedAwakeSwitch()->isChecked());
    EXPECT_FALSE(f.view->lidClosedAwakeMessage().isEmpty());
    EXPECT_EQ(f.view->lidClosedAwakeRow()->noteLabel()->color(), kit::colors::gold());
}

TEST(MacControlsView, WithoutBatteryTheLidRowIsANote)
{
    // No battery is taken for no lid, so the row gives way to a plain note, not an error.
    Fixture f(false);
    f.view->show();
    EXPECT_FALSE(f.view->lidClosedAwakeRow()->isVisibleTo(f.view.get()));
    ASSERT_TRUE(f.view->lidUnavailableNote()->isVisibleTo(f.view.get()));
    EXPECT_EQ(f.view->lidUnavailableNote()->message(), u"Lid-Closed Awake is available on laptops only."_s);
    EXPECT_FALSE(f.view->lidUnavailableNote()->isError());
}

TEST(MacControlsView, TrashConfirmationArrivesOnlyWhileThePageIsShown)
{
    // The home trash is the data folder plus /Trash, with its items under files. The file made
    // there shows later whether the trash was emptied.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Trash"_s;
    QDir().mkpath(trash + u"/files"_s);
    QFile file(trash + u"/files/old.txt"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    Fixture f;
    postTrashRequest();
    EXPECT_FALSE(f.view->showTrashConfirm());
    EXPECT_EQ(f.view->trashConfirmation(), nullptr);

    f.view->show();
    postTrashRequest();
    ASSERT_TRUE(f.view->showTrashConfirm());
    QMessageBox* box = f.view->trashConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), u"Emptying the Trash permanently deletes its contents. This cannot be undone."_s);
    buttonNamed(box, u"Cancel"_s)->click();
    EXPECT_FALSE(f.view->showTrashConfirm());
    EXPECT_TRUE(f.service.trashMessage().isEmpty());
    EXPECT_TRUE(QFile::exists(trash + u"/files/old.txt"_s));

    f.view->emptyTrashButton()->click();
    // The box is fetched again after the events have run, as the pointer from the cancelled round
    // must not be used any more.
    QApplication::processEvents();
    box = f.view->trashConfirmation();
    ASSERT_NE(box, nullptr);
    buttonNamed(box, u"Empty Trash"_s)->click();
    // The message is the sign that the emptying has ended; the file is looked for only after it.
    ASSERT_TRUE(waitFor([&] { return !f.service.trashMessage().isEmpty(); }));
    EXPECT_FALSE(QFile::exists(trash + u"/files/old.txt"_s));
    EXPECT_EQ(f.service.trashMessage(), u"Trash emptied successfully."_s);
    EXPECT_TRUE(f.view->trashNote()->isVisibleTo(f.view.get()));
    EXPECT_FALSE(f.view->trashNote()->isError());

    // Hidden again: the request is ignored.
    QApplication::processEvents();
    f.view->hide();
    postTrashRequest();
    EXPECT_FALSE(f.view->showTrashConfirm());
}

TEST(MacControlsView, KeyboardStripFollowsTheLock)
{
    // trusted is false here, so the lock refuses: the click must leave the switch off and put the
    // reason on the strip.
    Fixture f(true, false);
    f.view->show();
    // An empty strip keeps its height but draws nothing.
    EXPECT_EQ(f.view->keyboardStatus()->height(), 32);
    EXPECT_TRUE(f.view->keyboardStatus()->message().isEmpty());

    f.view->keyboardLockSwitch()->click();
    EXPECT_FALSE(f.view->keyboardLockSwitch()->isChecked());
    EXPECT_EQ(f.view->keyboardStatus()->message(), u"Keyboard Lock needs an X11 session."_s);
    EXPECT_TRUE(f.view->keyboardStatus()->isError());
    // Nothing on the strip opens a settings pane: the session, not a setting, decides.
    EXPECT_TRUE(f.view->keyboardStatus()->findChildren<QAbstractButton*>().isEmpty());
}

TEST(MacControlsView, ScreenCleanButtonShowsTheMode)
{
    Fixture f;
    f.view->show();
    EXPECT_EQ(f.view->screenCleanButton()->text(), u"Start"_s);
    // Turned on from the service, not the button, so the page has to pick up the change. While
    // active, the same button ends the mode.
    f.service.setScreenCleanActive(true);
    EXPECT_EQ(f.view->screenCleanButton()->text(), u"Active"_s);
    EXPECT_TRUE(f.view->screenCleanButton()->isDestructive());
    f.view->screenCleanButton()->click();
    EXPECT_FALSE(f.service.screenCleanActive());
    EXPECT_EQ(f.view->screenCleanButton()->text(), u"Start"_s);
}
