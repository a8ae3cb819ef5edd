/*
 * Drives the merge and split sheets as a user would, with synthesized clicks, keys, drags and
 * accessibility actions, and checks the result in both the widgets and the model behind them. The
 * sheets are built on the fixture's history store, job service and renderer, then given PDFs
 * written for the test. Loading is asynchronous, so a test waits on the model before it reads
 * cards or pages. Page indexes count from 0, while a split point is the number of pages before it:
 * separator 2 lies between pages 2 and 3.
 */
#include "fixtures/PdfSampleBuilder.h"
#include "kit/Buttons.h"
#include "kit/KitLabel.h"
#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWVisualEditorContainer.h"
#include "pdf/ui/home/VaraVadidEdodView.h"
#include "pdf/ui/pages/FMWMergeSheet.h"
#include "pdf/ui/pages/FMWMergeSplitRun.h"
#include "pdf/ui/pages/FMWSplitSheet.h"
#include "pdf/ui/pages/PagesSheets.h"
#include "platform/JobService.h"

#include "TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

// Sheets are locals of the test bodies and hold on to these members, so they are gone before
// TearDown runs and before the members are destroyed.
class MergeSplitSheetViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = test::makeTempFolder(u"SheetViews"_s);
        support = test::makeTempFolder(u"SheetViewsHistory"_s);
        // The store gets a callback instead of a path. The callback reads `support` through
        // `this`, so the folder is set first and the fixture has to outlive the store.
        history = std::make_unique<VaraVadidEdodHistoryStore>([this] { return support; });
        jobs = std::make_unique<JobService>();
    }
    void TearDown() override
    {
        // Job runs can outlast the sheet that started them. Waiting here keeps the folders, the
        // renderer and the job service in place until the count of runs is back to 0.
        test::waitFor([this] { return jobs->runsInFlight() == 0; }, 30000);
    }
    // Writes a document of `pages` pages into the test's own folder. The check is an EXPECT
    // because a gtest ASSERT returns without a value and so can't be used in a function that
    // returns one.
    QUrl pdf(const QString& name, int pages)
    {
        const QString path = folder + u'/' + name;
        EXPECT_TRUE(pdfSamples::writeDocument(pdfSamples::numberedDocument(pages), path));
        return QUrl::fromLocalFile(path);
    }
    template <typename Sheet>
    void showSheet(Sheet& sheet)
    {
        sheet.resize(1100, 760);
        sheet.show();
        QApplication::setActiveWindow(&sheet); // shortcuts reach only the active window
        EXPECT_TRUE(QTest::qWaitForWindowActive(&sheet));
    }

    QString folder, support;
    std::unique_ptr<VaraVadidEdodHistoryStore> history;
    FMWThumbnailRenderer renderer{1};
    std::unique_ptr<JobService> jobs;
};

// Sends a drag carrying `text` to `target` at `at`: enter, move, then a drop when `drop`; returns whether the
// move was accepted.
bool dragText(QWidget* target, const QPoint& at, const QString& text, bool drop)
{
    // The three events hold a bare pointer to this object. sendEvent delivers synchronously, so a
    // local lives long enough.
    QMimeData data;
    data.setText(text);
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    // Read from the move, before any drop. The drop below is sent even when the move was refused,
    // which a real drag would not do, so a caller can also test what a stray drop changes.
    const bool accepted = move.isAccepted();
    if (drop) {
        QDropEvent dropEvent(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropEvent);
    }
    return accepted;
}

TEST_F(MergeSplitSheetViewTest, RouterOpensBothSheets)
{
    registerPagesSheets();
    for (VaraVadidEdodTool tool : {VaraVadidEdodTool::merge, VaraVadidEdodTool::split}) {
        ASSERT_TRUE(varaVadidEdodToolRouter::hasSheet(tool));
        // The test owns the widget that the router hands back; the context passes references to
        // the fixture's members, which outlive it.
        std::unique_ptr<QWidget> sheet(varaVadidEdodToolRouter::buildSheet(tool, {*history, *jobs, renderer}, [] {}));
        EXPECT_TRUE(tool == VaraVadidEdodTool::merge ? qobject_cast<FMWMergeSheet*>(sheet.get()) != nullptr
                                                     : qobject_cast<FMWSplitSheet*>(sheet.get()) != nullptr);
    }
}

