// The Download Videos page end to end, offscreen: the real controller and driver runner with Debian's yt-dlp,
// ffmpeg and ffprobe against the loopback media server; workspace and folder chooser recorded.
#include "DriverTestSupport.h"
#include "TestSupport.h"

#include "download/engine/DownloadQueueWiring.h"
#include "download/ui/DidoduzeViriruroView.h"
#include "download/ui/DownloadCards.h"
#include "download/ui/ZIVNoticeCards.h"
#include "platform/Choosers.h"
#include "platform/JobService.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;
using namespace Qt::StringLiterals;
using S = DownloadStatus::Kind;

namespace {

// Drives the page with a real download engine behind it and checks what a user would see, plus the
// files left on disk. SetUp builds the history store, the preferences and the controller, then the
// page on top of them, and routes opened links, revealed files and folder questions to recorders
// inside the fixture. A test types a link through typeAndFetch, presses the page's own buttons and
// waits with a time limit for the controller or store to change. Since the recorders are reached
// through global handlers, TearDown has to unhook them before the fixture dies.
class DownloadPageReal : public RealEngineSuite {
protected:
    void SetUp() override
    {
        // A skip or a fatal failure inside the base SetUp returns from that function alone, so the
        // state is asked here before anything is built on an engine that did not come up.
        RealEngineSuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The handlers capture this fixture, so the previous ones are kept and put back in
        // TearDown. Returning true reports the link as opened, although it was just recorded.
        m_previousHandlers = workspace::setHandlers({[this](const QUrl& url) {
                                                         m_opened << url;
                                                         return true;
                                                     },
                                                     [this](const QString& path) { m_revealed << path; }});
        FileChooser::setShared(&m_chooser);
        DownloadHistoryStore::Options history;
        const QString data = makeTempFolder(u"data"_s);
        // The folder path is captured by value because the function lives on in the options after
        // SetUp has returned.
        history.folder = [data]() -> Expected<QString, QString> { return data; };
        m_store = std::make_unique<DownloadHistoryStore>(history);
        m_preferences = std::make_unique<Preferences>(makeTempFolder(u"preferences"_s) + u"/preferences.json"_s);
        auto options = downloads::systemQueueOptions(*m_store, *m_preferences, m_jobs);
        options.linkPolicy = DownloadLinkPolicy::admitLoopback;
        m_queue = std::make_unique<DownloadQueueController>(options);
        m_folder = makeTempFolder(u"save"_s);
        m_queue->folders().setSaveFolder(m_folder);
        m_page = std::make_unique<DidoduzeViriruroView>(*m_queue, *m_store, m_jobs);
        m_page->resize(1000, 900);
        m_page->show();
    }
    void TearDown() override
    {
        // The page goes before the controller it was built on, and both go while the store,
        // preferences and jobs are still alive.
        m_page.reset();
        m_queue.reset();
        // The shared chooser points at a member of this fixture and would dangle after the test if
        // it stayed set.
        FileChooser::setShared(nullptr);
        workspace::setHandlers(m_previousHandlers);
    }

    QString link(const QString& path) const { return u"http://127.0.0.1:%1/%2"_s.arg(mediaPort()).arg(path); }

    // Types the link into the field and presses Return; waits for the check to end.
    bool typeAndFetch(const QString& path)
    {
        m_page->linkField()->clear();
        m_page->linkField()->setFocus();
        QTest::keyClicks(m_page->linkField(), link(path));
        QTest::keyClick(m_page->linkField(), Qt::Key_Return);
        // True says that the check ended, not that it succeeded: a failed check returns true as
        // well, and a timeout returns false. Callers therefore look at the preview, the fetched
        // information or the notice next. The wait relies on Return having already started the
        // check.
        return waitFor([&] { return !m_queue->linkInput().isFetching(); }, 60000);
    }

    // Null when no notice is shown and also when the notice is of another type, such as the plain
    // red note.
    ZIVNoticeFrame* noticeCard() const { return qobject_cast<ZIVNoticeFrame*>(m_page->noticeView()); }
    static QAbstractButton* boxButton(QMessageBox* box, const QString& text)
    {
        // Buttons are found by their exact visible text, so a changed wording gives null here.
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }

