/*
 * Tests page thumbnails from the cache key up to the page grid. A view builds a key from file,
 * page, pixel size and page box, asks the store for it, and shows pending, image or unavailable as
 * the answer comes. Rendering runs in the background and its results come back through the event
 * loop, so the tests wait for a state and do not expect it at once. The grid shares one store and
 * one selection state with the test, which clicks or presses keys and then reads the selection.
 */
#include "fixtures/PdfSampleBuilder.h"
#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/ui/home/FMWPageThumbnails.h"

#include "TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

class PageThumbnails : public ::testing::Test {
protected:
    // The sample files are written once for the whole suite, since the tests only read them.
    static void SetUpTestSuite()
    {
        // Held by pointer so that the folder lives from here to TearDownTestSuite(), across the
        // separate fixture objects of the tests.
        folder = new QTemporaryDir;
        ASSERT_TRUE(folder->isValid());
        using pdfSamples::PageSpec;
        plain = folder->filePath(u"plain.pdf"_s);
        locked = folder->filePath(u"locked.pdf"_s);
        damaged = folder->filePath(u"damaged.pdf"_s);
        longer = folder->filePath(u"long.pdf"_s);
        // Three pages that differ in what matters to a renderer: a plain one, one turned by 90
        // degrees, and one with a smaller rectangle of its own.
        const QList<PageSpec> pages{PageSpec{{612, 792}, 0, std::nullopt, u"One"_s},
                                    PageSpec{{612, 792}, 90, std::nullopt, u"Two"_s},
                                    PageSpec{{612, 792}, 0, QRectF(100, 100, 200, 300), u"Three"_s}};
        ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::buildDocument(pages), plain));
        ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::buildDocument(pages), locked, u"secret"_s));
        ASSERT_TRUE(pdfSamples::writeDamagedFile(damaged));
        ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::numberedDocument(60), longer));
    }
    // Deleting the QTemporaryDir also removes the sample files from disk.
    static void TearDownTestSuite() { delete folder; }

    static FMWThumbnailSource sourceOf(const QString& path, const QString& password = {})
    {
        return {QUrl::fromLocalFile(path), password};
    }

    static inline QTemporaryDir* folder = nullptr;
    static inline QString plain, locked, damaged, longer;
    // A fixture member, so it outlives the stores that the test bodies build on it.
    FMWThumbnailRenderer renderer{2};
};

