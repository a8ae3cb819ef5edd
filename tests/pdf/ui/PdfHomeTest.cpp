/*
 * Drives the real PDF home page widgets through clicks and keys and checks what a user would get:
 * the card grid's layout, the sheets the cards open, the two sheet frames, the history card and
 * the text of error reports. The fixture supplies a temporary folder, a history store writing
 * there, a job service and workspace handlers that record reveals. Most state is reached through
 * the page: a card click sets the active tool and opens a dialog, whose closing must undo both.
 * Deletions and file writes finish later than the call that starts them, so the tests flush or
 * wait before checking the result. Sheet registrations outlive a page, so the tests that add one
 * remove it again.
 */
#include "kit/Cards.h"
#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/FMWSheetContainer.h"
#include "pdf/ui/home/FMWVisualEditorContainer.h"
#include "pdf/ui/home/VaraVadidEdodHistoryCard.h"
#include "pdf/ui/home/VaraVadidEdodView.h"
#include "platform/Files.h"
#include "platform/JobService.h"
#include "platform/Workspace.h"

#include "TestSupport.h"

#include "platform/Files.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {
// Members are destroyed in reverse order of declaration, so the folder string outlives the history
// store, whose lambda reads it through this fixture. A test's local widgets are gone before the
// fixture's members, which matters because the pages and cards are built on references to the
// store, the jobs and the renderer.
class PdfHomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path is set before the store is built, so the store's folder lambda returns the
        // right place whenever it is called.
        folder = test::makeTempFolder(u"PdfHome"_s);
        history = std::make_unique<VaraVadidEdodHistoryStore>([this] { return folder; });
        jobs = std::make_unique<JobService>();
        // setHandlers returns the handlers it replaces, and they are kept for TearDown. The open
        // handler reports success without opening anything; reveal appends the path to a list the
        // tests can compare.
        previous = workspace::setHandlers(
            {.open = [](const QUrl&) { return true; }, .reveal = [this](const QString& path) { revealed << path; }});
    }
    // The reveal handler captures this fixture, so the earlier handlers have to be back before the
    // fixture is destroyed.
    void TearDown() override { workspace::setHandlers(previous); }

    // `count` records, newest first; the files of the first `missing` do not exist.
    void fill(int count, int missing = 0)
    {
        QList<VaraVadidEdodHistoryRecord> records;
        // Index 0 comes first in the list and so counts as the newest; the timestamps are taken
        // moments apart and do not encode the order. With fill(10, 1), the record for "out 0.pdf"
        // has no file, while "out 1.pdf" to "out 9.pdf" are created empty.
        for (int i = 0; i < count; ++i) {
            const QString path = folder + u"/out %1.pdf"_s.arg(i);
            if (i >= missing) {
                QFile file(path);
                // A failed ASSERT returns from fill but not from the calling test, and the store
                // then keeps the records it had.
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
            records << VaraVadidEdodHistoryRecord{QUuid::createUuid(),       u"merge"_s,
                                                  u"Merge PDFs"_s,           {u"a.pdf"_s},
                                                  QUrl::fromLocalFile(path), QDateTime::currentDateTimeUtc()};
        }
        history->setRecords(records);
    }
    // Reads history.json back from disk as the store wrote it. A file that cannot be opened gives
    // an empty array, just as a saved empty list does, so a test that expects emptiness must check
    // separately that the file exists.
    QJsonArray savedRecords() const
    {
        // The store's writes run in the background; reading without this wait could see the file
        // before the latest change.
        files::waitForBackgroundWrites();
        QFile file(folder + u"/history.json"_s);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }

    QString folder;
    std::unique_ptr<VaraVadidEdodHistoryStore> history;
    FMWThumbnailRenderer renderer{1};
    std::unique_ptr<JobService> jobs;
    workspace::Handlers previous;
    // Paths given to the reveal handler, in the order of the calls.
    QStringList revealed;
};
} // namespace

