/*
 * Exercises Preferences against real JSON files, each in a folder of its own, so a check can look
 * at the object, at the raw file or at what else lies beside it. Setters are called first, then
 * the values are read back through the same object, through a second one opened on the same path,
 * or through onDisk(), which parses the file without Preferences. Two tests begin with a damaged
 * file instead and follow what becomes of its bytes. The last test needs no file: it pins the
 * spelling of the key constants.
 */
#include "platform/Preferences.h"

#include "platform/Log.h"
#include "platform/PreferenceKeys.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>

using namespace tolvane;

namespace {
// The file does not exist yet, so a Preferences opened here starts empty. Some tests count the
// entries of the folder, so nothing else may be put into it.
QString freshPath() { return test::makeTempFolder(QStringLiteral("prefs")) + QStringLiteral("/preferences.json"); }

// Reads what was really written, not what a Preferences holds in memory. Text that is not JSON
// comes back as an empty object, so a check on size or value also proves that the document parsed.
QJsonObject onDisk(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}
} // namespace

TEST(Preferences, StoresEveryTypeAndReadsItBackFromDisk)
{
    const QString path = freshPath();
    // The 678 milliseconds matter: a format with whole seconds would read back as 03:04:05.000 and
    // fail the comparison below.
    const QDateTime when = QDateTime(QDate(2026, 12, 16), QTime(3, 4, 5, 678), Qt::UTC);
    {
        // The first object is destroyed before the second opens the path, so every value read
        // below must have come through the file.
        Preferences prefs(path);
        prefs.setBool("tolvane.flag", true);
        prefs.setInt("tolvane.count", 42);
        prefs.setDouble("tolvane.volume", 0.75);
        prefs.setString("tolvane.name", "Déjà vu");
        prefs.setDate("tolvane.when", when);
        prefs.setStringList("tolvane.list", {"a", "b"});
    }
    Preferences again(path);
    EXPECT_EQ(again.boolValue("tolvane.flag"), true);
    EXPECT_EQ(again.intValue("tolvane.count"), 42);
    EXPECT_EQ(again.doubleValue("tolvane.volume"), 0.75);
    EXPECT_EQ(again.stringValue("tolvane.name"), QString("Déjà vu"));
    EXPECT_EQ(again.dateValue("tolvane.when"), when);
    EXPECT_EQ(again.stringListValue("tolvane.list"), QStringList({"a", "b"}));
    EXPECT_FALSE(again.contains("tolvane.missing"));
    EXPECT_FALSE(again.boolValue("tolvane.missing"));
}

// Getters do not convert: the text "true" is no bool, and true is neither 1 nor 1.0. Numbers alone
// cross over, and only without loss: 3 reads as 3.0, but 2.5 does not read as an integer.
TEST(Preferences, AValueOfAnotherTypeReadsAsAbsent)
{
    Preferences prefs(freshPath());
    prefs.setString("k.string", "true");
    prefs.setBool("k.bool", true);
    prefs.setDouble("k.fraction", 2.5);
    prefs.setInt("k.int", 3);
    prefs.setStringList("k.list", {"x"});

    EXPECT_FALSE(prefs.boolValue("k.string"));
    EXPECT_FALSE(prefs.intValue("k.bool"));
    EXPECT_FALSE(prefs.doubleValue("k.bool"));
    EXPECT_FALSE(prefs.intValue("k.fraction")); // not a whole number
    EXPECT_EQ(prefs.doubleValue("k.int"), 3.0); // a whole number is a number
    EXPECT_FALSE(prefs.stringValue("k.list"));
    EXPECT_FALSE(prefs.dateValue("k.string"));
    EXPECT_FALSE(prefs.stringListValue("k.string"));
}