TEST_F(MergeSplitSheetViewTest, MergeSheetShowsCardsReadinessAndMovesWithAltArrows)
{
    FMWMergeSheet sheet(*history, *jobs, renderer, [] {});
    showSheet(sheet);
    EXPECT_FALSE(sheet.showsEditor());
    EXPECT_FALSE(sheet.mergeButton()->isEnabled());
    sheet.model().addDocuments({pdf(u"a.pdf"_s, 2), pdf(u"b.pdf"_s, 3)});
    // The editor replaces the picker as soon as documents are added, before their loading has
    // finished; the card and button checks have to wait for the pending count to reach 0.
    EXPECT_TRUE(sheet.showsEditor());
    ASSERT_TRUE(test::waitFor([&] { return sheet.model().pendingLoadCount() == 0; }, 20000));
    EXPECT_EQ(sheet.cards().size(), 2);
    EXPECT_EQ(sheet.documentChip()->text(), u"2 documents"_s);
    EXPECT_TRUE(sheet.mergeButton()->isEnabled());
    EXPECT_FALSE(sheet.readinessMessage()->isVisible());
    EXPECT_EQ(sheet.previewState(), 0);
    // The first document is selected after loading, so it has nowhere earlier to go but can still
    // move later.
    EXPECT_FALSE(sheet.moveEarlierButton()->isEnabled());
    EXPECT_TRUE(sheet.moveLaterButton()->isEnabled());
    EXPECT_EQ(sheet.cards().first()->accessibleDescription(), u"Selected"_s);

    sheet.cards().first()->setFocus();
    QTest::keyClick(sheet.cards().first(), Qt::Key_Down, Qt::AltModifier);
    // Alt+Down swapped the order from a, b to b, a. The title of a card carries its position
    // counted from 1, so a.pdf now reads "2. a.pdf".
    EXPECT_EQ(sheet.model().documents().first().fileName(), u"b.pdf"_s);
    EXPECT_EQ(sheet.cards().last()->titleLabel()->text(), u"2. a.pdf"_s);

    // Plain text from another program onto a card: nothing moves, no bar stays.
    EXPECT_TRUE(dragText(sheet.cards().first(), QPoint(20, 20), u"hello"_s, true));
    // The card accepted the move event, yet the order is still b, a: no drag had been started in
    // the model, and the text of the drag alone names no document.
    EXPECT_EQ(sheet.model().documents().first().fileName(), u"b.pdf"_s);
    EXPECT_FALSE(sheet.cards().first()->showsInsertionBefore());

    // A card drag dropped on the end target.
    sheet.model().beginDrag(sheet.model().documents().first().id);
    // The text is an arbitrary "x", because the document to move is the one given to beginDrag.
    // That is b.pdf, in front until now, so the drop on the end target turns b, a into a, b.
    dragText(sheet.endTarget(), QPoint(5, 5), u"x"_s, true);
    EXPECT_EQ(sheet.model().documents().last().fileName(), u"b.pdf"_s);

    sheet.cards().first()->removeButton()->click();
    // Lets events queued by the click run before the counts are read. One document is left, which
    // is below the two that a merge needs, so the button goes off again.
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.model().documents().size(), 1);
    EXPECT_EQ(sheet.readinessMessage()->message(), u"Add at least two PDFs to merge."_s);
    EXPECT_FALSE(sheet.mergeButton()->isEnabled());
}

