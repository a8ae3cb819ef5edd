/*
 * These tests drive the editor's state objects through public calls and check the state that
 * results: page selection, page order, signature placements and background operations. In a
 * typical test one object lives through a whole sequence, so a step builds on the selection,
 * focus, anchor or history left by the steps before it and cannot be reordered freely. Page
 * indices are zero-based, while page texts are one-based. The operation tests block their jobs on
 * semaphores, which lets the test thread decide when a job ends relative to a newer run, a cancel
 * or the controller's destruction.
 */
#include "pdf/core/FMWEditorOperationController.h"
#include "pdf/core/FMWSignatureEditorController.h"
#include "pdf/core/FMWVisualEditorState.h"

#include "TestSupport.h"

#include <QSignalSpy>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <semaphore>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

constexpr quint64 kShift = kEditorShiftModifier;
constexpr quint64 kCommand = kEditorCommandModifier;

QSet<int> setOf(std::initializer_list<int> pages) { return QSet<int>(pages); }

} // namespace

// ---- Selection --------------------------------------------------------------------------------------

TEST(PageRangeSummary, RunsAreJoinedWithEnDashes)
{
    const QChar dash(0x2013);
    EXPECT_EQ(pageRangeSummary({}), u"None"_s);
    // Input order and duplicates do not matter: {4, 2, 3, 3} becomes the run 2 to 4, which is
    // shown one-based as 3 to 5.
    EXPECT_EQ(pageRangeSummary({4, 2, 3, 3}), u"3"_s + dash + u"5"_s);
    EXPECT_EQ(pageRangeSummary({0, 2}), u"1, 3"_s);
    // Two neighbours already form a run: 6 and 7 give 7–8, while the lone 4 gives a plain 5.
    EXPECT_EQ(pageRangeSummary({0, 1, 2, 4, 6, 7}), u"1"_s + dash + u"3, 5, 7"_s + dash + u"8"_s);
}

TEST(PageSelection, CreationKeepsOnlyPagesOfTheDocument)
{
    // With three pages the valid indices are 0 to 2, so -1 and 5 are dropped. Focus and anchor
    // start on the lowest page that is left, here 0.
    const FMWPageSelectionState state(3, setOf({-1, 0, 2, 5}));
    EXPECT_EQ(state.selected(), setOf({0, 2}));
    EXPECT_EQ(state.focusedPage(), 0);
    EXPECT_EQ(state.anchorPage(), 0);
    // A negative page count is held as 0, which leaves no valid index; the focus is then absent
    // rather than 0.
    const FMWPageSelectionState none(-4, setOf({0}));
    EXPECT_EQ(none.pageCount(), 0);
    EXPECT_TRUE(none.selected().isEmpty());
    EXPECT_FALSE(none.focusedPage());
}

TEST(PageSelection, ClicksFollowTheAnchor)
{
    FMWPageSelectionState state(10, {});
    state.click(3, kShift); // no anchor yet: a plain click
    EXPECT_EQ(state.selected(), setOf({3}));
    EXPECT_EQ(state.anchorPage(), 3);

    state.click(2, 0);
    // Shift replaces the selection with the range from the anchor to the clicked page, both ends
    // included: 2 to 5.
    state.click(5, kShift);
    EXPECT_EQ(state.selected(), setOf({2, 3, 4, 5}));
    // Pages 3 to 5 drop out because the new range 0 to 2 replaces the old one instead of joining
    // it.
    state.click(0, kShift); // the anchor stays on 2
    EXPECT_EQ(state.selected(), setOf({0, 1, 2}));
    EXPECT_EQ(state.focusedPage(), 0);

    state.click(7, kShift | kCommand); // adds the range 2…7
    EXPECT_EQ(state.selected(), setOf({0, 1, 2, 3, 4, 5, 6, 7}));

    // The plain click leaves just page 9 selected, so the Command click that follows toggles it
    // off. Focus and anchor still land on 9, which means that neither has to be a selected page.
    state.click(9, 0);
    state.click(9, kCommand | 0x80000); // other bits are ignored
    EXPECT_TRUE(state.selected().isEmpty());
    EXPECT_EQ(state.focusedPage(), 9);
    EXPECT_EQ(state.anchorPage(), 9);

    // The spy is attached after the valid clicks, so it counts signals from the two out-of-range
    // clicks alone; valid indices here are 0 to 9.
    QSignalSpy focus(&state, &FMWPageSelectionState::focusedPageChanged);
    state.click(-1, 0);
    state.click(10, 0);
    EXPECT_EQ(focus.count(), 0);
    EXPECT_EQ(state.focusedPage(), 9);
}

