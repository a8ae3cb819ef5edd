/*
 * Checks the history store and the output naming helpers against real folders made for each test.
 * The history tests either seed history.json by hand and open a store on it, or add records
 * through a store and read the file back. A store gets its folder from a callback, so two stores
 * can share one file and another can be given a folder that cannot exist. Saves finish in the
 * background, so the file is read back after waiting for them. The naming test takes one stored
 * folder through present, deleted and replaced by a plain file.
 */
#include "pdf/core/OutputFolder.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "platform/Files.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include "PdfTestSupport.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>

using namespace tolvane;

namespace {

// Builds one record in the shape the store loads. The number n ends up in the input name, so a
// test can tell which records survived.
QJsonObject recordJson(int n, const QString& createdAt = QStringLiteral("2026-12-16T03:35:30Z"))
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toLower());
    object.insert(QStringLiteral("toolRawValue"), QStringLiteral("split"));
    object.insert(QStringLiteral("toolTitle"), QStringLiteral("Split PDF"));
    object.insert(QStringLiteral("inputNames"), QJsonArray{QStringLiteral("in %1.pdf").arg(n)});
    // arg() fills the lowest numbered marker, so %1 takes n while %20 stays as the encoded space:
    // n = 7 gives out%207.pdf.
    object.insert(QStringLiteral("outputURL"), QStringLiteral("file:///tmp/out%20%1.pdf").arg(n));
    object.insert(QStringLiteral("createdAt"), createdAt);
    return object;
}

void writeHistory(const QString& dir, const QJsonArray& array)
{
    test::writeBytes(dir + "/history.json", QJsonDocument(array).toJson());
}

QJsonArray readHistory(const QString& dir)
{
    // A store hands its save to a background write, so reading without this wait could meet the
    // previous file or none.
    files::waitForBackgroundWrites();
    QFile file(dir + "/history.json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).array();
}

} // namespace

TEST(History, StartsEmptyAndSavesEachAdd)
{
    const QString dir = test::makeTempFolder(QStringLiteral("history"));
    VaraVadidEdodHistoryStore store([dir] { return dir; });
    EXPECT_TRUE(store.records().isEmpty());
    store.add(VaraVadidEdodTool::merge, {QStringLiteral("a.pdf"), QStringLiteral("b.pdf")},
              QUrl::fromLocalFile(QStringLiteral("/tmp/a b-merged.pdf")));
    store.add(VaraVadidEdodTool::split, {QStringLiteral("c.pdf")},
              QUrl::fromLocalFile(QStringLiteral("/tmp/c-part-1.pdf")));
    ASSERT_EQ(store.records().size(), 2);
    // The newest record comes first, in memory as well as in the file: split was added after
    // merge.
    EXPECT_EQ(store.records().first().toolTitle, QStringLiteral("Split PDF"));
    const QJsonArray saved = readHistory(dir);
    ASSERT_EQ(saved.size(), 2);
    const QJsonObject newest = saved.first().toObject();
    EXPECT_EQ(newest.value(QStringLiteral("toolRawValue")).toString(), QStringLiteral("split"));
    // Comparing the id with its own upper-case form fails as soon as it holds a lower-case letter.
    EXPECT_EQ(newest.value(QStringLiteral("id")).toString(), newest.value(QStringLiteral("id")).toString().toUpper());
    EXPECT_TRUE(files::parseIsoDate(newest.value(QStringLiteral("createdAt")).toString()));
    // The record added first is last in the file, and the space in its path is saved
    // percent-encoded.
    EXPECT_EQ(saved.last().toObject().value(QStringLiteral("outputURL")).toString(),
              QStringLiteral("file:///tmp/a%20b-merged.pdf"));

    // A second store reads back exactly what was saved.
    VaraVadidEdodHistoryStore reread([dir] { return dir; });
    EXPECT_EQ(reread.records(), store.records());

    // Removing an id that no record has must leave the list as it was.
    const auto before = store.records();
    store.removeRecord(QUuid::createUuid());
    EXPECT_EQ(store.records(), before);
}

TEST(History, LoadsEverythingButKeepsTwoHundredAfterAdd)
{
    const QString dir = test::makeTempFolder(QStringLiteral("history"));
    QJsonArray array;
    for (int i = 0; i < 250; ++i)
        array.append(recordJson(i));
    writeHistory(dir, array);
    VaraVadidEdodHistoryStore store([dir] { return dir; });
    EXPECT_EQ(store.records().size(), 250);
    // The limit applies on adding, not on loading. The new record goes in front and the list is
    // cut to 200, so seeded records 0 to 198 stay and 199 to 249 drop off the end.
    store.add(VaraVadidEdodTool::compress, {}, QUrl::fromLocalFile(QStringLiteral("/tmp/x.pdf")));
    ASSERT_EQ(store.records().size(), 200);
    EXPECT_EQ(store.records().first().toolRawValue, QStringLiteral("compress"));
    EXPECT_EQ(store.records().last().inputNames, QStringList{QStringLiteral("in 198.pdf")});
}

