// The debug and error reports, the engine state behind the notices (with stand-in engine operations), the
// support mail, the product site, the save-folder choice and the sign-in help rule.
#include "ActivityLogSupport.h"
#include "DriverTestSupport.h"
#include "TestSupport.h"

#include "download/engine/DownloadFolders.h"
#include "download/engine/DownloadReports.h"
#include "download/engine/DownloaderEngineController.h"
#include "download/engine/DownloaderEngineManager.h"
#include "download/engine/DownloaderNotice.h"
#include "platform/BuildInfo.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QSysInfo>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;
using namespace Qt::StringLiterals;
using K = DownloaderError::Kind;
using EngineInfo = DownloaderEngineManager::EngineInfo;
using ES = DownloaderEngineStatus;

namespace {

// Sets only the fields that describe the app and the system. The rest keeps its defaults, so the
// first test sees the fallback words and the second adds what it needs. The fixed home path makes
// the shortening to ~ independent of the machine.
DownloaderEngineManager::DebugReportInputs reportInputs()
{
    DownloaderEngineManager::DebugReportInputs in;
    in.homePath = u"/home/ana"_s;
    in.shortVersion = u"1.2.0"_s;
    in.buildNumber = u"42"_s;
    in.osName = u"Debian GNU/Linux 12 (bookworm)"_s;
    return in;
}

} // namespace

TEST(DebugReport, LinesWithoutEngineToolsOrDiagnostics)
{
    auto in = reportInputs();
    // Text without a host gives no site domain, so the report says "none" instead of repeating
    // what was typed.
    in.urlInput = u"not a link"_s;
    // The whole text is compared, so a changed word, order or blank line fails here. With no last
    // command, its line is left out entirely rather than filled with "none".
    EXPECT_EQ(DownloaderEngineManager::debugReportText(in),
              u"Tolvane: Download Videos debug report\n"
              "Tolvane version: 1.2.0 (42)\n"
              "OS: Debian GNU/Linux 12 (bookworm)\n"
              "yt-dlp version: unknown\n"
              "yt-dlp source: bundled\n"
              "yt-dlp source detail: unknown\n"
              "yt-dlp package path: unknown\n"
              "ffmpeg path: unknown\n"
              "ffmpeg present: false\n"
              "Last error category: none\n"
              "Last site domain: none\n"
              "\n"
              "Recent activity:\n"
              "(no recent activity)"_s);
}

