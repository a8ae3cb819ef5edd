/*
 * Exercises a settings page for knock reactions: its main switch, the choice between playing a
 * sound and taking a screenshot, and the import of a custom sound. Each test clicks widgets and
 * then compares the page's state with the stored preferences or with the services behind it. The
 * fixture fixes the hardware support, permission and desktop that the page sees, so results don't
 * depend on the machine running the tests. Choosing a file is asynchronous: a test queues an
 * answer, clicks, and waits until the picker is no longer being presented.
 */
#include "reactions/ui/VaduDeRuzView.h"

#include "TestSupport.h"
#include "kit/Buttons.h"
#include "kit/Cards.h"
#include "kit/MacToggle.h"
#include "platform/Choosers.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "system/HelperInstaller.h"
#include "system/KeyboardLockService.h"
#include "system/PermissionSetupService.h"
#include "system/SleepControlService.h"

#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;
using namespace Qt::StringLiterals;

namespace {

// Each service is built from the ones declared before it, and the view comes after all of them, so
// the declaration order is also the required construction order. The preview callback captures
// this, which ties the view to this one fixture object.
struct KnockFixture {
    KnockFixture()
        : preferences(QDir(makeTempFolder(u"Prefs"_s)).filePath(u"p.json"_s)),
          keyboardLock(KeyboardLockService::Options{[] { return false; }, {}, false, {}}), installer([] {
              // The options are filled in by a lambda called on the spot, because the installer
              // needs them in the initializer list. The prefix is a temporary folder, so the
              // installer looks there and not at the real system root.
              HelperInstaller::Options o;
              o.installPrefix = makeTempFolder(u"Root"_s);
              o.refreshOnCreation = false;
              return o;
          }())
    {
        PermissionSetupService::Options options;
        options.knockHardwareSupported = true;
        options.lidClosedAwakeApplicable = false;
        options.accessibilityApplicable = true;
        // No refresh on creation, so the status set below isn't first mixed with one read from the
        // host.
        options.refreshOnCreation = false;
        permissions = std::make_unique<PermissionSetupService>(preferences, keyboardLock, installer, sleep, options);
        // Starts with the permission missing, which is what makes the accessibility warning appear
        // in the screenshot test.
        permissions->setAccessibilityStatus(PermissionStatus::needed);
        // The desktop is passed in as classic and not detected, so the shortcuts shown are the
        // same on every machine.
        view = std::make_unique<VaduDeRuzView>(
            preferences, *permissions, ScreenshotDesktop::classic, [this](const QString& path) { previews << path; },
            [] {}, false);
        view->resize(1000, 1600);
        view->show();
    }
    bool shown(QWidget* w) const { return w->isVisibleTo(view.get()); }

    Preferences preferences;
    KeyboardLockService keyboardLock;
    HelperInstaller installer;
    SleepControlService sleep;
    std::unique_ptr<PermissionSetupService> permissions;
    std::unique_ptr<VaduDeRuzView> view;
    QStringList previews;
};

} // namespace

TEST(KnockPage, FirstRunState)
{
    KnockFixture f;
    EXPECT_FALSE(f.view->heroSwitch()->isChecked());
    EXPECT_EQ(f.view->heroPill()->text(), u"Off"_s);
    EXPECT_TRUE(f.view->playSoundCard()->isSelected());
    EXPECT_FALSE(f.view->screenshotCard()->isSelected());
    EXPECT_TRUE(f.view->builtInCard()->isSelected());
    EXPECT_FALSE(f.view->customCard()->isSelected());
    // With no file stored, the card says so and there is nothing to remove, hence the hidden
    // button in the next check.
    EXPECT_EQ(f.view->customCard()->stateText(), u"No custom sound set"_s);
    EXPECT_FALSE(f.shown(f.view->removeButton()));
    EXPECT_FALSE(f.shown(f.view->screenshotSection()));
    EXPECT_FALSE(f.shown(f.view->sensorNotice()));
    EXPECT_FALSE(f.shown(f.view->uploadErrorLabel()));

    // The hero switch writes the preference and the pill follows.
    f.view->heroSwitch()->click();
    EXPECT_EQ(f.preferences.boolValue(prefkeys::slapSoundsEnabled), true);
    EXPECT_EQ(f.view->heroPill()->text(), u"On"_s);

    // Preview with the built-in sound passes an empty path.
    f.view->preview();
    // A list holding one empty string, not an empty list: the callback must have run exactly once,
    // and its empty path stands for the built-in sound.
    EXPECT_EQ(f.previews, QStringList{QString()});

    f.view->setSensorNeedsAttention(true);
    EXPECT_TRUE(f.shown(f.view->sensorNotice()));
}

