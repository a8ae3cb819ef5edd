/*
 * Puts the pages of a PDF in a new order by buttons, drag and drop and undo, and checks the
 * exported file. The sheet model works on a page order object that holds the order, the selection,
 * the anchor and the undo steps, and tests often set that object up directly. Ids are zero-based
 * original page indexes that stay with a page when it moves, so id and position differ once
 * anything has moved. A drag starts with beginDrag(), passes over cards or the end band, and
 * finishes with commitDrop() or endDrag().
 */
#include "PageToolTestSupport.h"

#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/ui/pages/ReorderPagesSheetModel.h"

using namespace tolvane;
using namespace tolvane::test;
using namespace Qt::StringLiterals;

namespace {

// 1-based texts of 0-based ids: "1 3 2".
QString shown(const QList<int>& ids)
{
    QStringList words;
    for (int id : ids)
        words.append(QString::number(id + 1));
    return words.join(u' ');
}

// Turns page numbers as a reader counts them into ids: {3, 4} becomes {2, 3}. Being a set, the
// result says nothing about order.
QSet<int> ids(std::initializer_list<int> oneBased)
{
    QSet<int> set;
    for (int page : oneBased)
        set.insert(page - 1);
    return set;
}

class ReorderPages : public PageToolTest {
protected:
    // Returns a model with a numbered file already loaded, six pages unless told otherwise. A
    // failed load is recorded with EXPECT, because ASSERT cannot be used in a function that
    // returns a value.
    std::unique_ptr<ReorderPagesSheetModel> make(int pages = 6)
    {
        auto model = std::make_unique<ReorderPagesSheetModel>(*history, *jobs, renderer);
        model->setOutputFolder(out);
        EXPECT_TRUE(load(model->loader(), numbered(pages, u"report.pdf"_s)));
        return model;
    }
};

} // namespace

TEST_F(ReorderPages, MoveButtonsGatherTheSelectionOneStepAway)
{
    auto model = make();
    struct Case {
        QSet<int> selected;
        int step;
        QString expected;
    };
    // All rows fit one rule: take the selected pages out, then put them back as one block at the
    // first one's old index plus the step. For {2, 5} and +1 the rest is 1 3 4 6 and page 2 was at
    // index 1, so the block goes in at index 2: 1 3 2 5 4 6.
    const QList<Case> cases{
        {ids({3, 4}), -1, u"1 3 4 2 5 6"_s}, {ids({3, 4}), 1, u"1 2 5 3 4 6"_s}, {ids({2, 5}), -1, u"2 5 1 3 4 6"_s},
        {ids({2, 5}), 1, u"1 3 2 5 4 6"_s},  {ids({6}), -1, u"1 2 3 4 6 5"_s},   {ids({1}), 1, u"2 1 3 4 5 6"_s},
    };
    for (const Case& c : cases) {
        model->resetOrder();
        model->pageOrder().setSelected(c.selected);
        model->moveSelection(c.step);
        EXPECT_EQ(shown(model->pageOrder().order()), c.expected);
        EXPECT_EQ(model->pageOrder().selected(), c.selected); // the moved pages stay selected
    }

    model->resetOrder();
    model->selectAll();
    // With every page selected there is no other page to move past, in either direction.
    EXPECT_FALSE(model->canMoveSelectionEarlier());
    EXPECT_FALSE(model->canMoveSelectionLater());
    model->pageOrder().setSelected(ids({1, 4})); // scattered, first already first
    // The first selected page already leads the order, so there is no earlier place for the block,
    // even though page 4 could still be pulled up to it.
    EXPECT_FALSE(model->canMoveSelectionEarlier());
    EXPECT_TRUE(model->canMoveSelectionLater());
    model->clearSelection();
    EXPECT_FALSE(model->canMoveSelectionEarlier());
    EXPECT_FALSE(model->canMoveSelectionLater());
}

