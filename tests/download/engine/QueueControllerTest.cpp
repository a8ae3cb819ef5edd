// The queue controller over a scripted driver runner: the link check, the Download action's questions,
// one-at-a-time scheduling, cancel, retry, removal, the download run's events, the fetch and pasted batches.
#include "QueueTestSupport.h"
#include "TestSupport.h"

#include "download/engine/DownloaderEngineManager.h"
#include "download/engine/PastedLinks.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;
using namespace Qt::StringLiterals;
using K = DownloaderError::Kind;
using S = DownloadStatus::Kind;

namespace {

// Gives each test a controller whose clock, timers, driver, file check, engine operations and
// clipboard belong to the fixture, so that the test decides when each step happens. The option
// callbacks capture this, and the options hold plain pointers to the store and the preferences.
// The controller is therefore declared last: members are destroyed in reverse order, so it goes
// before the things it points to.
class Queue : public ::testing::Test {
public:
    void SetUp() override
    {
        m_saveFolder = makeTempFolder(u"save"_s);
        m_store = makeHistoryStore();
        m_preferences = makePreferences();
        m_controller = std::make_unique<DownloadQueueController>(options());
        m_controller->folders().setSaveFolder(m_saveFolder);
    }

    // Builds a complete set of options on each call, so a test can take a copy and blank one of
    // them without touching the fixture's controller.
    DownloadQueueController::Options options()
    {
        DownloadQueueController::Options o;
        o.historyStore = m_store.get();
        o.preferences = m_preferences.get();
        o.now = [this] { return m_clock.now; };
        // The timer is recorded instead of started. Nothing fires until a test calls the stored
        // function, so a delay can be checked without waiting for it.
        o.startTimer = [this](std::chrono::milliseconds delay, QObject*, std::function<void()> fire) {
            m_timers.push_back({delay, std::move(fire)});
        };
        o.runDriver = m_runner.runner();
        o.validateOutput = m_validation.validator();
        o.toolsAvailable = []() -> QCoro::Task<bool> { co_return true; };
        // Counts the calls and answers with what m_engineInfo holds at that moment, so a test has
        // to set it before the controller asks.
        o.engineOperations.check = [this]() -> QCoro::Task<std::optional<DownloaderEngineManager::EngineInfo>> {
            ++m_engineChecks;
            co_return m_engineInfo;
        };
        o.engineOperations.update = []() -> QCoro::Task<Expected<QString, EngineUpdateError>> {
            co_return u"2099.01.01"_s;
        };
        o.engineOperations.reset = []() -> QCoro::Task<Expected<Ok, QString>> { co_return Ok{}; };
        o.clipboardText = [this] { return m_clipboard; };
        o.extractLinks = [](const QString& text) { return downloads::extractLinks(text); };
        o.temporaryFolder = u"/tmp/fetch"_s;
        return o;
    }

    DownloadQueueController& q() { return *m_controller; }

    // Puts a fetched link in the form, as a finished fetch leaves it.
    void fetched(const QString& id, bool playlist = false, const QString& link = {})
    {
        q().linkInput().setUrlInput(link.isEmpty() ? u"https://video.example/watch?v="_s + id : link);
        q().linkInput().fetchVideo();
        // An ASSERT in a helper leaves the helper, not the test that called it. A failure here is
        // recorded, but the calling test runs on.
        ASSERT_TRUE(q().linkInput().isFetching());
        // The info event delivers the answer and finish(0) then ends the process, in the order of
        // a normal fetch.
        m_runner.last().send(infoEvent(id, u"Title "_s + id, playlist));
        m_runner.last().finish(0);
        ASSERT_TRUE(q().linkInput().fetchedInfo());
    }

    // Fetches and queues a video; returns its entry id.
    QUuid queued(const QString& id)
    {
        fetched(id);
        // This works only where no question is raised. For a duplicate or a playlist nothing is
        // added, and last() would then name an older entry or fail on an empty list.
        q().queue().requestDownload();
        return q().queue().items().last().id;
    }

    // The download run started for an entry (the newest one for it).
    std::shared_ptr<ScriptedRun> downloadRun(qsizetype index = -1)
    {
        const auto runs = m_runner.ofAction(u"download"_s);
        if (runs.empty())
            return nullptr;
        // A negative index picks the newest download run. Fetch runs are filtered out above, so
        // the index counts downloads alone, whereas m_runner.last() may well be a fetch.
        return index < 0 ? runs.back() : runs.at(static_cast<size_t>(index));
    }

    // The entry must still be in the list, since the result of item() is dereferenced unchecked.
    // Tests look at item() itself after a removal.
    S statusOf(const QUuid& id) { return q().queue().item(id)->status.kind; }