TEST_F(PdfHomeTest, TheGridFitsAsManyColumnsAsTheWidthAllows)
{
    // The widths sit on both sides of the steps. They fit columns of at least 250 with gaps of 16:
    // two need 2 * 250 + 16 = 516, three need 782 and four need 1048. At 2000, seven columns take
    // 1846 and eight would take 2112, so the answer is 7. At 249 not even one fits, yet the count
    // stays at 1.
    const struct {
        int width, columns;
    } cases[] = {{249, 1}, {250, 1}, {515, 1}, {516, 2}, {782, 3}, {1047, 3}, {1048, 4}, {2000, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(FMWToolGrid::columnsFor(c.width), c.columns);
        const int column = FMWToolGrid::columnWidthFor(c.width);
        EXPECT_LE(column, 340);
        // Below 250 the single column has to be narrower than the usual minimum, so the lower
        // bound is checked from 250 up. The upper bound of 340 holds for every width in the table,
        // even 515 with its one column.
        if (c.width >= 250) {
            EXPECT_GE(column, 250);
        }
    }

    // A window shorter than the page: the page scrolls and the grid keeps the height its cards need.
    fill(8);
    VaraVadidEdodView page({*history, *jobs, renderer});
    page.resize(1050, 700);
    page.show();
    // Handling one round of layout events can post another, for instance when a new width changes
    // the height the cards need, so several passes let the geometry settle before it is measured.
    for (int pass = 0; pass < 3; ++pass)
        QApplication::processEvents();
    EXPECT_GE(page.toolGrid()->height(), page.toolGrid()->heightForWidth(page.toolGrid()->width()));
    const QList<QWidget*>& cards = page.toolGrid()->cards();
    ASSERT_EQ(cards.size(), 15);
    QStringList titles;
    for (VaraVadidEdodTool tool : varaVadidEdodTool::allCases())
        titles << page.cardOf(tool)->accessibleName();
    EXPECT_EQ(titles.first(), u"Convert to PDF"_s);
    EXPECT_EQ(titles.last(), u"Crop Pages"_s);
    // The cards of a row line up: one top and one height for the row.
    for (QWidget* a : cards) {
        for (QWidget* b : cards) {
            // Two cards count as being in one row when their vertical spans intersect. The
            // comparisons are strict, so a card at 0 with height 100 and one at 100 merely touch
            // and belong to different rows.
            if (a->y() < b->y() + b->height() && b->y() < a->y() + a->height()) {
                EXPECT_EQ(a->y(), b->y())
                    << a->accessibleName().toStdString() << " / " << b->accessibleName().toStdString();
                EXPECT_EQ(a->height(), b->height());
            }
        }
    }
    // Cards never overlap each other or the history card below the grid.
    const int gridBottom = page.toolGrid()->mapTo(&page, QPoint(0, page.toolGrid()->height())).y();
    for (QWidget* card : cards) {
        // A card lower than its height for the given width would cut off its text.
        EXPECT_GE(card->height(), card->heightForWidth(card->width())) << card->accessibleName().toStdString();
        EXPECT_LE(card->mapTo(&page, QPoint(0, card->height())).y(), gridBottom)
            << card->accessibleName().toStdString();
    }
    EXPECT_LE(gridBottom, page.historyCard()->mapTo(&page, QPoint(0, 0)).y());
}

TEST_F(PdfHomeTest, EveryToolOpensAFreshSheetThatItsCloseButtonsAndKeysClose)
{
    QWidget window;
    // The page is a child of the window but is deleted by hand at the end of the test; a deleted
    // child leaves its parent's list, so the window does not delete it again.
    auto* page = new VaraVadidEdodView({*history, *jobs, renderer}, &window);
    // The window leaves room for the editors' preferred 1100 by 760, so the exact sizes below can
    // be expected.
    window.resize(1200, 900);
    window.show();
    int index = 0;
    for (VaraVadidEdodTool tool : varaVadidEdodTool::allCases()) {
        SCOPED_TRACE(varaVadidEdodTool::toRaw(tool).toStdString());
        page->cardOf(tool)->click();
        ASSERT_EQ(page->activeTool(), tool);
        // A QPointer turns null when its object is destroyed, which is how the test later tells a
        // deleted dialog from one that is just hidden.
        QPointer<VaraVadidEdodSheetDialog> dialog = page->openSheet();
        ASSERT_TRUE(dialog);
        QAbstractButton* closeButton = nullptr;
        if (FMWVisualEditorContainer::holds(tool)) {
            // The visual editors open at their preferred size and may grow with the window.
            auto* sheet = qobject_cast<FMWVisualEditorContainer*>(dialog->sheet());
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->size(), QSize(1100, 760));
            EXPECT_EQ(dialog->minimumSize(), QSize(960, 520));
            EXPECT_GT(dialog->maximumWidth(), 1100);
            closeButton = sheet->closeButton();
        } else {
            // The simple frame is as designed on a screen with room, and may only be lower.
            auto* sheet = qobject_cast<FMWSheetContainer*>(dialog->sheet());
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->size(), QSize(560, 640));
            EXPECT_EQ(dialog->maximumSize(), QSize(560, 640));
            // The minimum and maximum widths are both 560, so the width is fixed and only the
            // height can give way, down to minimumHeight.
            EXPECT_EQ(dialog->minimumSize(), QSize(560, FMWSheetContainer::minimumHeight));
            closeButton = sheet->header()->closeButton();
        }
        EXPECT_EQ(closeButton->accessibleName(), u"Close "_s + varaVadidEdodTool::title(tool));
        // A frame with no action yet: Return presses nothing; a second card does not open a second sheet.
        QTest::keyClick(dialog, Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible());
        page->cardOf(VaraVadidEdodTool::merge)->click();
        EXPECT_EQ(page->openSheet(), dialog.data());
        // The close button, Escape, Ctrl+W or the window's close button ends the presentation.
        switch (index++ % 4) {
        case 0:
            closeButton->click();
            break;
        case 1:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case 2:
            // A shortcut bound to a window matches only while that window is active, so activation
            // is requested and awaited before Ctrl+W is sent.
            QApplication::setActiveWindow(dialog);
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            QTest::keyClick(dialog, Qt::Key_W, Qt::ControlModifier);
            break;
        default:
            dialog->close();
        }
        // An object released with deleteLater lives until its deferred delete event is delivered.
        // Sending those events here makes the deletion happen before the QPointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(dialog);
        EXPECT_FALSE(page->activeTool().has_value());
    }
    // Leaving the page closes its sheet.
    page->cardOf(VaraVadidEdodTool::split)->click();
    QPointer<VaraVadidEdodSheetDialog> open = page->openSheet();
    // The sheet is still open at this point, and the window stays alive, so it is the page's
    // destruction that has to take the dialog away.
    delete page;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(open);
}