TEST_F(MergeSplitSheetViewTest, SplitStripTogglesDragsAndAppliesRanges)
{
    FMWSplitSheet sheet(*history, *jobs, renderer, [] {});
    showSheet(sheet);
    // contentState() is 1 while the sheet has no document and 0 once one is loaded, as checked
    // again below.
    EXPECT_EQ(sheet.contentState(), 1);
    sheet.model().loadFile(pdf(u"five.pdf"_s, 5));
    ASSERT_TRUE(test::waitFor([&] { return sheet.model().hasDocument(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.contentState(), 0);
    // A fresh document starts with a split after each page but the last: five pages give the
    // separators 1, 2, 3 and 4, and so five files.
    EXPECT_EQ(sheet.proposedChip()->text(), u"5 proposed files"_s);
    EXPECT_EQ(sheet.proposals()->model()->rowCount(), 5);
    EXPECT_TRUE(sheet.splitButton()->isEnabled());

    FMWVisualSplitPageStrip* strip = sheet.strip();
    const int scroll = strip->horizontalScrollBar()->value();
    // The rectangles are in the coordinates of the whole strip, but clicks and hitAt() take
    // viewport coordinates, so the scroll offset is subtracted. dividerRect(2) is the gap after
    // page 2, whereas pageRect(2) further down is page 3.
    const QPoint divider2 = strip->dividerRect(2).center() - QPoint(scroll, 0);
    EXPECT_EQ(strip->hitAt(divider2).kind, FMWVisualSplitPageStrip::Hit::Kind::divider);
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, divider2);
    // The click took 2 out of {1, 2, 3, 4}. The gap stays clickable, and its label now offers to
    // add the split.
    EXPECT_EQ(sheet.model().separators(), (std::set<int>{1, 3, 4}));
    EXPECT_EQ(strip->dividerLabel(2), u"Add split after page 2"_s);
    EXPECT_EQ(strip->dividerLabel(3), u"Split after page 3, drag to move or click to remove"_s);
    // The pages and, between them, the dividers are the strip's accessible children; pressing a divider
    // toggles it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(strip);
    ASSERT_NE(accessible, nullptr);
    // Five pages and the four gaps between them, in reading order. Page index p is child 2p and
    // the divider after page n is child 2n - 1, so child 3 is the divider after page 2.
    EXPECT_EQ(accessible->childCount(), 9);
    EXPECT_EQ(accessible->child(0)->role(), QAccessible::ListItem);
    EXPECT_TRUE(accessible->child(0)->text(QAccessible::Name).startsWith(u"Page 1, output "_s));
    QAccessibleInterface* second = accessible->child(3);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->role(), QAccessible::Button);
    EXPECT_EQ(second->text(QAccessible::Name), u"Add split after page 2"_s);
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(second->text(QAccessible::Name), u"Split after page 2, drag to move or click to remove"_s);
    // The second press undoes the first and restores {1, 3, 4}, from which the drag below starts.
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    const QPoint page3 = strip->pageRect(2).center() - QPoint(scroll, 0);
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, page3);
    EXPECT_EQ(sheet.model().selectedPage(), 2);

    // A gap takes no drag while no divider drag is under way; a divider drag moves the split point.
    EXPECT_FALSE(dragText(strip->viewport(), divider2, u"text"_s, false));
    // The refused drag was sent without a drop, so a leave event ends it before the next one
    // enters.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(strip->viewport(), &leave);
    sheet.model().beginSeparatorDrag(1);
    EXPECT_TRUE(dragText(strip->viewport(), divider2, u"split-boundary-1"_s, true));
    // The split begun at 1 was dropped on the free gap after page 2, which turns {1, 3, 4} into
    // {2, 3, 4}.
    EXPECT_EQ(sheet.model().separators(), (std::set<int>{2, 3, 4}));

    sheet.rangeField()->setFocus();
    // Page 6 is past the end of this five-page document, so Return brings up the message.
    QTest::keyClicks(sheet.rangeField(), u"1-2; 3-6"_s);
    QTest::keyClick(sheet.rangeField(), Qt::Key_Return);
    EXPECT_TRUE(sheet.rangeMessage()->isVisible());
    EXPECT_EQ(sheet.rangeMessage()->message(), u"Every range must use page numbers from 1 through 5."_s);
    // keyClicks adds to the text already there, so the rejected ranges are cleared first.
    sheet.rangeField()->clear();
    QTest::keyClicks(sheet.rangeField(), u"1-2; 3-5"_s);
    QTest::keyClick(sheet.rangeField(), Qt::Key_Return);
    EXPECT_FALSE(sheet.rangeMessage()->isVisible());
    // Applied ranges replace the earlier split points: 1-2 and 3-5 meet after page 2, which leaves
    // the single separator 2 and two files.
    EXPECT_EQ(sheet.model().separators(), std::set<int>{2});
    EXPECT_EQ(sheet.proposedChip()->text(), u"2 proposed files"_s);
}