TEST(ThumbnailKeys, RoundUpWithFloorsAndClamp)
{
    struct Case {
        double width, height;
        int pixelWidth, pixelHeight;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Sizes round up, then stay between 80 × 100 and 16384 on each side. 50.2 becomes 51 and is
    // lifted to 80, while 220.1 becomes 221. NaN and negative infinity take the floor, infinity
    // and 1e30 the ceiling. 80.0000001 gives 81, so even a tiny excess costs a pixel.
    const Case cases[] = {{50.2, 60, 80, 100},      {220.1, 280, 221, 280},    {220, 280, 220, 280},
                          {1600, 2000, 1600, 2000}, {nan, nan, 80, 100},       {inf, 1e30, 16384, 16384},
                          {-inf, -5, 80, 100},      {80.0000001, 100, 81, 100}};
    const FMWThumbnailSource source{QUrl::fromLocalFile(u"/x.pdf"_s), {}};
    for (const Case& c : cases) {
        const FMWThumbnailKey key = thumbnailKeyFor(source, 2, QSizeF(c.width, c.height),
                                                    FMWThumbnailDisplayBox::mediaBox);
        EXPECT_EQ(key.pixelWidth, c.pixelWidth) << c.width;
        EXPECT_EQ(key.pixelHeight, c.pixelHeight) << c.height;
        EXPECT_EQ(key.pageIndex, 2);
        EXPECT_EQ(key.displayBox, FMWThumbnailDisplayBox::mediaBox);
    }
}

TEST(ThumbnailKeys, CellBadgesCaptionsAndAccessibility)
{
    struct Case {
        int delta;
        QString badge;
    };
    // The badge shows the turn brought into 0 to 359: -90 + 360 = 270, 450 - 360 = 90, -450 + 720
    // = 270. A full turn and no turn both give 0 and therefore no badge. 45 shows that the value
    // is not snapped to quarter turns.
    for (const Case& c : {Case{-90, u"270°"_s}, Case{360, QString()}, Case{0, QString()}, Case{450, u"90°"_s},
                          Case{-450, u"270°"_s}, Case{45, u"45°"_s}}) {
        FMWVisualPageCell cell;
        cell.rotationDelta = c.delta;
        EXPECT_EQ(cell.badgeText(), c.badge) << c.delta;
    }
    FMWVisualPageCell cell;
    // Page indexes count from zero, so index 4 is spoken and drawn as page 5.
    cell.pageIndex = 4;
    EXPECT_EQ(cell.caption(), u"Page 5"_s);
    EXPECT_EQ(cell.accessibleLabel(), u"Original page 5"_s);
    EXPECT_EQ(cell.accessibleValue(), u"Not selected"_s);
    // Unlike the page index, the output position is shown as it stands: 2 reads as position 2.
    cell.outputPosition = 2;
    cell.isSelected = true;
    cell.titlePrefix = u"Original"_s;
    // The prefix replaces the word "Page" in the caption, while the accessible label below keeps
    // its own wording.
    EXPECT_EQ(cell.caption(), u"Original 5"_s);
    EXPECT_EQ(cell.accessibleLabel(), u"Original page 5, output position 2"_s);
    EXPECT_EQ(cell.accessibleValue(), u"Selected"_s);
    EXPECT_EQ(cell.thumbnailKey().pixelWidth, 220);
    EXPECT_EQ(cell.thumbnailKey().pixelHeight, 280);
    EXPECT_EQ(cell.thumbnailKey().displayBox, FMWThumbnailDisplayBox::cropBox);
}

TEST_F(PageThumbnails, SpinnerThenImageAndBackAfterTheStoreDropsIt)
{
    // Each test has its own store, so a page cached by one test cannot hide a missing request in
    // another.
    FMWThumbnailStore store(renderer);
    FMWAsyncThumbnail thumbnail(store, sourceOf(plain), 0, QSizeF(110, 140), FMWThumbnailDisplayBox::cropBox);
    const FMWThumbnailKey key = thumbnail.thumbnailKey();
    // Nothing is asked before it shows.
    EXPECT_FALSE(store.isInFlight(key));
    thumbnail.resize(120, 150);
    thumbnail.show();
    // It spins as it shows, before the page can arrive: its result needs the event loop, unless the render ended
    // before it was awaited (a loaded machine), which hands the page back at once.
    if (thumbnail.look() != FMWThumbnailLook::image) {
        EXPECT_TRUE(store.isInFlight(key));
        EXPECT_EQ(thumbnail.look(), FMWThumbnailLook::pending);
        EXPECT_TRUE(thumbnail.isSpinning());
        EXPECT_TRUE(FMWSpinnerClock::shared().isRunning());
    }
    ASSERT_TRUE(test::waitFor([&] { return thumbnail.look() == FMWThumbnailLook::image; }, 20000));
    QApplication::processEvents();
    thumbnail.repaint();
    EXPECT_FALSE(thumbnail.isSpinning());
    // The clock is shared by all spinners and must stop once none of them spins, or it would keep
    // waking the application.
    EXPECT_FALSE(FMWSpinnerClock::shared().isRunning());
    const QImage drawn = thumbnail.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(2, 2), QColor(Qt::white));

    // The store forgets the file: the shown thumbnail asks again on its own.
    store.evict(sourceOf(plain));
    // The look falls back within the evict() call itself; the new request follows when the event
    // loop runs, which is why processEvents() comes before the next check.
    EXPECT_EQ(thumbnail.look(), FMWThumbnailLook::pending);
    // Asked: in flight, or already drawn (a render that ends before it is awaited hands its page back at once).
    const auto asked = [&] {
        return store.isInFlight(thumbnail.thumbnailKey()) || thumbnail.look() == FMWThumbnailLook::image;
    };
    QApplication::processEvents();
    EXPECT_TRUE(asked());
    ASSERT_TRUE(test::waitFor([&] { return thumbnail.look() == FMWThumbnailLook::image; }, 20000));

    // A new key asks at once; a hidden thumbnail does not ask.
    thumbnail.setPageIndex(2);
    // No processEvents() here: for a visible thumbnail the change of key itself makes the request.
    EXPECT_TRUE(asked());
    thumbnail.hide();
    thumbnail.setPageIndex(1);
    EXPECT_FALSE(store.isInFlight(thumbnail.thumbnailKey()));
}

