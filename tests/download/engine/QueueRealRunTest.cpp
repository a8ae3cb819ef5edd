// The queue controller over the real driver runner: a stand-in driver for the runs' odd ends, and the real driver
// with Debian's yt-dlp, ffmpeg and ffprobe against the loopback media server.
#include "DriverTestSupport.h"
#include "QueueTestSupport.h"
#include "TestSupport.h"

#include "download/engine/DownloadFolders.h"
#include "download/engine/DownloadQueueWiring.h"
#include "download/engine/DownloaderEngineManager.h"
#include "platform/JobService.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;
using namespace Qt::StringLiterals;
using K = DownloaderError::Kind;
using S = DownloadStatus::Kind;

namespace {

bool haveMediaTools() { return haveProgram(u"ffmpeg"_s) && haveProgram(u"ffprobe"_s); }

// A 3-second H.264/AAC MP4 made now.
QString makeClip()
{
    const QString path = QDir(makeTempFolder(u"clip"_s)).filePath(u"clip.mp4"_s);
    // Both lavfi sources run without end, so -t 3 is what makes ffmpeg stop: 3 seconds at 25
    // frames a second give 75 frames. The pixel format is named because testsrc delivers RGB,
    // which libx264 would otherwise encode as 4:4:4.
    runCommand(u"ffmpeg"_s,
               {u"-v"_s,
                u"error"_s,
                u"-y"_s,
                u"-f"_s,
                u"lavfi"_s,
                u"-i"_s,
                u"testsrc=size=160x120:rate=25"_s,
                u"-f"_s,
                u"lavfi"_s,
                u"-i"_s,
                u"sine=frequency=440"_s,
                u"-t"_s,
                u"3"_s,
                u"-c:v"_s,
                u"libx264"_s,
                u"-preset"_s,
                u"ultrafast"_s,
                u"-pix_fmt"_s,
                u"yuv420p"_s,
                u"-c:a"_s,
                u"aac"_s,
                u"-shortest"_s,
                path});
    return path;
}

FetchedVideoInfo infoFor(const QString& id)
{
    FetchedVideoInfo info;
    info.id = id;
    info.title = u"Stand-in "_s + id;
    return info;
}

class QueueStandInDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp() here and the test body does not run, but TearDown() still
        // does, with m_queue null.
        if (!haveMediaTools())
            GTEST_SKIP() << "needs ffmpeg and ffprobe";
        const QString root = makeRuntimeWithDriver(u"queue_driver.py"_s);
        // The programs go into a bin folder under one named after the architecture. It is created
        // first, since QFile::link() makes no parent folders.
        const QString bin = QDir(root).filePath(u"runtime-"_s + DownloaderService::architectureName() + u"/bin"_s);
        QDir().mkpath(bin);
        QFile::link(u"/usr/bin/ffmpeg"_s, bin + u"/ffmpeg"_s);
        QFile::link(u"/usr/bin/ffprobe"_s, bin + u"/ffprobe"_s);
        // The override is static state of DownloaderService, not of this fixture, so it would
        // carry over into later tests if TearDown() did not clear it.
        DownloaderService::setRuntimeRootOverride(root);
        // Set before any entry is queued: a process gets its environment when it starts, so a
        // later change would not reach a driver already running.
        qputenv("TOLVANE_QUEUE_CLIP", makeClip().toUtf8());

        m_store = makeHistoryStore();
        m_preferences = makePreferences();
        // The options are built from the store and the preferences by dereferencing them, so both
        // must exist by now.
        m_queue = std::make_unique<DownloadQueueController>(
            downloads::systemQueueOptions(*m_store, *m_preferences, m_jobs));
        m_saveFolder = makeTempFolder(u"save"_s);
        m_queue->folders().setSaveFolder(m_saveFolder);
    }
    void TearDown() override { DownloaderService::setRuntimeRootOverride(std::nullopt); }

    QUuid add(const QString& which)
    {
        m_queue->queue().enqueue(u"https://video.example/"_s + which, infoFor(which), false);
        return m_queue->queue().items().constLast().id;
    }
    // Dereferences the lookup unchecked, so the entry must still be in the queue. After a removal,
    // test item() itself, as the cancel test does at its end.
    S statusOf(const QUuid& id) { return m_queue->queue().item(id)->status.kind; }
    // Failure and cancellation count as ends too, so a wait stops as soon as an entry goes wrong
    // and the assertions after it show the status, instead of the wait running out.
    bool ended(const QUuid& id)
    {
        const S s = statusOf(id);
        return s == S::completed || s == S::failed || s == S::cancelled;
    }

    QString m_saveFolder;
    JobService m_jobs;
    std::unique_ptr<DownloadHistoryStore> m_store;
    std::unique_ptr<Preferences> m_preferences;
    // Declared last so that it is destroyed first, while the store, the preferences and the job
    // service its options were made from are still alive.
    std::unique_ptr<DownloadQueueController> m_queue;
};

} // namespace