TEST_F(MergeSplitSheetViewTest, MergeCardsTakeSpaceAndReturnComeFirstInTabOrderAndReadAsButtons)
{
    FMWMergeSheet sheet(*history, *jobs, renderer, [] {});
    showSheet(sheet);
    sheet.model().addDocuments({pdf(u"a.pdf"_s, 2), pdf(u"b.pdf"_s, 3), pdf(u"c.pdf"_s, 1)});
    ASSERT_TRUE(test::waitFor([&] { return sheet.model().pendingLoadCount() == 0; }, 20000));
    QCoreApplication::processEvents();
    const QList<FMWMergeDocumentCard*> cards = sheet.cards();
    ASSERT_EQ(cards.size(), 3);

    // Space selects the focused card, as a click does; Return is left to the sheet (its primary button).
    cards[1]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cards[1], Qt::Key_Space);
    EXPECT_EQ(sheet.model().selectedID(), cards[1]->id());
    cards[2]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cards[2], Qt::Key_Return);
    // Focus and selection are separate: cards[2] has the focus and got the Return, but the
    // selection stays where Space put it.
    EXPECT_EQ(sheet.model().selectedID(), cards[1]->id());
    QTest::keyClick(cards[2], Qt::Key_Space);
    EXPECT_EQ(sheet.model().selectedID(), cards[2]->id());
    EXPECT_TRUE(cards[2]->isSelected());
    EXPECT_TRUE(cards[2]->hasFocus());
    // Alt+Up moves the selected card and keeps the focus on it.
    QTest::keyClick(cards[2], Qt::Key_Up, Qt::AltModifier);
    // The order went from a, b, c to a, c, b. `cards` is a copy taken before the move, so cards[2]
    // is still the card of c.pdf, now in second place.
    EXPECT_EQ(sheet.model().documents()[1].fileName(), u"c.pdf"_s);
    EXPECT_TRUE(cards[2]->hasFocus());

    // In Tab order the cards (each before its remove button) come before the Merge button.
    QList<QWidget*> chain;
    QWidget* w = sheet.cards().first();
    // The focus chain is a ring, so the limit of 200 steps ends the walk if the Merge button is
    // never met; the check after the loop then fails.
    for (int i = 0; i < 200 && w != sheet.mergeButton(); ++i, w = w->nextInFocusChain())
        chain.append(w);
    EXPECT_EQ(w, sheet.mergeButton());
    int last = -1;
    for (FMWMergeDocumentCard* card : sheet.cards()) {
        const int at = int(chain.indexOf(card));
        EXPECT_GT(at, last) << card->accessibleName().toStdString();
        EXPECT_EQ(chain.indexOf(card->removeButton()), at + 1);
        // Moves past the remove button as well, so the next card has to come after the whole of
        // this pair.
        last = at + 1;
    }

    // For assistive technologies a card is one button, selected or not, whose press selects it.
    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(sheet.cards().first());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->role(), QAccessible::Button);
    EXPECT_EQ(first->text(QAccessible::Name), u"Merge position 1, a.pdf"_s);
    // The card of c.pdf still holds the selection at this point, so the press below has a visible
    // effect.
    EXPECT_FALSE(first->state().selected);
    ASSERT_NE(first->actionInterface(), nullptr);
    EXPECT_TRUE(first->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(first->state().selected);
    EXPECT_EQ(sheet.model().selectedID(), sheet.cards().first()->id());
}

TEST_F(MergeSplitSheetViewTest, SplitStripWalksPagesAndDividersWithTheKeyboard)
{
    FMWSplitSheet sheet(*history, *jobs, renderer, [] {});
    showSheet(sheet);
    sheet.model().loadFile(pdf(u"four.pdf"_s, 4));
    ASSERT_TRUE(test::waitFor([&] { return sheet.model().hasDocument(); }, 20000));
    QCoreApplication::processEvents();
    FMWVisualSplitPageStrip* strip = sheet.strip();
    strip->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(strip->hasFocus());
    // Starts from no split points in place of the default ones, so the sets below hold just what
    // the keys added.
    sheet.model().removeAllSplitPoints();
    sheet.model().selectPage(0);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(strip);
    ASSERT_NE(accessible, nullptr);
    // Finds the child that reports the focus, or -1 if none does. Even results are pages and odd
    // ones are dividers.
    auto focusedChild = [&] {
        for (int i = 0; i < accessible->childCount(); ++i) {
            if (accessible->child(i)->state().focused)
                return i;
        }
        return -1;
    };
    EXPECT_EQ(focusedChild(), 0);

    // Right reaches the divider after page 1; Space adds the split there and Return removes it again.
    QTest::keyClick(strip, Qt::Key_Right);
    EXPECT_EQ(focusedChild(), 1);
    // Stopping on a divider moves the keyboard focus but leaves the selected page alone.
    EXPECT_EQ(sheet.model().selectedPage(), 0);
    QTest::keyClick(strip, Qt::Key_Space);
    EXPECT_EQ(sheet.model().separators(), std::set<int>{1});
    QTest::keyClick(strip, Qt::Key_Return);
    EXPECT_TRUE(sheet.model().separators().empty());
    // Puts the split after page 1 back, so that it is still in the set when the one after page 3
    // joins it.
    QTest::keyClick(strip, Qt::Key_Space);
    // Right again selects page 2; End goes to the last page, Home back to the first.
    QTest::keyClick(strip, Qt::Key_Right);
    EXPECT_EQ(sheet.model().selectedPage(), 1);
    EXPECT_EQ(focusedChild(), 2);
    EXPECT_TRUE(accessible->child(2)->state().selected);
    QTest::keyClick(strip, Qt::Key_End);
    EXPECT_EQ(sheet.model().selectedPage(), 3);
    // Left from the last page stops at the divider before it, the one after page 3, where Space
    // adds separator 3.
    QTest::keyClick(strip, Qt::Key_Left);
    QTest::keyClick(strip, Qt::Key_Space);
    EXPECT_EQ(sheet.model().separators(), (std::set<int>{1, 3}));
    QTest::keyClick(strip, Qt::Key_Home);
    EXPECT_EQ(sheet.model().selectedPage(), 0);
    EXPECT_EQ(focusedChild(), 0);

    // The fields of the inspector carry names.
    EXPECT_FALSE(sheet.rangeField()->accessibleName().isEmpty());
}

} // namespace