    workspace::Handlers m_previousHandlers;
    QList<QUrl> m_opened;
    QStringList m_revealed;
    ScriptedFileChooser m_chooser;
    QString m_folder;
    JobService m_jobs;
    std::unique_ptr<DownloadHistoryStore> m_store;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<DownloadQueueController> m_queue;
    // Declared last so that it is destroyed first, ahead of the controller, store and job service
    // it was given.
    std::unique_ptr<DidoduzeViriruroView> m_page;
};

} // namespace

TEST_F(DownloadPageReal, LinkToPreviewToQueueToHistoryThenAnotherFolder)
{
    ASSERT_TRUE(typeAndFetch(u"clip.mp4"_s));
    ASSERT_TRUE(m_page->previewRow()) << (m_queue->linkInput().fetchError()
                                              ? m_queue->linkInput().fetchError()->description().toStdString()
                                              : std::string("no error"));
    ASSERT_FALSE(m_page->downloadButton()->isUnavailable());

    // Watch the row: its badge while it runs, and that it leaves the queue at the end.
    QStringList badges;
    bool sawProgress = false;
    // A badge is noted when it differs from the last one noted, so a run of updates in one state
    // leaves a single entry. The page is the context object, which ends the connection when the
    // page is destroyed.
    QObject::connect(&m_queue->queue(), &DownloadQueue::itemsChanged, m_page.get(), [&] {
        for (DownloadItemRow* row : m_page->queueCard()->rows()) {
            if (badges.isEmpty() || badges.last() != row->statusBadge()->text())
                badges << row->statusBadge()->text();
            if (row->progressBar() && row->progressBar()->fraction())
                sawProgress = true;
        }
    });
    QTest::mouseClick(m_page->downloadButton(), Qt::LeftButton);
    ASSERT_EQ(m_page->queueCard()->rows().size(), 1);
    // A failure ends the wait too, so a broken download is reported at once with its debug detail
    // instead of after two minutes.
    ASSERT_TRUE(waitFor(
        [&] { return !m_store->records().isEmpty() || m_queue->queue().items()[0].status.kind == S::failed; }, 120000));
    ASSERT_EQ(m_queue->queue().items()[0].status.kind, S::completed)
        << m_queue->queue().items()[0].debugDetail.value_or(QString()).toStdString();
    EXPECT_TRUE(badges.contains(u"Downloading"_s) || badges.contains(u"Processing"_s))
        << badges.join(u',').toStdString();
    Q_UNUSED(sawProgress); // a 3-second loopback clip may finish before a progress line arrives
    // The completed item is still in the controller's list, as the check of items()[0] above
    // shows; the card is what drops it.
    EXPECT_TRUE(m_page->queueCard()->rows().isEmpty());
    ASSERT_EQ(m_page->historyCard()->rows().size(), 1);
    HistoryRow* row = m_page->historyCard()->rows()[0];
    const QString file = row->record().fileURL.toLocalFile();
    EXPECT_TRUE(file.startsWith(m_folder));
    QByteArray probe;
    // With csv=p=0 ffprobe prints the bare stream types, one per stream, so finding "video" proves
    // that the saved file has a readable video stream.
    ASSERT_EQ(
        runCommand(u"ffprobe"_s,
                   {u"-v"_s, u"error"_s, u"-show_entries"_s, u"stream=codec_type"_s, u"-of"_s, u"csv=p=0"_s, file},
                   &probe),
        0);
    EXPECT_TRUE(probe.contains("video"));

    // Show in Folder reaches the workspace.
    row->revealButton()->click();
    EXPECT_EQ(m_revealed, QStringList{file});

    // Choose Folder goes through the chooser; the next download lands there.
    const QString other = makeTempFolder(u"other"_s);
    // The answer has to be queued before the click, because the page asks the chooser during the
    // click.
    m_chooser.enqueue({other});
    m_page->chooseFolderButton()->click();
    EXPECT_EQ(m_queue->folders().saveFolder(), other);
    EXPECT_EQ(m_page->folderLabel()->text(), other);
    m_page->modeRow()->chips()[1]->click(); // audio: another output type, no duplicate question
    ASSERT_TRUE(typeAndFetch(u"audio.m4a"_s));
    m_page->downloadButton()->click();
    // The new download is the last item of the queue, while its record will be the first of the
    // history. The first download left one record, so two mean that this one is done.
    ASSERT_TRUE(waitFor(
        [&] { return m_store->records().size() == 2 || m_queue->queue().items().last().status.kind == S::failed; },
        120000));
    ASSERT_EQ(m_store->records().size(), 2);
    EXPECT_TRUE(m_store->records()[0].fileURL.toLocalFile().startsWith(other));
}

