// The Download Videos page over a controller with a scripted driver: the link card, notices, dialogs, options, the
// Queue card and the History card, each state reached through the controller's own operations.
#include "QueueTestSupport.h"
#include "TestSupport.h"

#include "download/engine/DownloadFolders.h"
#include "download/ui/DidoduzeViriruroView.h"
#include "download/ui/DownloadCards.h"
#include "download/ui/ThumbnailView.h"
#include "download/ui/ZIVNoticeCards.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "platform/Choosers.h"
#include "platform/JobService.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "standins/DownloadQueueStandIns.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;
using namespace Qt::StringLiterals;
using K = DownloaderError::Kind;
using S = DownloadStatus::Kind;

namespace {

// Puts the page on a controller whose driver runs and media checks are answered by the test, so a
// state can be reached without a network or a real download. fetch() plays a whole link check: it
// sets the link, starts the check, sends the driver's one answer, ends the run and lets queued
// events through. download() builds on it and leaves the new item's run unanswered, so the item
// stays active or waiting until the test sends more. The tests then compare the page's widgets
// with the controller and the store. Two plain tests at the end of the thumbnail part need no page
// and use ThumbnailView directly.
class DownloadPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_store = makeHistoryStore();
        m_preferences = makePreferences();
        // Starts from inert options and replaces the parts these tests steer. The replacements
        // refer to members of the fixture, which are declared before the controller and so outlive
        // it.
        auto options = standins::inertQueueOptions(*m_store, *m_preferences);
        options.runDriver = m_runner.runner();
        options.validateOutput = m_validation.validator();
        // Answers at once that the tools are there, so the result does not depend on what the
        // machine has installed.
        options.toolsAvailable = []() -> QCoro::Task<bool> { co_return true; };
        // Takes the callback and drops it: a delay the controller asks for through this option
        // never ends here, and tests see the state from before it has passed.
        options.startTimer = [](std::chrono::milliseconds, QObject*, std::function<void()>) {};
        // Reads the member at the time of the call, so a test can change the clipboard text after
        // SetUp.
        options.clipboardText = [this] { return m_clipboard; };
        m_queue = std::make_unique<DownloadQueueController>(options);
        m_saveFolder = makeTempFolder(u"save"_s);
        m_queue->folders().setSaveFolder(m_saveFolder);
        m_page = std::make_unique<DidoduzeViriruroView>(*m_queue, *m_store, m_jobs);
        m_page->resize(1000, 900);
        m_page->show();
    }
    // Removes the page while the controller, store and job service it was built on still exist.
    void TearDown() override { m_page.reset(); }

    // Fetches `id`; the driver answers with `answer` (the link's information when none).
    void fetch(const QString& id, std::optional<DriverEvent> answer = std::nullopt)
    {
        m_queue->linkInput().setUrlInput(u"https://video.example/"_s + id);
        m_queue->linkInput().fetchVideo();
        // last() is the newest run, so this needs fetchVideo() to have started its run before
        // returning. Without an answer given, the information carries `id` as the video's ID,
        // which makes two fetches of one id the same video to the duplicate checks.
        m_runner.last().send(answer.value_or(infoEvent(id)));
        m_runner.last().finish();
        // The result reaches the page through queued events; without this the caller would look at
        // the page too early.
        settle();
    }
    QUuid download(const QString& id)
    {
        // Meant for an id that raises no question. A duplicate or playlist dialog would leave the
        // queue unchanged, and the id returned below would belong to an earlier item.
        fetch(id);
        m_queue->queue().requestDownload();
        settle();
        return m_queue->queue().items().constLast().id;
    }
    ZIVNoticeFrame* noticeCard() const { return qobject_cast<ZIVNoticeFrame*>(m_page->noticeView()); }

    ScriptedRunner m_runner;
    // Passes each media check at once unless a test resets autoAnswer.
    ScriptedValidation m_validation;
    QString m_clipboard;
    QString m_saveFolder;
    JobService m_jobs;
    std::unique_ptr<DownloadHistoryStore> m_store;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<DownloadQueueController> m_queue;
    std::unique_ptr<DidoduzeViriruroView> m_page;
};

} // namespace