TEST(PageSelection, ResetOddEvenRangeTextAndFocusMoves)
{
    FMWPageSelectionState state;
    // A reset without selecting still puts focus and anchor on page 0. They are absent only when
    // the document has no pages, as with the count of -2 below.
    state.reset(4, false);
    EXPECT_TRUE(state.selected().isEmpty());
    EXPECT_EQ(state.focusedPage(), 0);
    EXPECT_EQ(state.anchorPage(), 0);
    state.reset(4, true);
    EXPECT_EQ(state.selected(), setOf({0, 1, 2, 3}));
    state.reset(-2, true);
    EXPECT_TRUE(state.selected().isEmpty());
    EXPECT_FALSE(state.focusedPage());
    EXPECT_FALSE(state.anchorPage());

    // Odd and even go by the one-based page number: index 0 is page 1 and therefore odd, so a
    // one-page document has no even page and the selection ends up empty.
    state.reset(1, false);
    state.selectOddPages();
    EXPECT_EQ(state.selected(), setOf({0}));
    state.selectEvenPages();
    EXPECT_TRUE(state.selected().isEmpty());

    state.reset(8, false);
    // The text is one-based and may contain spaces: 7 becomes index 6, and 2-4 becomes 1 to 3. The
    // focus goes to the lowest page selected, 1, not to the first one typed.
    EXPECT_TRUE(state.applyRangeText(u" 7, 2-4 "_s));
    EXPECT_EQ(state.selected(), setOf({1, 2, 3, 6}));
    EXPECT_EQ(state.focusedPage(), 1);
    EXPECT_EQ(state.selectionSummary(), u"2"_s + QChar(0x2013) + u"4, 7"_s);
    // A rejected text must leave the selection as it was. 0 and 9 lie outside pages 1 to 8, and
    // 3-2 runs backwards. In the last text the leading 1 would be valid, yet it is not applied on
    // its own.
    for (const QString& bad : {u""_s, u"0"_s, u"9"_s, u"3-2"_s, u"1,,x"_s}) {
        EXPECT_FALSE(state.applyRangeText(bad)) << bad.toStdString();
        EXPECT_EQ(state.selected(), setOf({1, 2, 3, 6}));
    }

    using D = FMWPageSelectionState::Direction;
    // The two clicks select 0 and 3 with the focus on 3. Moving left goes to 2 and replaces the
    // whole selection, so page 0 is dropped as well.
    state.click(0, 0);
    state.click(3, kCommand);
    state.moveFocus(D::left); // from the focus (3)
    EXPECT_EQ(state.selected(), setOf({2}));
    state.click(0, 0);
    state.moveFocus(D::up);
    EXPECT_EQ(state.focusedPage(), 0);
    state.click(7, 0);
    // This click moves the focus to 6, so the step to the right reaches 7 and takes 6 out of the
    // selection.
    state.click(6, kCommand);
    state.moveFocus(D::right); // the last page stays, the selection collapses onto it
    EXPECT_EQ(state.focusedPage(), 7);
    EXPECT_EQ(state.selected(), setOf({7}));
    // Without a focus the move needs another starting point. It takes 4, not 5, from the selected
    // pages, and down advances by one page to 5.
    state.setFocusedPage(std::nullopt);
    state.setSelected(setOf({5, 4}));
    state.moveFocus(D::down); // from the lowest selected page
    EXPECT_EQ(state.focusedPage(), 5);
}

// ---- Order ------------------------------------------------------------------------------------------

