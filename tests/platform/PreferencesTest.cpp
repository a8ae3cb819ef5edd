#include "platform/Preferences.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>

using namespace tolvane;

namespace {
QString freshPath()
{
    return test::makeTempFolder(QStringLiteral("prefs")) + QStringLiteral("/preferences.json");
}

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
    const QDateTime when = QDateTime(QDate(2026, 12, 16), QTime(3, 4, 5, 678), Qt::UTC);
    {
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
    EXPECT_FALSE(prefs.intValue("k.fraction"));      // not a whole number
    EXPECT_EQ(prefs.doubleValue("k.int"), 3.0);       // a whole number is a number
    EXPECT_FALSE(prefs.stringValue("k.list"));
    EXPECT_FALSE(prefs.dateValue("k.string"));
    EXPECT_FALSE(prefs.stringListValue("k.string"));
}

TEST(Preferences, RefusesNonFiniteNumbers)
{
    Preferences prefs(freshPath());
    prefs.setDouble("k", 1.0);
    EXPECT_FALSE(prefs.setDouble("k", std::nan("")));
    EXPECT_FALSE(prefs.setDouble("k", INFINITY));
    EXPECT_EQ(prefs.doubleValue("k"), 1.0);
}

TEST(Preferences, SignalsEachRealChangeOnce)
{
    Preferences prefs(freshPath());
    QSignalSpy spy(&prefs, &Preferences::changed);
    prefs.setInt("tolvane.a", 1);
    prefs.setInt("tolvane.a", 1); // unchanged: no signal
    prefs.setInt("tolvane.a", 2);
    prefs.remove("tolvane.a");
    prefs.remove("tolvane.a");    // already gone: no signal
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), "tolvane.a");
}

TEST(Preferences, WritesAtomicallyAsOneValidDocument)
{
    const QString path = freshPath();
    Preferences prefs(path);
    for (int i = 0; i < 50; ++i)
        prefs.setInt(QString("tolvane.k%1").arg(i), i);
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
    const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({"preferences.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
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
    prefs.migrateLegacyKey("legacy.volume", "tolvane.volume");
    EXPECT_EQ(prefs.doubleValue("tolvane.volume"), 0.4);
    EXPECT_FALSE(prefs.contains("legacy.volume"));
}
