#include "TestSupport.h"
#include "download/engine/DownloadFolders.h"
#include "download/engine/DownloadHistoryStore.h"
#include "download/engine/LinkCredentials.h"
#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0, 0), Qt::UTC);

// A store over its own folder, with a pinned clock and a recording Trash.
struct Fixture {
    QString folder = test::makeTempFolder(u"history"_s);
    QString path = QDir(folder).filePath(u"history.json"_s);
    QStringList trashed;
    QDateTime now = kNow;

    std::unique_ptr<DownloadHistoryStore> open()
    {
        DownloadHistoryStore::Options options;
        options.folder = [this]() -> Expected<QString, QString> { return folder; };
        options.clock = [this] { return now; };
        options.moveToTrash = [this](const QString& file) {
            trashed.append(file);
            return QFile::remove(file);
        };
        return std::make_unique<DownloadHistoryStore>(options);
    }

    QString makeFile(const QString& name)
    {
        const QString file = QDir(folder).filePath(name);
        writeFile(file, "media");
        return file;
    }
};

DownloadHistoryRecord record(const QString& videoID, const QString& outputType, const QDateTime& completedAt,
                             const QString& file = u"/nowhere/clip.mp4"_s)
{
    DownloadHistoryRecord r;
    r.videoID = videoID;
    r.sourceURL = u"https://video.example/watch?v="_s + videoID;
    r.title = u"Clip "_s + videoID;
    r.thumbnailURL = QUrl(u"https://img.example/"_s + videoID + u".jpg"_s);
    r.uploader = u"Channel"_s;
    r.outputType = outputType;
    r.mode = outputType == u"mp3"_s || outputType == u"m4a"_s ? DownloadMode::audio : DownloadMode::video;
    r.fileURL = QUrl::fromLocalFile(file);
    r.completedAt = completedAt;
    return r;
}

} // namespace

TEST(HistoryStore, RoundTripsTheFileFormat)
{
    Fixture fx;
    auto store = fx.open();
    EXPECT_TRUE(store->records().isEmpty());
    EXPECT_FALSE(QFile::exists(fx.path)) << "no file before the first save";

    auto full = record(u"abc"_s, u"mp4"_s, kNow.addMSecs(750), u"/home/user/Videos/My clip #1.mp4"_s);
    DownloadHistoryRecord bare;
    bare.sourceURL = u"https://video.example/x"_s;
    bare.title = u"Bare"_s;
    bare.outputType = u"m4a"_s;
    bare.mode = DownloadMode::audio;
    bare.fileURL = QUrl::fromLocalFile(u"/tmp/bare.m4a"_s);
    bare.completedAt = kNow.addDays(-1);
    store->setRecords({full, bare});
    store->save();

    // Compact, upper-case ids, absolute file URLs, whole-second UTC dates, absent optionals left out.
    const QByteArray bytes = readAll(fx.path);
    EXPECT_FALSE(bytes.contains('\n'));
    const QJsonArray array = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(array.size(), 2);
    const QJsonObject first = array.at(0).toObject();
    EXPECT_EQ(first.value(u"id"_s).toString(), full.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(first.value(u"fileURL"_s).toString(), u"file:///home/user/Videos/My%20clip%20%231.mp4"_s);
    EXPECT_EQ(first.value(u"completedAt"_s).toString(), u"2026-06-01T12:00:00Z"_s);
    EXPECT_EQ(first.value(u"mode"_s).toString(), u"video"_s);
    const QJsonObject second = array.at(1).toObject();
    const QStringList keys = second.keys();
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
              (QSet<QString>{u"id"_s, u"sourceURL"_s, u"title"_s, u"outputType"_s, u"mode"_s, u"fileURL"_s,
                             u"completedAt"_s}));

    // Read back in file order; the date keeps whole seconds only; a bare record never matches a duplicate.
    auto reopened = fx.open();
    ASSERT_EQ(reopened->records().size(), 2);
    full.completedAt = kNow;
    EXPECT_EQ(reopened->records().at(0), full);
    EXPECT_EQ(reopened->records().at(1), bare);
    EXPECT_FALSE(reopened->records().at(1).videoID);
    EXPECT_TRUE(reopened->findDuplicate(u"abc"_s, u"mp4"_s));
    EXPECT_FALSE(reopened->findDuplicate(u"abc"_s, u"MP4"_s));
    EXPECT_FALSE(reopened->findDuplicate(u"https://video.example/x"_s, u"m4a"_s));
}