    // Writes into the save folder because a result outside it is refused. The file is closed when
    // the local QFile goes out of scope, so its content is on disk before the path is used.
    QString makeFile(const QString& name, const QByteArray& bytes = "data")
    {
        const QString path = QDir(m_saveFolder).filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // Completes the current download with a file that passes the check.
    void completeCurrent(const QString& fileName)
    {
        // The order matters: the done event creates the check, resolve answers the newest one, and
        // settle lets the waiting coroutine carry on. If an older check is still open, it stays
        // unanswered.
        downloadRun()->send(doneEvent(makeFile(fileName)));
        m_validation.resolve(m_validation.calls.size() - 1, std::nullopt);
        settle();
    }

    QString m_saveFolder;
    FakeClock m_clock;
    std::vector<PendingTimer> m_timers;
    ScriptedRunner m_runner;
    ScriptedValidation m_validation = [] {
        ScriptedValidation v;
        v.autoAnswer.reset(); // each check waits for the test
        return v;
    }();
    std::optional<DownloaderEngineManager::EngineInfo> m_engineInfo;
    int m_engineChecks = 0;
    QString m_clipboard;
    std::unique_ptr<DownloadHistoryStore> m_store;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<DownloadQueueController> m_controller;
};

} // namespace

TEST(LinkCheck, SchemesHostsAndThePolicy)
{
    const struct {
        const char* text;
        LinkCheck expected;
        LinkCheck withLoopback;
    } cases[] = {
        {"  https://video.example/watch?v=1 \n", LinkCheck::valid, LinkCheck::valid},
        {"http://video.example", LinkCheck::valid, LinkCheck::valid},
        {"HTTPS://Video.Example/x", LinkCheck::valid, LinkCheck::valid},
        {"ftp://video.example/x", LinkCheck::invalid, LinkCheck::invalid},
        {"mailto:someone@example.com", LinkCheck::invalid, LinkCheck::invalid},
        {"https://", LinkCheck::invalid, LinkCheck::invalid},
        {"http:video.example", LinkCheck::invalid, LinkCheck::invalid},
        {"just words", LinkCheck::invalid, LinkCheck::invalid},
        {"", LinkCheck::invalid, LinkCheck::invalid},
        {"http://localhost:8080/clip.mp4", LinkCheck::localOrPrivate, LinkCheck::valid},
        {"http://127.0.0.1:8080/clip.mp4", LinkCheck::localOrPrivate, LinkCheck::valid},
        {"http://[::1]:8080/clip.mp4", LinkCheck::localOrPrivate, LinkCheck::valid},
        {"http://192.168.1.20/clip.mp4", LinkCheck::localOrPrivate, LinkCheck::localOrPrivate},
        {"http://printer.local/clip.mp4", LinkCheck::localOrPrivate, LinkCheck::localOrPrivate},
        {"http://10.0.0.1/clip.mp4", LinkCheck::localOrPrivate, LinkCheck::localOrPrivate},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(checkLink(text).check, c.expected) << c.text;
        EXPECT_EQ(checkLink(text, DownloadLinkPolicy::admitLoopback).check, c.withLoopback) << c.text;
    }
    // The checked link comes back trimmed, so callers should pass this on rather than the text
    // they were given.
    EXPECT_EQ(checkLink(u"  https://video.example/a \n"_s).link, u"https://video.example/a"_s);
}

TEST(LinkCheck, OutputTypesFollowTheFormatLabel)
{
    // The format of the other mode is ignored: audio with mp3 chosen gives "mp3" even though the
    // video format is mkv. This string is also the output type by which the history tells
    // duplicates apart.
    EXPECT_EQ(outputType(DownloadMode::audio, AudioOutputFormat::mp3, VideoOutputFormat::mkv), u"mp3"_s);
    EXPECT_EQ(outputType(DownloadMode::audio, AudioOutputFormat::m4a, VideoOutputFormat::mp4), u"m4a"_s);
    EXPECT_EQ(outputType(DownloadMode::video, AudioOutputFormat::m4a, VideoOutputFormat::original), u"original"_s);
    EXPECT_EQ(formatLabel(DownloadMode::video, AudioOutputFormat::mp3, VideoOutputFormat::mkv), u"MKV"_s);
}

// ------------------------------------------------------------------------------------------- questions

TEST_F(Queue, EveryOptionIsRequiredAndAMissingOneEndsTheProcess)
{
    EXPECT_TRUE(options().missing().isEmpty());
    // The list is compared in order, so a new required option has to be added here at the position
    // where missing() reports it.
    EXPECT_EQ(DownloadQueueController::Options{}.missing(),
              (QStringList{"historyStore", "preferences", "now", "startTimer", "runDriver", "validateOutput",
                           "toolsAvailable", "engineOperations.check", "engineOperations.update",
                           "engineOperations.reset", "clipboardText", "extractLinks", "temporaryFolder"}));
    // Nothing falls back to the real driver: a controller without its runner is never made.
    auto withoutRunner = options();
    withoutRunner.runDriver = nullptr;
    // This style runs the death test in a freshly started copy of the test program instead of
    // going on in a plain fork, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(DownloadQueueController{withoutRunner}, "");
}

TEST_F(Queue, ActiveDuplicateIsRefusedButAnotherOutputTypeIsQueued)
{
    queued(u"v1"_s);
    ASSERT_EQ(q().queue().items().size(), 1);
    // The first v1 entry is still downloading, which makes the second request for the same video
    // and output type an active duplicate.
    fetched(u"v1"_s);
    q().queue().requestDownload();
    EXPECT_TRUE(q().queue().showingActiveDuplicateWarning());
    EXPECT_EQ(q().queue().items().size(), 1);

    // The refused request left the fetched video in the form, so changing the format and asking
    // again needs no new fetch. Only the accepted request clears the link field and the info.
    q().queue().setShowingActiveDuplicateWarning(false);
    q().output().setVideoFormat(VideoOutputFormat::mkv);
    q().queue().requestDownload();
    EXPECT_FALSE(q().queue().showingActiveDuplicateWarning());
    ASSERT_EQ(q().queue().items().size(), 2);
    EXPECT_EQ(q().queue().items()[1].status.kind, S::queued);
    EXPECT_EQ(q().linkInput().urlInput(), QString());
    EXPECT_FALSE(q().linkInput().fetchedInfo());
}

TEST_F(Queue, HistoryDuplicateAsksWithOrWithoutTheFileAndDownloadAgainAsksForThePlaylist)
{
    const QString present = makeFile(u"present.mp4"_s);
    addHistoryRecord(*m_store, u"v1"_s, u"mp4"_s, present);
    // This record names a file that was never created. The history entry alone still raises a
    // question, but of the missingFile kind.
    addHistoryRecord(*m_store, u"v2"_s, u"mp4"_s, QDir(m_saveFolder).filePath(u"gone.mp4"_s));

    fetched(u"v1"_s);
    q().queue().requestDownload();
    ASSERT_TRUE(q().queue().pendingDuplicateWarning());
    EXPECT_EQ(q().queue().pendingDuplicateWarning()->kind, DuplicateWarning::Kind::existingFile);
    EXPECT_TRUE(q().queue().items().isEmpty());
    // Clearing the warning is the answer "no": the entry is not queued.
    q().queue().setPendingDuplicateWarning(std::nullopt);

    fetched(u"v2"_s, true);
    q().queue().requestDownload();
    ASSERT_TRUE(q().queue().pendingDuplicateWarning());
    EXPECT_EQ(q().queue().pendingDuplicateWarning()->kind, DuplicateWarning::Kind::missingFile);
    // Agreeing to the duplicate does not queue the video yet. It is also a playlist, so the second
    // question follows, and the entry appears only after that answer.
    q().queue().confirmDuplicateDownload();
    EXPECT_FALSE(q().queue().pendingDuplicateWarning());
    EXPECT_TRUE(q().queue().pendingPlaylistConfirmation());
    EXPECT_TRUE(q().queue().items().isEmpty());
    q().queue().confirmPlaylistChoice(true);
    EXPECT_FALSE(q().queue().pendingPlaylistConfirmation());
    ASSERT_EQ(q().queue().items().size(), 1);
    EXPECT_TRUE(downloadRun()->request.value("allow_playlist"_L1).toBool());

    // The history is asked with the current output type: an MP3 of v1 is no duplicate.
    q().output().setMode(DownloadMode::audio);
    fetched(u"v1"_s);
    q().queue().requestDownload();
    EXPECT_FALSE(q().queue().pendingDuplicateWarning());
    EXPECT_EQ(q().queue().items().size(), 2);
}

TEST_F(Queue, PlaylistAnswerDecidesTheRequestAndBadLinksDoNothing)
{
    fetched(u"list"_s, true);
    q().queue().requestDownload();
    EXPECT_TRUE(q().queue().pendingPlaylistConfirmation());
    q().queue().confirmPlaylistChoice(false);
    ASSERT_EQ(q().queue().items().size(), 1);
    EXPECT_FALSE(downloadRun()->request.value("allow_playlist"_L1).toBool());

    // A link edited into something invalid after the fetch: nothing is queued.
    fetched(u"other"_s);
    q().linkInput().setUrlInput(u"ftp://video.example/x"_s);
    q().queue().requestDownload();
    // The link is checked again on each of these paths. Answering a question that is not open must
    // not let the edited link in, so the count stays at the one entry from before.
    q().queue().confirmDuplicateDownload();
    q().queue().confirmPlaylistChoice(true);
    EXPECT_EQ(q().queue().items().size(), 1);
}

// ------------------------------------------------------------------------------------------- scheduling

TEST_F(Queue, OneAtATimeInRequestOrder)
{
    const QUuid a = queued(u"a"_s);
    const QUuid b = queued(u"b"_s);
    const QUuid c = queued(u"c"_s);
    EXPECT_EQ(statusOf(a), S::downloading);
    EXPECT_EQ(statusOf(b), S::queued);
    EXPECT_EQ(statusOf(c), S::queued);
    ASSERT_EQ(m_runner.ofAction(u"download"_s).size(), 1u);
    // An entry leaves this list when its download starts, so a is absent and b and c wait in the
    // order of their requests.
    EXPECT_EQ(q().queue().pendingDownloadIDs(), (std::deque<QUuid>{b, c}));

    // The next download starts while the finished file is being checked.
    downloadRun()->send(doneEvent(makeFile(u"a.mp4"_s)));
    EXPECT_EQ(statusOf(a), S::postProcessing);
    EXPECT_EQ(statusOf(b), S::downloading);
    EXPECT_EQ(downloadRun()->url(), q().queue().item(b)->sourceURL);

    // b's error frees the slot within the same call, so c is already downloading on the next line
    // without any settle.
    downloadRun()->send(errorEvent(K::network, u"timed out"_s));
    EXPECT_EQ(statusOf(b), S::failed);
    EXPECT_EQ(statusOf(c), S::downloading);
    EXPECT_EQ(m_runner.ofAction(u"download"_s).size(), 3u);
    // a is still waiting for its file check, yet it does not count as running. Only c holds the
    // download slot.
    EXPECT_EQ(q().queue().runningDownloadIDs(), QList<QUuid>{c});
}

TEST_F(Queue, CancelTakesAQueuedEntryOffTheListAndARunningOneIgnoresItsLateEnd)
{
    const QUuid a = queued(u"a"_s);
    const QUuid b = queued(u"b"_s);
    const QUuid c = queued(u"c"_s);
    q().queue().cancel(b);
    EXPECT_EQ(statusOf(b), S::cancelled);
    EXPECT_EQ(q().queue().pendingDownloadIDs(), std::deque<QUuid>{c});

    // The run has to be kept before the cancel: cancelling starts c, and downloadRun() would then
    // return c's run.
    const auto runOfA = downloadRun();
    q().queue().cancel(a);
    EXPECT_EQ(statusOf(a), S::cancelled);
    EXPECT_EQ(statusOf(c), S::downloading);
    // The stopped run still reports its end: it changes nothing.
    runOfA->send(errorEvent(K::cancelled, u"Stopped by the application."_s));
    runOfA->send(doneEvent(makeFile(u"late.mp4"_s)));
    runOfA->finish(143);
    EXPECT_EQ(statusOf(a), S::cancelled);
    EXPECT_EQ(statusOf(c), S::downloading);
    // The two runs belong to a and c. b was cancelled while waiting and never reached the driver.
    EXPECT_EQ(m_runner.ofAction(u"download"_s).size(), 2u);
    // The late done event named a real file in the save folder, so only the cancelled state of the
    // entry keeps it from being checked.
    EXPECT_TRUE(m_validation.calls.empty());
}

TEST_F(Queue, RetryOnlyFailedOrCancelledAndItWaitsItsTurn)
{
    const QUuid a = queued(u"a"_s);
    completeCurrent(u"a.mp4"_s);
    ASSERT_EQ(statusOf(a), S::completed);
    // Retry on a completed entry is ignored; otherwise it would start a second run and the count
    // below would be 2.
    q().queue().retry(*q().queue().item(a));
    EXPECT_EQ(statusOf(a), S::completed);
    EXPECT_EQ(m_runner.ofAction(u"download"_s).size(), 1u);

    const QUuid b = queued(u"b"_s);
    const auto firstRunOfB = downloadRun();
    // Gives b a partial file and some progress, so that the retry has something to clear.
    firstRunOfB->send(progressEvent(10, 100, u"b.part"_s));
    firstRunOfB->send(errorEvent(K::network, u"reset"_s));
    ASSERT_EQ(statusOf(b), S::failed);
    // c takes the slot that b's failure freed. The retry of b must therefore queue up behind it
    // instead of starting at once.
    const QUuid c = queued(u"c"_s);
    ASSERT_EQ(statusOf(c), S::downloading);

    q().queue().retry(*q().queue().item(b));
    EXPECT_EQ(statusOf(b), S::queued);
    EXPECT_FALSE(q().queue().item(b)->partialFileURL);
    EXPECT_FALSE(q().queue().item(b)->debugDetail);
    // The progress is back to a default snapshot, so figures from the failed run are not shown
    // while b waits.
    EXPECT_EQ(q().queue().item(b)->progress, DownloadProgressSnapshot{});

    completeCurrent(u"c.mp4"_s);
    EXPECT_EQ(statusOf(b), S::downloading);
    // A late line of b's first run does not touch the new run.
    firstRunOfB->send(errorEvent(K::drmProtected));
    EXPECT_EQ(statusOf(b), S::downloading);
    EXPECT_FALSE(downloadRun()->request.value("allow_playlist"_L1).toBool());
}

TEST_F(Queue, RemovalAsksForAPartialFileAndDeletesOnlyInsideTheSaveFolder)
{
    const QUuid a = queued(u"a"_s);
    const QUuid b = queued(u"b"_s);
    // A relative partial name is the run's save folder's.
    downloadRun()->send(progressEvent(10, 100, u"a.mp4.part"_s));
    const QString partial = makeFile(u"a.mp4.part"_s);
    ASSERT_EQ(q().queue().item(a)->partialFileURL, QUrl::fromLocalFile(partial));

    // The partial file exists, so remove only opens the question. The entry stays in the list
    // until the answer is given.
    q().queue().remove(*q().queue().item(a));
    ASSERT_TRUE(q().queue().pendingQueueRemoval());
    EXPECT_EQ(q().queue().pendingQueueRemoval()->id(), a);
    // The argument says whether to delete the partial file too. With true, both the file and the
    // entry go.
    q().queue().confirmPendingRemoval(true);
    EXPECT_FALSE(q().queue().pendingQueueRemoval());
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_FALSE(q().queue().item(a));
    // Removing the running entry starts the next one.
    EXPECT_EQ(statusOf(b), S::downloading);

    // A partial file the driver named outside the save folder is never deleted.
    const QString elsewhere = QDir(makeTempFolder(u"elsewhere"_s)).filePath(u"keep.part"_s);
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(elsewhere).open(QIODevice::WriteOnly);
    downloadRun()->send(progressEvent(10, 100, elsewhere));
    q().queue().remove(*q().queue().item(b));
    ASSERT_TRUE(q().queue().pendingQueueRemoval());
    // Asking for deletion still removes the entry; just the file outside the save folder is
    // spared.
    q().queue().confirmPendingRemoval(true);
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    EXPECT_TRUE(q().queue().items().isEmpty());

    // A partial file that no longer exists: removed without a question.
    const QUuid c = queued(u"c"_s);
    // The driver names c.part, but the test never creates it, so there is nothing on disk to ask
    // about.
    downloadRun()->send(progressEvent(10, 100, u"c.part"_s));
    q().queue().remove(*q().queue().item(c));
    EXPECT_FALSE(q().queue().pendingQueueRemoval());
    EXPECT_TRUE(q().queue().items().isEmpty());
}

// ------------------------------------------------------------------------------------------- the run

TEST_F(Queue, RequestKeysFollowTheEntryNotTheCurrentOptions)
{
    q().output().setMode(DownloadMode::audio);
    q().output().setAudioFormat(AudioOutputFormat::m4a);
    queued(u"a"_s);
    // Copied now, because downloadRun() returns the next entry's run as soon as that one starts.
    const QJsonObject audio = downloadRun()->request;
    EXPECT_EQ(audio.value("action"_L1).toString(), u"download"_s);
    EXPECT_EQ(audio.value("mode"_L1).toString(), u"audio"_s);
    EXPECT_EQ(audio.value("audio_format"_L1).toString(), u"m4a"_s);
    EXPECT_EQ(audio.value("output_dir"_L1).toString(), m_saveFolder);
    // Keys of the other mode are left out altogether, not sent with an empty value.
    EXPECT_FALSE(audio.contains("video_quality"_L1));
    EXPECT_FALSE(audio.contains("video_format"_L1));

    q().output().setMode(DownloadMode::video);
    q().output().setVideoQuality(VideoQuality::q1080);
    q().output().setVideoFormat(VideoOutputFormat::mkv);
    // b has to wait behind a here. Its options are fixed when it is queued, while its request is
    // sent only once a is done.
    queued(u"b"_s);
    // Options changed while b waits do not change its request.
    q().output().setVideoFormat(VideoOutputFormat::original);
    q().output().setMode(DownloadMode::audio);
    completeCurrent(u"a.m4a"_s);
    const QJsonObject video = downloadRun()->request;
    EXPECT_EQ(video.value("mode"_L1).toString(), u"video"_s);
    EXPECT_EQ(video.value("video_quality"_L1).toString(), u"1080p"_s);
    EXPECT_EQ(video.value("video_format"_L1).toString(), u"mkv"_s);
    EXPECT_FALSE(video.contains("audio_format"_L1));
    // Comparing with a JSON false also proves that the key is present; toBool() would give false
    // for a missing key as well.
    EXPECT_EQ(video.value("allow_playlist"_L1), QJsonValue(false));
}

TEST_F(Queue, ProgressTimeLeftComesFromTheEstimatorAndDoneClearsThePartialFile)
{
    const QUuid a = queued(u"a"_s);
    downloadRun()->send(progressEvent(0, 10'000'000, u"a.part"_s));
    EXPECT_FALSE(q().queue().item(a)->progress.etaSeconds);
    m_clock.advance(1.0);
    downloadRun()->send(progressEvent(1'000'000, 10'000'000, u"a.part"_s));
    EXPECT_FALSE(q().queue().item(a)->progress.etaSeconds) << "no figure before 2.5 s of samples";
    // One million bytes arrive per second. At second 4, 4,000,000 of 10,000,000 are done, so
    // 6,000,000 remain, which is about 6 seconds at that rate.
    for (int second = 2; second <= 4; ++second) {
        m_clock.advance(1.0);
        downloadRun()->send(progressEvent(second * 1'000'000, 10'000'000, u"a.part"_s));
    }
    const DownloadItem running = *q().queue().item(a);
    ASSERT_TRUE(running.progress.etaSeconds);
    EXPECT_NEAR(*running.progress.etaSeconds, 6, 1);
    EXPECT_EQ(running.progress.downloadedBytes, 4'000'000);
    // The snapshot keeps the name as the driver sent it, while the entry's partialFileURL holds
    // the path resolved against the save folder.
    EXPECT_EQ(running.progress.tmpFilePath, u"a.part"_s);
    EXPECT_EQ(running.status.kind, S::downloading);

    downloadRun()->send(DriverEvent{DriverEvent::PostProcessing{u"Merger"_s}});
    EXPECT_EQ(statusOf(a), S::postProcessing);
    downloadRun()->send(doneEvent(makeFile(u"a.mp4"_s), u"Better title"_s));
    // The partial file is cleared by the done event itself; the file check has not been answered
    // at this point.
    EXPECT_FALSE(q().queue().item(a)->partialFileURL);
    EXPECT_EQ(q().queue().item(a)->title, u"Better title"_s);
}

TEST_F(Queue, FailuresMapToOneErrorAndTheQueueMovesOn)
{
    const struct {
        const char* name;
        // Takes the fixture as a parameter because the table is built once, while each case acts
        // on the controller of its own round.
        std::function<void(Queue&)> act; // ends the running download somehow
        DownloaderError status;
        QString detail;
        // Unset for the run that ended without a result: that failure marks the entry but
        // publishes no error category.
        std::optional<QString> category;
    } cases[] = {
        {"error event",
         [](Queue& t) { t.downloadRun()->send(errorEvent(K::unavailable, u"gone: https://video.example/x"_s)); },
         DownloaderError(K::unavailable), u"gone: https://video.example/[redacted]"_s, u"unavailable"_s},
        {"done without a path", [](Queue& t) { t.downloadRun()->send(doneEvent(std::nullopt, u"T"_s)); },
         DownloaderError(K::invalidOutput), u"driver reported done with no output file path"_s, u"invalid_output"_s},
        {"done outside the save folder", [](Queue& t) { t.downloadRun()->send(doneEvent(u"/etc/hostname"_s)); },
         DownloaderError(K::invalidOutput), u"driver reported an output file outside the save folder"_s,
         u"invalid_output"_s},
        {"ended cleanly without a result", [](Queue& t) { t.downloadRun()->finish(0); },
         DownloaderError::unknown(u"driver ended without a result"_s), u"driver ended without a result"_s,
         std::nullopt},
        {"file check fails",
         [](Queue& t) {
             // The file exists inside the save folder, so the path is accepted and the failure
             // comes from the media check alone.
             t.downloadRun()->send(doneEvent(t.makeFile(u"bad.mp4"_s)));
             t.m_validation.resolve(t.m_validation.calls.size() - 1, MediaCheckError{MediaCheckError::Kind::noVideo});
             settle();
         },
         DownloaderError(K::invalidOutput), u"output file has no video stream"_s, u"invalid_output"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new store, preferences and controller. The runner and the recorded
        // checks carry over from earlier cases, which is why the cases use the newest run and the
        // last check rather than fixed indexes.
        SetUp();
        const QUuid first = queued(u"first"_s);
        const QUuid next = queued(u"next"_s);
        c.act(*this);
        const DownloadItem failed = *q().queue().item(first);
        EXPECT_EQ(failed.status, DownloadStatus::failed(c.status));
        EXPECT_EQ(failed.debugDetail, c.detail);
        EXPECT_EQ(q().lastErrorCategory(), c.category);
        // However the first download ended, the waiting one must have started; a failure that kept
        // the slot would stall the queue here.
        EXPECT_EQ(statusOf(next), S::downloading);
        EXPECT_TRUE(m_store->records().isEmpty());
    }
}

TEST_F(Queue, LaunchFailuresFailTheEntryAndStartTheNext)
{
    queued(u"a"_s);
    const QUuid b = queued(u"b"_s);
    const QUuid c = queued(u"c"_s);
    const QUuid d = queued(u"d"_s);
    // b and c cannot start when their turn comes.
    m_runner.launchFailures.push_back(DriverLaunchError{DownloaderError(K::bundledRuntimeMissingOrDamaged), {}});
    // This failure has text but no error kind, so it becomes an unknown error with the text as its
    // payload.
    m_runner.launchFailures.push_back(DriverLaunchError{std::nullopt, u"Could not write the request file."_s});
    // One completion drives the whole chain: b fails to launch, then c does, and d is the first
    // that gets a run.
    completeCurrent(u"a.mp4"_s);
    EXPECT_EQ(q().queue().item(b)->status, DownloadStatus::failed(K::bundledRuntimeMissingOrDamaged));
    // The launch error brought no detail of its own, so the description of the error kind is
    // stored instead.
    EXPECT_EQ(q().queue().item(b)->debugDetail, u"bundledRuntimeMissingOrDamaged"_s);
    EXPECT_EQ(q().queue().item(c)->status,
              DownloadStatus::failed(DownloaderError::unknown(u"Could not write the request file."_s)));
    // c failed after b, but a text-only launch failure sets no category, so the one from b
    // remains.
    EXPECT_EQ(q().lastErrorCategory(), u"runtime_missing_or_damaged"_s);
    EXPECT_EQ(statusOf(d), S::downloading);
}

TEST_F(Queue, DownloadErrorsSetTheDomainAndTheEngineStatus)
{
    queued(u"a"_s);
    // One error event has two effects: the entry fails, and the engine as a whole is marked as
    // needing an update.
    downloadRun()->send(errorEvent(K::engineNeedsUpdate, u"update yt-dlp"_s));
    EXPECT_EQ(q().engine().engineStatus().kind, DownloaderEngineStatus::Kind::updateRequired);
    EXPECT_EQ(q().lastErrorDomain(), u"video.example"_s);
    EXPECT_EQ(q().lastErrorCategory(), u"engine"_s);
}

TEST_F(Queue, HistoryKeepsOneRecordPerVideoAndOutputTypeNewestFirst)
{
    q().output().setMode(DownloadMode::audio);
    const QUuid a = queued(u"v"_s);
    completeCurrent(u"v.mp3"_s);
    EXPECT_EQ(statusOf(a), S::completed);
    EXPECT_EQ(q().queue().item(a)->outputFileURL, QUrl::fromLocalFile(QDir(m_saveFolder).filePath(u"v.mp3"_s)));
    ASSERT_EQ(m_store->records().size(), 1);
    const DownloadHistoryRecord first = m_store->records().first();
    EXPECT_EQ(first.videoID, u"v"_s);
    EXPECT_EQ(first.outputType, u"mp3"_s);
    EXPECT_EQ(first.mode, DownloadMode::audio);
    EXPECT_EQ(first.title, u"Title v"_s);
    // The time comes from the injected clock, which makes an exact comparison possible.
    EXPECT_EQ(first.completedAt, m_clock.now);

    // The same video as MP3 again (after "Download Again"): one record, the newer.
    m_clock.advance(60);
    fetched(u"v"_s);
    q().queue().requestDownload();
    // The history already holds v as mp3, so the request stops at the duplicate question and has
    // to be confirmed.
    q().queue().confirmDuplicateDownload();
    completeCurrent(u"v 2.mp3"_s);
    ASSERT_EQ(m_store->records().size(), 1);
    // A different id shows that the old record was replaced by a new one instead of being updated
    // in place.
    EXPECT_NE(m_store->records().first().id, first.id);
    EXPECT_EQ(m_store->records().first().completedAt, m_clock.now);

    // As M4A: a second record, at the front.
    q().output().setAudioFormat(AudioOutputFormat::m4a);
    // No question is raised, because the history is searched by video and output type together and
    // holds v as mp3 only.
    queued(u"v"_s);
    completeCurrent(u"v.m4a"_s);
    ASSERT_EQ(m_store->records().size(), 2);
    EXPECT_EQ(m_store->records().first().outputType, u"m4a"_s);

    // Neither the done event nor the entry names the video: the link is its identity.
    fetched(QString());
    q().queue().requestDownload();
    completeCurrent(u"noid.m4a"_s);
    EXPECT_EQ(m_store->records().first().videoID, u"https://video.example/watch?v="_s);
}

TEST_F(Queue, AFileCheckOfAnOlderRunOrARemovedEntryCompletesNothing)
{
    const QUuid a = queued(u"a"_s);
    downloadRun()->send(doneEvent(makeFile(u"a.mp4"_s)));
    ASSERT_EQ(m_validation.calls.size(), 1u);
    // The download has ended, but its file check is still open. Cancelling the entry must reach
    // that check through its cancellation token.
    q().queue().cancel(a);
    EXPECT_TRUE(m_validation.calls[0]->cancellation->isCancelled());
    // Nothing else is running, so the retry starts a second run at once. The entry is then
    // downloading again when the first check reports success.
    q().queue().retry(*q().queue().item(a));
    ASSERT_EQ(statusOf(a), S::downloading);
    m_validation.resolve(0, std::nullopt); // the first run's check passes late
    settle();
    EXPECT_EQ(statusOf(a), S::downloading);
    EXPECT_TRUE(m_store->records().isEmpty());

    downloadRun()->send(doneEvent(makeFile(u"a2.mp4"_s)));
    // The done event has already cleared the partial file, so the entry is removed without a
    // question while its check is open.
    q().queue().remove(*q().queue().item(a));
    m_validation.resolve(1, std::nullopt);
    settle();
    EXPECT_TRUE(m_store->records().isEmpty());
}

// ------------------------------------------------------------------------------------------- fetch

TEST_F(Queue, FetchStartsOnceTrimsTheLinkAndLogsItsDomain)
{
    q().linkInput().setUrlInput(u"  https://video.example/watch?v=1\n"_s);
    q().linkInput().fetchVideo();
    // The second call arrives while the first fetch is running and is ignored, which is why a
    // single run is expected.
    q().linkInput().fetchVideo();
    ASSERT_EQ(m_runner.runs.size(), 1u);
    const QJsonObject request = m_runner.last().request;
    EXPECT_EQ(request.value("action"_L1).toString(), u"fetch_info"_s);
    EXPECT_EQ(request.value("url"_L1).toString(), u"https://video.example/watch?v=1"_s);
    // A fetch works in the temporary folder from the options, not in the save folder that
    // downloads use.
    EXPECT_EQ(request.value("output_dir"_L1).toString(), u"/tmp/fetch"_s);
    EXPECT_TRUE(DownloaderEngineManager::activityLog().join(u'\n').contains(
        u"fetchVideo: requesting info for domain=video.example"_s));

    // The elapsed time is taken from the injected clock: 1.234 seconds appears in the log as
    // 1234ms.
    m_clock.advance(1.234);
    m_runner.last().send(infoEvent(u"1"_s, u"Clip"_s));
    // The info event alone ends the fetch; the process has not reported its exit yet.
    EXPECT_FALSE(q().linkInput().isFetching());
    EXPECT_EQ(q().linkInput().fetchedInfo()->title, u"Clip"_s);
    EXPECT_TRUE(
        DownloaderEngineManager::activityLog().last().endsWith(u"fetchVideo: succeeded in 1234ms — \"Clip\""_s));
}

TEST_F(Queue, BadLinksSetTheFetchErrorAndLeaveTheRetryFlag)
{
    // Set by hand to show that a link refused before any driver run leaves the flag as it was.
    q().engine().setRetryingAfterEngineUpdate(true);
    q().linkInput().setUrlInput(u"http://192.168.0.5/x"_s);
    q().linkInput().fetchVideo();
    EXPECT_EQ(q().linkInput().fetchError(), DownloaderError(K::localOrPrivateNetwork));
    q().linkInput().setUrlInput(u"not a link"_s);
    q().linkInput().fetchVideo();
    EXPECT_EQ(q().linkInput().fetchError(), DownloaderError(K::unsupported));
    EXPECT_TRUE(q().engine().isRetryingAfterEngineUpdate());
    EXPECT_TRUE(m_runner.runs.empty());
}

TEST_F(Queue, RateLimitedAnswerPausesFetchingForThreeSeconds)
{
    q().linkInput().setUrlInput(u"https://video.example/a"_s);
    q().linkInput().fetchVideo();
    // The long tail pushes the message well past the log limit, so that both the redaction and the
    // cut can be seen.
    m_runner.last().send(errorEvent(K::rateLimited, u"HTTP 429 at https://video.example/a "_s + QString(400, u'x')));
    EXPECT_EQ(q().linkInput().fetchError(), DownloaderError(K::rateLimited));
    EXPECT_EQ(q().lastErrorDomain(), u"video.example"_s);
    EXPECT_EQ(q().lastErrorCategory(), u"rate_limited"_s);
    EXPECT_TRUE(q().linkInput().retryCooldownActive());
    const QString logged = DownloaderEngineManager::activityLog().last();
    EXPECT_FALSE(logged.contains(u"/a "_s));
    EXPECT_TRUE(logged.endsWith(u"x)"_s));
    // Redacted first, then cut to 300 characters.
    const QString message = logged.mid(logged.indexOf(u" ("_s) + 2);
    // The text after " (" still includes the closing bracket: 300 characters of message plus 1
    // make 301.
    EXPECT_EQ(message.size(), 301);

    // During the pause the call does nothing, so the run count stays at 1.
    q().linkInput().fetchVideo();
    EXPECT_EQ(m_runner.runs.size(), 1u);
    ASSERT_EQ(m_timers.size(), 1u);
    EXPECT_EQ(m_timers[0].delay, std::chrono::milliseconds(3000));
    // Firing the recorded timer ends the pause. The fixture's clock does not move, so the pause
    // depends on the timer and not on elapsed time.
    m_timers[0].fire();
    EXPECT_FALSE(q().linkInput().retryCooldownActive());
    q().linkInput().fetchVideo();
    EXPECT_EQ(m_runner.runs.size(), 2u);
}

TEST_F(Queue, FetchLaunchFailuresAndASilentEndStopTheSpinner)
{
    q().linkInput().setUrlInput(u"https://video.example/a"_s);
    m_runner.launchFailures.push_back(DriverLaunchError{DownloaderError(K::bundledRuntimeMissingOrDamaged), {}});
    q().linkInput().fetchVideo();
    EXPECT_FALSE(q().linkInput().isFetching());
    EXPECT_EQ(q().linkInput().fetchError(), DownloaderError(K::bundledRuntimeMissingOrDamaged));
    EXPECT_EQ(q().lastErrorCategory(), u"runtime_missing_or_damaged"_s);
    // The same error also drives the page's notice, where a damaged runtime shows up as a startup
    // failure and not as a failed fetch.
    EXPECT_EQ(q().activeNotice()->kind, DownloaderNotice::Kind::startupFailure);

    m_runner.launchFailures.push_back(DriverLaunchError{std::nullopt, u"disk full"_s});
    q().linkInput().fetchVideo();
    EXPECT_EQ(q().linkInput().fetchError(), DownloaderError::unknown(u"disk full"_s));
    // As with downloads, a launch failure that has only text leaves the last category unchanged.
    EXPECT_EQ(q().lastErrorCategory(), u"runtime_missing_or_damaged"_s);

    q().linkInput().fetchVideo();
    ASSERT_TRUE(q().linkInput().isFetching());
    // The process exits with code 0 but sent neither info nor an error. Without handling this end,
    // the form would stay in the fetching state.
    m_runner.last().finish(0);
    EXPECT_FALSE(q().linkInput().isFetching());
    EXPECT_EQ(q().linkInput().fetchError(), DownloaderError::unknown(u"driver ended without a result"_s));
}

TEST_F(Queue, ASupersededFetchChangesNothing)
{
    q().linkInput().setUrlInput(u"https://video.example/a"_s);
    q().linkInput().fetchVideo();
    const auto first = m_runner.runs.back();
    first->send(errorEvent(K::network)); // ends the first fetch for the page
    q().linkInput().setUrlInput(u"https://video.example/b"_s);
    q().linkInput().fetchVideo();
    ASSERT_TRUE(q().linkInput().isFetching());
    // The second fetch is in progress, so checking for a running fetch is not enough to reject
    // this answer. It has to be matched to the run it came from.
    first->send(infoEvent(u"a"_s));
    first->finish(0);
    EXPECT_TRUE(q().linkInput().isFetching());
    EXPECT_FALSE(q().linkInput().fetchedInfo());
    m_runner.last().send(infoEvent(u"b"_s));
    EXPECT_EQ(q().linkInput().fetchedInfo()->id, u"b"_s);
}

TEST_F(Queue, AnswersWhileAnUpdateIsRequiredRecheckTheEngineOnce)
{
    m_engineInfo = DownloaderEngineManager::EngineInfo{u"2099.01.01"_s, true, u"override"_s, u"/x/yt_dlp"_s};
    q().linkInput().setUrlInput(u"https://video.example/a"_s);
    q().linkInput().fetchVideo();
    m_runner.last().send(errorEvent(K::engineNeedsUpdate));
    EXPECT_EQ(q().engine().engineStatus().kind, DownloaderEngineStatus::Kind::updateRequired);
    // The error marks the update as required without asking the engine anything. The check waits
    // for a later answer.
    EXPECT_EQ(m_engineChecks, 0);

    q().linkInput().fetchVideo();
    // A successful answer contradicts the required update, so the engine is checked again. settle
    // lets that coroutine finish before the count is read.
    m_runner.last().send(infoEvent(u"a"_s));
    settle();
    EXPECT_EQ(m_engineChecks, 1);
    EXPECT_EQ(q().engine().engineStatus(), DownloaderEngineStatus::ready(u"2099.01.01"_s, true));
    EXPECT_EQ(q().engine().enginePackagePath(), u"/x/yt_dlp"_s);
    // The status is ready by now, so a further answer triggers no check and the count stays at 1.
    q().linkInput().fetchVideo();
    m_runner.last().send(infoEvent(u"a"_s));
    settle();
    EXPECT_EQ(m_engineChecks, 1);
}

TEST_F(Queue, StartUpChecksPublishHealthAndAnUnknownEngine)
{
    m_engineInfo = DownloaderEngineManager::EngineInfo{u"2024.04.09"_s, false, u"Python 3.11"_s, u"/usr/lib/yt_dlp"_s};
    // The health is an optional: empty means not checked yet, which differs from a known false.
    // The later comparison with true needs a value to be present.
    EXPECT_FALSE(q().runtimeHealthy());
    q().startUpChecks();
    settle();
    EXPECT_EQ(q().runtimeHealthy(), true);
    EXPECT_EQ(q().engine().engineStatus(), DownloaderEngineStatus::ready(u"2024.04.09"_s, false));

    // A status set meanwhile (here by a fetch) is left alone.
    SetUp();
    // m_engineInfo would lead to a ready status, so the result shows whether the start-up check
    // overwrites a status that is already set.
    q().engine().markUpdateRequired();
    q().startUpChecks();
    settle();
    EXPECT_EQ(q().engine().engineStatus().kind, DownloaderEngineStatus::Kind::updateRequired);
}

TEST_F(Queue, ASuccessfulUpdateFetchesTheLinkFieldAgainOnlyWhenItHoldsALink)
{
    m_engineInfo = DownloaderEngineManager::EngineInfo{u"2099.01.01"_s, true, u"override"_s, u"/x/yt_dlp"_s};
    q().linkInput().setUrlInput(u"https://video.example/a"_s);
    q().engine().updateDownloaderEngine();
    settle();
    ASSERT_EQ(m_runner.runs.size(), 1u);
    EXPECT_EQ(m_runner.last().url(), u"https://video.example/a"_s);
    // The flag stays up while the repeated fetch runs and is cleared by its answer.
    EXPECT_TRUE(q().engine().isRetryingAfterEngineUpdate());
    EXPECT_TRUE(q().linkInput().isFetching());
    m_runner.last().send(infoEvent(u"a"_s));
    EXPECT_FALSE(q().engine().isRetryingAfterEngineUpdate());
    EXPECT_EQ(q().engine().engineStatus(), DownloaderEngineStatus::ready(u"2099.01.01"_s, true));

    // A local link is refused before a run starts, so the update brings no second fetch and the
    // flag does not stay set.
    q().linkInput().setUrlInput(u"http://localhost/a"_s);
    q().engine().updateDownloaderEngine();
    settle();
    EXPECT_EQ(m_runner.runs.size(), 1u);
    EXPECT_FALSE(q().engine().isRetryingAfterEngineUpdate());
}

// ------------------------------------------------------------------------------------------- pasted links

TEST_F(Queue, PastedTextFillsTheFieldOrBecomesABatch)
{
    // Text without a link still goes into the field, trimmed, so the user can correct it.
    m_clipboard = u"  just a word \n"_s;
    q().linkInput().pasteLinksFromClipboard();
    EXPECT_EQ(q().linkInput().urlInput(), u"just a word"_s);
    // A single link is taken out of its sentence, and the full stop after it is not part of the
    // link.
    m_clipboard = u"see https://video.example/one. thanks"_s;
    q().linkInput().pasteLinksFromClipboard();
    EXPECT_EQ(q().linkInput().urlInput(), u"https://video.example/one"_s);
    m_clipboard.clear();
    // An empty clipboard leaves the field alone instead of clearing it.
    q().linkInput().pasteLinksFromClipboard();
    EXPECT_EQ(q().linkInput().urlInput(), u"https://video.example/one"_s);
    EXPECT_TRUE(m_runner.runs.empty());
}

TEST_F(Queue, BatchFetchesOneLinkAtATimeInPasteOrder)
{
    q().linkInput().setUrlInput(u"typed"_s);
    // The paste mixes in a mail address and a private address. Neither leads to a fetch, which
    // leaves links 1, 2 and 3.
    m_clipboard = u"https://video.example/1 mailto:me@example.com http://192.168.1.1/x https://video.example/2\n"
                  u"https://video.example/3"_s;
    q().linkInput().pasteLinksFromClipboard();
    EXPECT_EQ(q().linkInput().urlInput(), u"typed"_s);
    ASSERT_EQ(m_runner.runs.size(), 1u);
    EXPECT_EQ(m_runner.last().url(), u"https://video.example/1"_s);
    EXPECT_TRUE(q().linkInput().isProcessingBatch());
    // Batch fetches are tracked apart from the form's own fetch, so the form does not look busy.
    EXPECT_FALSE(q().linkInput().isFetching());

    m_runner.last().send(infoEvent(u"1"_s));
    // The private link was dropped; the next fetch runs beside the first download.
    ASSERT_EQ(m_runner.ofAction(u"fetch_info"_s).size(), 2u);
    // The newest run is this fetch, although the answer for link 1 also started a download: the
    // download is launched first, then the next fetch.
    EXPECT_EQ(m_runner.last().url(), u"https://video.example/2"_s);
    m_runner.last().send(errorEvent(K::unavailable)); // enqueues nothing, shows nothing
    EXPECT_FALSE(q().linkInput().fetchError());
    EXPECT_EQ(m_runner.last().url(), u"https://video.example/3"_s);
    m_runner.last().finish(0); // ended without an answer: the step ends all the same
    EXPECT_FALSE(q().linkInput().isProcessingBatch());
    EXPECT_TRUE(q().linkInput().batchQueue().empty());
    ASSERT_EQ(q().queue().items().size(), 1);
    EXPECT_EQ(q().queue().items()[0].videoID, u"1"_s);
    EXPECT_FALSE(q().linkInput().fetchedInfo());
}

TEST_F(Queue, BatchDuplicatesBecomeCancelledEntriesAndPlaylistsDownloadSingle)
{
    // This entry keeps the download slot for the whole batch, so what the batch adds can only
    // wait.
    queued(u"queued"_s);
    addHistoryRecord(*m_store, u"saved"_s, u"mp4"_s, makeFile(u"Saved [saved].mp4"_s));
    addHistoryRecord(*m_store, u"lost"_s, u"mp4"_s, QDir(m_saveFolder).filePath(u"lost.mp4"_s));
    m_clipboard = u"https://video.example/queued https://video.example/saved https://video.example/lost "
                  u"https://video.example/list"_s;
    q().linkInput().pasteLinksFromClipboard();
    // Duplicates are recognised by the video id in the answer. The pasted link differs from the
    // one that the queued entry was fetched with.
    m_runner.last().send(infoEvent(u"queued"_s));
    m_runner.last().send(infoEvent(u"saved"_s));
    m_runner.last().send(infoEvent(u"lost"_s));
    m_runner.last().send(infoEvent(u"list"_s, u"A list"_s, true));

    // The five are the entry queued first and one for each pasted link; refused duplicates stay
    // visible as cancelled entries with a reason.
    ASSERT_EQ(q().queue().items().size(), 5);
    EXPECT_EQ(q().queue().items()[1].status.kind, S::cancelled);
    EXPECT_EQ(q().queue().items()[1].debugDetail, u"This item is already in the queue"_s);
    EXPECT_EQ(q().queue().items()[2].status.kind, S::cancelled);
    EXPECT_EQ(q().queue().items()[2].debugDetail, u"Already downloaded: Saved [saved].mp4"_s);
    // The history knows this video, but its file is gone. A batch asks no questions and simply
    // queues it again.
    EXPECT_EQ(q().queue().items()[3].status.kind, S::queued);
    EXPECT_EQ(q().queue().items()[4].status.kind, S::queued);
    completeCurrent(u"q.mp4"_s);
    // Each completion starts the next waiting entry: first the lost video, then the list. The
    // cancelled entries in between are passed over.
    completeCurrent(u"lost.mp4"_s);
    EXPECT_EQ(downloadRun()->url(), u"https://video.example/list"_s);
    // No playlist question is asked in a batch; the request goes out as a single video.
    EXPECT_EQ(downloadRun()->request.value("allow_playlist"_L1), QJsonValue(false));
}