TEST(Preferences, RefusesNonFiniteNumbers)
{
    Preferences prefs(freshPath());
    prefs.setDouble("k", 1.0);
    // JSON has no spelling for NaN or infinity. The setter reports the refusal through its result
    // and leaves the earlier 1.0 in place.
    EXPECT_FALSE(prefs.setDouble("k", std::nan("")));
    EXPECT_FALSE(prefs.setDouble("k", INFINITY));
    EXPECT_EQ(prefs.doubleValue("k"), 1.0);
}

TEST(Preferences, SignalsEachRealChangeOnce)
{
    Preferences prefs(freshPath());
    // The spy must be connected before the first write, or that signal would be missed.
    QSignalSpy spy(&prefs, &Preferences::changed);
    prefs.setInt("tolvane.a", 1);
    prefs.setInt("tolvane.a", 1); // unchanged: no signal
    prefs.setInt("tolvane.a", 2);
    prefs.remove("tolvane.a");
    prefs.remove("tolvane.a"); // already gone: no signal
    // Five calls give three signals: set to 1, set to 2, removed. The assertion stops the test
    // here if there are none, because at(0) below needs an entry.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), "tolvane.a");
}

TEST(Preferences, WritesAtomicallyAsOneValidDocument)
{
    const QString path = freshPath();
    Preferences prefs(path);
    for (int i = 0; i < 50; ++i)
        prefs.setInt(QString("tolvane.k%1").arg(i), i);
    // The object is still alive here, so the setters themselves must have written the file; a save
    // left to the destructor would fail this.
    EXPECT_EQ(onDisk(path).size(), 50);
    // No temporary files are left beside it.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(Preferences, AnUnreadableFileReadsAsEmptyAndIsKeptAside)
{
    const QString path = freshPath();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{ this is not json");
    }
    Preferences prefs(path);
    EXPECT_FALSE(prefs.contains("anything"));
    prefs.setBool("tolvane.x", true);
    EXPECT_EQ(onDisk(path).value("tolvane.x").toBool(), true);
    // The end of the name is a time stamp, so the copy is found by pattern.
    const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({"preferences.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
}

TEST(Preferences, AnUnreadableFileThatCannotBeKeptAsideIsNeverWrittenOver)
{
    const QString path = freshPath();
    const QByteArray damaged = "{ damaged but maybe precious";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    // Every name the copy aside could take in the next seconds is already a folder, so the move fails.
    const QDateTime start = QDateTime::currentDateTimeUtc();
    // Covers 32 names, one for each UTC second from one before the start to thirty after it. A
    // start at 12:00:00 blocks 115959 to 120030, so the two writes below must happen within that
    // half minute. The format has to match the one Preferences uses for its copies.
    QStringList blockers;
    for (int second = -1; second <= 30; ++second)
        blockers << path + ".unreadable-" + start.addSecs(second).toString("yyyyMMddHHmmss");
    for (const QString& blocker : blockers)
        ASSERT_TRUE(QDir().mkpath(blocker));

    QStringList lines;
    // The sink refers to the local list, so the previous one is put back before the list goes
    // away. No assertion stands between the two calls, as a failing one would return early and
    // leave this sink installed.
    const auto previous = log::setSink([&](bool, const QString& line) { lines << line; });
    Preferences prefs(path);
    prefs.setBool("tolvane.x", true);
    prefs.setInt("tolvane.y", 2);
    log::setSink(previous);

    // The file stays as it was, the values live in memory, and the log says why.
    {
        // Compared as raw bytes, because onDisk() would turn this text into an empty object and
        // hide a change.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), damaged);
    }
    EXPECT_EQ(prefs.boolValue("tolvane.x"), true);
    EXPECT_TRUE(lines.filter("could not keep the unreadable file").size() >= 1) << lines.join('\n').toStdString();

    // Once the copy aside works, it is made and then the new values are saved.
    for (const QString& blocker : blockers)
        ASSERT_TRUE(QDir().rmdir(blocker));
    // Only one key is set, yet both must reach the disk: a save writes everything held in memory,
    // including the value from the time when saving was refused.
    prefs.setInt("tolvane.y", 3);
    EXPECT_EQ(onDisk(path).value("tolvane.x").toBool(), true);
    EXPECT_EQ(onDisk(path).value("tolvane.y").toInt(), 3);
    // The blocking folders match this pattern as well, so the count is right only because they
    // were removed above. The one entry left must be the damaged file, byte for byte.
    const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({"preferences.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(path).absolutePath() + "/" + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
}

TEST(Preferences, MigratesALegacyKeyOnce)
{
    Preferences prefs(freshPath());
    prefs.setDouble("legacy.volume", 0.4);
    prefs.migrateLegacyKey("legacy.volume", "tolvane.volume");
    EXPECT_EQ(prefs.doubleValue("tolvane.volume"), 0.4);
    EXPECT_FALSE(prefs.contains("legacy.volume"));

    // The current key wins when both exist; the legacy one is still removed.
    prefs.setDouble("legacy.volume", 0.9);
    // 0.9 differs from the 0.4 already migrated, so an overwrite of the current key would show.
    prefs.migrateLegacyKey("legacy.volume", "tolvane.volume");
    EXPECT_EQ(prefs.doubleValue("tolvane.volume"), 0.4);
    EXPECT_FALSE(prefs.contains("legacy.volume"));
}

TEST(PreferenceKeys, EveryKeyKeepsItsStoredSpellingAndNoTwoShareOne)
{
    // What users have stored lives under these spellings; a renamed constant must not move it.
    const std::pair<QLatin1StringView, const char*> keys[] = {
        {prefkeys::onboardingCompleted, "tolvane.onboarding.completed"},
        {prefkeys::onboardingFlowVersion, "tolvane.onboarding.flowVersion"},
        {prefkeys::launchAtStartup, "tolvane.launchAtStartup"},
        {prefkeys::showMenuBarIcon, "tolvane.showMenuBarIcon"},
        {prefkeys::navigationPending, "tolvane.navigation.pending"},
        {prefkeys::permissionsInitialSetupComplete, "tolvane.permissions.initialSetupComplete"},
        {prefkeys::slapSoundsEnabled, "tolvane.slapSoundsEnabled"},
        {prefkeys::knockAction, "tolvane.knock.action"},
        {prefkeys::screenshotAction, "tolvane.knock.screenshotAction"},
        {prefkeys::slapCustomSoundPath, "tolvane.slap.customSoundPath"},
        {prefkeys::slapSoundSource, "quorvik.slap.soundSource"},
        {prefkeys::masterVolume, "tolvane.masterVolume"},
        {prefkeys::masterMute, "tolvane.masterMute"},
        {prefkeys::legacyMasterVolume, "humwell.masterVolume"},
        {prefkeys::legacyMasterMute, "humwell.masterMute"},
        {prefkeys::chargeReactionsEnabled, "tolvane.chargeReactions.enabled"},
        {prefkeys::downloadSaveFolderPath, "tolvane.didoduzeViriruro.saveFolderPath"},
        {prefkeys::downloadCookieSource, "tolvane.didoduzeViriruro.cookieSource"},
        {prefkeys::downloadCookieCustomFilePath, "tolvane.didoduzeViriruro.cookieCustomFilePath"},
        {prefkeys::pdfOutputFolderPath, "tolvane.varaVadidEdod.outputFolderPath"},
        {prefkeys::imageOutputFolderPath, "tolvane.dazurAdazo.outputFolderPath"},
    };
    // Only the constants listed above are compared, so a new one needs its own row. Two constants
    // with one spelling would overwrite each other's stored value, which is what this set catches.
    QSet<QString> seen;
    for (const auto& [key, stored] : keys) {
        EXPECT_EQ(QString(key), QString::fromLatin1(stored));
        EXPECT_FALSE(seen.contains(key)) << stored;
        seen.insert(key);
    }
    // Checked apart from the table because it is the beginning of a key, not a whole one; the
    // closing dot belongs to it.
    EXPECT_EQ(QString(prefkeys::chargeEventPrefix), u"tolvane.charge.");
}