TEST(DebugReport, LinesWithEverythingShortenHomeAndRedactTheExcerptFirst)
{
    auto in = reportInputs();
    in.urlInput = u"https://videos.example.com/watch?v=1"_s;
    in.lastErrorCategory = u"network"_s;
    in.info = EngineInfo{u"2023.03.04"_s, true, u"engine override folder"_s,
                         u"/home/ana/.local/share/Tolvane/DidoduzeViriruro/EngineOverride/site-packages/yt_dlp"_s};
    in.ffmpegPath = u"/home/ana/tolvane/runtime-x86_64/bin/ffmpeg"_s;
    in.ffmpegPresent = true;
    in.lastCommandAction = u"download"_s;
    in.lastCommandExitCode = 1;
    // The home path also occurs inside the link, which makes the order of the two replacements
    // visible. Shortening it first would turn the link into cdn.example.com~/v.mp4 and blur where
    // the host ends. Redacting first gives a clean cut after the host, and only the second path
    // becomes ~/log.
    in.lastStderrExcerpt = u"ERROR: https://cdn.example.com/home/ana/v.mp4?sig=s3cret failed; see /home/ana/log"_s;
    in.activity = {u"[09:05:03.007] fetchVideo: start"_s, u"[09:05:04.000] wrote /home/ana/x"_s};
    const QStringList lines = DownloaderEngineManager::debugReportText(in).split(u'\n');
    // Eleven fixed lines, two for the last command, a blank one, the heading and two activity
    // lines make 17. The indexes below rely on this.
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(lines[3], u"yt-dlp version: 2023.03.04"_s);
    // The source is worded for the reader here, while the driver's own message says just
    // "managed".
    EXPECT_EQ(lines[4], u"yt-dlp source: managed (updated)"_s);
    EXPECT_EQ(lines[5], u"yt-dlp source detail: engine override folder"_s);
    EXPECT_EQ(lines[6],
              u"yt-dlp package path: ~/.local/share/Tolvane/DidoduzeViriruro/EngineOverride/site-packages/yt_dlp"_s);
    EXPECT_EQ(lines[7], u"ffmpeg path: ~/tolvane/runtime-x86_64/bin/ffmpeg"_s);
    EXPECT_EQ(lines[8], u"ffmpeg present: true"_s);
    EXPECT_EQ(lines[9], u"Last error category: network"_s);
    EXPECT_EQ(lines[10], u"Last site domain: videos.example.com"_s);
    EXPECT_EQ(lines[11], u"Last command: download, exit code 1"_s);
    EXPECT_EQ(lines[12], u"Last stderr excerpt: ERROR: https://cdn.example.com/[redacted] failed; see ~/log"_s);
    EXPECT_EQ(lines[13], QString());
    EXPECT_EQ(lines[14], u"Recent activity:"_s);
    EXPECT_EQ(lines[16], u"[09:05:04.000] wrote ~/x"_s);

    // The domain of the last failure wins over the link field; an empty excerpt leaves only the command line.
    in.lastErrorDomain = u"other.example.org"_s;
    in.lastStderrExcerpt.clear();
    const QString report = DownloaderEngineManager::debugReportText(in);
    // The line feeds on both sides make sure that the whole line matches, not just a part of a
    // longer one.
    EXPECT_TRUE(report.contains(u"\nLast site domain: other.example.org\n"_s));
    EXPECT_TRUE(report.contains(u"\nLast command: download, exit code 1\n\nRecent activity:"_s));
    EXPECT_FALSE(report.contains(u"Last stderr excerpt"_s));
}

// The report runs its own engine check, so its activity ends with that check's lines.
TEST(DebugReport, RunsItsOwnCheckBeforeReadingTheLog)
{
    // This test has no fixture, so it sets and clears the runtime override itself.
    DownloaderService::setRuntimeRootOverride(makeRuntimeWithDriver(u"bundled_driver.py"_s));
    const QString report = QCoro::waitFor(
        DownloaderEngineManager::debugReport(u"https://www.example.com/v/1"_s, std::nullopt, std::nullopt));
    // Cleared before the first assertion: a failing ASSERT returns at once and would leave the
    // override in place for the tests that follow.
    DownloaderService::setRuntimeRootOverride(std::nullopt);
    const QStringList lines = report.split(u'\n');
    ASSERT_GE(lines.size(), 16);
    // Here the report gathers its inputs itself, so the system name is that of the machine running
    // the test.
    EXPECT_EQ(lines[2], u"OS: "_s + QSysInfo::prettyProductName());
    EXPECT_EQ(lines[3], u"yt-dlp version: 2023.03.04"_s);
    EXPECT_EQ(lines[4], u"yt-dlp source: bundled"_s);
    EXPECT_EQ(lines[10], u"Last site domain: www.example.com"_s);
    // If the log were read before the check, the report would end with older lines and miss the
    // engine answer that it shows further up.
    EXPECT_TRUE(lines.last().contains(u"] check_engine: source=bundled version=2023.03.04"_s));
    EXPECT_TRUE(lines[lines.size() - 2].contains(u"check_engine"_s));
}

TEST(ErrorReport, SixLinesWithTheLinkRedacted)
{
    DownloadItem item;
    item.title = u"A clip"_s;
    item.sourceURL = u"https://videos.example.com/watch?v=abc&list=very-long-list-id&t=42s"_s;
    item.mode = DownloadMode::audio;
    // The error is part of the status, yet the report below says "Detail: none": that line is
    // filled from debugDetail alone.
    item.status = DownloadStatus::failed(DownloaderError(K::network));
    EXPECT_EQ(downloads::errorReport(item),
              u"Tolvane — Didoduze Viriruro error report\n"
              "Title: A clip\n"
              "Source: https://videos.example.com/[redacted]\n"
              "Mode: Audio Only\n"
              "Status: Failed\n"
              "Detail: none"_s);

    // The same item is changed into a completed video to show that the detail is printed whatever
    // the status is.
    item.mode = DownloadMode::video;
    item.status = DownloadStatus::of(DownloadStatus::Kind::completed);
    item.debugDetail = u"ffprobe: no video stream"_s;
    const QStringList lines = downloads::errorReport(item).split(u'\n');
    EXPECT_EQ(lines[3], u"Mode: Video"_s);
    EXPECT_EQ(lines[4], u"Status: Complete"_s);
    EXPECT_EQ(lines[5], u"Detail: ffprobe: no video stream"_s);
}