TEST_F(DownloadPage, FetchEnablingCaptionsAndTheCheckingNote)
{
    // Before any link is entered the card is bare: no notice, preview or sign-in help, and neither
    // Fetch nor Download can be used.
    EXPECT_TRUE(m_page->fetchButton()->isUnavailable());
    EXPECT_TRUE(m_page->checkingNoteView()->isHidden());
    EXPECT_FALSE(m_page->noticeView());
    EXPECT_FALSE(m_page->previewRow());
    EXPECT_FALSE(m_page->signInSection());
    EXPECT_TRUE(m_page->downloadButton()->isUnavailable());

    // Spaces and tabs alone keep it disabled; a line break counts as text.
    for (const auto& [text, enabled] : std::vector<std::pair<QString, bool>>{
             {u" \t "_s, false}, {u"\n"_s, true}, {u" \n "_s, true}, {u"x"_s, true}, {{}, false}}) {
        m_queue->linkInput().setUrlInput(text);
        EXPECT_EQ(!m_page->fetchButton()->isUnavailable(), enabled) << text.toStdString();
        // The static rule and the button must agree for each text, so the rule can be relied on
        // without a page.
        EXPECT_EQ(DidoduzeViriruroView::hasLinkText(text), enabled);
    }

    // Typing writes the controller's field; Return fetches.
    m_page->linkField()->setFocus();
    // The last case above left the field empty, so the typed text is the whole link and not an
    // addition to an earlier one.
    QTest::keyClicks(m_page->linkField(), u"https://video.example/typed"_s);
    EXPECT_EQ(m_queue->linkInput().urlInput(), u"https://video.example/typed"_s);
    QTest::keyClick(m_page->linkField(), Qt::Key_Return);
    ASSERT_EQ(m_runner.ofAction(u"fetch_info"_s).size(), 1u);
    EXPECT_TRUE(m_queue->linkInput().isFetching());
    EXPECT_EQ(m_page->fetchButton()->text(), u"Fetching\u2026"_s);
    EXPECT_TRUE(m_page->fetchButton()->isUnavailable());
    // Paste stays usable while a check runs; Fetch does not, which keeps a second press from
    // starting another check.
    EXPECT_FALSE(m_page->pasteButton()->isUnavailable());
    EXPECT_FALSE(m_page->checkingNoteView()->isHidden());
    EXPECT_EQ(m_page->checkingNoteView()->message(), u"Checking link\u2026"_s);
    // The wording after a downloader update is asked from the static function, because no update
    // takes place in this test.
    EXPECT_EQ(DidoduzeViriruroView::checkingNote(true), u"Downloader updated. Checking link again\u2026"_s);

    // The run is not finished here: the information event alone has to end the check and bring the
    // preview.
    m_runner.last().send(infoEvent(u"typed"_s));
    settle();
    EXPECT_EQ(m_page->fetchButton()->text(), u"Fetch Video"_s);
    EXPECT_TRUE(m_page->checkingNoteView()->isHidden());
    ASSERT_TRUE(m_page->previewRow());
    EXPECT_FALSE(m_page->downloadButton()->isUnavailable());
}

TEST_F(DownloadPage, NoticeTable)
{
    // One failure and the notice it must give. A `buttons` of -1 stands for the plain red note,
    // which has no buttons; other values are the exact number of buttons on a card.
    struct Case {
        DownloaderError error;
        QString expectTitle; // a card's title, or the red note's text
        int buttons;
    };
    // The engine notice has to be the last case. It stays up over later failures, so a case after
    // it would find the wrong title.
    const std::vector<Case> cases{
        {K::network, u"Could not connect"_s, 1},
        {DownloaderError::unknown(u"raw words"_s), u"Download Videos could not start"_s, 2},
        {K::unsupported, DownloaderError(K::unsupported).userMessage(), -1},
        {K::privateOrLoginRequired, DownloaderError(K::privateOrLoginRequired).userMessage(), -1},
        {K::downloaderOverrideDamaged, u"The downloader could not start"_s, 2},
        {K::engineNeedsUpdate, u"Downloader needs an update"_s, 1}};
    for (const Case& c : cases) {
        fetch(u"clip"_s, errorEvent(c.error, u"stand-in"_s));
        QWidget* notice = m_page->noticeView();
        ASSERT_TRUE(notice) << c.error.description().toStdString();
        // The accessible interface is what a screen reader gets, so the role and name are checked
        // there and not on the widget.
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(notice);
        const bool isEngineNotice = c.error.kind() == K::engineNeedsUpdate;
        // A failure is announced; the engine notice is no failure.
        EXPECT_EQ(read->role() == QAccessible::AlertMessage, !isEngineNotice) << c.expectTitle.toStdString();
        // Both notice types come from the same accessor, and the cast tells them apart. For
        // K::unsupported the note must show the error's own sentence in the danger colour and be
        // read with the same words.
        if (c.buttons < 0) {
            auto* note = qobject_cast<ZIVInfoNote*>(notice);
            ASSERT_TRUE(note);
            EXPECT_EQ(note->message(), c.expectTitle);
            EXPECT_EQ(note->tint(), kit::colors::danger());
            EXPECT_EQ(read->text(QAccessible::Name), c.expectTitle);
        } else {
            ASSERT_TRUE(noticeCard());
            EXPECT_EQ(noticeCard()->title(), c.expectTitle);
            EXPECT_EQ(int(noticeCard()->buttons().size()), c.buttons);
            // The raw message of an unknown failure is never shown.
            EXPECT_FALSE(noticeCard()->messages().join(u' ').contains(u"raw words"_s));
            if (!isEngineNotice) {
                // Read whole, and its first action (Try Again) takes the focus once the card shows.
                EXPECT_EQ(read->text(QAccessible::Name),
                          (QStringList{c.expectTitle} + noticeCard()->messages()).join(u' '));
                kit::Button* first = noticeCard()->buttons().constFirst();
                // The focus moves some time after the card appears, hence the wait. Asking the
                // window for its focus widget works even when the window is not the active one,
                // which cannot be counted on offscreen.
                EXPECT_TRUE(waitFor([&] { return m_page->window()->focusWidget() == first; }))
                    << c.expectTitle.toStdString();
            }
        }
    }
    // The engine notice stays even when the next check fails with an ordinary error.
    fetch(u"clip"_s, errorEvent(K::unsupported));
    // Sent after the table's engine case: K::unsupported would give a red note by itself, so
    // finding the card shows that the engine notice has priority.
    ASSERT_TRUE(noticeCard());
    EXPECT_EQ(noticeCard()->title(), u"Downloader needs an update"_s);
}