TEST_F(DownloadPageReal, PlaylistAlertAndBlockedSiteCard)
{
    ASSERT_TRUE(typeAndFetch(u"playlist.html"_s));
    ASSERT_TRUE(m_queue->linkInput().fetchedInfo());
    ASSERT_TRUE(m_queue->linkInput().fetchedInfo()->isPlaylist);
    m_page->downloadButton()->click();
    QMessageBox* box = m_page->openAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), u"This link contains a playlist"_s);
    box->reject();
    QCoreApplication::processEvents();
    // Closing the box without choosing must also clear the question in the controller, not just
    // hide the dialog.
    EXPECT_FALSE(m_queue->queue().pendingPlaylistConfirmation());

    // The site answers 429: the blocked-site card, Retry held while the cooldown runs.
    ASSERT_TRUE(typeAndFetch(u"busy"_s));
    ASSERT_TRUE(noticeCard());
    EXPECT_EQ(noticeCard()->title(), u"The video site blocked this request"_s);
    kit::Button* retry = noticeCard()->buttons()[0];
    EXPECT_TRUE(retry->isUnavailable());
    EXPECT_EQ(retry->text(), u"Wait a moment\u2026"_s);
    noticeCard()->button(u"Open Link in Browser"_s)->click();
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened[0], QUrl(link(u"busy"_s)));
    ASSERT_TRUE(waitFor([&] { return !m_queue->linkInput().retryCooldownActive(); }, 10000));
    // The card and its button are looked up again after the wait, so the check holds whether the
    // page updated the card or built a new one.
    ASSERT_TRUE(noticeCard());
    EXPECT_FALSE(noticeCard()->buttons()[0]->isUnavailable());
    EXPECT_EQ(noticeCard()->buttons()[0]->text(), u"Retry"_s);
}

TEST_F(DownloadPageReal, CancelledSlowDownloadAsksAboutItsPartialFile)
{
    // Twice: keep the partial file, then delete it.
    for (const bool deleteIt : {false, true}) {
        // The first pass saves video and the second audio, so the second pass is not a repeat of
        // the download whose partial file was kept.
        m_page->modeRow()->chips()[deleteIt ? 1 : 0]->click();
        ASSERT_TRUE(typeAndFetch(u"slow.mp4"_s));
        ASSERT_TRUE(m_queue->linkInput().fetchedInfo());
        m_page->downloadButton()->click();
        const QUuid id = m_queue->queue().items().constLast().id;
        // The path is announced before the file has to exist, hence two waits. The path is copied
        // out now because the item is gone by the time the file is checked.
        ASSERT_TRUE(waitFor([&] { return m_queue->queue().item(id)->partialFileURL.has_value(); }, 60000));
        const QString partial = m_queue->queue().item(id)->partialFileURL->toLocalFile();
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(partial); }, 20000));
        DownloadItemRow* row = m_page->queueCard()->row(id);
        ASSERT_TRUE(row);
        row->button(u"xmark"_s)->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(m_queue->queue().item(id)->status.kind, S::cancelled);
        // The row is looked up by id again, since cancelling changed its buttons from xmark to
        // trash.
        m_page->queueCard()->row(id)->button(u"trash"_s)->click();
        QMessageBox* prompt = m_page->queueCard()->partialFilePrompt();
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->text(), u"Delete the partial file too?"_s);
        boxButton(prompt, deleteIt ? u"Delete Partial File"_s : u"Keep Partial File"_s)->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(m_queue->queue().item(id));
        EXPECT_FALSE(m_page->queueCard()->partialFilePrompt());
        // With deleteIt false the file must still exist, with true it must be gone; the item
        // itself leaves the queue in both passes.
        EXPECT_EQ(QFileInfo::exists(partial), !deleteIt) << partial.toStdString();
    }
}