TEST(PageOrder, MovesKeepTheBlockInItsVisibleOrder)
{
    FMWPageOrderState state;
    state.reset(6);
    // The block is taken in visible order, 1 then 4, whatever order the argument lists. Without
    // those two the order is 0, 2, 3, 5, and the block goes in ahead of 3.
    state.movePages({4, 1}, 3);
    EXPECT_EQ(state.order(), (QList<int>{0, 2, 1, 4, 3, 5}));
    EXPECT_EQ(state.selected(), setOf({1, 4}));
    EXPECT_TRUE(state.canUndo());

    state.reset(3);
    // An absent target means the end of the order.
    state.movePages({2}, std::nullopt); // already last: no history, yet selected
    EXPECT_EQ(state.order(), (QList<int>{0, 1, 2}));
    EXPECT_FALSE(state.canUndo());
    EXPECT_EQ(state.selected(), setOf({2}));

    // The selection is cleared first so that the next two calls can be seen to select nothing,
    // unlike the move to the end above, which selects its page even though the order stays the
    // same.
    state.setSelected({});
    state.movePages({1, 2}, 2); // onto itself
    state.movePages({7, 9}, 0); // not in the order
    EXPECT_EQ(state.order(), (QList<int>{0, 1, 2}));
    EXPECT_TRUE(state.selected().isEmpty());
    EXPECT_FALSE(state.canUndo());
}

TEST(PageOrder, ShiftRangesFollowTheVisibleOrder)
{
    FMWPageOrderState state;
    state.reset(6);
    // Putting page 5 in front makes the visible order differ from the numeric one, so the ranges
    // below can tell the two apart.
    state.movePages({5}, 0);
    ASSERT_EQ(state.order(), (QList<int>{5, 0, 1, 2, 3, 4}));
    state.click(5, 0);
    // From 5 to 1 the visible order runs 5, 0, 1. A numeric range would have selected 1 to 5
    // instead.
    state.click(1, kShift);
    EXPECT_EQ(state.selected(), setOf({5, 0, 1}));
    // The anchor is still 5, so the added range covers the first five positions: 5, 0, 1, 2, 3.
    state.click(3, kShift | kCommand);
    EXPECT_EQ(state.selected(), setOf({5, 0, 1, 2, 3}));
    state.click(0, kCommand);
    EXPECT_EQ(state.selected(), setOf({5, 1, 2, 3}));
    state.clearAnchor(); // the sheet's Reset
    state.click(4, kShift);
    EXPECT_EQ(state.selected(), setOf({4}));
    // A page that is not in the order is ignored and does not clear the selection.
    state.click(42, 0);
    EXPECT_EQ(state.selected(), setOf({4}));
}

TEST(PageOrder, HistoryOfWholeOrders)
{
    FMWPageOrderState state;
    // The spy is connected before the first calls to show that undo and redo on an empty history
    // do not signal a change.
    QSignalSpy undoFlag(&state, &FMWPageOrderState::canUndoChanged);
    state.undo();
    state.redo();
    EXPECT_EQ(undoFlag.count(), 0);
    state.reset(4);
    // A commit is recorded when it holds the same pages as the current order, once each, in a
    // different sequence. The next three calls fail this: one lacks page 3, one repeats 0, and one
    // changes nothing, so the depth stays at 1.
    state.commit({3, 2, 1, 0});
    state.commit({0, 1, 2}); // not a permutation
    state.commit({0, 0, 1, 2});
    state.commit({3, 2, 1, 0}); // unchanged
    EXPECT_EQ(state.undoDepth(), 1);
    // Going back to the document order is an edit like any other and adds a second entry instead
    // of emptying the history.
    state.commit(state.originalOrder());
    EXPECT_EQ(state.undoDepth(), 2);
    state.commit(state.originalOrder()); // already the document order
    EXPECT_EQ(state.undoDepth(), 2);
    state.undo();
    EXPECT_EQ(state.order(), (QList<int>{3, 2, 1, 0}));
    EXPECT_TRUE(state.canRedo());
    state.redo();
    EXPECT_EQ(state.order(), (QList<int>{0, 1, 2, 3}));
    // This undo returns to 3, 2, 1, 0 at depth 1. The commit raises the depth to 2 again, which is
    // why two more undos are needed to reach the original order.
    state.undo();
    state.commit({1, 0, 2, 3}); // a new edit drops the redo history
    EXPECT_FALSE(state.canRedo());
    state.undo();
    state.undo();
    EXPECT_EQ(state.order(), state.originalOrder());
    EXPECT_FALSE(state.canUndo());
}

