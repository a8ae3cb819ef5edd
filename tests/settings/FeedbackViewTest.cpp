/*
 * Tests the feedback form at two levels: the rule functions of the form namespace, called with
 * plain values, and a real page driven through its setters over temporary preferences and a chosen
 * endpoint. On the page, prepareToSend validates and asks for confirmation, and sendReport then
 * hands the report to the sender, which belongs to the test's world and outlives the page. Image
 * reads and replies finish after the call that starts them has returned, so tests wait for them
 * with waitFor. Outcomes are read from the page's texts, from the sender and from the stored send
 * date.
 */
#include "SettingsTestSupport.h"

#include "kit/Buttons.h"
#include "kit/KitLabel.h"
#include "platform/Choosers.h"
#include "platform/JobService.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "settings/ui/FeedbackView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <atomic>
#include <gtest/gtest.h>
#include <semaphore>

using namespace Qt::StringLiterals;
using namespace tolvane;
using namespace tolvane::test;
namespace form = tolvane::feedbackform;

namespace {

// Only the length of the data matters to the limit checks, so it is filler and not a decodable
// image. No id is set here, yet AttachingScreenshots removes one image by id and expects exactly
// one to go, so it relies on attachments having distinct ids.
FeedbackImageAttachment sized(qint64 bytes)
{
    FeedbackImageAttachment a;
    a.filename = u"s.jpg"_s;
    a.mimeType = u"image/jpeg"_s;
    a.data = QByteArray(bytes, 'x');
    return a;
}

// 38 characters, above the 20 that formMessage asks for.
const QString validMessage = u"The export button does nothing at all."_s;

// The sender's endpoint function captures this, so a world must stay where it was built. Members
// are destroyed in reverse order, which ends the sender before the endpoint and preferences it was
// given; tests declare pages after the world so that they go first.
struct FeedbackWorld {
    JobService jobs;
    Preferences preferences{makeTempFolder(u"feedback-view"_s) + u"/prefs.json"_s};
    // The .invalid domain is reserved and never resolves, so a test that sets no endpoint of its
    // own reaches no real service.
    FeedbackEndpoint endpoint{u"https://forms.invalid"_s, u"qolvenub"_s, false};
    // Passed as a function that reads the member, so a test can assign world.endpoint after the
    // sender exists.
    FeedbackSender sender{preferences, FeedbackSender::Options{[this] { return endpoint; }}};
    ScriptedFileChooser chooser;
    // Each call builds a new page on the same sender and preferences, which lets SendOutcomes open
    // a second page within the pause started by the first.
    std::unique_ptr<FeedbackView> page(std::function<std::optional<FeedbackImageAttachment>(const QString&)> make = {})
    {
        FeedbackView::Options options;
        options.answerConfirmationDirectly = true;
        options.makeAttachment = std::move(make);
        return std::make_unique<FeedbackView>(sender, preferences, chooser, jobs, options);
    }
};

} // namespace