// Links and mail go through the workspace; tests record them instead of opening anything.
class Workspace : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setHandlers returns the handlers it replaces, and they are kept for TearDown. The first
        // handler records the link and returns true, so the callers under test see a successful
        // opening.
        m_previous = workspace::setHandlers({[this](const QUrl& url) {
                                                 opened.push_back(url);
                                                 return true;
                                             },
                                             [](const QString&) {}});
    }
    // The recording handler captures this fixture, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override { workspace::setHandlers(m_previous); }
    std::vector<QUrl> opened;

private:
    workspace::Handlers m_previous;
};

TEST_F(Workspace, SupportMailCarriesSubjectVersionsAndSystem)
{
    ASSERT_TRUE(downloads::contactSupport());
    ASSERT_EQ(opened.size(), 1u);
    const QUrl mail = opened.front();
    EXPECT_EQ(mail.scheme(), u"mailto"_s);
    EXPECT_EQ(mail.path(), build::supportAddress());
    const QUrlQuery query(mail);
    // The first item is checked by position as well, so the subject has to lead the query.
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).first().first, u"subject"_s);
    EXPECT_EQ(query.queryItemValue(u"subject"_s, QUrl::FullyDecoded), u"Tolvane Download Videos problem"_s);
    // The body is compared after decoding, so the test fixes the text that the user sees and not
    // the way spaces and line feeds are escaped in the link.
    EXPECT_EQ(query.queryItemValue(u"body"_s, QUrl::FullyDecoded),
              u"I am having trouble using Download Videos in Tolvane.\n\nTolvane version: "_s + build::shortVersion()
                  + u" ("_s + build::buildNumber() + u")\nOS version: "_s + QSysInfo::prettyProductName()
                  + u"\n\nYou can optionally paste technical details below (Settings → Reset & Troubleshooting → "
                    "Download Videos → Technical details → Copy Technical Details)."_s);

    // openUrl refuses mail links; composeMail refuses everything else.
    EXPECT_FALSE(workspace::openUrl(mail));
    EXPECT_FALSE(workspace::composeMail(QUrl(u"https://example.com"_s)));
    // The count is still 1 from the support mail, so neither refused link reached the handler.
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(Workspace, ProductSiteAndTheLinkInTheBrowser)
{
    EXPECT_TRUE(downloads::openProductWebSite());
    // The log is shared by the whole process; taking its state here lets the check below look only
    // at what was added since.
    const QStringList before = DownloaderEngineManager::activityLog();
    EXPECT_TRUE(downloads::openLinkInBrowser(QUrl(u"https://www.example.com/watch?v=secret"_s)));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl(build::productSite()));
    EXPECT_EQ(opened[1].host(), u"www.example.com"_s);
    // The link that is opened keeps its query, but the log line names only the host, so what the
    // user watches stays out of the log.
    EXPECT_EQ(messages(linesSince(before)), QStringList{u"openCurrentLinkInBrowser: opening www.example.com"_s});
}

TEST(SaveFolder, ChosenFolderIsKeptUntilItDisappears)
{
    // A preferences file in a temporary folder starts out empty and keeps the test away from the
    // user's own settings.
    Preferences preferences(makeTempFolder(u"prefs"_s) + u"/preferences.json"_s);
    // With nothing stored yet, the default folder is used.
    EXPECT_EQ(downloads::loadSaveFolder(preferences), downloads::defaultSaveFolder());
    const QString chosen = makeTempFolder(u"videos"_s);
    downloads::storeSaveFolder(preferences, chosen);
    EXPECT_EQ(downloads::loadSaveFolder(preferences), chosen);

    // Deleted: the next download and the next chooser use the Downloads folder; the stored value stays.
    QDir(chosen).removeRecursively();
    EXPECT_EQ(downloads::loadSaveFolder(preferences), downloads::defaultSaveFolder());
    // Loading falls back without writing, so the user's choice isn't lost when its folder is
    // missing for a while.
    EXPECT_EQ(preferences.stringValue(prefkeys::downloadSaveFolderPath), chosen);
}