TEST_F(PageThumbnails, FailedKeysShowUnavailableAndAreNotAskedAgain)
{
    FMWThumbnailStore store(renderer);
    FMWAsyncThumbnail wrongPassword(store, sourceOf(locked, u"nope"_s), 0, QSizeF(100, 120),
                                    FMWThumbnailDisplayBox::cropBox);
    FMWAsyncThumbnail damagedFile(store, sourceOf(damaged), 0, QSizeF(100, 120), FMWThumbnailDisplayBox::cropBox);
    // The document has three pages, so index 7 fails although the file opens without trouble.
    FMWAsyncThumbnail outOfRange(store, sourceOf(plain), 7, QSizeF(100, 120), FMWThumbnailDisplayBox::cropBox);
    // The same locked file with the right password. It shows that the failures come from the
    // password and that they are kept per key, not per file.
    FMWAsyncThumbnail unlocked(store, sourceOf(locked, u"secret"_s), 1, QSizeF(100, 120),
                               FMWThumbnailDisplayBox::mediaBox);
    const QList<FMWAsyncThumbnail*> all{&wrongPassword, &damagedFile, &outOfRange, &unlocked};
    for (auto* view : all) {
        view->resize(100, 120);
        view->show();
    }
    // Waits for the pending look to end and not for an image, because three of the four can never
    // get one.
    ASSERT_TRUE(test::waitFor(
        [&] {
            return std::none_of(all.begin(), all.end(), [](auto* v) { return v->look() == FMWThumbnailLook::pending; });
        },
        20000));
    EXPECT_EQ(wrongPassword.look(), FMWThumbnailLook::unavailable);
    EXPECT_EQ(damagedFile.look(), FMWThumbnailLook::unavailable);
    EXPECT_EQ(outOfRange.look(), FMWThumbnailLook::unavailable);
    EXPECT_EQ(unlocked.look(), FMWThumbnailLook::image);

    // Another render ends (the revision changes): the failed keys stay failed, nobody asks again.
    FMWAsyncThumbnail other(store, sourceOf(plain), 1, QSizeF(90, 120), FMWThumbnailDisplayBox::cropBox);
    other.show();
    const int before = store.revision();
    ASSERT_TRUE(test::waitFor([&] { return store.revision() > before; }, 20000));
    for (auto* view : {&wrongPassword, &damagedFile, &outOfRange}) {
        // A view that treated a failure as a missing image would ask again at every revision and
        // render without end.
        EXPECT_FALSE(store.isInFlight(view->thumbnailKey()));
        EXPECT_EQ(view->look(), FMWThumbnailLook::unavailable);
    }
    const QImage drawn = wrongPassword.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(1, 1), QColor(Qt::white));
}

TEST_F(PageThumbnails, SelectionCellDrawsFromTheStore)
{
    FMWThumbnailStore store(renderer);
    FMWPageThumbnailCell cell(store, sourceOf(plain), 1, 2, true, true);
    // This cell asks for 140 × 180 pixels of the media box, while the editor cell tested above
    // asks for 220 × 280 of the crop box. The two therefore never share a cached image.
    EXPECT_EQ(cell.thumbnailKey().pixelWidth, 140);
    EXPECT_EQ(cell.thumbnailKey().pixelHeight, 180);
    EXPECT_EQ(cell.thumbnailKey().displayBox, FMWThumbnailDisplayBox::mediaBox);
    // The cell is laid out 92 wide but its image is asked for at 140, so the picture is scaled
    // down when drawn.
    EXPECT_EQ(cell.sizeHint().width(), 92);
    EXPECT_GT(cell.sizeHint().height(), 118 + 6);
    cell.show();
    EXPECT_TRUE(store.isInFlight(cell.thumbnailKey()));
    ASSERT_TRUE(test::waitFor([&] { return store.image(cell.thumbnailKey()).has_value(); }, 20000));
}

// A shown grid with its store and selection, ready for clicks. The constructor returns only after
// the window is exposed and pending events have run, because cellRect() must give real positions
// before a click can be aimed.
struct GridFixture {
    explicit GridFixture(FMWThumbnailRenderer& renderer, const QString& path, int pages)
        : store(renderer), selection(pages), grid(store, selection, {QUrl::fromLocalFile(path), {}}, pages)
    {
        grid.setOnOpenPreview([this](int page) { previews << page; });
        grid.resize(560, 460);
        grid.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
        QApplication::processEvents();
    }