TEST(FeedbackForm, RulesAtTheirBoundaries)
{
    EXPECT_FALSE(form::emailMessage(QString(), false, false));
    // The last argument stands for the send attempt: with the same empty text, it alone turns the
    // message on in the next check.
    EXPECT_FALSE(form::emailMessage(QString(), true, false)) << "an empty field counts only after a send attempt";
    EXPECT_EQ(form::emailMessage(QString(), true, true), u"Enter a valid email address."_s);
    // Each address breaks one rule: no dot in the domain, a one-letter ending, a digit in the
    // ending, a space before the @.
    for (const QString& bad : {u"a@b"_s, u"a@b.c"_s, u"a@b.c0m"_s, u"a b@c.de"_s})
        EXPECT_TRUE(form::emailMessage(bad, true, false)) << bad.toStdString();
    // Surrounding spaces are ignored, so a pasted address with blanks passes even at a send
    // attempt.
    EXPECT_FALSE(form::emailMessage(u"  someone@mail.example.org  "_s, true, true));

    // 19 letters and 3 spaces are 22 characters, yet still too few: trailing space does not count
    // towards the 20.
    EXPECT_EQ(form::formMessage(QString(19, u'x') + u"   "_s, 0, 0), u"Add a few more details before sending."_s);
    EXPECT_FALSE(form::formMessage(QString(20, u'x'), 0, 0));
    // With two rules broken, the short message is reported before the image count.
    EXPECT_EQ(form::formMessage(u"short"_s, 11, 0), u"Add a few more details before sending."_s);
    EXPECT_EQ(form::formMessage(QString(20, u'x'), 11, 0), u"You can attach up to 10 images."_s);
    // Both limits are inclusive: 10 images of exactly largestTotalBytes pass, and one byte more
    // fails.
    EXPECT_FALSE(form::formMessage(QString(20, u'x'), 10, form::largestTotalBytes));
    EXPECT_TRUE(form::formMessage(QString(20, u'x'), 10, form::largestTotalBytes + 1));
    // Characters are what users see: a family emoji is one.
    EXPECT_EQ(form::characterCount(u"👨‍👩‍👧e\u0301"_s), 2);
    EXPECT_EQ(form::firstCharacters(u"👨‍👩‍👧abc"_s, 2), u"👨‍👩‍👧a"_s);

    EXPECT_FALSE(form::batchMessage({}, {sized(form::largestImageBytes)}));
    EXPECT_EQ(form::batchMessage({}, {sized(form::largestImageBytes + 1)}), u"Each image must be under 25 MB."_s);
    // Images already attached count towards the total: 10 bytes fill the remaining room exactly,
    // 11 exceed it by one.
    EXPECT_FALSE(form::batchMessage({sized(form::largestTotalBytes - 10)}, {sized(10)}));
    EXPECT_TRUE(form::batchMessage({sized(form::largestTotalBytes - 10)}, {sized(11)}));
}

TEST(FeedbackView, NewPageAndValidation)
{
    FeedbackWorld world;
    auto page = world.page();
    EXPECT_TRUE(page->statusTexts().isEmpty());
    EXPECT_TRUE(page->sendButton()->isEnabled());
    EXPECT_TRUE(page->serviceMissingNote()->isHidden());
    page->prepareToSend();
    // The address problem is reported by the field's own message and stays out of the status
    // texts, as the check two lines on shows.
    EXPECT_EQ(page->emailValidationMessage(), u"Enter a valid email address."_s);
    EXPECT_FALSE(page->showingConfirmation());
    EXPECT_TRUE(page->statusTexts().isEmpty());
    page->setEmail(u"someone@example.org"_s);
    // Nine characters. With the address now valid, the length rule is the only one left to
    // complain.
    page->setMessage(u"too short"_s);
    page->prepareToSend();
    EXPECT_EQ(page->statusTexts(), QStringList{u"Add a few more details before sending."_s});
    page->setMessage(validMessage);
    page->prepareToSend();
    EXPECT_TRUE(page->showingConfirmation());

    // The editor stops at 3000 characters.
    page->setMessage(QString(3100, u'y'));
    // Each y is one UTF-16 unit, so size() equals the character count here.
    EXPECT_EQ(page->message().size(), 3000);
}