TEST_F(DownloadPage, BlockedSiteRetryWaitsForTheCooldownAndTheCheck)
{
    fetch(u"clip"_s, errorEvent(K::rateLimited));
    ASSERT_TRUE(noticeCard());
    EXPECT_EQ(noticeCard()->title(), u"The video site blocked this request"_s);
    EXPECT_EQ(noticeCard()->buttons().size(), 3);
    kit::Button* retry = noticeCard()->buttons()[0];
    EXPECT_EQ(retry->text(), u"Wait a moment\u2026"_s);
    EXPECT_TRUE(retry->isUnavailable());
    // A press on the held button must do nothing. The one fetch_info run counted below is the one
    // from fetch() above; a second would mean that Retry ignored the cooldown.
    retry->click();
    EXPECT_EQ(m_runner.ofAction(u"fetch_info"_s).size(), 1u);
}

TEST_F(DownloadPage, SignInHelpShowsForCookieFailuresAndKeepsTheSource)
{
    fetch(u"clip"_s, errorEvent(K::privateOrLoginRequired));
    ASSERT_TRUE(m_page->signInSection());
    EXPECT_FALSE(m_page->signInSection()->isExpanded());
    // click() works on a button that is not visible, so the row can be chosen while the section is
    // still collapsed.
    m_page->signInSection()->row(DownloadCookieSource::chrome)->click();
    EXPECT_EQ(m_queue->folders().cookieSource(), DownloadCookieSource::chrome);
    // Cookies on: the help stays after a good check.
    fetch(u"clip"_s);
    EXPECT_TRUE(m_page->signInSection());
    // The last check was good, so the chosen cookie source was the one reason left to show the
    // help. Turning it off removes the section.
    m_page->signInSection()->row(DownloadCookieSource::off)->click();
    EXPECT_FALSE(m_page->signInSection());
}

TEST_F(DownloadPage, TheChoosersAnswersAreStoredAndACancelChangesNothing)
{
    ScriptedFileChooser chooser;
    // The shared chooser is a local of this test, so it has to be unset before the test returns.
    FileChooser::setShared(&chooser);
    // An empty answer is a cancelled chooser. Each answer is queued before the click that uses it
    // up.
    chooser.enqueue({});
    m_page->chooseFolderButton()->click();
    EXPECT_EQ(m_queue->folders().saveFolder(), m_saveFolder);
    const QString chosen = makeTempFolder(u"chosen"_s);
    chooser.enqueue({chosen});
    m_page->chooseFolderButton()->click();
    EXPECT_EQ(m_queue->folders().saveFolder(), chosen);
    // Read back from the preferences, so the choice is shown to be stored and not just held by the
    // controller.
    EXPECT_EQ(downloads::loadSaveFolder(*m_preferences), chosen);
    chooser.enqueue({});
    m_page->chooseFolderButton()->click();
    EXPECT_EQ(chooser.requests().back().startFolder, chosen); // the page asks in the stored folder

    fetch(u"clip"_s, errorEvent(K::privateOrLoginRequired));
    ASSERT_TRUE(m_page->signInSection());
    m_page->signInSection()->row(DownloadCookieSource::chrome)->click();
    chooser.enqueue({});
    m_page->signInSection()->row(DownloadCookieSource::customFile)->click();
    // Cancelling the file question must leave the source at chrome. Switching to customFile first
    // and asking afterwards would leave a source without a file.
    EXPECT_EQ(m_queue->folders().cookieSource(), DownloadCookieSource::chrome);
    chooser.enqueue({u"/elsewhere/cookies.txt"_s});
    m_page->signInSection()->row(DownloadCookieSource::customFile)->click();
    EXPECT_EQ(m_queue->folders().cookieSource(), DownloadCookieSource::customFile);
    EXPECT_EQ(m_preferences->stringValue(prefkeys::downloadCookieCustomFilePath), u"/elsewhere/cookies.txt"_s);
    FileChooser::setShared(nullptr);
}

