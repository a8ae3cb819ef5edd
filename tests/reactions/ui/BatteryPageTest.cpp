/*
 * Drives the battery page through its widgets and through the power monitor behind it, then checks
 * the outcome on the other side: clicks have to reach the monitor, and changes in the monitor have
 * to reach the cards. A scripted power source replaces the hardware and a scripted chooser
 * replaces the file dialog, while settings go to a file in a temporary folder. An import finishes
 * some time after the call that starts it, so the sound test waits for the title sheet before each
 * next step. It needs ffmpeg to make its input files and is skipped without it.
 */
#include "reactions/ui/BatteryView.h"

#include "TestSupport.h"
#include "kit/Cards.h"
#include "kit/KitLabel.h"
#include "kit/MacToggle.h"
#include "kit/Rows.h"
#include "platform/Choosers.h"
#include "platform/Preferences.h"
#include "reactions/BatteryAudioCoordinator.h"
#include "reactions/CustomSounds.h"
#include "reactions/PowerMonitor.h"
#include "reactions/SoundManager.h"
#include "reactions/ui/BatterySettingRows.h"
#include "standins/ScriptedPowerSource.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;
using namespace Qt::StringLiterals;

namespace {

// Builds a shown page on top of its services. Members are destroyed in reverse order of
// declaration, so the view goes first, then the monitor it refers to, and last the audio
// coordinator, sound manager and preferences that were handed out by reference. Keep that order
// when adding members.
struct BatteryFixture {
    explicit BatteryFixture(bool battery = true)
        : preferences(QDir(makeTempFolder(u"Prefs"_s)).filePath(u"p.json"_s)), sound(preferences)
    {
        // The snapshot has to be set before the source is moved into the monitor, because the
        // fixture keeps no pointer to it afterwards.
        auto source = std::make_unique<ScriptedPowerSource>();
        PowerSnapshot snapshot;
        snapshot.hasInternalBattery = battery;
        // Without a battery the percentage is absent rather than 0, so "no reading" can't be
        // confused with an empty battery.
        snapshot.batteryPercent = battery ? std::optional(55) : std::nullopt;
        source->setSnapshot(snapshot);
        power = std::make_unique<PowerMonitor>(preferences, std::move(source), audio);
        // Switched on here so that tests start from the active state; the master switch test
        // relies on its first click turning reactions off.
        power->setChargeReactionsEnabled(true);
        view = std::make_unique<BatteryView>(*power, sound);
        view->resize(1000, 1400);
        view->show();
    }
    // Asks whether the widget would be visible given the page as its ancestor, so the answer
    // follows hide and show calls inside the page and not the state of the desktop window.
    bool shown(QWidget* w) const { return w->isVisibleTo(view.get()); }
    // Finds the card by its event and not by position. The result is null when the page has no
    // such card, as on a machine without a battery, so callers use it only with the default
    // fixture.
    BatteryEventCard* card(ChargeEvent event) const
    {
        for (BatteryEventCard* c : view->eventCards())
            if (c->event() == event)
                return c;
        return nullptr;
    }