TEST_F(ReorderPages, DropsMoveTheDraggedBlockAndClearTheDrag)
{
    auto model = make();
    struct Case {
        QSet<int> selected;
        int dragFrom; // 1-based original page the drag starts on
        std::optional<int> target; // 1-based; none: the end band
        QString expected;
        bool step; // one undo step added
    };
    // A drop takes the dragged pages out and puts them in before the target. {2, 5} dropped on 4
    // leaves 1 3 4 6 and gives 1 3 2 5 4 6. When the result equals the old order, no undo step is
    // added.
    const QList<Case> cases{
        {ids({2, 5}), 2, 4, u"1 3 2 5 4 6"_s, true},
        {ids({2, 5}), 5, std::nullopt, u"1 3 4 6 2 5"_s, true},
        {ids({2, 5}), 2, 5, u"1 2 3 4 5 6"_s, false}, // onto a dragged page
        {ids({3, 4}), 3, 5, u"1 2 3 4 5 6"_s, false}, // onto the card right after the block
        {ids({5, 6}), 6, std::nullopt, u"1 2 3 4 5 6"_s, false}, // already ending the order
        {ids({2, 5}), 1, 6, u"2 3 4 5 1 6"_s, true}, // an unselected card drags alone
    };
    for (const Case& c : cases) {
        // reset(6) also empties the undo history. resetOrder() would add an undo step of its own,
        // and the canUndo() check below would then be true for every row.
        model->pageOrder().reset(6);
        model->pageOrder().setSelected(c.selected);
        const QString payload = model->beginDrag(c.dragFrom - 1);
        EXPECT_FALSE(payload.isEmpty());
        if (c.target) {
            model->enterCard(*c.target - 1);
            EXPECT_EQ(model->insertionBefore(), *c.target - 1);
        } else {
            model->enterEnd();
            EXPECT_TRUE(model->isTargetingEnd());
            EXPECT_FALSE(model->insertionBefore());
        }
        model->commitDrop(c.target ? std::optional<int>(*c.target - 1) : std::nullopt);
        EXPECT_EQ(shown(model->pageOrder().order()), c.expected) << payload.toStdString();
        EXPECT_EQ(model->pageOrder().canUndo(), c.step);
        // Each drop clears all drag state, including those that moved nothing. Otherwise the next
        // drop could move pages from an earlier drag.
        EXPECT_TRUE(model->draggedPageIDs().isEmpty());
        EXPECT_FALSE(model->insertionBefore());
        EXPECT_FALSE(model->isTargetingEnd());
    }

    // The payload: ids in output order, 0-based.
    model->pageOrder().reset(6);
    model->pageOrder().setSelected(ids({6, 2, 3}));
    // The drag starts on page 3, but the payload lists the whole selection by position and not by
    // where it started: pages 2, 3 and 6 are ids 1, 2 and 5.
    EXPECT_EQ(model->beginDrag(2), u"1,2,5"_s);
    model->endDrag();

    // Entering and leaving: a later card's entry is not undone by an earlier card's exit.
    model->enterCard(1);
    model->enterCard(2);
    model->exitCard(1);
    EXPECT_EQ(model->insertionBefore(), 2);
    model->exitCard(2);
    EXPECT_FALSE(model->insertionBefore());
}

TEST_F(ReorderPages, ADragEndingNowhereLeavesNoStalePages)
{
    auto model = make();
    model->pageOrder().setSelected(ids({2}));
    model->beginDrag(1);
    model->endDrag(); // dropped outside every target
    // Text dropped later from another program moves nothing.
    model->enterCard(4);
    // endDrag() emptied the list of dragged pages, so this drop has nothing to move and adds no
    // undo step.
    model->commitDrop(4);
    EXPECT_EQ(shown(model->pageOrder().order()), u"1 2 3 4 5 6"_s);
    EXPECT_FALSE(model->pageOrder().canUndo());
}

TEST_F(ReorderPages, UndoRedoResetAndTheAnchor)
{
    auto model = make();
    EXPECT_TRUE(model->isOriginalOrder());
    model->pageOrder().setSelected(ids({1}));
    model->moveSelection(1);
    model->moveSelection(1);
    model->moveSelection(1); // 2 3 4 1 5 6
    EXPECT_EQ(shown(model->pageOrder().order()), u"2 3 4 1 5 6"_s);
    // Resetting is an undoable step itself, so undo() below brings the moved order back. The
    // selection and the anchor are cleared with it.
    model->resetOrder();
    EXPECT_TRUE(model->isOriginalOrder());
    EXPECT_TRUE(model->pageOrder().selected().isEmpty());
    EXPECT_FALSE(model->pageOrder().anchorPageID());
    model->undo();
    EXPECT_EQ(shown(model->pageOrder().order()), u"2 3 4 1 5 6"_s);
    model->redo();
    EXPECT_TRUE(model->isOriginalOrder());
    // Three moves and the reset make four steps. The undo took one off and the redo put it back.
    EXPECT_EQ(model->pageOrder().undoDepth(), 4);

    // Clear keeps the anchor: Shift-click selects from the last plain click.
    model->pageOrder().click(1, 0);
    model->clearSelection();
    // The anchor is still id 1, page 2, from the plain click, so Shift-clicking id 3 selects pages
    // 2 to 4.
    model->pageOrder().click(3, kEditorShiftModifier);
    EXPECT_EQ(model->pageOrder().selected(), ids({2, 3, 4}));
    // Ctrl+Shift adds the run to the selection.
    model->pageOrder().click(5, 0);
    model->pageOrder().click(5, kEditorCommandModifier); // toggles it off, anchor 6
    // The run goes from the anchor, page 6, to page 5, so page 6 is selected again although the
    // click before had toggled it off.
    model->pageOrder().click(4, kEditorCommandModifier | kEditorShiftModifier);
    EXPECT_EQ(model->pageOrder().selected(), ids({5, 6}));
}