TEST_F(DownloadPage, OutputOptionsAcrossModes)
{
    fetch(u"clip"_s);
    // Picks entries other than the first in both video rows, so that the return from audio can
    // tell a kept choice from a reset one.
    m_page->qualityRow()->chips()[2]->click(); // 1080p
    m_page->videoFormatRow()->chips()[2]->click(); // MKV
    m_page->modeRow()->chips()[1]->click(); // Audio Only
    EXPECT_EQ(m_queue->output().mode(), DownloadMode::audio);
    EXPECT_TRUE(m_page->qualityGroup()->isHidden());
    EXPECT_TRUE(m_page->videoFormatGroup()->isHidden());
    EXPECT_FALSE(m_page->audioFormatGroup()->isHidden());
    m_page->audioFormatRow()->chips()[1]->click();
    EXPECT_EQ(m_queue->output().audioFormat(), AudioOutputFormat::m4a);
    m_page->modeRow()->chips()[0]->click();
    // Going to audio hid the video rows but must not have reset them: both still stand at index 2
    // once video is chosen again.
    EXPECT_EQ(m_page->qualityRow()->selectedIndex(), 2);
    EXPECT_EQ(m_page->videoFormatRow()->selectedIndex(), 2);
    EXPECT_FALSE(m_page->qualityGroup()->isHidden());

    // Download is enabled only with a preview; a failed check clears it.
    EXPECT_FALSE(m_page->downloadButton()->isUnavailable());
    // The same link fails this time, so the earlier preview must not survive and leave Download
    // usable for a link that no longer checks out.
    fetch(u"clip"_s, errorEvent(K::unsupported));
    EXPECT_TRUE(m_page->downloadButton()->isUnavailable());
    EXPECT_FALSE(m_page->previewRow());
}

TEST_F(DownloadPage, PreviewRowTexts)
{
    FetchedVideoInfo info;
    info.id = u"p"_s;
    info.title = u"T"_s;
    info.isPlaylist = true;
    // A playlist without a count reads as 0 items, and the word keeps its plural form for one item
    // as well.
    EXPECT_EQ(VideoPreviewRow::badgeText(info), u"Playlist \u00B7 0 items"_s);
    info.playlistCount = 1;
    EXPECT_EQ(VideoPreviewRow::badgeText(info), u"Playlist \u00B7 1 items"_s);
    info.isPlaylist = false;
    EXPECT_EQ(VideoPreviewRow::badgeText(info), u"Single video"_s);

    info.uploader = u""_s;
    // A duration of 0 counts as unknown and gives dashes, while 61 seconds below gives one minute
    // and a second padded to two digits, 1:01.
    info.duration = 0;
    VideoPreviewRow row(info, DownloadLinkPolicy::publicHostsOnly, m_jobs);
    EXPECT_EQ(row.metaTexts(), QStringList{u"--:--"_s}); // an empty uploader is absent
    info.uploader = u"Someone"_s;
    info.duration = 61;
    VideoPreviewRow full(info, DownloadLinkPolicy::publicHostsOnly, m_jobs);
    EXPECT_EQ(full.metaTexts(), (QStringList{u"Someone"_s, u"1:01"_s}));
    EXPECT_FALSE(full.thumbnail()->isAudio());
}

TEST_F(DownloadPage, DialogsFollowTheControllerAndEveryAnswerClearsThem)
{
    // Already downloading.
    download(u"a"_s);
    // The first run of "a" was never answered, so that item is still active and the second request
    // for the same video has to ask.
    fetch(u"a"_s);
    m_queue->queue().requestDownload();
    // Read without settle(): the request sets the flag and opens the box before it returns.
    EXPECT_TRUE(m_queue->queue().showingActiveDuplicateWarning());
    QMessageBox* box = m_page->openAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), u"Already downloading"_s);
    EXPECT_EQ(box->informativeText(), u"This item is already in the queue."_s);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    // Escape answers with the box's cancel choice, so this covers dismissal from the keyboard;
    // reject() is used for the playlist box below.
    QTest::keyClick(box, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(m_queue->queue().showingActiveDuplicateWarning());
    EXPECT_FALSE(m_page->openAlert());

    // Playlist, with and without a count; closing the box clears the flag.
    fetch(u"list"_s, infoEvent(u"list"_s, u"A list"_s, true));
    m_queue->queue().requestDownload();
    box = m_page->openAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), u"This link contains a playlist"_s);
    EXPECT_EQ(box->informativeText(),
              u"This link contains 2 items. Do you want to download the whole playlist or just this video?"_s);
    // Information that describes no playlist gives an empty message.
    EXPECT_EQ(DidoduzeViriruroView::playlistMessage(FetchedVideoInfo{}), QString());
    box->reject();
    settle();
    EXPECT_FALSE(m_queue->queue().pendingPlaylistConfirmation());
    // The preview outlives a dismissed question, so the same link can be requested again without
    // another fetch.
    m_queue->queue().requestDownload();
    box = m_page->openAlert();
    ASSERT_TRUE(box);
    const auto itemsBefore = m_queue->queue().items().size();
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == u"Just This Video")
            b->click();
    }
    settle();
    EXPECT_FALSE(m_page->openAlert());
    // Just one item is added, although the playlist has two entries.
    EXPECT_EQ(m_queue->queue().items().size(), itemsBefore + 1);

    // Downloaded before: the message follows the case; Cancel downloads nothing.
    const QString file = QDir(m_saveFolder).filePath(u"old.mp4"_s);
    // Opening for writing creates an empty file. That is enough, because the warning distinguishes
    // a recorded file that still exists from one that is missing.
    QFile(file).open(QIODevice::WriteOnly);
    // The record has the output type mp4, the same type that the page's default choice produces; a
    // record of another type would raise no question.
    addHistoryRecord(*m_store, u"old"_s, u"mp4"_s, file);
    fetch(u"old"_s);
    m_queue->queue().requestDownload();
    box = m_page->openAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), u"Downloaded before"_s);
    EXPECT_EQ(box->informativeText(), DidoduzeViriruroView::duplicateMessage(DuplicateWarning::Kind::existingFile));
    EXPECT_EQ(DidoduzeViriruroView::duplicateMessage(DuplicateWarning::Kind::missingFile),
              u"You downloaded this before, but the file is missing. Download again?"_s);
    const auto count = m_queue->queue().items().size();
    QTest::keyClick(box, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(m_queue->queue().pendingDuplicateWarning());
    EXPECT_EQ(m_queue->queue().items().size(), count);
    // The value set again brings the box back; clearing it elsewhere takes it away unanswered.
    m_queue->queue().requestDownload();
    ASSERT_TRUE(m_page->openAlert());
    // The question is withdrawn by the controller and not answered in the box. The page must close
    // the box at once, so nothing is settled before the check.
    m_queue->queue().setPendingDuplicateWarning(std::nullopt);
    EXPECT_FALSE(m_page->openAlert());
}