TEST_F(PdfHomeTest, ARegisteredSheetReplacesTheFrameAndItsDismissCloses)
{
    std::function<void()> dismiss;
    QPointer<QWidget> built;
    // The factory keeps the close callback outside the sheet, so the test can call it the way a
    // sheet's own button would. It captures locals by reference and must be unregistered before
    // they go out of scope.
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::pageNumbers,
                                           [&](const VaraVadidEdodSheetServices&, std::function<void()> close) {
                                               dismiss = std::move(close);
                                               auto* sheet = new QWidget;
                                               sheet->setObjectName(u"numbers"_s);
                                               sheet->setMinimumSize(300, 200);
                                               built = sheet;
                                               return sheet;
                                           });
    EXPECT_TRUE(varaVadidEdodToolRouter::hasSheet(VaraVadidEdodTool::pageNumbers));
    QWidget window;
    auto* page = new VaraVadidEdodView({*history, *jobs, renderer}, &window);
    window.show();
    page->cardOf(VaraVadidEdodTool::pageNumbers)->click();
    QPointer<VaraVadidEdodSheetDialog> dialog = page->openSheet();
    ASSERT_TRUE(dialog);
    // The dialog has to host the very widget the factory returned, not a frame wrapped around it.
    EXPECT_EQ(dialog->sheet(), built.data());
    ASSERT_TRUE(dismiss);
    dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
    // The built sheet must go with its dialog; closing may not leave it behind without an owner.
    EXPECT_FALSE(built);
    // Other tools keep their frames.
    EXPECT_FALSE(varaVadidEdodToolRouter::hasSheet(VaraVadidEdodTool::merge));
    // Registering an empty function removes the entry, and the tool falls back to its standard
    // frame.
    varaVadidEdodToolRouter::registerSheet(VaraVadidEdodTool::pageNumbers, {});
    EXPECT_FALSE(varaVadidEdodToolRouter::hasSheet(VaraVadidEdodTool::pageNumbers));
}