TEST(FeedbackView, AttachingScreenshots)
{
    FeedbackWorld world;
    QStringList read;
    auto page = world.page([&read](const QString& path) -> std::optional<FeedbackImageAttachment> {
        read << path;
        if (path.endsWith(u".txt"_s))
            return std::nullopt;
        // One byte over the limit for a single image, which can only be noticed once the file has
        // been read.
        return sized(path.endsWith(u"huge.png"_s) ? form::largestImageBytes + 1 : 1000);
    });
    QList<FeedbackImageAttachment> eight;
    for (int i = 0; i < 8; ++i)
        eight << sized(100);
    // Places eight images directly, without reading files, so that the next batch of three would
    // make eleven.
    page->setImagesForPreview(eight);
    page->addImages({u"a.png"_s, u"b.png"_s, u"c.png"_s});
    EXPECT_EQ(page->formError(), u"You can attach up to 10 images."_s);
    // The count is known from the paths alone, so the batch is refused whole before makeAttachment
    // runs; the two that would have fitted are not taken either.
    EXPECT_TRUE(read.isEmpty()) << "no file of the batch is read";
    page->addImages({u"a.png"_s, u"notes.txt"_s});
    // Already true when addImages returns, so Send is off from the start of the read and a report
    // cannot leave without the images.
    EXPECT_TRUE(page->isCompressing());
    EXPECT_FALSE(page->sendButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !page->isCompressing(); }));
    EXPECT_EQ(page->images().size(), 9) << "the unreadable file is skipped";
    EXPECT_FALSE(page->formError());
    page->addImages({u"huge.png"_s});
    ASSERT_TRUE(waitFor([&] { return !page->isCompressing(); }));
    EXPECT_EQ(page->formError(), u"Each image must be under 25 MB."_s);
    // The refused image leaves the nine attached ones untouched.
    EXPECT_EQ(page->images().size(), 9);
    page->removeImage(page->images().first().id);
    EXPECT_EQ(page->images().size(), 8);
}

// Screenshots are read as jobs of the service the page is handed: a page closed mid-read, and a page whose
// application quits mid-read, are handed nothing, and the quit waits for the read.
TEST(FeedbackView, ScreenshotsAreJobsOfTheHandedInService)
{
    FeedbackWorld world;
    // The gate starts closed, so a read stays inside gated until the test releases a permit. That
    // turns "mid-read" into a moment the test can hold.
    std::counting_semaphore<2> gate(0);
    // Atomic because the read blocks in gated while the test goes on, so the two run on different
    // threads.
    std::atomic_int started = 0;
    std::atomic_int ended = 0;
    auto gated = [&](const QString&) -> std::optional<FeedbackImageAttachment> {
        ++started;
        gate.acquire();
        ++ended;
        return sized(1000);
    };
    {
        // Leaving this block destroys the page while its read is still blocked at the gate; the
        // job stays with the service and has to end without it.
        auto closed = world.page(gated);
        closed->addImages({u"a.png"_s});
        ASSERT_TRUE(waitFor([&] { return started == 1; }));
        EXPECT_EQ(world.jobs.runsInFlight(), 1);
    }
    gate.release();
    ASSERT_TRUE(waitFor([&] { return world.jobs.runsInFlight() == 0; }));
    EXPECT_EQ(ended, 1);

    auto page = world.page(gated);
    page->addImages({u"b.png"_s});
    ASSERT_TRUE(waitFor([&] { return started == 2; }));
    // The permit must be given before shutDown, because the read it waits for cannot finish while
    // the gate is closed.
    gate.release();
    world.jobs.shutDown();
    // Checked without waitFor: shutDown has to have waited for the read by the time it returns.
    EXPECT_EQ(ended, 2);
    ASSERT_TRUE(waitFor([&] { return world.jobs.runsInFlight() == 0; }));
    // The page is still alive here and the read produced an image, so an empty list shows that the
    // result was dropped.
    EXPECT_TRUE(page->images().isEmpty());
}