TEST(Notices, SignInHelpAndTheCardsOfTheEdgeCases)
{
    using CS = DownloadCookieSource;
    // Without an error the choice of cookie source alone decides: each source except off shows the
    // help.
    for (CS source : allCookieSources)
        EXPECT_EQ(downloads::showsSignInHelp(source, std::nullopt), source != CS::off);
    // With cookies off, the help appears only for failures that signing in may solve. A network
    // error or an outdated engine would not be helped by it, as the second loop checks.
    for (K kind : {K::privateOrLoginRequired, K::rateLimited, K::cookiesUnavailable})
        EXPECT_TRUE(downloads::showsSignInHelp(CS::off, DownloaderError(kind)));
    for (K kind : {K::network, K::unavailable, K::engineNeedsUpdate})
        EXPECT_FALSE(downloads::showsSignInHelp(CS::off, DownloaderError(kind)));

    using NK = DownloaderNotice::Kind;
    // A check still running shows no start-up card; a failed one shows it over any fetch error.
    EXPECT_FALSE(DownloaderNotice::resolve(std::nullopt, std::nullopt, ES::ready(u"1"_s, false)));
    // The first argument has three states: empty while the check runs, false when it failed and
    // true when it passed. The network error given here as well must not win.
    EXPECT_EQ(DownloaderNotice::resolve(false, DownloaderError(K::network), ES::ready(u"1"_s, false))->kind,
              NK::startupFailure);
    // An update in progress hides an ordinary error, not a blocked site.
    EXPECT_EQ(DownloaderNotice::resolve(true, DownloaderError(K::rateLimited), ES::updating())->kind, NK::blockedSite);
    // The same network error gives two different cards: the engine update card while an update is
    // required, and the ordinary failure card once the engine is ready.
    EXPECT_EQ(DownloaderNotice::resolve(true, DownloaderError(K::network), ES::updateRequired())->kind,
              NK::engineUpdate);
    EXPECT_EQ(DownloaderNotice::resolve(true, DownloaderError(K::network), ES::ready(u"2"_s, true))->kind, NK::failure);
}

namespace {

// Stand-in engine operations: answers set by the test, each call counted, the update taking a moment.
struct FakeEngine {
    int checks = 0;
    int updates = 0;
    int resets = 0;
    // Clearing this makes the check end without a result, as a driver that reports nothing would.
    std::optional<EngineInfo> checkAnswer = EngineInfo{u"2026.7.4"_s, true, u"engine override folder"_s, u"/p"_s};
    // Holds either the new version or the error with which the update is to fail.
    Expected<QString, EngineUpdateError> updateAnswer = u"2026.7.4"_s;
};

// The task keeps only a pointer, so the FakeEngine must live until the task has ended. A QCoro
// task runs up to its first suspension when called, so the counter goes up before the caller gets
// control back.
QCoro::Task<std::optional<EngineInfo>> fakeCheck(FakeEngine* fake)
{
    ++fake->checks;
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    std::optional<EngineInfo> answer = fake->checkAnswer; // co_return of a non-local lvalue would move from it
    co_return answer;
}

QCoro::Task<Expected<QString, EngineUpdateError>> fakeUpdate(FakeEngine* fake)
{
    ++fake->updates;
    // The pause hands control back to the caller, which lets a test see the updating status and
    // click a second time before the answer is there.
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    Expected<QString, EngineUpdateError> answer = fake->updateAnswer;
    co_return answer;
}

QCoro::Task<Expected<Ok, QString>> fakeReset(FakeEngine* fake)
{
    ++fake->resets;
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    // A reset can't fail here; the tests vary only the check that follows it.
    co_return Ok{};
}

class EngineActions : public ::testing::Test {
protected:
    // The functions capture the fixture and read `fake` when they are called, so a test can change
    // the answers after the controller has been built.
    DownloaderEngineController::Operations operations()
    {
        return {[this] { return fakeCheck(&fake); }, [this] { return fakeUpdate(&fake); },
                [this] { return fakeReset(&fake); }};
    }
    // Connects only now, after the action was started, and would miss a signal sent earlier. This
    // works because the fake operations suspend first and finish in the event loop that waitFor
    // runs. Returns false if nothing comes within five seconds.
    bool waitForSignal(void (DownloaderEngineController::*signal)())
    {
        bool seen = false;
        auto connection = QObject::connect(&controller, signal, [&seen] { seen = true; });
        waitFor([&seen] { return seen; }, 5000);
        // The slot writes to a local variable by reference, so it must not outlive this function.
        QObject::disconnect(connection);
        return seen;
    }

