/*
 * Checks the grid in which pages are picked, with the fixture in the role of its owner. A click,
 * key or accessibility press makes the grid report a new set through its callback; the fixture
 * stores that set in `selected` and hands it back to the grid. The tests therefore read `selected`
 * to see what the grid asked for. Pages count from 0 here, while the accessible names count from
 * 1.
 */
#include "PageToolTestSupport.h"

#include "pdf/ui/pages/FMWPageSelectionGrid.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

using namespace tolvane;
using namespace tolvane::test;
using namespace Qt::StringLiterals;

namespace {

// The test body owns the grid and the fixture owns the store and the selection, so the selection
// carries over from one grid to the next within a test.
class PageSelectionGrid : public PageToolTest {
protected:
    // A grid bound to `selected` as an owner binds it.
    std::unique_ptr<FMWPageSelectionGrid> make(int pages, bool selectAllOnAppear = false)
    {
        // A second call frees the store of the first, so a grid built on that one has to be gone
        // by then; tests that make several grids put each in its own block.
        store = std::make_unique<FMWThumbnailStore>(renderer);
        auto grid = std::make_unique<FMWPageSelectionGrid>(
            *store,
            [this](const QSet<int>& pages) {
                selected = pages;
                grid_->setSelected(pages);
            },
            selectAllOnAppear);
        // The callback goes through `grid_`, so the pointer is set before the calls below can
        // report a change.
        grid_ = grid.get();
        // Comes before the document, so that a grid which selects all on appearing finds a set
        // that was kept from earlier.
        grid->setSelected(selected);
        // The file gets at least one page even when `pages` is 0; the grid is still told 0, which
        // is how the empty case is made.
        grid->setDocument(FMWThumbnailSource{QUrl::fromLocalFile(numbered(std::max(pages, 1), u"grid.pdf"_s)), {}},
                          pages);
        grid->resize(480, 400);
        return grid;
    }
    void clickPage(FMWPageSelectionGrid& grid, int page, Qt::KeyboardModifiers modifiers = {})
    {
        // The click goes to the viewport, which receives a scroll area's mouse events, so the
        // page's cell has to be in view.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, grid.cellRect(page).center());
    }

    std::unique_ptr<FMWThumbnailStore> store;
    FMWPageSelectionGrid* grid_ = nullptr;
    QSet<int> selected;
};

} // namespace

TEST_F(PageSelectionGrid, ClicksToggleOnePageWhateverTheModifiers)
{
    auto grid = make(5);
    grid->show();
    EXPECT_GE(grid->columnCount(), 3);
    EXPECT_TRUE(selected.isEmpty()); // no select-all for this owner

    clickPage(*grid, 0);
    clickPage(*grid, 1, Qt::ShiftModifier);
    clickPage(*grid, 2, Qt::ControlModifier);
    EXPECT_EQ(selected, (QSet<int>{0, 1, 2}));
    clickPage(*grid, 2);
    clickPage(*grid, 2);
    EXPECT_EQ(selected, (QSet<int>{0, 1, 2})); // twice: as it was
    clickPage(*grid, 0);
    clickPage(*grid, 1);
    clickPage(*grid, 2);
    EXPECT_TRUE(selected.isEmpty());

    // Keyboard: the focus moves, Space toggles the focused page.
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_Home);
    QTest::keyClick(grid.get(), Qt::Key_Right);
    // Home put the focus on page 0 and Right moved it to page 1, so Space adds 1 to the empty set.
    QTest::keyClick(grid.get(), Qt::Key_Space);
    EXPECT_EQ(selected, QSet<int>{1});
    EXPECT_EQ(grid->pageAt(grid->cellRect(4).center()), 4);
    // A point in the margin belongs to no cell, so no page comes back.
    EXPECT_FALSE(grid->pageAt(QPoint(1, 1)));
}

TEST_F(PageSelectionGrid, SelectAllOnAppearFillsOnlyAnEmptySet)
{
    {
        auto grid = make(4, true);
        grid->show();
        EXPECT_EQ(selected, (QSet<int>{0, 1, 2, 3}));
    }
    selected = {7}; // left from another document: kept, not shown
    {
        auto grid = make(5, true);
        grid->show();
        EXPECT_EQ(selected, QSet<int>{7});
        clickPage(*grid, 0);
        // The toggle changes page 0 alone. Page 7 has no cell in a five-page grid, yet it stays in
        // the set.
        EXPECT_EQ(selected, (QSet<int>{0, 7}));
    }
    selected.clear();
    {
        auto grid = make(0, true);
        grid->show();
        EXPECT_TRUE(selected.isEmpty());
    }
}

TEST_F(PageSelectionGrid, OnlyVisibleCellsAskForThumbnails)
{
    auto grid = make(120);
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    // repaint() paints before it returns, so the cells in view have made their requests when the
    // count starts.
    grid->viewport()->repaint();
    // A request may be waiting, finished or failed by now, as the renderer works alongside, so a
    // page in any of these states counts as asked for.
    const int asked = [&] {
        int n = 0;
        for (int page = 0; page < 120; ++page)
            if (store->isInFlight(grid->thumbnailKey(page)) || store->image(grid->thumbnailKey(page))
                || store->isFailed(grid->thumbnailKey(page)))
                ++n;
        return n;
    }();
    EXPECT_GT(asked, 0);
    EXPECT_LT(asked, 40);
    ASSERT_TRUE(waitFor([&] { return store->image(grid->thumbnailKey(0)).has_value(); }, 20000));
}

TEST_F(PageSelectionGrid, CellsAreAccessibleItemsWhoseFocusFollowsTheArrows)
{
    auto grid = make(5);
    grid->show();
    QApplication::setActiveWindow(grid.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(grid.get()));

    grid->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(grid.get());
    ASSERT_NE(accessible, nullptr);
    ASSERT_EQ(accessible->childCount(), 5);
    EXPECT_EQ(accessible->child(2)->text(QAccessible::Name), u"Page 3"_s);
    EXPECT_EQ(accessible->child(2)->role(), QAccessible::ListItem);
    EXPECT_TRUE(accessible->child(0)->state().focused); // the ring and the focus start on the first cell
    QTest::keyClick(grid.get(), Qt::Key_Right);
    QTest::keyClick(grid.get(), Qt::Key_Right);
    EXPECT_TRUE(accessible->child(2)->state().focused);
    EXPECT_FALSE(accessible->child(0)->state().focused);
    QTest::keyClick(grid.get(), Qt::Key_Space);
    EXPECT_TRUE(accessible->child(2)->state().selected);
    // The press toggles page 4 on top of page 2, which Space selected above.
    accessible->child(4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(selected, (QSet<int>{2, 4}));
}
