// Custom-sound checks, import and storage, and the lookup of the built-in sounds.
#include "TestSupport.h"

#include "platform/Choosers.h"
#include "platform/Log.h"
#include "reactions/BuiltInSounds.h"
#include "reactions/CustomSounds.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;
using namespace tolvane;

namespace {
// Renders a 440 Hz sine with ffmpeg, which picks the format from the path's extension. An existing
// file is overwritten, but the folder has to exist already; only exit code 0 counts as success.
bool makeTone(const QString& path, double seconds)
{
    return test::runCommand(u"ffmpeg"_s,
                            {u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                             u"sine=frequency=440:sample_rate=44100:duration=%1"_s.arg(seconds), path})
        == 0;
}

// Creates missing parent folders and truncates an existing file. A failed ASSERT in here leaves
// only this helper: the failure is recorded, but the calling test runs on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Hidden entries are listed too, so a leftover dot file from a copy would show up in the
// comparisons. Sorting by name keeps the expected lists independent of directory order.
QStringList names(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class CustomSounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so the cases can use makeTone
        // without asking for ffmpeg themselves.
        if (!test::haveProgram(u"ffmpeg"_s))
            GTEST_SKIP() << "ffmpeg is not installed";
        folder = test::makeTempFolder(u"custom"_s);
    }
    QString folder;
};

// Collects log lines for as long as it is in scope. The sink holds a pointer to this object, so it
// must not be copied or moved. The destructor sets an empty sink and restores no earlier one, so
// two captures must not overlap.
struct LogCapture {
    QStringList lines;
    LogCapture()
    {
        log::setSink([this](bool, const QString& line) { lines << line; });
    }
    ~LogCapture() { log::setSink({}); }
};
} // namespace

// The expected errors reveal the order of the checks: extension, size, decoding, length. A missing
// file shows the first two: as .aiff it fails on its extension, as .wav on its size, where an
// absent file is reported as tooLarge.
TEST_F(CustomSounds, ValidationRunsItsChecksInOrder)
{
    ASSERT_TRUE(makeTone(folder + u"/Sound.MP3"_s, 3));
    ASSERT_TRUE(makeTone(folder + u"/five.wav"_s, 5.0));
    // Only 0.1 s past the limit, so an allowance for encoder padding has to stay smaller than
    // that.
    ASSERT_TRUE(makeTone(folder + u"/long.wav"_s, 5.1));
    ASSERT_TRUE(makeTone(folder + u"/tone.m4a"_s, 1));
    ASSERT_TRUE(makeTone(folder + u"/five.mp3"_s, 5.0)); // the encoder pads it; the padding does not count
    ASSERT_TRUE(makeTone(folder + u"/five.m4a"_s, 5.0));
    ASSERT_TRUE(makeTone(folder + u"/long.mp3"_s, 5.1));
    writeBytes(folder + u"/text.wav"_s, "this is not audio\n");
    // The limit itself is still allowed and one byte more is not. Both files hold the same
    // undecodable zeros, so their different errors, unreadable and tooLarge, come from the size
    // alone.
    writeBytes(folder + u"/exact.mp3"_s, QByteArray(maximumCustomSoundBytes, '\0'));
    writeBytes(folder + u"/over.mp3"_s, QByteArray(maximumCustomSoundBytes + 1, '\0'));

    struct Case {
        QString name;
        std::optional<AudioUploadError> expected;
    } cases[] = {
        {u"Sound.MP3"_s, std::nullopt},
        {u"five.wav"_s, std::nullopt},
        {u"tone.m4a"_s, std::nullopt},
        {u"five.mp3"_s, std::nullopt},
        {u"five.m4a"_s, std::nullopt},
        {u"long.mp3"_s, AudioUploadError::tooLong},
        {u"long.wav"_s, AudioUploadError::tooLong},
        {u"text.wav"_s, AudioUploadError::unreadable},
        {u"exact.mp3"_s, AudioUploadError::unreadable}, // passes the size check, is no audio
        {u"over.mp3"_s, AudioUploadError::tooLarge},
        {u"missing.aiff"_s, AudioUploadError::invalidFormat}, // refused before its size is looked at
        {u"noextension"_s, AudioUploadError::invalidFormat},
        {u"missing.wav"_s, AudioUploadError::tooLarge},
    };
    for (const Case& c : cases) {
        const auto result = validateCustomSound(folder + u'/' + c.name);
        // An unexpected success turns into nullopt and shows as a mismatch, because error() may be
        // read only on a failed result. The other branch can stream error() directly: gtest
        // evaluates the message only when the check fails.
        if (c.expected)
            EXPECT_EQ(result ? std::nullopt : std::optional(result.error()), c.expected) << c.name.toStdString();
        else
            EXPECT_TRUE(result) << c.name.toStdString()
                                << " refused: " << errorDescription(result.error()).toStdString();
    }
    EXPECT_EQ(errorDescription(AudioUploadError::invalidFormat), u"Only MP3, WAV, M4A, or AAC files are supported."_s);
}