    // Must stay above the controller: members are destroyed in reverse order, so the operations
    // never outlive the data they point to.
    FakeEngine fake;
    DownloaderEngineController controller{operations()};
};

} // namespace

TEST_F(EngineActions, StartUpCheckAppliesOnlyWhileUnknownRefreshAlways)
{
    EXPECT_EQ(controller.enginePackagePath(), u"unknown"_s);
    controller.markUpdateRequired();
    // The check would answer with version 2026.7.4, but the status is no longer unknown, so a late
    // start-up result must not wipe out the required update.
    QCoro::waitFor(controller.checkAtStartup());
    EXPECT_EQ(controller.engineStatus(), ES::updateRequired());

    // A refresh that was asked for does replace the status, and it brings the package path along
    // with it.
    QCoro::waitFor(controller.refreshEngineStatus());
    EXPECT_EQ(controller.engineStatus(), ES::ready(u"2026.7.4"_s, true));
    EXPECT_EQ(controller.enginePackagePath(), u"/p"_s);

    fake.checkAnswer.reset();
    controller.markUpdateRequired();
    QCoro::waitFor(controller.refreshEngineStatus());
    EXPECT_EQ(controller.engineStatus(), ES::updateRequired()); // no answer changes nothing
}

TEST_F(EngineActions, ASecondClickWhileUpdatingDoesNothingAndASuccessRetriesTheLink)
{
    // The controller doesn't fetch the link itself; it only asks for a retry through a signal,
    // which is counted here.
    int retries = 0;
    QObject::connect(&controller, &DownloaderEngineController::retryFetchRequested, [&retries] { ++retries; });
    const QStringList before = DownloaderEngineManager::activityLog();
    // The argument says whether there is a link to fetch again after the update.
    controller.updateDownloaderEngine(true);
    // The status changes within the call itself, which is what lets the next call be recognised as
    // a second click.
    EXPECT_EQ(controller.engineStatus(), ES::updating());
    controller.updateDownloaderEngine(true);
    ASSERT_TRUE(waitForSignal(&DownloaderEngineController::updateFinished));
    // One update for two calls: the second one returned without starting anything. The log below
    // has just one line about a click, so it wasn't logged either.
    EXPECT_EQ(fake.updates, 1);
    EXPECT_EQ(retries, 1);
    EXPECT_TRUE(controller.isRetryingAfterEngineUpdate());
    EXPECT_EQ(controller.engineStatus(), ES::ready(u"2026.7.4"_s, true));
    // The list is compared as a whole, so the order counts: the retry is logged only after the
    // success.
    EXPECT_EQ(messages(linesSince(before)),
              (QStringList{u"updateDownloaderEngine: user clicked Update Downloader"_s,
                           u"updateDownloaderEngine: succeeded, version=2026.7.4"_s,
                           u"updateDownloaderEngine: auto-retrying current URL"_s}));
}