TEST_F(DownloadPage, QueueRowsPerStatus)
{
    // One at a time: the first runs, the rest wait.
    const QUuid running = download(u"run"_s);
    const QUuid waiting = download(u"wait"_s);
    const QUuid cancelled = download(u"stop"_s);
    // This item never started, so cancelling it takes no run away from the first download, and its
    // place in the list stays until it is removed.
    m_queue->queue().cancel(cancelled);
    settle();
    DownloadQueueCard* card = m_page->queueCard();
    EXPECT_EQ(card->subtitleLabel()->text(), QString());
    ASSERT_EQ(card->rows().size(), 3);

    // Runs are kept in the order they were started. With one download at a time, index 0 belongs
    // to `running` and index 1 will be the waiting one.
    auto run = m_runner.ofAction(u"download"_s)[0];
    // 30 bytes with no total give no fraction: the bar has no position and the percentage reads as
    // dashes, while the speed is still shown.
    run->send(progressEvent(30, std::nullopt));
    settle();
    DownloadItemRow* row = card->row(running);
    ASSERT_TRUE(row && row->progressBar());
    EXPECT_FALSE(row->progressBar()->fraction());
    EXPECT_EQ(row->statusPartTexts(), (QStringList{u"--"_s, u"1 KB/s"_s, u"ETA Calculating\u2026"_s}));
    ZIVProgressBar* bar = row->progressBar();
    // 150 of 100 bytes would be 1.5, so this checks the upper limit: the bar stops at 1.0 and the
    // text at 100%.
    run->send(progressEvent(150, 100));
    settle();
    EXPECT_EQ(card->row(running), row); // kept by id
    EXPECT_EQ(row->progressBar(), bar); // a progress event only updates the bar and readouts
    EXPECT_DOUBLE_EQ(*bar->fraction(), 1.0);
    EXPECT_EQ(row->statusPartTexts()[0], u"100%"_s);
    EXPECT_EQ(row->statusBadge()->text(), u"Downloading"_s);
    EXPECT_EQ(row->formatBadge()->text(), u"MP4"_s);
    EXPECT_EQ(row->buttonIcons(), QStringList{u"xmark"_s});

    EXPECT_EQ(card->row(waiting)->statusBadge()->text(), u"Queued"_s);
    EXPECT_EQ(card->row(waiting)->buttonIcons(), QStringList{u"xmark"_s});
    EXPECT_TRUE(card->row(waiting)->statusPartTexts().isEmpty());
    EXPECT_EQ(card->row(cancelled)->statusBadge()->text(), u"Cancelled"_s);
    EXPECT_EQ(card->row(cancelled)->statusBadge()->tint(), kit::colors::muted());
    EXPECT_EQ(card->row(cancelled)->buttonIcons(), QStringList{u"trash"_s});
    EXPECT_TRUE(card->row(cancelled)->statusPartTexts().isEmpty());

    // A failure with invalidOutput shows the headline; others the sentence alone.
    m_validation.autoAnswer.reset();
    QFile(QDir(m_saveFolder).filePath(u"run.mp4"_s)).open(QIODevice::WriteOnly);
    run->send(doneEvent(QDir(m_saveFolder).filePath(u"run.mp4"_s)));
    settle();
    // resolve() needs a call to answer, so it is used when a check was asked for. The item has to
    // end as failed in either case, which is asserted next.
    if (!m_validation.calls.empty())
        m_validation.resolve(0, MediaCheckError{MediaCheckError::Kind::noVideo});
    settle();
    ASSERT_EQ(m_queue->queue().item(running)->status.kind, S::failed);
    // Looked up again, because the change from running to failed may have given the item another
    // row.
    row = card->row(running);
    EXPECT_EQ(row->statusBadge()->text(), u"Failed"_s);
    EXPECT_EQ(row->statusPartTexts(),
              (QStringList{u"The video could not be processed"_s, DownloaderError(K::invalidOutput).userMessage()}));
    EXPECT_EQ(row->buttonIcons(), (QStringList{u"arrow.clockwise"_s, u"doc.on.doc"_s, u"trash"_s}));
    // The failure is announced: the download's title and the sentence.
    QAccessibleInterface* failure = QAccessible::queryAccessibleInterface(row->statusBadge());
    EXPECT_EQ(failure->role(), QAccessible::AlertMessage);
    // The name joins title and sentence, so the announcement says which of several downloads
    // failed.
    EXPECT_EQ(failure->text(QAccessible::Name),
              m_queue->queue().item(running)->title + u": "_s + DownloaderError(K::invalidOutput).userMessage());
    EXPECT_NE(QAccessible::queryAccessibleInterface(card->row(waiting)->statusBadge())->role(),
              QAccessible::AlertMessage)
        << "a queued download says nothing";
    // The failure freed the one slot, so the waiting download has a run of its own by now. Had the
    // queue stalled, there would be no second download run.
    auto second = m_runner.ofAction(u"download"_s)[1];
    second->send(errorEvent(DownloaderError::unknown(u"x"_s)));
    second->finish(1);
    settle();
    // An unknown error shows the general sentence; the driver's raw "x" must not appear.
    EXPECT_EQ(card->row(waiting)->statusPartTexts(), QStringList{u"Download failed. Copy error report."_s});

    // Removing entries without a partial file needs no prompt.
    card->row(cancelled)->button(u"trash"_s)->click();
    settle();
    EXPECT_FALSE(m_queue->queue().item(cancelled));
    EXPECT_FALSE(card->row(cancelled));
    EXPECT_FALSE(m_page->openAlert());
}