    void click(int page, Qt::KeyboardModifiers modifiers = {})
    {
        // Mouse events go to the viewport, not the grid, since a scroll area receives them there
        // and cellRect() uses the same coordinates.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, grid.cellRect(page).center());
    }

    // The order matters: the grid is built from the store and the selection, so both stand before
    // it and are destroyed after it.
    FMWThumbnailStore store;
    FMWPageSelectionState selection;
    FMWVisualPageGrid grid;
    QList<int> previews;
};

TEST_F(PageThumbnails, GridClicksFollowTheModifierFamilies)
{
    GridFixture f(renderer, longer, 12);
    // The last page must have a valid cell, or the clicks below would land nowhere.
    ASSERT_TRUE(f.grid.cellRect(11).isValid());
    // Shift without an anchor acts as a plain click.
    f.click(4, Qt::ShiftModifier);
    EXPECT_EQ(f.selection.selected(), QSet<int>({4}));
    f.click(3);
    EXPECT_EQ(f.selection.selected(), QSet<int>({3}));
    // Shift replaces the selection with the run from the anchor to the clicked page, here 3 to 7,
    // and leaves the anchor at 3.
    f.click(7, Qt::ShiftModifier);
    EXPECT_EQ(f.selection.selected(), QSet<int>({3, 4, 5, 6, 7}));
    EXPECT_EQ(f.selection.anchorPage(), 3);
    // With Control as well, the run from the same anchor, 3 to 10, is added to what is already
    // selected.
    f.click(10, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(f.selection.selected(), QSet<int>({3, 4, 5, 6, 7, 8, 9, 10}));
    // Control takes page 5 out again, yet the anchor and the focus still move to it, so a later
    // Shift click would start from 5.
    f.click(5, Qt::ControlModifier);
    EXPECT_EQ(f.selection.selected(), QSet<int>({3, 4, 6, 7, 8, 9, 10}));
    EXPECT_EQ(f.selection.anchorPage(), 5);
    EXPECT_EQ(f.selection.focusedPage(), 5);
    // A press on one cell and a release on another is no click.
    QTest::mousePress(f.grid.viewport(), Qt::LeftButton, {}, f.grid.cellRect(0).center());
    QTest::mouseRelease(f.grid.viewport(), Qt::LeftButton, {}, f.grid.cellRect(1).center());
    EXPECT_EQ(f.selection.selected(), QSet<int>({3, 4, 6, 7, 8, 9, 10}));

    // A double click leaves the page alone selected and opens its preview once.
    QTest::mouseDClick(f.grid.viewport(), Qt::LeftButton, {}, f.grid.cellRect(6).center());
    EXPECT_EQ(f.selection.selected(), QSet<int>({6}));
    EXPECT_EQ(f.previews, QList<int>({6}));
    // Assistive technologies read the state from the description role and the name from the text
    // role, so the two must not be swapped.
    EXPECT_EQ(f.grid.model()->data(f.grid.model()->index(6, 0), Qt::AccessibleDescriptionRole).toString(),
              u"Selected"_s);
    EXPECT_EQ(f.grid.model()->data(f.grid.model()->index(6, 0), Qt::AccessibleTextRole).toString(),
              u"Original page 7"_s);
    EXPECT_EQ(f.grid.accessibleName(), u"PDF pages"_s);
}

TEST_F(PageThumbnails, GridArrowsClampAndNeverScroll)
{
    GridFixture f(renderer, longer, 60);
    f.grid.setFocus();
    f.click(0);
    QTest::keyClick(&f.grid, Qt::Key_Left);
    EXPECT_EQ(f.selection.selected(), QSet<int>({0}));
    // Down moves by one page, not by one row: from 0 it goes to 1 whatever the number of columns.
    QTest::keyClick(&f.grid, Qt::Key_Down);
    EXPECT_EQ(f.selection.selected(), QSet<int>({1}));
    // Changes the state directly and not by a mouse click, so page 59 becomes current while the
    // view stays at the top. Right then stops at the last page and Up goes to 58.
    f.selection.click(59, 0);
    const int scroll = f.grid.verticalScrollBar()->value();
    QTest::keyClick(&f.grid, Qt::Key_Right);
    EXPECT_EQ(f.selection.selected(), QSet<int>({59}));
    QTest::keyClick(&f.grid, Qt::Key_Up);
    EXPECT_EQ(f.selection.selected(), QSet<int>({58}));
    EXPECT_EQ(f.grid.verticalScrollBar()->value(), scroll);

    // With no pages there is nothing to clamp to, so a key press must leave the selection empty.
    GridFixture empty(renderer, longer, 0);
    QTest::keyClick(&empty.grid, Qt::Key_Right);
    EXPECT_TRUE(empty.selection.selected().isEmpty());
    EXPECT_EQ(empty.grid.model()->rowCount(), 0);
}

TEST_F(PageThumbnails, ACellReadsAsFocusedOnlyWhileTheGridHasTheFocus)
{
    GridFixture f(renderer, longer, 6);
    // Keyboard focus counts only in an active window, so hasFocus() below would fail without this.
    QApplication::setActiveWindow(&f.grid);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.grid));
    // The cells assistive technologies read as focused.
    auto focusedCells = [&f] {
        QStringList names;
        // Reads the grid as a screen reader would, through its accessible children, and collects
        // the name of each child that reports itself focused.
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(&f.grid);
        for (int i = 0; grid && i < grid->childCount(); ++i)
            if (QAccessibleInterface* cell = grid->child(i); cell && cell->state().focused)
                names << cell->text(QAccessible::Name);
        return names;
    };
    f.click(2);
    ASSERT_TRUE(f.grid.hasFocus());
    EXPECT_EQ(focusedCells(), QStringList({u"Original page 3"_s}));
    // Focus elsewhere: the grid keeps its focused page for the keys, but no cell reads as focused.
    f.grid.clearFocus();
    // The page focus belongs to the selection state and survives the loss of keyboard focus, so
    // Right further down continues from page index 2 to 3.
    EXPECT_EQ(f.selection.focusedPage(), 2);
    EXPECT_TRUE(focusedCells().isEmpty());
    f.grid.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(focusedCells(), QStringList({u"Original page 3"_s}));
    QTest::keyClick(&f.grid, Qt::Key_Right);
    EXPECT_EQ(focusedCells(), QStringList({u"Original page 4"_s}));
}