// ---- Signature editor -------------------------------------------------------------------------------

namespace {

// Keeps the requested pages in call order, so a test can check what the controller asked the view
// to show.
class RecordingNavigator final : public PageNavigator {
public:
    QList<int> shown;
    void goToPage(int pageIndex) override { shown.append(pageIndex); }
};

// Only the dimensions matter here: the pixels of the new image are left uninitialised. A width or
// height of zero or less gives a null image.
SignatureAsset assetOf(int width, int height)
{
    SignatureAsset asset;
    asset.image = width > 0 && height > 0 ? QImage(width, height, QImage::Format_ARGB32) : QImage();
    return asset;
}

// The three page sizes differ, so a result worked out from the wrong page shows up. Index 2 is the
// 600 × 800 page, and 3 is the first invalid index.
QList<QRectF> letterAndA4() { return {QRectF(0, 0, 612, 792), QRectF(0, 0, 595, 842), QRectF(0, 0, 600, 800)}; }

// The expected values come from floating-point fractions, so each component gets a small tolerance
// instead of an exact comparison.
void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

} // namespace

TEST(SignatureEditor, DefaultSizesAndCentring)
{
    FMWSignatureEditorController model(u"/tmp/x.pdf"_s, {}, letterAndA4());
    const SignatureAsset wide = assetOf(400, 100);
    model.registerAsset(wide);
    const auto placed = model.addPlacement(wide);
    ASSERT_TRUE(placed);
    // The default width is 30 % of the page width: 0.3 × 612 = 183.6. The height follows the
    // image's 4:1 ratio, 183.6 / 4 = 45.9, and the box is centred on (306, 396).
    expectRect(placed->pdfRect, QRectF(306 - 91.8, 396 - 22.95, 183.6, 45.9));
    EXPECT_EQ(model.selectedPlacementID(), placed->id);
    EXPECT_EQ(placed->rotationDegrees, 0);

    // An image of 10 × 1000 would be 100 times as high as it is wide, but the height is capped at
    // 20 times the width: 20 × 183.6 = 3672. This may exceed the page height of 792.
    EXPECT_NEAR(FMWSignatureEditorController::defaultSize(QRectF(0, 0, 612, 792), assetOf(10, 1000).image).height(),
                3672, 1e-9);
    // No pixels at all: the height divides by 1, and the ratio floor keeps it at 20 × the width.
    EXPECT_NEAR(FMWSignatureEditorController::defaultSize(QRectF(0, 0, 612, 792), QImage()).height(), 3672, 1e-9);

    // A page index out of range yields no placement and no history entry, so the stack still holds
    // just the first add.
    EXPECT_FALSE(model.addPlacement(wide, 3));
    EXPECT_FALSE(model.addPlacement(wide, -1));
    EXPECT_EQ(model.undoStack().size(), 1);
}