TEST_F(QueueStandInDriver, ADriverEndingWithoutAResultFailsAndTheNextFileIsCheckedAndRecorded)
{
    const QUuid silent = add(u"silent"_s);
    const QUuid outside = add(u"outside"_s);
    const QUuid clip = add(u"clip"_s);
    // One wait covers all three entries, so it passes only if the two bad runs do not hold up the
    // one queued after them.
    ASSERT_TRUE(waitFor([&] { return ended(silent) && ended(outside) && ended(clip); }, 60000));

    EXPECT_EQ(m_queue->queue().item(silent)->status,
              DownloadStatus::failed(DownloaderError::unknown(u"driver ended without a result"_s)));
    // Here the status carries only the kind of error, and the reason is looked for in debugDetail.
    // The silent entry above has its reason inside the status itself.
    EXPECT_EQ(m_queue->queue().item(outside)->status, DownloadStatus::failed(K::invalidOutput));
    EXPECT_EQ(m_queue->queue().item(outside)->debugDetail, u"driver reported an output file outside the save folder"_s);

    const DownloadItem done = *m_queue->queue().item(clip);
    // Must be an ASSERT: the checks below dereference outputFileURL, which is only sure to matter
    // for a completed entry.
    ASSERT_EQ(done.status.kind, S::completed) << done.debugDetail.value_or(QString()).toStdString();
    EXPECT_EQ(done.title, u"Stand-in clip"_s);
    // Three entries ran but one record is expected, so the two failures must leave no history.
    ASSERT_EQ(m_store->records().size(), 1);
    // The id stored is "id-clip", not the "clip" that infoFor() gave the entry, while the title
    // stays the one given when queuing.
    EXPECT_EQ(m_store->records()[0].videoID, u"id-clip"_s);
    EXPECT_EQ(m_store->records()[0].outputType, u"mp4"_s);
    EXPECT_EQ(m_store->records()[0].fileURL, done.outputFileURL);
    EXPECT_TRUE(QFileInfo(done.outputFileURL->toLocalFile()).isFile());
}

TEST_F(QueueStandInDriver, CancelStopsTheDriverAndItsLastWordChangesNothing)
{
    const QUuid hold = add(u"hold"_s);
    const QUuid next = add(u"clip"_s);
    // Waiting for the partial file makes sure the cancel hits a driver that is already at work,
    // not an entry still waiting its turn, and gives the removal below a file to delete.
    ASSERT_TRUE(waitFor([&] { return m_queue->queue().item(hold)->partialFileURL.has_value(); }, 30000));
    const QString partial = QDir(m_saveFolder).filePath(u"hold.mp4.part"_s);
    EXPECT_EQ(*m_queue->queue().item(hold)->partialFileURL, QUrl::fromLocalFile(partial));

    m_queue->queue().cancel(hold);
    // Checked with no event loop turn in between, so cancel() has to change the status before it
    // returns.
    EXPECT_EQ(statusOf(hold), S::cancelled);
    // Waiting for the next entry shows that the queue moves on, and turns the event loop long
    // enough for late events of the stopped driver to arrive before the status is read again.
    ASSERT_TRUE(waitFor([&] { return ended(next); }, 60000));
    // The stopped driver answered "cancelled" and ended; the entry stays as the user left it.
    EXPECT_EQ(statusOf(hold), S::cancelled);
    EXPECT_EQ(statusOf(next), S::completed);

    // remove() leaves a question pending instead of dropping the entry at once. After the
    // confirmation with true, both the partial file and the entry must be gone.
    m_queue->queue().remove(*m_queue->queue().item(hold));
    ASSERT_TRUE(m_queue->queue().pendingQueueRemoval());
    m_queue->queue().confirmPendingRemoval(true);
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_FALSE(m_queue->queue().item(hold));
}