TEST_F(ReorderPages, ArrowsWalkTheOutputOrder)
{
    auto model = make();
    model->arrow(ReorderPagesSheetModel::Arrow::right); // nothing selected: from the first
    EXPECT_EQ(model->pageOrder().selected(), ids({2}));
    model->arrow(ReorderPagesSheetModel::Arrow::left);
    // Page 1 is already the first, so going up from it stays there instead of wrapping round or
    // clearing the selection.
    model->arrow(ReorderPagesSheetModel::Arrow::up);
    EXPECT_EQ(model->pageOrder().selected(), ids({1}));
    model->pageOrder().setSelected(ids({3, 4}));
    // Starts from the first selected page, 3, and goes one position on, not one grid row. The two
    // selected pages shrink to page 4, which also becomes the anchor.
    model->arrow(ReorderPagesSheetModel::Arrow::down);
    EXPECT_EQ(model->pageOrder().selected(), ids({4}));
    EXPECT_EQ(model->pageOrder().anchorPageID(), 3);
}

TEST_F(ReorderPages, ExportWritesTheShownOrderAndAFileChangeStartsAfresh)
{
    auto model = make();
    EXPECT_TRUE(model->canRun()); // an unchanged order exports a copy
    EXPECT_EQ(model->outputPagesText(), u"6 output pages"_s);
    EXPECT_EQ(model->selectionHint(), u"Select a page, or Ctrl-click and Shift-click to select a block."_s);
    model->pageOrder().setSelected(ids({1, 2}));
    EXPECT_EQ(model->selectionHint(), u"Selected original pages: 1–2"_s);
    // Sets the reversed order directly as one undoable step, which is what canUndo() finds again
    // after tryAgain() and the second load.
    model->pageOrder().commit({5, 4, 3, 2, 1, 0});
    model->startRun();
    ASSERT_TRUE(settle(*model));
    const QString written = model->outputURLs().value(0).toLocalFile();
    EXPECT_EQ(written, out + u"/report-reordered.pdf"_s);
    EXPECT_EQ(std::get<VaraVadidEdodSuccess>(model->phase().value).message,
              u"Saved the pages in the visual order shown."_s);
    if (haveProgram(u"pdftotext"_s)) {
        EXPECT_EQ(texts(written).join(u' '), u"Page 6 Page 5 Page 4 Page 3 Page 2 Page 1"_s);
    }
    EXPECT_EQ(history->records().value(0).toolRawValue, u"reorderPages"_s);

    // Try Again keeps the order and its history; the same file again keeps them too.
    model->tryAgain();
    ASSERT_TRUE(load(model->loader(), input(u"report.pdf"_s)));
    EXPECT_EQ(shown(model->pageOrder().order()), u"6 5 4 3 2 1"_s);
    EXPECT_TRUE(model->pageOrder().canUndo());
    // A different file starts with a fresh order and no undo steps. The old ones hold ids up to 5,
    // which a 3-page file does not have.
    ASSERT_TRUE(load(model->loader(), numbered(3, u"other.pdf"_s)));
    EXPECT_EQ(shown(model->pageOrder().order()), u"1 2 3"_s);
    EXPECT_FALSE(model->pageOrder().canUndo());

    // One page: plural label, nothing to move or reset.
    ASSERT_TRUE(load(model->loader(), numbered(1, u"one.pdf"_s)));
    EXPECT_EQ(model->outputPagesText(), u"1 output pages"_s);
    model->selectAll();
    EXPECT_FALSE(model->canMoveSelectionEarlier());
    EXPECT_FALSE(model->canMoveSelectionLater());
    EXPECT_TRUE(model->isOriginalOrder());
}

TEST_F(ReorderPages, ClosingDuringTheExportLeavesNoFile)
{
    auto model = std::make_unique<ReorderPagesSheetModel>(*history, *jobs, renderer);
    model->setOutputFolder(out);
    // Loads another sample than make() does, so the model is built by hand here.
    ASSERT_TRUE(load(model->loader(), input(u"numbered-120.pdf"_s)));
    model->startRun();
    // Destroys the model right after the start. Whether the export stops or has already finished
    // depends on timing, so the checks below accept both.
    model.reset();
    ASSERT_TRUE(waitFor([this] { return jobs->runsInFlight() == 0; }, 30000));
    for (const QString& name : outputs())
        EXPECT_FALSE(name.endsWith(u".partial"_s));
    // Either the run was stopped, with no file and no record, or it finished, with one of each. A
    // file without a record, or a record without a file, fails.
    EXPECT_EQ(outputs().size(), history->records().size());
}
