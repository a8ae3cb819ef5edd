/*
 * Drives DazurAdazoHistoryStore against real temporary folders and compares its in-memory records
 * with the history.json it saves. A test may seed the file first, because the store loads it on
 * construction; then it calls add, remove or clear and reads the file back. Saves can still be
 * running in the background when those calls return, so the tests wait for pending writes before
 * they look at the disk or delete the folder. Records are held and saved newest first.
 */
#include "image/DazurAdazoHistoryStore.h"

#include "TestSupport.h"
#include "platform/Files.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Derives the name, sizes and date from n so a test can recognise a record later: record(7) is
// "photo 7.jpg" with sizes 1007 and 507. The id is random, so two calls with the same n give
// unequal records; keep the returned value when equality or the id matters. The date is in whole
// seconds, since the JSON form refuses fractions.
DazurAdazoHistoryRecord record(int n)
{
    return {QUuid::createUuid(),
            QStringLiteral("photo %1.jpg").arg(n),
            QUrl::fromLocalFile(QStringLiteral("/out/photo %1-compressed.jpg").arg(n)),
            QStringLiteral("JPG"),
            1000 + n,
            500 + n,
            QDateTime::fromSecsSinceEpoch(1'760'000'000 + n, Qt::UTC)};
}

// Gives an empty array when the file is missing or does not hold a JSON array, so a size check
// fails in the test instead of stopping here.
QJsonArray fileArray(const QString& folder)
{
    // Without this wait the read could see the file as it was before the latest save.
    files::waitForBackgroundWrites();
    QFile file(folder + QStringLiteral("/history.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

// The ASSERT leaves this helper but not the calling test. The QFile closes on return, which
// flushes the bytes before a store is built on the folder.
void writeFile(const QString& folder, const QByteArray& bytes)
{
    QFile file(folder + QStringLiteral("/history.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray recordsJson(int count)
{
    QJsonArray array;
    // Counts down so the array is newest first, the order the store keeps: recordsJson(250) starts
    // with photo 250 and ends with photo 1.
    for (int i = count; i >= 1; --i)
        array.append(record(i).toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

TEST(DazurAdazoHistoryStore, KeepsTwoHundredNewestFirst)
{
    const QString folder = test::makeTempFolder(QStringLiteral("history"));
    writeFile(folder, recordsJson(250));
    DazurAdazoHistoryStore store(folder);
    ASSERT_EQ(store.records().size(), 250); // a longer file loads whole
    EXPECT_EQ(store.records().first().inputName, QStringLiteral("photo 250.jpg"));

    const DazurAdazoHistoryRecord newest = record(999);
    // The cap takes effect on a change, not on loading: 250 + 1 = 251 records are cut to 200.
    store.add(newest);
    ASSERT_EQ(store.records().size(), 200);
    EXPECT_EQ(store.records().first(), newest);
    // The new record and photos 250 down to 52 (199 of them) make 200, so photo 51 is the first to
    // go.
    EXPECT_EQ(store.records().last().inputName, QStringLiteral("photo 52.jpg"));

    const QJsonArray saved = fileArray(folder);
    ASSERT_EQ(saved.size(), 200);
    EXPECT_EQ(saved.first().toObject()[QStringLiteral("id")].toString(),
              newest.id.toString(QUuid::WithoutBraces).toUpper());
    // A second store on the same folder shows that the saved file restores equal records in the
    // same order. fileArray has already waited for the write.
    EXPECT_EQ(DazurAdazoHistoryStore(folder).records(), store.records());
}

TEST(DazurAdazoHistoryStore, BadFilesStartEmptyAreKeptAsideAndReplacedAtTheNextChange)
{
    QJsonArray missingDate;
    QJsonObject incomplete = record(1).toJson();
    incomplete.remove(QStringLiteral("createdAt"));
    // One complete record goes in beside the incomplete one, so the test shows that a single bad
    // record makes the whole file count as unreadable.
    missingDate.append(record(2).toJson());
    missingDate.append(incomplete);
    QJsonObject fractional = record(3).toJson();
    fractional[QStringLiteral("createdAt")] = QStringLiteral("2026-12-15T05:09:21.250Z");

    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"a record without createdAt", QJsonDocument(missingDate).toJson()},
        {"fractional seconds", QJsonDocument(QJsonArray{fractional}).toJson()},
        {"not json", QByteArray("{{{")},
        {"an object", QByteArray("{}")},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const QString folder = test::makeTempFolder(QStringLiteral("history"));
        writeFile(folder, bytes);
        QStringList lines;
        // Installed before the store is built, so messages from loading are captured as well as
        // those from the add.
        const auto previous = log::setSink([&](bool, const QString& line) { lines << line; });
        DazurAdazoHistoryStore store(folder);
        EXPECT_TRUE(store.records().isEmpty());
        store.add(record(7));
        // The sink refers to the loop's local list, so it is put back before that list goes away.
        // Both messages must have been logged by now to be counted below.
        log::setSink(previous);
        // Just the record added above: the valid record in the first case is not carried over into
        // the new file.
        EXPECT_EQ(fileArray(folder).size(), 1);
        // The unreadable file is kept whole beside the new one, and both steps are logged.
        QFile aside(folder + QStringLiteral("/history-unreadable.json"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), bytes);
        EXPECT_EQ(lines.filter(QStringLiteral("history file is unreadable")).size(), 1)
            << lines.join('\n').toStdString();
        EXPECT_EQ(lines.filter(QStringLiteral("kept the unreadable history as")).size(), 1);
    }
}

TEST(DazurAdazoHistoryStore, UnreadableFileAndVanishedFolder)
{
    // history.json is a folder: it cannot be read, the history is empty and saves do nothing harmful.
    const QString folder = test::makeTempFolder(QStringLiteral("history"));
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("history.json")));
    DazurAdazoHistoryStore blocked(folder);
    EXPECT_TRUE(blocked.records().isEmpty());
    blocked.add(record(1));
    // The record stays in memory although a folder stands where the file would go.
    EXPECT_EQ(blocked.records().size(), 1);

    // The folder deleted while running: the next save recreates it.
    const QString other = test::makeTempFolder(QStringLiteral("history")) + QStringLiteral("/nested/DazurAdazo");
    DazurAdazoHistoryStore store(other);
    store.add(record(1));
    // The first save has to finish before the folder is deleted; a late write could otherwise
    // interfere with the removal.
    files::waitForBackgroundWrites();
    ASSERT_TRUE(QDir(other).removeRecursively());
    store.add(record(2));
    // Two records, not one: a save writes the full list from memory, so the record whose file was
    // deleted comes back.
    EXPECT_EQ(fileArray(other).size(), 2);
}

TEST(DazurAdazoHistoryStore, RemoveAndClear)
{
    const QString folder = test::makeTempFolder(QStringLiteral("history"));
    DazurAdazoHistoryStore store(folder);
    const auto a = record(1), b = record(2), c = record(3);
    store.add(a);
    store.add(b);
    store.add(c);
    store.remove(b.id);
    EXPECT_EQ(store.records(), (QList<DazurAdazoHistoryRecord>{c, a}));
    EXPECT_EQ(fileArray(folder).size(), 2);
    store.clear();
    files::waitForBackgroundWrites();
    // The raw bytes are read because fileArray would also report an empty array for a missing
    // file. Clearing must leave a file that holds "[]".
    QFile file(folder + QStringLiteral("/history.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[]"));
}

TEST(DazurAdazoHistoryStore, StoreWithoutAFolderLivesInTheDataFolder)
{
    DazurAdazoHistoryStore store;
    store.add(record(1));
    // A failed lookup becomes an empty string, which cannot equal the expected path, so the test
    // fails without touching a missing value.
    EXPECT_EQ(DazurAdazoHistoryStore::dataFolder().valueOr(QString()),
              files::appDataFolder() + QStringLiteral("/DazurAdazo"));
    files::waitForBackgroundWrites();
    EXPECT_TRUE(QFile::exists(files::appDataFolder() + QStringLiteral("/DazurAdazo/history.json")));
    // This folder is shared and not made for this test, so the record is taken out again.
    store.clear();
}

} // namespace
} // namespace tolvane