namespace {

// Adds nothing to its base; the separate type gives these tests a suite name of their own, since
// TEST_F takes it from the class.
class QueueRealEngine : public RealEngineSuite {};

// Every file under the data, config, cache, state and runtime folders that holds `secret`.
QStringList filesHolding(const QByteArray& secret)
{
    QStringList found;
    for (const char* variable :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        // Hidden brings in dot files, and Subdirectories carries the search down the whole tree;
        // symbolic links are left out.
        QDirIterator files(qEnvironmentVariable(variable), QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            // The search compares raw bytes. Files that will not open, or are gone since they were
            // listed, are passed over.
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
                found << file.fileName();
        }
    }
    return found;
}

} // namespace

TEST_F(QueueRealEngine, LoopbackClipBecomesAnMp3RecordAndARepeatAsksAboutTheDuplicate)
{
    auto store = makeHistoryStore();
    auto preferences = makePreferences();
    JobService jobs;
    auto options = downloads::systemQueueOptions(*store, *preferences, jobs);
    options.linkPolicy = DownloadLinkPolicy::admitLoopback;
    DownloadQueueController queue(options);
    const QString folder = makeTempFolder(u"save"_s);
    queue.folders().setSaveFolder(folder);
    queue.output().setMode(DownloadMode::audio);
    const QString link = u"http://127.0.0.1:%1/clip.mp4"_s.arg(mediaPort());

    // True only when the fetch ended in time and brought video info; on a timeout the info is not
    // looked at.
    auto fetch = [&] {
        queue.linkInput().setUrlInput(link);
        queue.linkInput().fetchVideo();
        return waitFor([&] { return !queue.linkInput().isFetching(); }, 60000)
            && queue.linkInput().fetchedInfo().has_value();
    };
    ASSERT_TRUE(fetch()) << (queue.linkInput().fetchError()
                                 ? queue.linkInput().fetchError()->description().toStdString()
                                 : "");
    queue.queue().requestDownload();
    ASSERT_EQ(queue.queue().items().size(), 1);
    const QUuid id = queue.queue().items()[0].id;
    // Collects changes of status, not signals: downloading, downloading, postProcessing would
    // leave two entries. The loop below could miss a short state, and the final entry no longer
    // shows it.
    std::vector<S> seen;
    QObject::connect(&queue.queue(), &DownloadQueue::itemsChanged, &queue, [&] {
        const auto entry = queue.queue().item(id);
        if (entry && (seen.empty() || seen.back() != entry->status.kind))
            seen.push_back(entry->status.kind);
    });
    ASSERT_TRUE(waitFor(
        [&] {
            const S s = queue.queue().item(id)->status.kind;
            return s == S::completed || s == S::failed;
        },
        120000));
    const DownloadItem entry = *queue.queue().item(id);
    ASSERT_EQ(entry.status.kind, S::completed) << entry.debugDetail.value_or(QString()).toStdString();
    EXPECT_NE(std::find(seen.begin(), seen.end(), S::postProcessing), seen.end());
    ASSERT_EQ(store->records().size(), 1);
    const DownloadHistoryRecord record = store->records()[0];
    EXPECT_EQ(record.outputType, u"mp3"_s);
    EXPECT_EQ(record.sourceURL, link);
    const QString file = record.fileURL.toLocalFile();
    EXPECT_TRUE(file.startsWith(folder));
    // Asks ffprobe what the file contains instead of trusting its name. With nw=1 the output is a
    // bare format_name= line, so looking for "mp3" in it is enough.
    QByteArray probe;
    ASSERT_EQ(runCommand(
                  u"ffprobe"_s,
                  {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format=format_name"_s, u"-of"_s, u"default=nw=1"_s, file},
                  &probe),
              0);
    EXPECT_TRUE(probe.contains("mp3"));

    ASSERT_TRUE(fetch());
    queue.queue().requestDownload();
    // The same link now meets the record and file of the first round, so the request must stop at
    // a question that points to that very record.
    ASSERT_TRUE(queue.queue().pendingDuplicateWarning());
    EXPECT_EQ(queue.queue().pendingDuplicateWarning()->kind, DuplicateWarning::Kind::existingFile);
    EXPECT_EQ(queue.queue().pendingDuplicateWarning()->record.id, record.id);
}

TEST_F(QueueRealEngine, APasswordInTheLinkReachesNoFileAndTheStoredIdHoldsNoToken)
{
    // Checked first because filesHolding() searches this folder and the request folder is expected
    // beneath it.
    ASSERT_FALSE(qEnvironmentVariable("XDG_RUNTIME_DIR").isEmpty());
    // Both secrets use only letters, digits and hyphens, which percent-encoding leaves alone, so
    // the same bytes serve in the link and in the search.
    const QByteArray password = "Pw-7c41-secret";
    const QByteArray token = "Tk-93e2-token";
    auto store = std::make_unique<DownloadHistoryStore>(); // the application's own, under the data folder
    auto preferences = makePreferences();
    JobService jobs;
    auto options = downloads::systemQueueOptions(*store, *preferences, jobs);
    options.linkPolicy = DownloadLinkPolicy::admitLoopback;
    DownloadQueueController queue(options);
    const QString folder = makeTempFolder(u"save"_s);
    queue.folders().setSaveFolder(folder);
    const QString server = u"127.0.0.1:%1"_s.arg(mediaPort());
    const QString withUser = u"http://viewer:"_s + QString::fromLatin1(password) + u"@"_s + server;
    // Unlike the helper in the test above, this reports only that the fetch ended, because the
    // first link is meant to fail.
    auto fetch = [&](const QString& link) {
        queue.linkInput().setUrlInput(link);
        queue.linkInput().fetchVideo();
        return waitFor([&] { return !queue.linkInput().isFetching(); }, 60000);
    };

    // A fetch that fails.
    ASSERT_TRUE(fetch(withUser + u"/missing?token="_s + QString::fromLatin1(token)));
    EXPECT_TRUE(queue.linkInput().fetchError().has_value());
    // Only the password is searched for. The token is part of the source URL the history keeps, so
    // finding it on disk would be no error.
    EXPECT_EQ(filesHolding(password), QStringList());

    // A download: the driver got the whole link (the server needs none of it, yt-dlp sends the user as a
    // header), the history keeps it without the user.
    const QString link = withUser + u"/clip.mp4?token="_s + QString::fromLatin1(token);
    ASSERT_TRUE(fetch(link));
    ASSERT_TRUE(queue.linkInput().fetchedInfo())
        << (queue.linkInput().fetchError() ? queue.linkInput().fetchError()->description().toStdString() : "");
    queue.queue().requestDownload();
    ASSERT_EQ(queue.queue().items().size(), 1);
    const QUuid id = queue.queue().items()[0].id;
    // The user and password are already gone from the queued entry, while the query with its token
    // stays.
    EXPECT_EQ(queue.queue().items()[0].sourceURL,
              u"http://"_s + server + u"/clip.mp4?token="_s + QString::fromLatin1(token));
    ASSERT_TRUE(waitFor(
        [&] {
            const S s = queue.queue().item(id)->status.kind;
            return s == S::completed || s == S::failed;
        },
        120000));
    ASSERT_EQ(queue.queue().item(id)->status.kind, S::completed)
        << queue.queue().item(id)->debugDetail.value_or(QString()).toStdString();
    ASSERT_EQ(store->records().size(), 1);
    const DownloadHistoryRecord record = store->records()[0];
    EXPECT_EQ(record.sourceURL, u"http://"_s + server + u"/clip.mp4?token="_s + QString::fromLatin1(token));
    ASSERT_TRUE(record.videoID);
    EXPECT_FALSE(record.videoID->contains(QString::fromLatin1(token))) << record.videoID->toStdString();
    // Searched again now that a run has completed and its record is stored, so the history file is
    // among those read.
    EXPECT_EQ(filesHolding(password), QStringList());

    // The request files went with their runs, from a folder only the user may enter; the history is private.
    const auto requests = downloads::requestsFolder();
    ASSERT_TRUE(requests);
    EXPECT_TRUE(requests->startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    EXPECT_EQ(QDir(*requests).entryList(QDir::Files | QDir::Hidden), QStringList());
    // Clearing the owner and user bits must leave nothing: mode 0700 passes, while 0750 leaves
    // group read and execute and fails.
    EXPECT_EQ(QFileInfo(*requests).permissions()
                  & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                      | QFile::ExeUser),
              QFile::Permissions());
    const auto history = store->historyFilePath();
    ASSERT_TRUE(history);
    EXPECT_TRUE(history->startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    EXPECT_TRUE(QFile::exists(*history));
    // Only reading by group and others is tested here: 0600 passes, 0640 does not.
    EXPECT_EQ(QFileInfo(*history).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}