TEST_F(CustomSounds, CopyReplacesOnlyEntriesOfItsBaseName)
{
    const QString root = folder + u"/data"_s;
    const QString slap = root + u"/Sounds/Slap"_s;
    writeBytes(slap + u"/custom_slap.wav"_s, "old");
    writeBytes(slap + u"/custom_slap"_s, "bare");
    writeBytes(slap + u"/custom_slap.old.mp3"_s, "keep");
    writeBytes(slap + u"/notes.txt"_s, "keep");
    writeBytes(root + u"/Sounds/Charge/charger_connected_custom.mp3"_s, "keep");
    ASSERT_TRUE(makeTone(folder + u"/New.M4A"_s, 1));

    const auto stored = copyCustomSound(folder + u"/New.M4A"_s, u"Sounds/Slap"_s, u"custom_slap"_s, root);
    ASSERT_TRUE(stored);
    // The stored name joins the base name with the source's extension in lower case: New.M4A
    // becomes custom_slap.m4a.
    EXPECT_EQ(*stored, slap + u"/custom_slap.m4a"_s);
    EXPECT_EQ(names(slap), (QStringList{u"custom_slap.m4a"_s, u"custom_slap.old.mp3"_s, u"notes.txt"_s}));
    EXPECT_TRUE(QFile::exists(folder + u"/New.M4A"_s)); // the source stays

    // Importing the low-battery sound leaves the other charge sounds alone.
    ASSERT_TRUE(copyCustomSound(folder + u"/New.M4A"_s, u"Sounds/Charge"_s, u"low_battery_custom"_s, root));
    EXPECT_EQ(names(root + u"/Sounds/Charge"_s),
              (QStringList{u"charger_connected_custom.mp3"_s, u"low_battery_custom.m4a"_s}));
}

TEST_F(CustomSounds, ChoosingTheStoredFileAgainAndFailedCopiesKeepTheSound)
{
    const QString root = folder + u"/data"_s;
    const QString stored = root + u"/Sounds/Slap/custom_slap.mp3"_s;
    QDir().mkpath(QFileInfo(stored).absolutePath());
    ASSERT_TRUE(makeTone(stored, 1));
    const qint64 size = QFileInfo(stored).size();

    // Source and destination are the same file here. Clearing old entries before copying would
    // delete the only copy, so path and size must both come back unchanged.
    const auto same = copyCustomSound(stored, u"Sounds/Slap"_s, u"custom_slap"_s, root);
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, stored);
    EXPECT_EQ(QFileInfo(stored).size(), size);

    // The source does not exist. The old sound must survive the failure, and the listing, hidden
    // files included, shows that no partial copy stays behind.
    const auto failed = copyCustomSound(folder + u"/vanished.wav"_s, u"Sounds/Slap"_s, u"custom_slap"_s, root);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), AudioUploadError::copyFailed);
    EXPECT_EQ(names(QFileInfo(stored).absolutePath()), QStringList{u"custom_slap.mp3"_s});

    // The source is a good tone, so it is the subfolder that gets refused: it climbs two levels up
    // and out of the root.
    EXPECT_FALSE(copyCustomSound(stored, u"../../escape"_s, u"custom_slap"_s, root));
}

TEST_F(CustomSounds, ImportOfAChosenFile)
{
    ASSERT_TRUE(makeTone(folder + u"/Knock.MP3"_s, 2));
    ASSERT_TRUE(makeTone(folder + u"/long.wav"_s, 6));
    const auto destination = slapSoundDestination();

    // Validation comes before the copy, so the 6 s file is refused for its length. The check after
    // it needs a home folder without a Sounds entry of its own.
    const auto refused = importCustomSound(folder + u"/long.wav"_s, destination.subfolder, destination.baseName);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), AudioUploadError::tooLong);
    EXPECT_FALSE(QDir(QDir::homePath()).exists(u"Sounds"_s));
    const auto imported = importCustomSound(folder + u"/Knock.MP3"_s, destination.subfolder, destination.baseName);
    ASSERT_TRUE(imported);
    // No root is passed, so the import uses its default one. Only the end of the path is compared,
    // as the beginning depends on the machine.
    EXPECT_TRUE(imported->endsWith(u"/Tolvane/Sounds/Slap/custom_slap.mp3"_s)) << imported->toStdString();
    EXPECT_TRUE(customSoundExists(*imported));
    EXPECT_EQ(customSoundChooserRequest().title, u"Select one audio file: MP3, WAV, M4A, or AAC (maximum 5 seconds)"_s);

    removeCustomSound(*imported);
    EXPECT_FALSE(customSoundExists(*imported));
    removeCustomSound(*imported); // already gone: nothing happens
    // An empty path names no sound: removing it must do nothing, and it never counts as existing.
    removeCustomSound({});
    EXPECT_FALSE(customSoundExists({}));
}