TEST_F(PageThumbnails, GridPaintsAndAsksOnlyNearTheViewport)
{
    GridFixture f(renderer, longer, 60);
    // Paints at once, so paintedPages() describes this size and scroll position.
    f.grid.repaint();
    const QList<int> painted = f.grid.paintedPages();
    ASSERT_FALSE(painted.isEmpty());
    // Of 60 pages fewer than 20 may be painted. A grid that painted them all would also ask for 60
    // renders.
    EXPECT_LT(painted.size(), 20);
    const int columns = FMWVisualPageGrid::columnsFor(f.grid.viewport()->width()).first;
    EXPECT_GE(columns, 3);
    // A far page is never asked for.
    const FMWThumbnailKey far = f.grid.cellAt(59).thumbnailKey();
    EXPECT_FALSE(f.store.isInFlight(far));
    EXPECT_FALSE(f.store.image(far).has_value());
    ASSERT_TRUE(test::waitFor(
        [&] {
            return std::all_of(painted.begin(), painted.end(),
                               [&](int page) { return f.store.image(f.grid.cellAt(page).thumbnailKey()).has_value(); });
        },
        30000));
    // Rotation is a drawing turn: no new key, no render.
    const int revision = f.store.revision();
    f.grid.setRotations({{0, 90}});
    f.grid.repaint();
    EXPECT_EQ(f.store.revision(), revision);
    EXPECT_FALSE(f.store.isInFlight(f.grid.cellAt(0).thumbnailKey()));
}

TEST(ThumbnailKeys, ColumnsFitBetweenTheirBounds)
{
    struct Case {
        int width, count, column;
    };
    // The cases agree with this sum: count is the width divided by 154, rounded down but at least
    // 1, and the column is width / count - 12, rounded down and at most 172. So 1000 gives 6
    // columns of 154, and 600 gives 3 columns held at 172 instead of 188. At 100 the single column
    // shrinks to 88.
    for (const Case& c : {Case{154, 1, 142}, Case{308, 2, 142}, Case{600, 3, 172}, Case{100, 1, 88}, Case{1000, 6, 154},
                          Case{1086, 7, 143}}) {
        const auto [count, column] = FMWVisualPageGrid::columnsFor(c.width);
        EXPECT_EQ(count, c.count) << c.width;
        EXPECT_EQ(column, c.column) << c.width;
    }
}

} // namespace