// Each case holds one fault that makes the whole file unreadable. In the first case a good record
// sits beside the bad one, and it is not loaded either.
TEST(History, UnreadableFileCountsAsEmptyAndIsKeptAside)
{
    struct Case {
        const char* name;
        QJsonArray array;
    };
    QJsonObject missingDate = recordJson(1);
    missingDate.remove(QStringLiteral("createdAt"));
    // The dates in the default records have whole seconds; a fraction such as 30.5 is enough to
    // refuse the file.
    const std::vector<Case> cases{
        {"missing date", QJsonArray{recordJson(0), missingDate}},
        {"fractional seconds", QJsonArray{recordJson(0, QStringLiteral("2026-12-16T03:35:30.5Z"))}},
        {"bad uuid",
         [] {
             QJsonObject o = recordJson(0);
             o.insert(QStringLiteral("id"), QStringLiteral("nope"));
             return QJsonArray{o};
         }()},
    };
    for (const Case& c : cases) {
        const QString dir = test::makeTempFolder(QStringLiteral("history"));
        writeHistory(dir, c.array);
        VaraVadidEdodHistoryStore store([dir] { return dir; });
        EXPECT_TRUE(store.records().isEmpty()) << c.name;
        // This add saves a fresh file with one record, so the old content has to survive under the
        // other name.
        store.add(VaraVadidEdodTool::merge, {}, QUrl::fromLocalFile(QStringLiteral("/tmp/m.pdf")));
        EXPECT_EQ(readHistory(dir).size(), 1) << c.name;
        EXPECT_TRUE(QFile::exists(dir + "/history-unreadable.json")) << c.name;
    }
}

TEST(History, NoFolderStillKeepsRecordsInMemory)
{
    // Folders cannot be created under /proc, so saving has nowhere to go and the record lives in
    // memory alone.
    VaraVadidEdodHistoryStore store([] { return QStringLiteral("/proc/no-such-folder/VaraVadidEdod"); });
    store.add(VaraVadidEdodTool::merge, {}, QUrl::fromLocalFile(QStringLiteral("/tmp/m.pdf")));
    EXPECT_EQ(store.records().size(), 1);
}

TEST(OutputNaming, FolderBaseNameAndSupportFolder)
{
    const QString key = QString(prefkeys::pdfOutputFolderPath);
    Preferences preferences(test::makeTempFolder(QStringLiteral("prefs")) + QStringLiteral("/preferences.json"));
    EXPECT_EQ(pdfOutput::outputFolderPath(preferences), pdfOutput::defaultOutputFolderPath());
    EXPECT_TRUE(pdfOutput::defaultOutputFolderPath().endsWith(QStringLiteral("Documents")));

    const QString gone = test::makeTempFolder(QStringLiteral("gone"));
    pdfOutput::storeOutputFolder(preferences, gone);
    EXPECT_EQ(preferences.stringValue(key), gone);
    EXPECT_EQ(pdfOutput::outputFolderPath(preferences), gone);
    // With the folder gone, the lookup falls back to the default but leaves the stored preference
    // untouched.
    QDir(gone).removeRecursively();
    EXPECT_EQ(pdfOutput::outputFolderPath(preferences), pdfOutput::defaultOutputFolderPath());
    EXPECT_EQ(preferences.stringValue(key), gone);
    // A plain file where the folder was is no output folder either.
    QFile plain(gone);
    // Opening for writing creates an empty file at the very path the preference still names.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(pdfOutput::outputFolderPath(preferences), pdfOutput::defaultOutputFolderPath());
    EXPECT_EQ(preferences.stringValue(key), gone);

    // Surrounding white space is trimmed, and a name with nothing left becomes "document".
    EXPECT_EQ(pdfOutput::outputBaseName(QStringLiteral("  report\n")), QStringLiteral("report"));
    EXPECT_EQ(pdfOutput::outputBaseName(QStringLiteral(" \n\t")), QStringLiteral("document"));
    const QString folder = test::makeTempFolder(QStringLiteral("names"));
    EXPECT_EQ(pdfOutput::availableOutputPath(folder, QStringLiteral("report"), QStringLiteral("merged")),
              folder + "/report-merged.pdf");
    // Once the plain name is taken, numbering starts at 2.
    test::writeBytes(folder + "/report-merged.pdf", "x");
    EXPECT_EQ(pdfOutput::availableOutputPath(folder, QStringLiteral("report"), QStringLiteral("merged")),
              folder + "/report-merged 2.pdf");

    const auto first = pdfOutput::supportFolderPath();
    const auto second = pdfOutput::supportFolderPath();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first.value(), second.value());
    EXPECT_TRUE(first.value().endsWith(QStringLiteral("Tolvane/VaraVadidEdod")));
}