TEST(SignatureEditor, EditsUndoAndRedo)
{
    FMWSignatureEditorController model(u"/tmp/x.pdf"_s, u"secret"_s, letterAndA4());
    const SignatureAsset asset = assetOf(200, 100);
    model.registerAsset(asset);
    const SignaturePlacement a = *model.addPlacement(asset);
    const SignaturePlacement b = *model.addPlacement(asset);
    const SignaturePlacement c = *model.addPlacement(asset);

    model.deletePlacement(a.id); // not selected: the selection stays on c
    EXPECT_EQ(model.selectedPlacementID(), c.id);
    model.undo();
    ASSERT_EQ(model.placements().size(), 3);
    EXPECT_EQ(model.placements().last().id, a.id); // back at the end, selected
    EXPECT_EQ(model.selectedPlacementID(), a.id);
    // Deleting the selected placement clears the selection; it does not pass to a neighbour.
    model.deletePlacement(a.id);
    EXPECT_TRUE(model.selectedPlacementID().isNull());

    // Unchanged transforms record nothing; a rotation alone records one.
    const qsizetype depth = model.undoStack().size();
    model.commitTransform(b.id, b, b.pdfRect, 0.0);
    EXPECT_EQ(model.undoStack().size(), depth);
    // An absent rectangle leaves the box out of the change, so the rotation can be committed
    // alone.
    model.commitTransform(b.id, b, std::nullopt, 15.0);
    EXPECT_EQ(model.undoStack().size(), depth + 1);
    EXPECT_EQ(model.placement(b.id)->rotationDegrees, 15.0);
    model.commitTransform(b.id, *model.placement(b.id), std::nullopt, qQNaN()); // NaN never equals
    EXPECT_EQ(model.undoStack().size(), depth + 2);
    // Two undos are needed: the first takes back the NaN rotation and the second the 15 degrees,
    // after which the placement equals the original copy again.
    model.undo();
    model.undo();
    EXPECT_EQ(*model.placement(b.id), b);
    // The delete above had emptied the selection. The nudge below acts on the selected placement,
    // so it relies on this one being selected by now.
    EXPECT_EQ(model.selectedPlacementID(), b.id);
    EXPECT_TRUE(model.canRedo());
    model.nudgeSelectedPlacement(1, 2); // a new edit empties the redo history
    EXPECT_FALSE(model.canRedo());
    expectRect(model.placement(b.id)->pdfRect, b.pdfRect.translated(1, 2));

    // Add, undo, redo: the asset stays; redo brings it back and selects the placement.
    FMWSignatureEditorController fresh(u"/tmp/y.pdf"_s, {}, letterAndA4());
    const SignatureAsset other = assetOf(50, 50);
    // The asset is deliberately not registered first: adding a placement works without it.
    const SignaturePlacement added = *fresh.addPlacement(other);
    fresh.undo();
    EXPECT_TRUE(fresh.placements().isEmpty());
    EXPECT_TRUE(fresh.selectedPlacementID().isNull());
    EXPECT_FALSE(fresh.canUndo());
    EXPECT_TRUE(fresh.canRedo());
    EXPECT_FALSE(fresh.assets().contains(other.id)); // never registered by the editor here
    // Redo registers the asset along with the placement. This matters because resolvedStamps
    // leaves out placements whose asset is not registered.
    fresh.redo();
    EXPECT_TRUE(fresh.assets().contains(other.id));
    EXPECT_EQ(fresh.placements(), QList<SignaturePlacement>{added});
    EXPECT_EQ(fresh.selectedPlacementID(), added.id);
    fresh.undo();
    EXPECT_TRUE(fresh.assets().contains(other.id)); // the model never removes an asset

    // The undo above has emptied the stack again, so the final size equals the number of adds and
    // shows that no entry was trimmed up to that depth.
    for (int i = 0; i < 1000; ++i)
        fresh.addPlacement(other);
    EXPECT_EQ(fresh.undoStack().size(), 1000);
}