    Preferences preferences;
    // Both callbacks do nothing, so no sound is played whatever the monitor triggers.
    BatteryAudioCoordinator audio{[](const QString&, ChargeEvent, double) {}, [] {}};
    SoundManager sound;
    std::unique_ptr<PowerMonitor> power;
    std::unique_ptr<BatteryView> view;
};

// Writes a one-second 440 Hz tone. ffmpeg picks the format from the extension in the name, which
// is how the same call yields both a WAV and an MP3.
QString makeSound(const QString& folder, const QString& name)
{
    const QString path = folder + u'/' + name;
    runCommand(u"ffmpeg"_s,
               {u"-v"_s, u"quiet"_s, u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=frequency=440:duration=1"_s, path});
    return path;
}

} // namespace

TEST(BatteryPage, CardsInPageOrderAndOnlyTheMilestoneHasALevel)
{
    BatteryFixture f;
    QStringList titles;
    for (BatteryEventCard* card : f.view->eventCards()) {
        titles << card->card()->titleLabel()->text();
        // Checks both directions at once: the percentage card must have a milestone part, and a
        // card for another event must not.
        EXPECT_EQ(card->milestone() != nullptr, card->event() == ChargeEvent::batteryPercentage);
    }
    EXPECT_EQ(titles, (QStringList{u"Plugged In"_s, u"Unplugged"_s, u"Low Battery"_s, u"Battery Milestone"_s}));
    EXPECT_EQ(f.view->statusLabel()->text(), u"Battery sound cues are active."_s);
    EXPECT_FALSE(f.shown(f.view->offNote()));
}

TEST(BatteryPage, NoBatteryShowsOnlyTheNotice)
{
    // The view reads the battery state from the snapshot given before it was built, so the missing
    // battery has to be chosen in the constructor.
    BatteryFixture f(false);
    EXPECT_TRUE(f.view->eventCards().isEmpty());
    EXPECT_TRUE(f.shown(f.view->noBatteryNote()));
    EXPECT_FALSE(f.shown(f.view->masterSwitch()));
}

TEST(BatteryPage, MasterOffDisablesTheSettingsButNotTheSounds)
{
    BatteryFixture f;
    // Goes through the widget, so the chain from switch to monitor and back to the status text is
    // covered, not just the monitor's setter.
    f.view->masterSwitch()->click();
    EXPECT_FALSE(f.power->chargeReactionsEnabled());
    EXPECT_EQ(f.view->statusLabel()->text(), u"Battery sound cues are paused."_s);
    EXPECT_TRUE(f.shown(f.view->offNote()));
    for (BatteryEventCard* card : f.view->eventCards()) {
        EXPECT_DOUBLE_EQ(card->cardOpacity(), 0.82);
        EXPECT_DOUBLE_EQ(card->settingsOpacity(), 0.55);
        EXPECT_FALSE(card->enabledRow()->isEnabled());
        EXPECT_FALSE(card->repeatRow()->isEnabled());
        if (card->milestone()) {
            EXPECT_FALSE(card->milestone()->isEnabled());
        }
        // Volume and sound choice stay usable while reactions are paused, so a user can still
        // prepare them.
        EXPECT_TRUE(card->volumeRow()->isEnabled());
        EXPECT_TRUE(card->soundControls()->isEnabled());
    }
    // The second click has to undo the dimming and the disabling, which shows that both follow the
    // switch and aren't set once.
    f.view->masterSwitch()->click();
    EXPECT_DOUBLE_EQ(f.view->eventCards().first()->cardOpacity(), 1.0);
    EXPECT_TRUE(f.view->eventCards().first()->repeatRow()->isEnabled());
}

// Surrounding white space is trimmed before the check, inner line breaks are kept, and the limit
// of 40 counts user-perceived characters. The 41-character cases expect an error, so their title
// isn't compared.
TEST(BatteryPage, TitleRule)
{
    const QString e = u"e\u0301"_s; // one user-perceived character of two code points
    // Three emoji joined by two zero-width joiners: five code points and eight UTF-16 units, but
    // one perceived character. Forty of them are 320 units in a QString and still have to pass, so
    // a check on QString::size() would fail here.
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    struct Case {
        QString input;
        QString title;
        QString error;
    } cases[] = {
        {u"  Beep\t "_s, u"Beep"_s, {}},
        {u"   "_s, {}, u"Please enter a title."_s},
        {QString(40, u'a'), QString(40, u'a'), {}},
        {QString(41, u'a'), QString(41, u'a'), u"Title must be 40 characters or fewer."_s},
        {e.repeated(40), e.repeated(40), {}},
        {family.repeated(40), family.repeated(40), {}},
        {family.repeated(41), family.repeated(41), u"Title must be 40 characters or fewer."_s},
        {u" a\nb "_s, u"a\nb"_s, {}},
    };
    for (const Case& c : cases) {
        const TitleCheck check = checkCustomTitle(c.input);
        EXPECT_EQ(check.error, c.error) << c.input.toStdString();
        if (c.error.isEmpty()) {
            EXPECT_EQ(check.title, c.title) << c.input.toStdString();
        }
    }
    EXPECT_EQ(graphemeCount(e.repeated(3)), 3);
}

TEST(BatteryPage, RepeatRowsAndCustomDelay)
{
    BatteryFixture f;
    BatteryEventCard* card = f.card(ChargeEvent::chargerConnected);
    EXPECT_EQ(card->volumeRow()->shownPercent(), u"10%"_s);
    // 0.125 is 12.5 percent, and the half is rounded up to 13.
    EXPECT_EQ(BatteryVolumeRow::percentText(0.125), u"13%"_s);
    EXPECT_EQ(card->repeatRow()->repeatStepper()->labelText(), u"1×"_s);
    // One play is the minimum, so the minus button is already disabled at the default count.
    EXPECT_FALSE(card->repeatRow()->repeatStepper()->decrementButton()->isEnabled());
    EXPECT_FALSE(f.shown(card->repeatRow()->customPart()));
    // Set on the monitor and not through the row, so the custom part can only appear if the card
    // follows the monitor's changes.
    f.power->setRepeatIntervalPreset(RepeatIntervalPreset::custom, ChargeEvent::chargerConnected);
    EXPECT_TRUE(f.shown(card->repeatRow()->customPart()));
    card->validateCustomDelay(false, 1);
    // Zero is refused with a message and the stepper stays at the last valid value, 1.
    card->validateCustomDelay(false, 0);
    EXPECT_EQ(card->customIntervalError(), u"Custom delay can't be 0 seconds."_s);
    EXPECT_EQ(card->repeatRow()->secondsStepper()->value(), 1);
    EXPECT_EQ(card->repeatRow()->validationLabel()->text(), u"Custom delay can't be 0 seconds."_s);
    // Stepping from 1 to 2 gives a valid delay again, which clears the error and stores 2 in the
    // monitor.
    card->repeatRow()->secondsStepper()->step(1);
    EXPECT_FALSE(card->customIntervalError());
    EXPECT_EQ(f.power->customRepeatSeconds(ChargeEvent::chargerConnected), 2);
}

TEST(BatteryPage, CancelledReplacementKeepsTheEarlierSound)
{
    if (!haveProgram(u"ffmpeg"_s))
        GTEST_SKIP() << "ffmpeg is needed to make test sounds";
    const QString folder = makeTempFolder(u"Sounds"_s);
    const QString first = makeSound(folder, u"first.wav"_s);
    const QString second = makeSound(folder, u"second.mp3"_s);
    ScriptedFileChooser chooser;
    // The shared chooser has to be replaced before a picker is presented, since the answers queued
    // below belong to this object.
    FileChooser::setShared(&chooser);
    BatteryFixture f;
    BatteryEventCard* card = f.card(ChargeEvent::lowBattery);

    // First import: the sheet offers the card title; Save stores path and trimmed title.
    chooser.enqueue({first});
    card->presentSoundPicker();
    card->presentSoundPicker(); // one panel only
    ASSERT_TRUE(waitFor([&] { return card->showingTitleEntry(); }));
    EXPECT_EQ(chooser.requests().size(), 1u);
    EXPECT_EQ(card->titleInput(), u"Low Battery"_s);
    ASSERT_NE(card->titleSheet(), nullptr);
    EXPECT_EQ(card->titleSheet()->windowModality(), Qt::WindowModal);
    card->setTitleInput(QString(41, u'x'));
    card->saveCustomTitle();
    // A rejected title keeps the sheet open, so the user can correct it without choosing the file
    // again.
    EXPECT_EQ(card->titleError(), u"Title must be 40 characters or fewer."_s);
    EXPECT_TRUE(card->showingTitleEntry());
    card->setTitleInput(u"  Beep  "_s);
    // Emits the field's signal directly, which stands for pressing Return and has to save just as
    // saveCustomTitle does.
    card->titleSheet()->field()->returnPressed();
    EXPECT_FALSE(card->showingTitleEntry());
    const QString stored = f.power->customSoundPath(ChargeEvent::lowBattery);
    // The stored copy is named after the event and keeps just the extension of the chosen file:
    // first.wav becomes low_battery_custom.wav.
    EXPECT_TRUE(stored.endsWith(u"/Sounds/Charge/low_battery_custom.wav"_s)) << stored.toStdString();
    EXPECT_TRUE(QFile::exists(stored));
    EXPECT_EQ(f.power->customTitle(ChargeEvent::lowBattery), u"Beep"_s);
    EXPECT_EQ(card->soundRowTitle(), u"Beep"_s);
    EXPECT_EQ(card->soundRowDetail(), u"Custom sound"_s);

    // Replacement cancelled: the staged copy goes, the earlier sound and its title stay.
    chooser.enqueue({second});
    card->presentSoundPicker();
    ASSERT_TRUE(waitFor([&] { return card->showingTitleEntry(); }));
    // With a custom sound in place the sheet offers its stored title, no longer the card's own.
    EXPECT_EQ(card->titleInput(), u"Beep"_s);
    // Read before cancelling, while the card still has a pending file to name.
    const QString staged = card->pendingFilePath();
    EXPECT_TRUE(QFile::exists(staged));
    card->cancelTitleEntry();
    EXPECT_FALSE(QFile::exists(staged));
    EXPECT_TRUE(QFile::exists(stored));
    EXPECT_EQ(f.power->customSoundPath(ChargeEvent::lowBattery), stored);
    EXPECT_TRUE(card->customSoundPresent());

    // Replacement saved: the new file takes the event's name and the old one goes.
    chooser.enqueue({second});
    card->presentSoundPicker();
    ASSERT_TRUE(waitFor([&] { return card->showingTitleEntry(); }));
    card->setTitleInput(u"Chime"_s);
    card->saveCustomTitle();
    const QString replaced = f.power->customSoundPath(ChargeEvent::lowBattery);
    EXPECT_TRUE(replaced.endsWith(u"/Sounds/Charge/low_battery_custom.mp3"_s)) << replaced.toStdString();
    EXPECT_TRUE(QFile::exists(replaced));
    // The extension differs, so the MP3 doesn't overwrite the WAV; the old file has to be deleted
    // separately, leaving one file in the folder.
    EXPECT_FALSE(QFile::exists(stored));
    EXPECT_EQ(QDir(QFileInfo(replaced).absolutePath()).entryList(QDir::Files).size(), 1);

    // Remove clears path and title.
    card->deleteCustomSound();
    EXPECT_FALSE(QFile::exists(replaced));
    EXPECT_TRUE(f.power->customSoundPath(ChargeEvent::lowBattery).isEmpty());
    EXPECT_TRUE(f.power->customTitle(ChargeEvent::lowBattery).isEmpty());
    // The chooser is a local object, so the shared pointer must be cleared before the test ends.
    FileChooser::setShared(nullptr);
}

// A stepper reads as a spin button named by its row, with its value; increase and decrease step it, within
// its range, as + and − do.
TEST(BatteryPage, SteppersReadAsSpinButtonsThatStep)
{
    BatteryFixture f;
    ValueStepper* stepper = f.card(ChargeEvent::chargerConnected)->repeatRow()->repeatStepper();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(stepper);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::SpinBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Repeat sound"_s);
    // The count is exposed as the accessible description, in the same form as the visible label.
    EXPECT_EQ(accessible->text(QAccessible::Description), u"1×"_s);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()));
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::decreaseAction()));

    actions->doAction(QAccessibleActionInterface::decreaseAction()); // at its minimum: nothing
    EXPECT_EQ(f.power->repeatCount(ChargeEvent::chargerConnected), 1);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    actions->doAction(QAccessibleActionInterface::increaseAction());
    // The refused decrease left the count at 1, so two increases make 3.
    EXPECT_EQ(f.power->repeatCount(ChargeEvent::chargerConnected), 3);
    EXPECT_EQ(accessible->text(QAccessible::Description), u"3×"_s);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(stepper->value(), 2);

    // Its − and + stay buttons whose press steps.
    QAccessibleInterface* plus = QAccessible::queryAccessibleInterface(stepper->incrementButton());
    EXPECT_EQ(plus->role(), QAccessible::Button);
    plus->actionInterface()->doAction(QAccessibleActionInterface::pressAction()); // an animated click
    EXPECT_TRUE(waitFor([&] { return stepper->value() == 3; }, 2000));
}