TEST(HistoryStore, ReadsOtherWritersAndRejectsMalformedFilesWhole)
{
    const QByteArray good =
        R"({"id":"6f1c3a52-9f0e-4b8e-9d3e-1d2c3b4a5f60","sourceURL":"https://v.example/1","title":"T",)"
        R"("outputType":"mp3","mode":"audio","fileURL":"file:///tmp/a.mp3","completedAt":"2025-03-14T09:26:53Z",)"
        R"("extra":[1,2]})";
    auto replace = [&](const char* from, const char* to) { return QByteArray(good).replace(from, to); };
    const struct {
        const char* name;
        QByteArray file;
        int records;
    } cases[] = {
        {"lower-case id, unknown key, any key order", "[" + good + "]", 1},
        {"empty array", "[]", 0},
        {"malformed JSON", "[" + good, 0},
        {"not an array", good, 0},
        {"missing mode", "[" + good + "," + replace(R"("mode":"audio",)", "") + "]", 0},
        {"missing fileURL", "[" + replace(R"("fileURL":"file:///tmp/a.mp3",)", "") + "]", 0},
        {"unknown mode", "[" + replace(R"("audio")", R"("Audio")") + "]", 0},
        {"fractional date", "[" + replace("09:26:53Z", "09:26:53.5Z") + "]", 0},
        {"offset date", "[" + replace("09:26:53Z", "09:26:53+01:00") + "]", 1},
        {"negative offset date", "[" + replace("09:26:53Z", "09:26:53-05:30") + "]", 1},
        {"offset out of range", "[" + replace("09:26:53Z", "09:26:53+24:00") + "]", 0},
        {"fractional offset date", "[" + replace("09:26:53Z", "09:26:53.5+01:00") + "]", 0},
        {"bad id", "[" + replace("6f1c3a52-", "6f1c3a52") + "]", 0},
        {"number title", "[" + replace(R"("title":"T")", R"("title":5)") + "]", 0},
        {"number uploader", "[" + replace(R"("title":"T")", R"("title":"T","uploader":5)") + "]", 0},
        {"relative file URL", "[" + replace("file:///tmp/a.mp3", "a.mp3") + "]", 0},
    };
    for (const auto& c : cases) {
        Fixture fx;
        writeFile(fx.path, c.file);
        auto store = fx.open();
        EXPECT_EQ(store->records().size(), c.records) << c.name;
        EXPECT_EQ(readAll(fx.path), c.file) << c.name << ": loading never touches the file";
    }

    // A date with an offset is the same moment in UTC.
    Fixture fx;
    writeFile(fx.path, "[" + replace("09:26:53Z", "09:26:53+01:00") + "]");
    auto store = fx.open();
    ASSERT_EQ(store->records().size(), 1);
    EXPECT_EQ(store->records().front().completedAt, QDateTime(QDate(2025, 3, 14), QTime(8, 26, 53), Qt::UTC));
}

TEST(HistoryStore, MovesAnUndecodableFileAsideBeforeTheFirstSave)
{
    Fixture fx;
    writeFile(fx.path, "[{\"broken\"");
    writeFile(QDir(fx.folder).filePath(u"history-unreadable.json"_s), "older");
    auto store = fx.open();
    EXPECT_TRUE(store->records().isEmpty());
    store->addCompletedRecord(record(u"a"_s, u"mp4"_s, kNow));
    EXPECT_EQ(readAll(QDir(fx.folder).filePath(u"history-unreadable 2.json"_s)), "[{\"broken\"");
    EXPECT_EQ(readAll(QDir(fx.folder).filePath(u"history-unreadable.json"_s)), "older");
    EXPECT_EQ(QJsonDocument::fromJson(readAll(fx.path)).array().size(), 1);
    // Later saves replace the new, readable file as usual.
    store->addCompletedRecord(record(u"b"_s, u"mp4"_s, kNow));
    EXPECT_FALSE(QFile::exists(QDir(fx.folder).filePath(u"history-unreadable 3.json"_s)));
}

TEST(HistoryStore, KeepsOneRecordPerVideoAndOutputTypeNewestFirst)
{
    Fixture fx;
    auto store = fx.open();
    QSignalSpy changed(store.get(), &DownloadHistoryStore::recordsChanged);
    store->addCompletedRecord(record(u"v1"_s, u"mp3"_s, kNow.addSecs(-30)));
    store->addCompletedRecord(record(u"v1"_s, u"m4a"_s, kNow.addSecs(-20)));
    store->addCompletedRecord(record(u"v2"_s, u"mp3"_s, kNow.addSecs(-10)));
    auto newer = record(u"v1"_s, u"mp3"_s, kNow);
    store->addCompletedRecord(newer);
    EXPECT_EQ(changed.count(), 4);

    QStringList order;
    for (const auto& r : store->records())
        order.append(*r.videoID + u'/' + r.outputType);
    EXPECT_EQ(order, (QStringList{u"v1/mp3"_s, u"v2/mp3"_s, u"v1/m4a"_s}));
    EXPECT_EQ(store->findDuplicate(u"v1"_s, u"mp3"_s)->id, newer.id);
    EXPECT_FALSE(store->findDuplicate(u"v2"_s, u"m4a"_s));
    EXPECT_EQ(fx.open()->records(), store->records()) << "every add is saved";
}

TEST(LinkCredentials, LinksLoseTheirUserAndIdsTheirCredentials)
{
    struct Case {
        QString given, kept, identity;
    };
    const std::vector<Case> cases{
        {u"https://ann:pw@video.example/watch?v=1"_s, u"https://video.example/watch?v=1"_s,
         u"https://video.example/watch?v=1"_s},
        {u"http://ann@127.0.0.1:8080/a.mp4?token=T&x=1#t=3"_s, u"http://127.0.0.1:8080/a.mp4?token=T&x=1#t=3"_s,
         u"http://127.0.0.1:8080/a.mp4?x=1#t=3"_s},
        // An "@" in the path or query is no user; the last one before the path ends the user info.
        {u"https://video.example/@channel?q=a@b"_s, u"https://video.example/@channel?q=a@b"_s,
         u"https://video.example/@channel?q=a@b"_s},
        {u"rtmp://u:p@w@live.example/app/stream?auth=S3cret"_s, u"rtmp://live.example/app/stream?auth=S3cret"_s,
         u"rtmp://live.example/app/stream"_s},
        // yt-dlp's id of such a link is its last path piece, query included.
        {u"stream?Auth=S&Session_Key=K&Sig=G&access_token=A&pass=P&quality=hd"_s,
         u"stream?Auth=S&Session_Key=K&Sig=G&access_token=A&pass=P&quality=hd"_s, u"stream?quality=hd"_s},
        {u"dQw4w9WgXcQ"_s, u"dQw4w9WgXcQ"_s, u"dQw4w9WgXcQ"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(downloads::withoutUserInfo(c.given), c.kept) << c.given.toStdString();
        EXPECT_EQ(downloads::identityOf(c.given), c.identity) << c.given.toStdString();
    }
}

TEST(HistoryStore, KeepsNoPasswordOrTokenAndAPrivateFile)
{
    Fixture fx;
    auto store = fx.open();
    auto finished = record(u"stream?auth=S3cret"_s, u"mp4"_s, kNow);
    finished.sourceURL = u"rtmp://ann:Pa55@live.example/app/stream?auth=S3cret"_s;
    finished.title = u"Live"_s;
    finished.thumbnailURL.reset();
    store->addCompletedRecord(finished);
    // An older record read from a file is written without them too.
    auto older = record(u"v0?token=T0k"_s, u"mp3"_s, kNow.addSecs(-60));
    older.sourceURL = u"https://ann:Pa55@video.example/v0?token=T0k"_s;
    QList<DownloadHistoryRecord> records = store->records();
    records.append(older);
    store->setRecords(records);
    store->save();

    const QByteArray file = readAll(fx.path);
    EXPECT_FALSE(file.contains("Pa55")) << file.constData();
    const auto decoded = history::decode(file);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 2);
    EXPECT_EQ((*decoded)[0].videoID, u"stream"_s); // the link keeps its query, the id has none
    EXPECT_EQ((*decoded)[0].sourceURL, u"rtmp://live.example/app/stream?auth=S3cret"_s);
    EXPECT_EQ((*decoded)[1].videoID, u"v0"_s);
    EXPECT_EQ((*decoded)[1].sourceURL, u"https://video.example/v0?token=T0k"_s); // the link keeps its query
    EXPECT_EQ(store->records()[0].sourceURL, u"rtmp://live.example/app/stream?auth=S3cret"_s);
    EXPECT_EQ(QFileInfo(fx.path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    // The same video asked for with another credential is the same download.
    EXPECT_EQ(store->findDuplicate(u"stream?auth=Other"_s, u"mp4"_s)->id, finished.id);
}

TEST(HistoryStore, RemovalAsksOnlyWhileTheFileExistsAndTrashesOnlyRegularFiles)
{
    Fixture fx;
    auto store = fx.open();
    const QString kept = fx.makeFile(u"kept.mp4"_s);
    const QString trashedFile = fx.makeFile(u"trashed.mp4"_s);
    const QString target = fx.makeFile(u"target.mp4"_s);
    const QString link = QDir(fx.folder).filePath(u"link.mp4"_s);
    ASSERT_TRUE(QFile::link(target, link));
    const auto gone = record(u"gone"_s, u"mp4"_s, kNow);
    const auto keptRecord = record(u"kept"_s, u"mp4"_s, kNow, kept);
    const auto trashRecord = record(u"trash"_s, u"mp4"_s, kNow, trashedFile);
    const auto linkRecord = record(u"link"_s, u"mp4"_s, kNow, link);
    store->setRecords({gone, keptRecord, trashRecord, linkRecord});
    QSignalSpy pending(store.get(), &DownloadHistoryStore::pendingDeletionChanged);

    // The file is gone: removed at once, nothing asked, nothing trashed.
    store->requestDeletion(gone);
    EXPECT_FALSE(store->pendingDeletion());
    EXPECT_EQ(store->records().size(), 3);
    EXPECT_EQ(pending.count(), 0);

    // The file exists: asked first; "history only" leaves the file.
    store->requestDeletion(keptRecord);
    ASSERT_TRUE(store->pendingDeletion());
    EXPECT_EQ(store->pendingDeletion()->record, keptRecord);
    EXPECT_EQ(store->records().size(), 3);
    store->confirmPendingDeletion(false);
    EXPECT_FALSE(store->pendingDeletion());
    EXPECT_EQ(store->records().size(), 2);
    EXPECT_TRUE(QFile::exists(kept));

    // "Also move to Trash".
    store->requestDeletion(trashRecord);
    store->confirmPendingDeletion(true);
    EXPECT_EQ(fx.trashed, QStringList{trashedFile});
    EXPECT_EQ(store->records().size(), 1);

    // A symlink is never followed to its target: the record goes, both files stay.
    store->requestDeletion(linkRecord);
    store->confirmPendingDeletion(true);
    EXPECT_EQ(fx.trashed, QStringList{trashedFile});
    EXPECT_TRUE(store->records().isEmpty());
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QJsonDocument::fromJson(readAll(fx.path)).array().size(), 0);

    // Nothing pending, or a record no longer listed: nothing happens and nothing is written.
    QFile::remove(fx.path);
    store->confirmPendingDeletion(true);
    store->remove(keptRecord, true);
    EXPECT_FALSE(QFile::exists(fx.path));
    EXPECT_TRUE(QFile::exists(kept));
}

TEST(HistoryStore, ClearsTheChosenRangeByTheInjectedClock)
{
    const struct {
        ClearHistoryRange range;
        QStringList left;
    } cases[] = {
        {ClearHistoryRange::lastDay, {u"25h"_s, u"31d"_s, u"91d"_s}},
        {ClearHistoryRange::last30Days, {u"31d"_s, u"91d"_s}},
        {ClearHistoryRange::last90Days, {u"91d"_s}},
        {ClearHistoryRange::all, {}},
    };
    for (const auto& c : cases) {
        Fixture fx;
        const QString file = fx.makeFile(u"clip.mp4"_s);
        auto store = fx.open();
        // Exactly at the cutoff counts as inside the range.
        store->setRecords({record(u"10h"_s, u"mp4"_s, kNow.addSecs(-10 * 3600), file),
                           record(u"edge"_s, u"mp4"_s, *cutoffDate(ClearHistoryRange::lastDay, kNow), file),
                           record(u"25h"_s, u"mp4"_s, kNow.addSecs(-25 * 3600), file),
                           record(u"31d"_s, u"mp4"_s, kNow.addDays(-31), file),
                           record(u"91d"_s, u"mp4"_s, kNow.addDays(-91), file)});
        store->setPendingClearRange(c.range);
        store->confirmPendingClear();
        EXPECT_FALSE(store->pendingClearRange());
        QStringList left;
        for (const auto& r : store->records())
            left.append(*r.videoID);
        EXPECT_EQ(left, c.left) << toRaw(c.range).toStdString();
        EXPECT_TRUE(QFile::exists(file)) << "clearing never touches files";
        if (c.range == ClearHistoryRange::all) {
            EXPECT_EQ(readAll(fx.path), "[]");
        }
    }

    // Nothing pending: nothing changes, nothing is written.
    Fixture fx;
    auto store = fx.open();
    store->setRecords({record(u"a"_s, u"mp4"_s, kNow)});
    store->confirmPendingClear();
    EXPECT_EQ(store->records().size(), 1);
    EXPECT_FALSE(QFile::exists(fx.path));
}

TEST(HistoryStore, RangesHaveExactRawValuesAndCutoffs)
{
    for (ClearHistoryRange range : allClearHistoryRanges)
        EXPECT_EQ(fromRaw<ClearHistoryRange>(toRaw(range)), range);
    EXPECT_FALSE(fromRaw<ClearHistoryRange>(u"LastDay"_s));
    EXPECT_EQ(cutoffDate(ClearHistoryRange::lastDay, kNow), kNow.addSecs(-86'400));
    EXPECT_EQ(cutoffDate(ClearHistoryRange::last30Days, kNow), kNow.addSecs(-2'592'000));
    EXPECT_EQ(cutoffDate(ClearHistoryRange::last90Days, kNow), kNow.addSecs(-7'776'000));
    EXPECT_FALSE(cutoffDate(ClearHistoryRange::all, kNow));
}

TEST(HistoryStore, TheApplicationsStoreUsesTheDownloadsSupportFolder)
{
    const auto root = downloads::downloaderRootFolder();
    ASSERT_TRUE(root);
    const DownloadHistoryStore store;
    EXPECT_EQ(store.historyFilePath().value(), QDir(*root).filePath(u"history.json"_s));
}

TEST(HistoryStore, AlsoMoveToTrashUsesTheUsersTrash)
{
    const QString folder = test::makeTempFolder(u"history-trash"_s);
    const QString file = QDir(folder).filePath(u"clip.mp4"_s);
    writeFile(file, "media");
    DownloadHistoryStore::Options options;
    options.folder = [folder]() -> Expected<QString, QString> { return folder; };
    DownloadHistoryStore store(options);
    const auto r = record(u"a"_s, u"mp4"_s, kNow, file);
    store.setRecords({r});
    store.requestDeletion(r);
    store.confirmPendingDeletion(true);
    EXPECT_TRUE(store.records().isEmpty());
    EXPECT_FALSE(QFile::exists(file));
    const QString trashFolder = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(u"Trash/files"_s);
    EXPECT_TRUE(QFile::exists(QDir(trashFolder).filePath(u"clip.mp4"_s))) << trashFolder.toStdString();
}