TEST(SignatureEditor, TurnedPagesKeepTheImageUprightThroughEveryStep)
{
    // Letter pages turned by 0, 90, 180 and 270: on the quarter turns the box's page-space sides are exchanged
    // for the add, its redo and Reset Size; a duplicate lands right of and below the original as shown.
    const QRectF letter(0, 0, 612, 792);
    FMWSignatureEditorController model(u"/tmp/x.pdf"_s, {}, {letter, letter, letter, letter}, nullptr,
                                       {0, 90, 180, 270});
    const SignatureAsset wide = assetOf(400, 100);
    model.registerAsset(wide);
    // The longer side stays at 183.6, 30 % of the unturned width, even where the page is shown 792
    // wide. The offset is 16 to the right and 16 down as shown, turned into page space, where y
    // points up. At 90 degrees, shown right is +y and shown down is +x, hence (16, 16); at 0
    // degrees it is (16, -16).
    const struct {
        int page;
        QSizeF size;
        QPointF duplicateOffset;
    } cases[] = {{0, {183.6, 45.9}, {16, -16}},
                 {1, {45.9, 183.6}, {16, 16}},
                 {2, {183.6, 45.9}, {-16, 16}},
                 {3, {45.9, 183.6}, {-16, -16}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(model.pageRotation(c.page), c.page * 90);
        const SignaturePlacement added = *model.addPlacement(wide, c.page);
        // The page centre (306, 396) does not depend on the turn; half the box size is subtracted
        // to get the box's origin.
        expectRect(added.pdfRect, QRectF(QPointF(306, 396) - QPointF(c.size.width(), c.size.height()) / 2, c.size));
        model.undo();
        model.redo();
        ASSERT_TRUE(model.placement(added.id));
        expectRect(model.placement(added.id)->pdfRect, added.pdfRect);
        // The box is enlarged by 30 in both directions so that the size reset has something to
        // restore.
        model.commitTransform(added.id, added, added.pdfRect.adjusted(0, 0, 30, 30), std::nullopt);
        model.resetSelectedPlacementSize();
        EXPECT_NEAR(model.placement(added.id)->pdfRect.width(), c.size.width(), 1e-9);
        EXPECT_NEAR(model.placement(added.id)->pdfRect.height(), c.size.height(), 1e-9);
        const QRectF original = model.placement(added.id)->pdfRect;
        // The copy becomes the selected placement, which is how its id is found on the next line.
        model.duplicateSelectedPlacement();
        const SignaturePlacement copy = *model.placement(model.selectedPlacementID());
        expectRect(copy.pdfRect, original.translated(c.duplicateOffset));
        model.undo();
        model.redo();
        expectRect(model.placement(copy.id)->pdfRect, original.translated(c.duplicateOffset));
        // The shown bottom right: a page-space corner of the box, 4 % of the shown width from both shown edges.
        model.moveSelectedPlacementToBottomRight();
        const QRectF moved = model.placement(copy.id)->pdfRect;
        // The shown width is 792 on the quarter turns, pages 1 and 3, and 612 otherwise, so the
        // margin is 31.68 or 24.48.
        const double margin = 0.04 * (c.page % 2 ? 792 : 612);
        // These are the box origins for the page-space corner that appears at the bottom right:
        // lower right, upper right, upper left and lower left for 0, 90, 180 and 270 degrees.
        const QPointF corner[] = {{612 - margin - moved.width(), margin},
                                  {612 - margin - moved.width(), 792 - margin - moved.height()},
                                  {margin, 792 - margin - moved.height()},
                                  {margin, margin}};
        expectRect(moved, QRectF(corner[c.page], original.size()));
    }
    // A page without an entry counts as unturned.
    EXPECT_EQ(model.pageRotation(7), 0);
}

TEST(SignatureEditor, SelectionOperations)
{
    FMWSignatureEditorController model(u"/tmp/x.pdf"_s, {}, letterAndA4());
    const SignatureAsset asset = assetOf(300, 100);
    model.registerAsset(asset);
    model.duplicateSelectedPlacement(); // nothing selected
    model.centerSelectedPlacement();
    EXPECT_FALSE(model.canUndo());

    const SignaturePlacement p = *model.addPlacement(asset, 2); // 600 × 800
    model.moveSelectedPlacementToBottomRight();
    QRectF r = model.placement(p.id)->pdfRect;
    // The margin is 4 % of the page width, 0.04 × 600 = 24, and the same distance is used for the
    // bottom edge.
    EXPECT_NEAR(600 - r.right(), 24, 1e-9);
    EXPECT_NEAR(r.top(), 24, 1e-9); // the lower edge (y up)
    model.nudgeSelectedPlacement(-50, 70);
    // Resetting the size keeps the box's centre, so the nudge must still be visible in the centre
    // afterwards.
    model.resetSelectedPlacementSize();
    EXPECT_NEAR(model.placement(p.id)->pdfRect.width(), 180, 1e-9);
    EXPECT_NEAR(model.placement(p.id)->pdfRect.center().x(), r.translated(-50, 70).center().x(), 1e-9);
    model.centerSelectedPlacement();
    EXPECT_NEAR(model.placement(p.id)->pdfRect.center().y(), 400, 1e-9);

    model.duplicateSelectedPlacement();
    const SignaturePlacement copy = model.placements().last();
    EXPECT_EQ(model.selectedPlacementID(), copy.id);
    expectRect(copy.pdfRect, model.placement(p.id)->pdfRect.translated(16, -16));
    // Undoing a duplicate gives the selection back to the original, which the page moves below
    // depend on.
    model.undo();
    EXPECT_EQ(model.selectedPlacementID(), p.id);
    EXPECT_EQ(model.placements().size(), 1);

    // To another page: the same fractions of the media box; onto its own page: still one action.
    RecordingNavigator view;
    model.setPdfView(&view);
    // The centred box is (210, 370, 180, 60). Scaled by 595/600 and 842/800 it becomes (208.25,
    // 389.425, 178.5, 63.15). The axes scale separately, so the box's aspect ratio changes
    // slightly.
    const QRectF before = model.placement(p.id)->pdfRect;
    model.moveSelectedPlacement(1);
    const SignaturePlacement moved = *model.placement(p.id);
    EXPECT_EQ(moved.pageIndex, 1);
    expectRect(moved.pdfRect,
               QRectF(before.x() / 600 * 595, before.y() / 800 * 842, before.width() / 600 * 595,
                      before.height() / 800 * 842));
    EXPECT_EQ(view.shown, QList<int>{1});
    EXPECT_EQ(model.currentPageIndex(), 1);
    const qsizetype depth = model.undoStack().size();
    // Unlike commitTransform, which skips unchanged values, this records an action even though the
    // rectangle stays the same.
    model.moveSelectedPlacement(1);
    EXPECT_EQ(model.undoStack().size(), depth + 1);
    expectRect(model.placement(p.id)->pdfRect, moved.pdfRect);
    model.moveSelectedPlacement(-1);
    model.moveSelectedPlacement(3);
    EXPECT_EQ(model.undoStack().size(), depth + 1);

    // Paging stops at both ends instead of wrapping round: 2 is the last page and 0 the first.
    model.setCurrentPageIndex(2);
    model.goToNextPage();
    EXPECT_EQ(model.currentPageIndex(), 2);
    model.setCurrentPageIndex(0);
    model.goToPreviousPage();
    EXPECT_EQ(model.currentPageIndex(), 0);
    model.goToNextPage();
    EXPECT_EQ(model.currentPageIndex(), 1);
    // Page 2 would be available, so staying on 1 shows that paging does nothing without a view.
    model.setPdfView(nullptr);
    model.goToNextPage();
    EXPECT_EQ(model.currentPageIndex(), 1);
    {
        // The unique_ptr keeps ownership and destroys the navigator at the end of the block, so
        // the controller has to notice that the view is gone and must not call it.
        auto gone = std::make_unique<RecordingNavigator>();
        model.setPdfView(gone.get());
    }
    model.goToNextPage(); // a view that went away is none
    EXPECT_EQ(model.currentPageIndex(), 1);
}

TEST(SignatureEditor, ResolvedStampsLeaveOutMissingAssets)
{
    FMWSignatureEditorController model(u"/tmp/x.pdf"_s, u"pw"_s, letterAndA4());
    EXPECT_FALSE(model.resolvedStamps());
    const SignatureAsset known = assetOf(20, 10);
    const SignatureAsset unknown = assetOf(30, 10);
    // The asset of this placement is not registered, so nothing can be resolved and the result is
    // absent rather than an empty list.
    model.addPlacement(unknown);
    EXPECT_FALSE(model.resolvedStamps());
    model.registerAsset(known);
    const SignaturePlacement kept = *model.addPlacement(known, 1);
    const auto stamps = model.resolvedStamps();
    ASSERT_TRUE(stamps);
    EXPECT_EQ(stamps->path, u"/tmp/x.pdf"_s);
    EXPECT_EQ(stamps->password, u"pw"_s);
    // Two placements exist by now, but the one with the unregistered asset is skipped without
    // failing the whole result.
    ASSERT_EQ(stamps->placements.size(), 1);
    EXPECT_EQ(stamps->placements.first().first, kept);
    EXPECT_EQ(stamps->placements.first().second.size(), QSize(20, 10));

    // Without pages there is nowhere to add or go to, and the current index stays at 0.
    FMWSignatureEditorController empty(u"/tmp/none.pdf"_s, {}, {});
    empty.setPdfView(nullptr);
    EXPECT_FALSE(empty.addPlacement(known));
    empty.goToNextPage();
    empty.goToPreviousPage();
    EXPECT_EQ(empty.currentPageIndex(), 0);
}

// ---- Operation controller ---------------------------------------------------------------------------

TEST(EditorOperation, StaleRunsLeaveTheNewerRunAlone)
{
    JobService jobs;
    FMWEditorOperationController controller(jobs);
    controller.cancel(); // idle: nothing happens
    EXPECT_FALSE(controller.isRunning());

    // Both semaphores start at zero, so each job blocks until the test releases it.
    std::binary_semaphore releaseFirst(0), releaseSecond(0);
    std::atomic_bool firstSawCancel = false;
    std::atomic_int ended = 0;
    controller.run(&controller, [&](const CancelToken& cancel) {
        releaseFirst.acquire();
        // The token is read after the release, and by then the second run has replaced this one,
        // so it must already be cancelled.
        firstSawCancel = cancel.isCancelled();
        ++ended;
    });
    const QUuid first = controller.operationID();
    // Starting a run must not wait for the one it replaces: the first job is still blocked and is
    // released further down.
    controller.run(&controller, [&](const CancelToken&) {
        releaseSecond.acquire();
        ++ended;
    });
    const QUuid second = controller.operationID();
    EXPECT_NE(first, second);
    releaseFirst.release(); // the replaced run ends first
    ASSERT_TRUE(test::waitFor([&] { return ended == 1; }, 5000));
    test::waitFor([] { return false; }, 200); // room for the replaced run's end-of-run hop
    EXPECT_TRUE(firstSawCancel);
    // The late end of the first run must not clear or change the id that now belongs to the
    // second.
    EXPECT_EQ(controller.operationID(), second);
    releaseSecond.release();
    ASSERT_TRUE(test::waitFor([&] { return !controller.isRunning(); }, 5000));

    // Run, cancel, then the operation ends: idle throughout; an operation that ignores the token runs on.
    std::binary_semaphore releaseThird(0);
    controller.run(&controller, [&](const CancelToken&) {
        releaseThird.acquire();
        ++ended;
    });
    // The controller turns idle at once, although the third job is still waiting on its semaphore.
    controller.cancel();
    EXPECT_FALSE(controller.isRunning());
    controller.run(&controller,
                   [&](const CancelToken&) { throw std::runtime_error("reported by the operation itself"); });
    const QUuid fourth = controller.operationID();
    releaseThird.release();
    // The count of 3 comes from the first three jobs, since the throwing one does not increment
    // it. That run must still end, or the controller would stay running.
    ASSERT_TRUE(test::waitFor([&] { return ended == 3 && !controller.isRunning(); }, 5000));
    EXPECT_FALSE(controller.operationID() == fourth);
}

TEST(EditorOperation, ReleasedControllerIsNotTouched)
{
    JobService jobs;
    // The job holds references to these variables and outlives the controller, so they are
    // declared outside the inner block.
    std::binary_semaphore release(0);
    std::atomic_bool sawCancel = false;
    std::atomic_bool ended = false;
    {
        // The controller is destroyed at the end of this block while its job is still blocked.
        // Destruction has to cancel the token without waiting for the job, because the release
        // comes only afterwards.
        FMWEditorOperationController controller(jobs);
        controller.run(&controller, [&](const CancelToken& cancel) {
            release.acquire();
            sawCancel = cancel.isCancelled();
            ended = true;
        });
    }
    release.release();
    ASSERT_TRUE(test::waitFor([&] { return ended.load(); }, 5000));
    QCoreApplication::processEvents(); // the end-of-run hop finds no controller
    EXPECT_TRUE(sawCancel);
    // The service must count the run as finished even though the controller that started it no
    // longer exists.
    EXPECT_TRUE(test::waitFor([&] { return jobs.runsInFlight() == 0; }, 5000));
}