TEST(FeedbackView, SendOutcomes)
{
    RecordingHttpServer server({{u"/f/qolvenub"_s, QJsonObject{{u"status"_s, 200}}}});
    ASSERT_TRUE(server.isRunning());
    FeedbackWorld world;
    // An empty path leaves only scheme, host and port; the sender has to add /f/qolvenub itself to
    // meet the route above.
    world.endpoint = {server.url({}), u"qolvenub"_s, true};
    auto page = world.page();
    page->setEmail(u"someone@example.org"_s);
    page->setMessage(validMessage);
    page->setImagesForPreview({sized(10)});
    page->prepareToSend();
    ASSERT_TRUE(page->showingConfirmation());
    page->sendReport();
    EXPECT_TRUE(page->isSending());
    EXPECT_FALSE(page->sendButton()->isEnabled());
    // Typed while the report is on its way: kept.
    page->setImagesForPreview({page->images().first(), sized(20)});
    ASSERT_TRUE(waitFor([&] { return !page->isSending(); }, 10000));
    EXPECT_EQ(page->successMessage(), u"Feedback sent. Thank you."_s);
    EXPECT_TRUE(page->message().isEmpty());
    EXPECT_EQ(page->images().size(), 1) << "only the sent screenshot is cleared";
    EXPECT_EQ(page->email(), u"someone@example.org"_s);
    EXPECT_FALSE(page->sendButton()->isEnabled()) << "the pause runs";
    EXPECT_EQ(page->statusTexts(),
              (QStringList{u"Feedback sent. Thank you."_s, u"You can send another report in 20 minutes."_s}));

    // A new page within the pause: the countdown.
    auto next = world.page();
    EXPECT_EQ(next->statusTexts(), QStringList{u"You can send another report in 20 minutes."_s});
    next->setEmail(u"someone@example.org"_s);
    next->setMessage(validMessage);
    // The form is valid, so the pause alone keeps the confirmation away.
    next->prepareToSend();
    EXPECT_FALSE(next->showingConfirmation());

    // No admissible service (plain http elsewhere than this computer): said at the top before anything is
    // filled in, and Send stays off whatever the form holds.
    world.preferences.remove(prefkeys::feedbackLastSentAt);
    world.endpoint = {u"http://forms.invalid"_s, u"qolvenub"_s, false};
    auto failing = world.page();
    // isVisible is true only when the ancestors are shown too, hence show(); isHidden, used in
    // NewPageAndValidation, also works on a page that was never shown.
    failing->show();
    ASSERT_TRUE(failing->serviceMissingNote()->isVisible());
    EXPECT_EQ(failing->serviceMissingNote()->accessibleName(), form::serviceMissingNotice);
    EXPECT_FALSE(failing->sendButton()->isEnabled());
    failing->setEmail(u"someone@example.org"_s);
    failing->setMessage(validMessage);
    EXPECT_FALSE(failing->sendButton()->isEnabled());
    failing->prepareToSend();
    EXPECT_FALSE(failing->showingConfirmation());
    // Sent anyway (the sender's own guard): the sentence, the copy button only for invalidResponse, no pause.
    failing->sendReport();
    ASSERT_TRUE(waitFor([&] { return !failing->isSending(); }, 10000));
    EXPECT_EQ(failing->formError(), u"Feedback failed. Copy error report."_s);
    EXPECT_TRUE(failing->findChild<QWidget*>(u"CopyErrorReport"_s));
    EXPECT_EQ(failing->message(), validMessage);
    // A failed send stores no date, so the user may try again at once with the message that was
    // kept.
    EXPECT_FALSE(lastFeedbackSentAt(world.preferences));
    failing->copySendErrorReport();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Tolvane feedback send failed: invalidResponse"_s);
}