TEST_F(PdfHomeTest, SheetKeysReturnRunsEscapeCancelsARunAndClosesAnIdleSheet)
{
    QWidget window;
    auto* page = new VaraVadidEdodView({*history, *jobs, renderer}, &window);
    window.show();
    // A sheet in either frame whose action starts a run; its own close (or Cancel) is counted.
    for (const bool visual : {false, true}) {
        SCOPED_TRACE(visual ? "visual frame" : "simple frame");
        const VaraVadidEdodTool tool = visual ? VaraVadidEdodTool::merge : VaraVadidEdodTool::compress;
        int runs = 0, closes = 0;
        // Each factory call points this at the frame it has just built. The Run button captures it
        // by reference and reads it when clicked, so it may be assigned after the button is
        // created, and a reopened sheet gets its own frame.
        std::function<void(const VaraVadidEdodPhase&)> setPhase;
        varaVadidEdodToolRouter::registerSheet(
            tool, [&](const VaraVadidEdodSheetServices&, std::function<void()> dismiss) -> QWidget* {
                // The dismiss callback is captured by value because the factory's parameter is
                // gone by the time the sheet closes; the counter is shared by reference.
                auto close = [&closes, dismiss] {
                    ++closes;
                    dismiss();
                };
                auto* field = new QLineEdit;
                auto* run = new FMWPrimaryButton(u"Run"_s, {}, false, [&] {
                    ++runs;
                    // The run stays at half way and is never finished, so the sheet is still
                    // running when Escape arrives.
                    setPhase(VaraVadidEdodPhase::running(0.5, u"Working…"_s));
                });
                if (visual) {
                    // The visual frame reports closing through onCancel and the simple one through
                    // onClose; both lead to the same counter, so one set of checks serves both
                    // frames.
                    auto* frame = new FMWVisualEditorContainer(tool, {.onCancel = close}, field, run);
                    setPhase = [frame](const VaraVadidEdodPhase& phase) { frame->setPhase(phase); };
                    return frame;
                }
                auto* frame = new FMWSheetContainer(tool, {.onClose = close}, field, run);
                setPhase = [frame](const VaraVadidEdodPhase& phase) { frame->setPhase(phase); };
                return frame;
            });
        // Opens the sheet and puts the focus in its text field. The lambda returns a value, so it
        // cannot use ASSERT; a null pointer goes back to the caller, which asserts on it.
        auto open = [&]() -> QPointer<VaraVadidEdodSheetDialog> {
            page->openTool(tool);
            QPointer<VaraVadidEdodSheetDialog> dialog = page->openSheet();
            if (!dialog)
                return dialog;
            // The key helper sends to the application's focus widget, so the dialog must be active
            // and the field focused first, or the keys would go elsewhere.
            QApplication::setActiveWindow(dialog);
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            auto* field = dialog->findChild<QLineEdit*>();
            field->setFocus();
            EXPECT_TRUE(test::waitFor([field] { return field->hasFocus(); }));
            return dialog;
        };
        auto key = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };

        // Return in the field presses the action; Escape during the run is the sheet's own close.
        QPointer<VaraVadidEdodSheetDialog> dialog = open();
        ASSERT_TRUE(dialog);
        key(Qt::Key_Return);
        EXPECT_EQ(runs, 1);
        ASSERT_TRUE(dialog);
        QWidget* focus = QApplication::focusWidget();
        // Starting the run swaps the form out, which can move or clear the focus. The key goes to
        // the focus widget if that is still inside this dialog, otherwise to the dialog itself.
        QTest::keyClick(focus && focus->window() == dialog ? focus : dialog.data(), Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A count of exactly one shows that Escape went through the sheet's own callback, rather
        // than closing the dialog behind its back or calling it twice.
        EXPECT_EQ(closes, 1);
        EXPECT_FALSE(dialog);

        // Idle, Escape closes through the same control and runs nothing.
        dialog = open();
        ASSERT_TRUE(dialog);
        key(Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The counters carry on from the first opening: a second close, and still the single run.
        EXPECT_EQ(closes, 2);
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(dialog);
        // The factory refers to variables of this loop pass, so it has to be removed before the
        // pass ends.
        varaVadidEdodToolRouter::registerSheet(tool, {});
    }
}

TEST_F(PdfHomeTest, TheHistoryShowsTheEightNewestAndRewritesTheFileOnClearAndRemove)
{
    VaraVadidEdodHistoryCard empty(*history);
    empty.show();
    EXPECT_EQ(empty.clearButton(), nullptr);
    EXPECT_TRUE(empty.shownRecordIds().isEmpty());

    fill(10, 1);
    VaraVadidEdodHistoryCard card(*history);
    card.show();
    // This is a copy taken before any removal, so its indices keep meaning the original order:
    // records[8] is still the ninth record after the first has been removed.
    const QList<VaraVadidEdodHistoryRecord> records = history->records();
    ASSERT_EQ(card.shownRecordIds().size(), 8);
    EXPECT_EQ(card.shownRecordIds().first(), records[0].id);
    EXPECT_EQ(card.shownRecordIds().last(), records[7].id);

    // A missing file: no reveal, still removable; an existing one reveals exactly its path.
    QWidget* missingRow = card.rowOf(records[0].id);
    EXPECT_EQ(VaraVadidEdodHistoryCard::revealButtonOf(missingRow), nullptr);
    VaraVadidEdodHistoryCard::revealButtonOf(card.rowOf(records[3].id))->click();
    EXPECT_EQ(revealed, QStringList{records[3].outputURL.toLocalFile()});

    // Removing one moves the ninth up; the file holds nine records.
    VaraVadidEdodHistoryCard::removeButtonOf(missingRow)->click();
    ASSERT_EQ(card.shownRecordIds().size(), 8);
    EXPECT_EQ(card.shownRecordIds().last(), records[8].id);
    EXPECT_EQ(savedRecords().size(), 9);

    // Clear empties every record, beyond the eight shown, and writes an empty list.
    card.clearButton()->click();
    EXPECT_TRUE(card.shownRecordIds().isEmpty());
    EXPECT_EQ(card.clearButton(), nullptr);
    files::waitForBackgroundWrites();
    // Without this check the next one would also pass if the file had been deleted, because
    // savedRecords returns an empty array in both cases.
    EXPECT_TRUE(QFile::exists(folder + u"/history.json"_s));
    EXPECT_TRUE(savedRecords().isEmpty());
}

TEST_F(PdfHomeTest, TheSheetFrameShowsOnePhaseAtATime)
{
    int closes = 0, runAgain = 0, copies = 0, tries = 0;
    QList<QUrl> reveals;
    auto* form = new QWidget;
    auto* action = new FMWPrimaryButton(u"Compress"_s, u"arrow.down.right.and.arrow.up.left"_s, false, {});
    FMWSheetContainer sheet(VaraVadidEdodTool::password,
                            {.onClose = [&] { ++closes; },
                             .onSuccessReveal = [&](const QUrl& url) { reveals << url; },
                             .onRunAgain = [&] { ++runAgain; },
                             .onCopyReport = [&] { ++copies; },
                             .onTryAgain = [&] { ++tries; }},
                            form, action, u"Remove the password from a PDF."_s);
    sheet.show();
    EXPECT_EQ(sheet.header()->subtitle(), u"Remove the password from a PDF."_s);
    EXPECT_EQ(sheet.phaseView(), form);
    EXPECT_TRUE(sheet.showsFooter());

    sheet.setPhase(VaraVadidEdodPhase::running(0.02, u"Working…"_s));
    auto* progress = qobject_cast<FMWProgressView*>(sheet.phaseView());
    ASSERT_NE(progress, nullptr);
    // The shown fraction has a floor, so a run that has barely begun is still visible: 0.02 is
    // drawn as 0.04.
    EXPECT_DOUBLE_EQ(progress->fraction(), 0.04);
    EXPECT_FALSE(sheet.showsFooter());
    // The form is hidden during a run but not deleted, so what the user entered is still there
    // when it returns.
    EXPECT_FALSE(form->isVisible());

    // Two output files and just one of the two sizes, to check both a reveal button per file and
    // the missing sizes row.
    VaraVadidEdodSuccess success{
        {QUrl::fromLocalFile(u"/tmp/a.pdf"_s), QUrl::fromLocalFile(u"/tmp/b.pdf"_s)}, 1000, std::nullopt, u"Done."_s};
    sheet.setPhase(VaraVadidEdodPhase::success(success));
    ASSERT_NE(qobject_cast<FMWSuccessCard*>(sheet.phaseView()), nullptr);
    const auto buttons = sheet.phaseView()->findChildren<kit::Button*>();
    QStringList labels;
    for (kit::Button* button : buttons)
        labels << button->text();
    EXPECT_EQ(labels, QStringList({u"Show in Folder"_s, u"Show in Folder"_s, u"Run Again"_s}));
    // The second reveal button must pass the second file's URL; an off-by-one or a shared callback
    // would show up in the comparison below.
    buttons[1]->click();
    buttons[2]->click();
    EXPECT_EQ(reveals, QList<QUrl>{success.outputURLs[1]});
    EXPECT_EQ(runAgain, 1);
    // One size missing: no sizes row.
    EXPECT_TRUE(sheet.phaseView()->findChildren<FMWSizeStat*>().isEmpty());

    sheet.setPhase(VaraVadidEdodPhase::failure(VaraVadidEdodError::unknown(u"x"_s)));
    ASSERT_NE(qobject_cast<FMWErrorCard*>(sheet.phaseView()), nullptr);
    // The callbacks here just count and do not change the phase, so the card and its buttons stay
    // alive while the loop clicks them.
    for (kit::Button* button : sheet.phaseView()->findChildren<kit::Button*>())
        button->click();
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(tries, 1);
    sheet.header()->closeButton()->click();
    EXPECT_EQ(closes, 1);
    // Going through the phases must not resize the sheet, although their contents differ.
    EXPECT_EQ(sheet.size(), QSize(560, 640));

    EXPECT_DOUBLE_EQ(FMWProgressView::shownFraction(0.5), 0.5);
    // Values past the end are capped at 1.0, and values between the floor and 1.0, such as 0.5,
    // pass through unchanged.
    EXPECT_DOUBLE_EQ(FMWProgressView::shownFraction(1.7), 1.0);
}

TEST_F(PdfHomeTest, TheErrorReportHasFiveLines)
{
    // For an unknown error the given text goes to the Detail line, and the message is the general
    // one.
    EXPECT_EQ(errorReport(VaraVadidEdodTool::merge, VaraVadidEdodError::unknown(u"x"_s), {u"a.pdf"_s, u"b.pdf"_s}),
              u"Tolvane — Vara Vadid Edod error report\nTool: Merge PDFs\nFiles: a.pdf, b.pdf\n"
              "Message: Vara Vadid Edod failed. Copy error report.\nDetail: x"_s);
    const QString wrong = errorReport(VaraVadidEdodTool::password, {VaraVadidEdodError::Kind::wrongPassword}, {});
    // With no files the line stays, with nothing after its label, so the report keeps its five
    // lines.
    EXPECT_TRUE(wrong.contains(u"\nFiles: \n"_s));
    EXPECT_TRUE(wrong.endsWith(u"Message: That password did not unlock the PDF.\nDetail: none"_s));
    // A blocked conversion uses the given text as the message itself, which leaves the detail at
    // "none".
    const QString blocked = errorReport(VaraVadidEdodTool::convertToPDF,
                                        VaraVadidEdodError::conversionBlocked(u"Blocked."_s), {});
    EXPECT_TRUE(blocked.endsWith(u"Message: Blocked.\nDetail: none"_s));
}

TEST_F(PdfHomeTest, DisabledPrimaryButtonsTakeNoClick)
{
    int clicks = 0;
    // The third argument disables the button. Both buttons share one counter, so the later step
    // from 0 to 1 also proves that the callback works when clicks are accepted.
    FMWPrimaryButton disabled(u"Merge"_s, std::nullopt, true, [&] { ++clicks; });
    disabled.show();
    QTest::mouseClick(&disabled, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    FMWPrimaryButton enabled(u"Merge"_s, std::nullopt, false, [&] { ++clicks; });
    enabled.show();
    QTest::mouseClick(&enabled, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST_F(PdfHomeTest, AFailureIsAnnouncedAndTryAgainLeavesTheFocusOnTheForm)
{
    auto* form = new QWidget;
    auto* field = new QLineEdit(form);
    field->setAccessibleName(u"Password"_s);
    // Declared before it is built, because the callback passed to the constructor refers to the
    // sheet through this pointer.
    std::unique_ptr<FMWSheetContainer> sheet;
    sheet = std::make_unique<FMWSheetContainer>(
        VaraVadidEdodTool::password,
        FMWSheetContainer::Actions{.onTryAgain =
                                       [&] {
                                           // Try Again runs inside the click of a button on the
                                           // error card, and changing the phase takes that card
                                           // away. The zero timer puts the change off until the
                                           // click has returned, and with the sheet as its context
                                           // it does not fire once the sheet is gone.
                                           QTimer::singleShot(0, sheet.get(), [&] {
                                               sheet->setPhase(VaraVadidEdodPhase::configuring());
                                           });
                                       }},
        form, nullptr);
    sheet->show();
    QApplication::setActiveWindow(sheet.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));

    sheet->setPhase(VaraVadidEdodPhase::failure(VaraVadidEdodError::unknown(u"x"_s)));
    QCoreApplication::processEvents();
    auto* card = qobject_cast<FMWErrorCard*>(sheet->phaseView());
    ASSERT_NE(card, nullptr);
    const QString message = VaraVadidEdodError::unknown(u"x"_s).message();
    // The card reads as an alert carrying the message (announced when it shows).
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(card);
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
    EXPECT_EQ(alert->text(QAccessible::Name), message);

    kit::Button* tryAgain = nullptr;
    kit::Button* copyReport = nullptr;
    for (kit::Button* button : card->findChildren<kit::Button*>()) {
        if (button->text() == u"Try Again"_s)
            tryAgain = button;
        if (button->text() == u"Copy Error Report"_s)
            copyReport = button;
    }
    ASSERT_NE(tryAgain, nullptr);
    // The message's first action has the focus: Tab goes on from the message, not past it.
    EXPECT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == copyReport; }, 2000));
    // The focus is moved into the card that is about to disappear, so the sheet has to find a new
    // place for it.
    tryAgain->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tryAgain, Qt::Key_Space);
    // Waiting also lets the event loop run, which the zero timer needs before it can switch the
    // phase back.
    ASSERT_TRUE(test::waitFor([&] { return sheet->phaseView() == form; }, 2000));
    // The focus can be empty for a moment between the card leaving and the form taking over, so
    // the test waits for some focus widget before checking which one it is.
    ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() != nullptr; }, 2000));
    EXPECT_EQ(QApplication::focusWidget(), field) << "the focus goes to the form's first control";
}