TEST(KnockPage, ScreenshotSectionListsTheSevenShortcuts)
{
    KnockFixture f;
    f.view->screenshotCard()->click();
    EXPECT_EQ(f.preferences.stringValue(prefkeys::knockAction), u"screenshot"_s);
    // Asserted, not merely expected, because the rows examined below belong to this section.
    ASSERT_TRUE(f.shown(f.view->screenshotSection()));
    const QStringList expected{u"Selected area to clipboard"_s, u"Selected area to file"_s,
                               u"Full screen to clipboard"_s,   u"Full screen to file"_s,
                               u"Window to clipboard"_s,        u"Window to file"_s,
                               u"Screenshot toolbar"_s};
    QStringList titles;
    QStringList marked;
    for (ScreenshotModeRow* row : f.view->screenshotRows()) {
        titles << ScreenshotModeRow::title(row->action());
        // Collects each marked row, so the comparison below fails both when no row is marked and
        // when a second one is.
        if (row->isSelected())
            marked << ScreenshotModeRow::title(row->action());
    }
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(marked, QStringList{u"Selected area to file"_s});
    // The keys shown are the ones the screenshot service posts on this desktop; GNOME's shared keys say so.
    EXPECT_EQ(ScreenshotModeRow::chord(ScreenshotAction::windowToClipboard, ScreenshotDesktop::classic),
              u"Ctrl + Alt + Print"_s);
    // Compares the label with the chord used for posting, over each pairing of action and desktop.
    // Only the spacing differs: "Ctrl+Alt+Print" is shown as "Ctrl + Alt + Print".
    for (ScreenshotAction action : allScreenshotActions()) {
        for (ScreenshotDesktop desktop :
             {ScreenshotDesktop::classic, ScreenshotDesktop::gnome, ScreenshotDesktop::kde, ScreenshotDesktop::xfce})
            EXPECT_EQ(ScreenshotModeRow::chord(action, desktop),
                      screenshotChord(action, desktop).text().replace(u'+', u" + "_s));
    }
    // Here the shortcut belongs to one action alone, so there is no note; on GNOME, below, two
    // full-screen actions share their keys and the note names the other one.
    EXPECT_TRUE(
        ScreenshotModeRow::sharedKeysNote(ScreenshotAction::windowToFile, ScreenshotDesktop::classic).isEmpty());
    EXPECT_EQ(
        ScreenshotModeRow::sharedKeysNote(ScreenshotAction::fullScreenToFile, ScreenshotDesktop::gnome),
        u"Same keys as “Full screen to clipboard” on this desktop: GNOME Screenshot decides what the capture does."_s);
    EXPECT_EQ(ScreenshotModeRow::description(ScreenshotAction::screenshotToolbar, ScreenshotDesktop::kde),
              u"Open Spectacle."_s);
    EXPECT_TRUE(f.shown(f.view->accessibilityWarning()));

    // Row 6 is the toolbar and row 1 the default, "Selected area to file". Choosing one has to
    // release the other, since a single action is stored.
    f.view->screenshotRows().at(6)->click();
    EXPECT_EQ(f.preferences.stringValue(prefkeys::screenshotAction), u"screenshotToolbar"_s);
    EXPECT_TRUE(f.view->screenshotRows().at(6)->isSelected());
    EXPECT_FALSE(f.view->screenshotRows().at(1)->isSelected());

    // Back to sound: the section goes, the stored shortcut stays.
    f.view->playSoundCard()->click();
    EXPECT_FALSE(f.shown(f.view->screenshotSection()));
    EXPECT_EQ(f.preferences.stringValue(prefkeys::screenshotAction), u"screenshotToolbar"_s);

    // Granted Accessibility hides the warning.
    f.view->setKnockAction(KnockAction::screenshot);
    f.permissions->setAccessibilityStatus(PermissionStatus::active);
    EXPECT_FALSE(f.shown(f.view->accessibilityWarning()));
}