TEST_F(EngineActions, ASuccessWithoutLinkOrCheckAnswerEndsUnknownNotUpdating)
{
    // The update succeeds, but the engine check after it gives nothing.
    fake.checkAnswer.reset();
    int retries = 0;
    QObject::connect(&controller, &DownloaderEngineController::retryFetchRequested, [&retries] { ++retries; });
    const QStringList before = DownloaderEngineManager::activityLog();
    controller.updateDownloaderEngine(false);
    ASSERT_TRUE(waitForSignal(&DownloaderEngineController::updateFinished));
    EXPECT_EQ(retries, 0);
    // Without an answer the status falls back to unknown. Staying at updating would leave the user
    // with an update that never seems to end, and further clicks would be ignored.
    EXPECT_EQ(controller.engineStatus(), ES::unknown());
    const QStringList lines = messages(linesSince(before));
    EXPECT_TRUE(lines.contains(u"updateDownloaderEngine: engine check gave no result, status unknown"_s));
    EXPECT_EQ(lines.last(), u"updateDownloaderEngine: no URL to retry"_s);

    // The same for a reset.
    controller.resetDownloaderOverride();
    // A reset goes through the same updating status, so it too has to leave it when the check
    // stays silent.
    EXPECT_EQ(controller.engineStatus(), ES::updating());
    ASSERT_TRUE(waitForSignal(&DownloaderEngineController::resetFinished));
    EXPECT_EQ(fake.resets, 1);
    EXPECT_EQ(controller.engineStatus(), ES::unknown());
}

TEST_F(EngineActions, FailuresShowTheirSentenceAndRetryNothing)
{
    using UK = EngineUpdateError::Kind;
    // Each kind has its own sentence for the user. The detail "disk full" is not part of its
    // sentence and appears only in the log, through description().
    const std::vector<std::pair<EngineUpdateError, QString>> rows{
        {EngineUpdateError::of(UK::network),
         u"Could not update downloader. Check your internet connection and try again."_s},
        {EngineUpdateError::of(UK::invalidPackage),
         u"Could not update downloader. The downloaded update looked incomplete."_s},
        {EngineUpdateError::of(UK::verificationFailed),
         u"Could not update downloader. The update didn't pass verification."_s},
        {EngineUpdateError::filesystem(u"disk full"_s),
         u"Could not update downloader. Check available disk space and try again."_s},
    };
    int retries = 0;
    QObject::connect(&controller, &DownloaderEngineController::retryFetchRequested, [&retries] { ++retries; });
    for (const auto& [error, sentence] : rows) {
        // From the second row on, the status at the start is the failure of the row before. The
        // loop therefore also shows that a failed update doesn't block the next attempt.
        fake.updateAnswer = Unexpected(error);
        const QStringList before = DownloaderEngineManager::activityLog();
        // A link is offered for a retry each time, so the zero at the end proves that the failures
        // held it back.
        controller.updateDownloaderEngine(true);
        ASSERT_TRUE(waitForSignal(&DownloaderEngineController::updateFinished));
        EXPECT_EQ(controller.engineStatus(), ES::updateFailed(sentence));
        EXPECT_EQ(messages(linesSince(before)).last(), u"updateDownloaderEngine: FAILED — "_s + error.description());
    }
    EXPECT_EQ(retries, 0);
    // The detail is put in quotes inside the name of the kind, which keeps the two apart in the
    // log.
    EXPECT_EQ(EngineUpdateError::filesystem(u"disk full"_s).description(), u"filesystem(\"disk full\")"_s);
}

TEST_F(EngineActions, ResetChecksTheEngineAgain)
{
    // The answer describes an engine that isn't managed, as expected once the override has been
    // removed.
    fake.checkAnswer = EngineInfo{u"2023.03.04"_s, false, u"Python 3.11 installation"_s, u"/usr/lib/python3"_s};
    const QStringList before = DownloaderEngineManager::activityLog();
    controller.resetDownloaderOverride();
    ASSERT_TRUE(waitForSignal(&DownloaderEngineController::resetFinished));
    // Version and source come from the check made after the reset, so the controller must not
    // report the engine it knew before.
    EXPECT_EQ(controller.engineStatus(), ES::ready(u"2023.03.04"_s, false));
    EXPECT_EQ(controller.enginePackagePath(), u"/usr/lib/python3"_s);
    // Just two lines: the fake check writes nothing to the log, so the controller's own messages
    // stand alone.
    EXPECT_EQ(messages(linesSince(before)),
              (QStringList{u"resetDownloaderOverride: user requested reset"_s, u"resetDownloaderOverride: done"_s}));
}