TEST_F(DownloadPage, CompletedRowsLeaveTheQueueAndJoinTheHistory)
{
    const QUuid id = download(u"ok"_s);
    const QString file = QDir(m_saveFolder).filePath(u"ok.mp4"_s);
    QFile(file).open(QIODevice::WriteOnly);
    // The media check passes by default in this fixture, so the done event and an existing file
    // are enough to complete the item.
    m_runner.ofAction(u"download"_s)[0]->send(doneEvent(file, u"Ok"_s, u"ok"_s));
    m_runner.ofAction(u"download"_s)[0]->finish();
    settle();
    // The item remains in the controller's list as completed. The card leaves such items out,
    // which is why it goes back to its empty text with one item still in the model.
    ASSERT_EQ(m_queue->queue().item(id)->status.kind, S::completed);
    EXPECT_TRUE(m_page->queueCard()->rows().isEmpty());
    EXPECT_EQ(m_page->queueCard()->subtitleLabel()->text(), u"Nothing queued right now."_s);
    ASSERT_EQ(m_page->historyCard()->rows().size(), 1);
    EXPECT_EQ(m_page->historyCard()->rows()[0]->badge()->text(), u"MP4"_s);
}

TEST_F(DownloadPage, HistoryCardRowsMenuAndPrompts)
{
    DownloadHistoryCard* card = m_page->historyCard();
    EXPECT_EQ(card->subtitleLabel()->text(), u"Completed downloads will show up here."_s);
    EXPECT_TRUE(card->body()->isHidden());

    const QString folder = makeTempFolder(u"files"_s);
    // Adds v0 to v24, oldest first, without creating their files. The card lists the newest first
    // and stops at its limit, so 20 rows run from v24 down to v5.
    for (int i = 0; i < 25; ++i)
        addHistoryRecord(*m_store, u"v%1"_s.arg(i), i == 0 ? u"original"_s : u"mp3"_s,
                         QDir(folder).filePath(u"f%1"_s.arg(i)));
    ASSERT_EQ(card->rows().size(), DownloadHistoryCard::shownRecords);
    EXPECT_EQ(card->rows()[0]->record().videoID, u"v24"_s);
    EXPECT_EQ(card->rows().last()->record().videoID, u"v5"_s);
    EXPECT_EQ(card->rows()[0]->badge()->text(), u"MP3"_s);
    EXPECT_FALSE(card->body()->isHidden());
    EXPECT_EQ(card->subtitleLabel()->text(), QString());

    // The file is gone: removed at once, and the 21st comes into view.
    card->rows()[0]->removeButton()->click();
    settle();
    EXPECT_FALSE(card->removalPrompt());
    ASSERT_EQ(card->rows().size(), 20);
    // With v24 removed the rows run from v23 to v4, so the list is filled up again from the
    // records that were out of view.
    EXPECT_EQ(card->rows().last()->record().videoID, u"v4"_s);

    // The file exists: the prompt asks; Cancel keeps the record.
    const QString kept = card->rows()[0]->record().fileURL.toLocalFile();
    // Creates the file of the row that is now first, v23. Its existence is what makes the same
    // button ask this time.
    QFile(kept).open(QIODevice::WriteOnly);
    card->rows()[0]->removeButton()->click();
    settle();
    ASSERT_TRUE(card->removalPrompt());
    EXPECT_EQ(card->removalPrompt()->text(), u"Remove from history"_s);
    QStringList buttons;
    for (QAbstractButton* b : card->removalPrompt()->buttons())
        buttons << b->text();
    EXPECT_TRUE(buttons.contains(u"Also Move File to Trash"_s));
    QTest::keyClick(card->removalPrompt(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(m_store->pendingDeletion());
    // 25 records less the one removed above; the cancelled prompt took nothing away.
    EXPECT_EQ(m_store->records().size(), 24);

    // Clear menu: titles in order; each range's prompt.
    QStringList items;
    for (QAction* a : card->clearMenuButton()->menu()->actions())
        items << a->text();
    EXPECT_EQ(
        items,
        (QStringList{u"Clear Last 1 Day"_s, u"Clear Last 30 Days"_s, u"Clear Last 90 Days"_s, u"Clear All History"_s}));
    EXPECT_EQ(DownloadHistoryCard::clearTitle(std::nullopt), u"Clear History"_s);
    // The message is made from the range alone, so it can be checked without opening a prompt. The
    // wording promises that the downloaded files stay.
    EXPECT_EQ(DownloadHistoryCard::clearMessage(ClearHistoryRange::last30Days),
              u"Remove history entries from the last 30 days? This only clears local history, not the downloaded "
              u"files."_s);
    // The last entry of the menu is Clear All History, as the list above has just confirmed.
    card->clearMenuButton()->menu()->actions().last()->trigger();
    settle();
    ASSERT_TRUE(card->clearPrompt());
    EXPECT_EQ(card->clearPrompt()->text(), u"Clear All History"_s);
    EXPECT_EQ(card->clearPrompt()->informativeText(),
              u"Remove all download history? This only clears local history, not the downloaded files."_s);
    QTest::keyClick(card->clearPrompt(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(m_store->records().size(), 24);
    card->clearMenuButton()->menu()->actions().last()->trigger();
    for (QAbstractButton* b : card->clearPrompt()->buttons()) {
        if (b->text() == u"Clear")
            b->click();
    }
    settle();
    // The store is empty, not just the card: records beyond the 20 shown are cleared as well.
    EXPECT_TRUE(m_store->records().isEmpty());
    EXPECT_TRUE(card->rows().isEmpty());
}

TEST_F(DownloadPage, TabReachesEveryControlOfTheLinkCard)
{
    // A link in the field makes Fetch available, which the Return press at the end of this test
    // needs.
    m_queue->linkInput().setUrlInput(u"https://video.example/x"_s);
    // QApplication::focusWidget() gives null while no window of the application is active.
    QApplication::setActiveWindow(m_page.get());
    m_page->linkField()->setFocus();
    QStringList reached;
    for (int i = 0; i < 4; ++i) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_TRUE(w);
        // The name is noted before Tab is pressed, so the first entry is the link field itself.
        // The fourth pass proves that the focus goes on to another widget; its name is not
        // compared.
        reached << w->accessibleName();
        QTest::keyClick(w, Qt::Key_Tab);
    }
    // Return on a focused button presses it.
    m_page->fetchButton()->setFocus();
    QTest::keyClick(m_page->fetchButton(), Qt::Key_Return);
    // Return on the button must start exactly one check; the Tab presses before it started none.
    EXPECT_EQ(m_runner.ofAction(u"fetch_info"_s).size(), 1u);
    EXPECT_EQ(reached.mid(0, 3), (QStringList{u"Video link"_s, u"Paste from Clipboard"_s, u"Fetch Video"_s}));
}

TEST(ThumbnailPolicy, OnlyPublicWebAddressesAreAsked)
{
    EXPECT_TRUE(
        ThumbnailView::isAllowed(QUrl(u"https://i.video.example/a.jpg"_s), DownloadLinkPolicy::publicHostsOnly));
    // Covers loopback by number, by name and in IPv6 form, a private network address, and schemes
    // other than http and https. One failing entry names itself in the output.
    for (const QString& bad : {u"http://127.0.0.1/a.jpg"_s, u"http://192.168.1.4/a.jpg"_s, u"file:///etc/passwd"_s,
                               u"http://localhost:8080/a"_s, u"ftp://video.example/a.jpg"_s, u"http://[::1]/a"_s})
        EXPECT_FALSE(ThumbnailView::isAllowed(QUrl(bad), DownloadLinkPolicy::publicHostsOnly)) << bad.toStdString();
    // The looser policy lets loopback through, which the load test below depends on to reach its
    // own server.
    EXPECT_TRUE(ThumbnailView::isAllowed(QUrl(u"http://127.0.0.1:9/a.jpg"_s), DownloadLinkPolicy::admitLoopback));
}

TEST(ThumbnailLoad, PicturesLoadAndOversizedOrOtherBytesShowThePlaceholder)
{
    const QString folder = makeTempFolder(u"thumbs"_s);
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(folder + u"/thumb.png"_s));
    QFile big(folder + u"/big.png"_s);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 1024 bytes over the limit, so the body is too large whatever the server declares as its
    // type.
    big.write(QByteArray(ThumbnailView::maxBytes + 1024, 'x'));
    big.close();
    QJsonObject routes;
    routes[u"/thumb.png"_s] = QJsonObject{{u"body_file"_s, folder + u"/thumb.png"_s},
                                          {u"content_type"_s, u"image/png"_s}};
    routes[u"/big.png"_s] = QJsonObject{{u"body_file"_s, folder + u"/big.png"_s}, {u"content_type"_s, u"image/png"_s}};
    routes[u"/text"_s] = QJsonObject{{u"body"_s, u"<svg xmlns='http://www.w3.org/2000/svg'/>"_s},
                                     {u"content_type"_s, u"image/svg+xml"_s}};
    LoopbackHttpServer server(routes);
    ASSERT_TRUE(server.isRunning());

    JobService jobs;
    // Loads one path in a new view and returns two answers: what loadFinished reported, and
    // whether the view holds a picture. Both are compared, so a view that reports failure but
    // still shows an image would be caught.
    auto load = [&](const QString& path) {
        auto view = std::make_unique<ThumbnailView>(jobs, QUrl(server.url(path)), false, 8,
                                                    DownloadLinkPolicy::admitLoopback);
        // Empty until the signal arrives, which keeps "not finished yet" apart from "finished and
        // failed".
        std::optional<bool> loaded;
        QObject::connect(view.get(), &ThumbnailView::loadFinished, [&](bool ok) { loaded = ok; });
        EXPECT_TRUE(waitFor([&] { return loaded.has_value(); }, 15000)) << path.toStdString();
        return std::pair(loaded.value_or(false), view->hasImage());
    };
    EXPECT_EQ(load(u"/thumb.png"_s), std::pair(true, true));
    EXPECT_EQ(load(u"/big.png"_s), std::pair(false, false));
    EXPECT_EQ(load(u"/text"_s), std::pair(false, false)); // SVG is never parsed
    // Under the application's policy a loopback address is never asked.
    ThumbnailView local(jobs, QUrl(server.url(u"/thumb.png"_s) + u"?again"_s), false, 8);
    QTest::qWait(200);
    EXPECT_FALSE(local.hasImage());
}

TEST_F(DownloadPage, ContactSupportReachesTheMailProgram)
{
    QList<QUrl> opened;
    // The handler writes to a local list, so the previous handlers are put back before the test
    // ends. Recording the link also keeps a real mail program from being started.
    const auto previous = workspace::setHandlers({[&](const QUrl& url) {
                                                      opened << url;
                                                      return true;
                                                  },
                                                  [](const QString&) {}});
    fetch(u"clip"_s, errorEvent(DownloaderError::unknown(u"odd"_s)));
    ASSERT_TRUE(noticeCard());
    noticeCard()->button(u"Contact Support"_s)->click();
    workspace::setHandlers(previous);
    ASSERT_EQ(opened.size(), 1);
    // Pins just the scheme, which is what sends the link to a mail program; the address and text
    // are left open.
    EXPECT_EQ(opened[0].scheme(), u"mailto"_s);
}

// The link field's box draws the focus ring while the field has the focus, and only then.
TEST_F(DownloadPage, TheLinkFieldShowsItsFocusWithARing)
{
    QApplication::setActiveWindow(m_page.get());
    // The field gets real focus only in an active window, and the ring depends on that focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_page.get()));
    QWidget* box = m_page->linkField()->parentWidget();
    // Takes a picture of the box and keeps its top four pixel rows. The field's text and blinking
    // caret lie outside that strip, so two pictures differ through the frame alone.
    auto edge = [box] {
        const QImage image = box->grab().toImage();
        return image.copy(0, 0, image.width(), 4); // the frame above the field
    };
    // Moves the focus to another widget first, so that the picture taken next is known to show the
    // box without its ring.
    m_page->pasteButton()->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_FALSE(m_page->linkField()->hasFocus());
    const QImage unfocused = edge();
    // The frame is painted again when the field takes the focus (not only the field under the caret).
    struct FramePaints : QObject {
        bool edgePainted = false;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // Looks for a paint whose region covers the middle of the top edge, one pixel down.
            // Paints of the field's area alone do not count, and |= keeps a hit when later paints
            // miss that point.
            if (event->type() == QEvent::Paint)
                edgePainted |= static_cast<QPaintEvent*>(event)->region().contains(
                    QPoint(static_cast<QWidget*>(watched)->width() / 2, 1));
            // False passes the event on, so the box still paints itself while it is being watched.
            return false;
        }
    } paints;
    box->installEventFilter(&paints);
    m_page->linkField()->setFocus(Qt::TabFocusReason);
    // This has to come before the next edge(): grabbing the box paints it too and would set the
    // flag without any focus change.
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints.edgePainted; }, 2000));
    box->removeEventFilter(&paints);
    EXPECT_NE(edge(), unfocused);
    m_page->pasteButton()->setFocus(Qt::BacktabFocusReason);
    settle();
    // Compared with the first picture, not just with the focused one, so a ring that is removed
    // incompletely fails as well.
    EXPECT_EQ(edge(), unfocused);
}