TEST(KnockPage, CustomSoundImportSelectAndRemove)
{
    if (!haveProgram(u"ffmpeg"_s))
        GTEST_SKIP() << "ffmpeg is needed to make a test sound";
    const QString folder = makeTempFolder(u"Sounds"_s);
    const QString sound = folder + u"/beep.wav"_s;
    // The exit code is checked here, so a failed ffmpeg run stops the test at once and doesn't
    // show up later as a puzzling import error.
    ASSERT_EQ(
        runCommand(u"ffmpeg"_s,
                   {u"-v"_s, u"quiet"_s, u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=frequency=440:duration=1"_s, sound}),
        0);
    ScriptedFileChooser chooser;
    FileChooser::setShared(&chooser);
    KnockFixture f;

    // An empty list is the answer of a user who cancels.
    chooser.enqueue({});
    f.view->customCard()->click();
    // The text is read right after the click, before the answer has been handled, so it shows the
    // state in between.
    EXPECT_EQ(f.view->customCard()->stateText(), u"Opening picker..."_s);
    f.view->customCard()->click(); // a second tap while the picker is up does nothing
    ASSERT_TRUE(waitFor([&] { return !f.view->isPresentingCustomSoundPicker(); }));
    EXPECT_EQ(chooser.requests().size(), 1u);
    EXPECT_EQ(f.view->customCard()->stateText(), u"No custom sound set"_s);
    // Cancelling isn't a failure: the card returns to its earlier text and no error is shown.
    EXPECT_FALSE(f.view->uploadError());

    chooser.enqueue({sound});
    f.view->customCard()->click();
    ASSERT_TRUE(waitFor([&] { return !f.view->isPresentingCustomSoundPicker(); }));
    const QString stored = f.view->customSlapPath();
    // The file is copied under a fixed name, so beep.wav is stored as custom_slap.wav.
    ASSERT_TRUE(stored.endsWith(u"/Sounds/Slap/custom_slap.wav"_s)) << stored.toStdString();
    EXPECT_EQ(f.view->customCard()->stateText(), u"Selected · tap to replace"_s);
    EXPECT_TRUE(f.view->customCard()->isSelected());
    EXPECT_TRUE(f.shown(f.view->removeButton()));

    f.view->builtInCard()->click();
    // Switching to the built-in sound keeps the custom file; its card now shows the file name in
    // place of the selected text.
    EXPECT_EQ(f.view->customCard()->stateText(), u"custom_slap.wav"_s);
    f.view->customCard()->click(); // selects the file again without a chooser
    // Still two requests, one cancelled and one answered. A click on an unselected card with a
    // stored file only selects it; a click on a selected one opens the chooser to replace it.
    EXPECT_EQ(chooser.requests().size(), 2u);
    EXPECT_EQ(f.view->selectedSource(), u"custom"_s);

    // A rejected file shows its message; the earlier sound stays chosen.
    const QString text = folder + u"/notes.txt"_s;
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(text).open(QIODevice::WriteOnly);
    chooser.enqueue({text});
    f.view->customCard()->click();
    ASSERT_TRUE(waitFor([&] { return !f.view->isPresentingCustomSoundPicker(); }));
    EXPECT_EQ(f.view->uploadError(), u"Only MP3, WAV, M4A, or AAC files are supported."_s);
    EXPECT_TRUE(f.shown(f.view->uploadErrorLabel()));
    // The failed import must leave the current choice alone, so the copy made earlier is still in
    // use.
    EXPECT_TRUE(f.view->customSoundActive());

    // Removing deletes the stored copy, clears the path and falls back to the built-in sound, so
    // no choice is left pointing at a missing file.
    f.view->removeButton()->click();
    EXPECT_FALSE(QFile::exists(stored));
    EXPECT_TRUE(f.view->customSlapPath().isEmpty());
    EXPECT_TRUE(f.view->builtInCard()->isSelected());
    EXPECT_TRUE(f.shown(f.view->uploadErrorLabel())); // removal keeps the message
    // Clears the shared pointer while the local chooser still exists.
    FileChooser::setShared(nullptr);
}