// Files are added stage by stage and none is taken away, so a changed answer shows that the newer
// kind has priority over those still present.
TEST(BuiltInSounds, KnockSoundLookupOrder)
{
    const QString root = test::makeTempFolder(u"builtin"_s);
    LogCapture capture;
    setSoundResourceOverride(root);
    const QString nilLine = u"[Tolvane] bundledSlapURL: root=0 pain=0 legacy=0 — returning nil"_s;
    EXPECT_FALSE(bundledSlapURL());
    EXPECT_TRUE(capture.lines.contains(nilLine));

    writeBytes(root + u"/pain_a.mp3"_s, "x");
    writeBytes(root + u"/pain_b.mp3"_s, "x");
    // Either pain file is accepted. value_or turns a missing result into an empty string, which
    // fails the check instead of being dereferenced.
    EXPECT_TRUE(bundledSlapURL().value_or(QString()).contains(u"/pain_"_s));
    EXPECT_TRUE(capture.lines.contains(u"[Tolvane] bundledSlapURL: found 2 pain mp3(s) at root Resources"_s));

    writeBytes(root + u"/default_slap.mp3"_s, "x");
    EXPECT_EQ(bundledSlapURL(), root + u"/default_slap.mp3"_s);

    writeBytes(root + u"/audio/one.wav"_s, "x"); // WAV files in "audio" are no knock sounds
    writeBytes(root + u"/knock_a.mp3"_s, "x");
    writeBytes(root + u"/knock_b.mp3"_s, "x");
    // Before knockSoundURLs() is read, the override is set again after the new files are written;
    // the pain and default files above were found without that. Keep this order when adding a
    // stage.
    setSoundResourceOverride(root);
    EXPECT_EQ(knockSoundURLs().size(), 2);

    writeBytes(root + u"/audio/thud.mp3"_s, "x");
    setSoundResourceOverride(root);
    // The MP3 in "audio" replaces the knock_ files in the root rather than joining them, so one
    // entry is expected, not three.
    EXPECT_EQ(knockSoundURLs(), QStringList{root + u"/audio/thud.mp3"_s});
    EXPECT_EQ(bundledSlapURL(), root + u"/audio/thud.mp3"_s);
    // The override outlives the test, so it is cleared to keep later tests in this process from
    // looking in this folder.
    setSoundResourceOverride({});
}

TEST(BuiltInSounds, ChargeSoundFolders)
{
    const QString root = test::makeTempFolder(u"builtin"_s);
    writeBytes(root + u"/Plugged in.bundle/Charger Chime.MP3"_s, "x");
    writeBytes(root + u"/Plugged in.bundle/.hidden.mp3"_s, "x");
    writeBytes(root + u"/Plugged in.bundle/notes.txt"_s, "x");
    writeBytes(root + u"/Low battery.bundle/a.wav"_s, "x");
    writeBytes(root + u"/Low battery.bundle/b.m4a"_s, "x");
    writeBytes(root + u"/Unplugged.bundle/readme.txt"_s, "x");
    LogCapture capture;
    setSoundResourceOverride(root);
    const auto& table = BatteryDefaultSoundLibrary::soundsByEvent();
    // One of three files counts: .hidden.mp3 is hidden and notes.txt has no supported extension.
    EXPECT_EQ(table.value(ChargeEvent::chargerConnected).size(), 1);
    EXPECT_EQ(defaultSoundDisplayName(ChargeEvent::chargerConnected), u"Charger Chime"_s);
    // The low-battery folder holds two sounds, so there is no single file name to show.
    EXPECT_FALSE(defaultSoundDisplayName(ChargeEvent::lowBattery));
    // A folder without usable audio and a folder that is absent are logged with different
    // messages.
    EXPECT_TRUE(capture.lines.contains(u"BatteryDefaultSoundLibrary: 'Unplugged' has no supported audio files"_s));
    EXPECT_TRUE(capture.lines.contains(
        u"BatteryDefaultSoundLibrary: no bundled folder found for 'Battery Milestone' — this event has no built-in default sounds"_s));
    EXPECT_FALSE(BatteryDefaultSoundLibrary::randomSound(ChargeEvent::batteryPercentage));

    // Both sounds of an event come up over many draws.
    QSet<QString> drawn;
    for (int i = 0; i < 200; ++i)
        drawn.insert(BatteryDefaultSoundLibrary::randomSound(ChargeEvent::lowBattery).value_or(QString()));
    // A failed draw would add an empty string, making three entries once both sounds have come up.
    EXPECT_EQ(drawn.size(), 2);
    setSoundResourceOverride({});
}

// Runs the sounds from the source tree through the check used for custom files, so they have to
// meet the same format, size and length limits. Each run tests one drawn sound per event.
TEST(BuiltInSounds, ShippedSoundsAreFoundAndDecodable)
{
    setSoundResourceOverride(test::sourcePath(u"resources/sounds"_s));
    EXPECT_GE(knockSoundURLs().size(), 1);
    for (ChargeEvent event : allChargeEvents()) {
        const auto sound = BatteryDefaultSoundLibrary::randomSound(event);
        ASSERT_TRUE(sound) << rawValue(event).toStdString();
        EXPECT_TRUE(validateCustomSound(*sound)) << sound->toStdString();
    }
    setSoundResourceOverride({});
}