TEST(FeedbackView, TheConfirmationShowsItsSentencesWhole)
{
    int sends = 0;
    std::unique_ptr<QDialog> sheet(makeFeedbackConfirmation(nullptr, [&sends] { ++sends; }));
    sheet->show();
    // Lets the layout settle; before that the labels have no final size to measure.
    QCoreApplication::processEvents();
    const auto labels = sheet->findChildren<kit::KitLabel*>();
    ASSERT_EQ(labels.size(), 2);
    for (const kit::KitLabel* label : labels) {
        // A label lower than the height its text needs at its width would cut off lines.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        EXPECT_LE(label->geometry().bottom(), sheet->height()) << label->text().toStdString();
    }
    EXPECT_GE(labels[1]->lineCount(), 2) << "the pause sentence wraps at this width";
    for (kit::Button* button : sheet->findChildren<kit::Button*>())
        if (button->text() == u"Send Feedback"_s)
            button->click();
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST(FeedbackView, LeavingMidSendIsSafe)
{
    // The delay keeps the reply outstanding until the block below has ended and destroyed the
    // page.
    RecordingHttpServer server({{u"/f/qolvenub"_s, QJsonObject{{u"status"_s, 200}, {u"delay"_s, 0.3}}}});
    ASSERT_TRUE(server.isRunning());
    FeedbackWorld world;
    world.endpoint = {server.url({}), u"qolvenub"_s, true};
    {
        auto page = world.page();
        page->setEmail(u"someone@example.org"_s);
        page->setMessage(validMessage);
        page->prepareToSend();
        page->sendReport();
    }
    ASSERT_TRUE(waitFor([&] { return !world.sender.isSending(); }, 10000));
    EXPECT_TRUE(lastFeedbackSentAt(world.preferences)) << "the date is stored although the page is gone";
}

// A success or a failure that appears reads as an alert (announced when it shows), once: the status notes are
// rebuilt often, and a rebuilt note with the same sentence is plain.
TEST(FeedbackView, OutcomesAreAnnouncedOnce)
{
    FeedbackWorld world;
    auto page = world.page();
    const auto roleOf = [&](const QString& sentence) {
        const auto notes = page->findChildren<QWidget*>(u"FeedbackInfoNote"_s);
        // Replaced notes may still be children of the page until their deferred deletion runs, so
        // a search from the front could find an outdated one.
        for (qsizetype i = notes.size() - 1; i >= 0; --i) // the newest note with that sentence
            if (notes[i]->accessibleName() == sentence)
                return QAccessible::queryAccessibleInterface(notes[i])->role();
        return QAccessible::NoRole;
    };
    const QString sent = u"Feedback sent. Thank you."_s;
    page->showStateForPreview(false, std::nullopt, true);
    EXPECT_EQ(roleOf(sent), QAccessible::AlertMessage);
    EXPECT_EQ(roleOf(u"You can send another report in 20 minutes."_s), QAccessible::Client) << "a hint is not";
    // The same state again rebuilds the notes, but the sentence is not new, so its role falls back
    // to Client.
    page->showStateForPreview(false, std::nullopt, true);
    EXPECT_EQ(roleOf(sent), QAccessible::Client);

    const FeedbackSubmissionError failure = FeedbackSubmissionError::of(FeedbackSubmissionError::Kind::network);
    page->showStateForPreview(false, failure, false);
    EXPECT_EQ(roleOf(failure.message()), QAccessible::AlertMessage);
    QAccessibleInterface* alert = nullptr;
    // No break, so the last match is kept: again the newest note.
    for (QWidget* note : page->findChildren<QWidget*>(u"FeedbackInfoNote"_s))
        if (note->accessibleName() == failure.message())
            alert = QAccessible::queryAccessibleInterface(note);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(QAccessible::Name), failure.message());
}

// The e-mail and message fields show the keyboard focus with the kit's ring, not by the caret alone.
TEST(FeedbackView, TheFieldsShowTheFocusWithARing)
{
    FeedbackWorld world;
    auto page = world.page();
    page->show();
    // Widgets receive keyboard focus only in an active window, so the test has to wait for
    // activation before it moves the focus.
    QApplication::setActiveWindow(page.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    auto ringOf = [](QWidget* field) {
        return field->findChild<QWidget*>(u"qt_rubberband"_s, Qt::FindDirectChildrenOnly);
    };
    QWidget* email = page->emailField();
    QWidget* message = page->messageEditor();
    ASSERT_TRUE(ringOf(email) && ringOf(message));
    // Both directions are tried, so each ring is seen to appear and to go away again.
    for (auto [focused, other] : {std::pair{email, message}, std::pair{message, email}}) {
        focused->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ringOf(focused)->isVisible() && !ringOf(other)->isVisible(); }, 2000))
            << focused->accessibleName().toStdString();
        // The ring is a child of the field, so equal rectangles mean that it frames the field
        // exactly.
        EXPECT_EQ(ringOf(focused)->geometry(), focused->rect());
    }
}
