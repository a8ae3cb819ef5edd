/*
 * Tests the controls around the page views: the selection toolbar, the large preview and the zoom
 * toolbar. The toolbar works on a selection state shared with the test, so a click can be checked
 * both in the state and in the text shown. The preview tests feed in page geometry directly and
 * compare the computed sizes, so they need no PDF on disk.
 */
#include "kit/KitLabel.h"
#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWPageThumbnails.h"
#include "pdf/ui/home/FMWPageViews.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

TEST(SelectionToolbar, QuickSelectionsRangesAndTheStickyError)
{
    // Five pages, so the range field accepts 1 to 5 while the state stores 0 to 4.
    FMWPageSelectionState selection(5);
    int applied = 0;
    FMWPageSelectionToolbar toolbar(selection, [&] { ++applied; });
    toolbar.show();
    EXPECT_EQ(toolbar.badge()->text(), u"0 selected"_s);
    EXPECT_EQ(toolbar.badge()->accessibleName(), u"0 pages selected"_s);
    EXPECT_FALSE(toolbar.errorLine()->isVisible());
    EXPECT_FALSE(toolbar.summaryLine()->isVisible());

    struct Step {
        QString button;
        QString summary;
    };
    for (const Step& step :
         {Step{u"All"_s, u"Pages 1–5"_s}, Step{u"Odd"_s, u"Pages 1, 3, 5"_s}, Step{u"Even"_s, u"Pages 2, 4"_s}}) {
        toolbar.button(step.button)->click();
        EXPECT_TRUE(toolbar.summaryLine()->isVisible()) << step.button.toStdString();
        EXPECT_EQ(toolbar.summaryLine()->text(), step.summary);
    }
    EXPECT_EQ(toolbar.badge()->text(), u"2 selected"_s);
    toolbar.button(u"Clear"_s)->click();
    EXPECT_TRUE(selection.selected().isEmpty());
    EXPECT_FALSE(toolbar.summaryLine()->isVisible());

    // Return applies; the text stays; a second apply reports again.
    QTest::keyClicks(toolbar.rangeField(), u"1-3,5"_s);
    QTest::keyClick(toolbar.rangeField(), Qt::Key_Return);
    // The text "1-3,5" becomes the zero-based pages 0, 1, 2 and 4, and the focus moves to the
    // first of them.
    EXPECT_EQ(selection.selected(), QSet<int>({0, 1, 2, 4}));
    EXPECT_EQ(selection.focusedPage(), 0);
    EXPECT_EQ(applied, 1);
    toolbar.button(u"Apply Range"_s)->click();
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(toolbar.rangeText(), u"1-3,5"_s);

    // A bad range keeps the selection and shows the error until a range applies.
    toolbar.setRangeText(u"9"_s);
    // Page 9 does not exist in five pages, so the whole entry is refused: no callback and no
    // partial selection.
    toolbar.button(u"Apply Range"_s)->click();
    EXPECT_EQ(applied, 2);
    EXPECT_TRUE(toolbar.rangeIsInvalid());
    EXPECT_EQ(selection.selected(), QSet<int>({0, 1, 2, 4}));
    EXPECT_TRUE(toolbar.errorLine()->isVisible());
    EXPECT_EQ(toolbar.errorLine()->message(), u"Enter valid page numbers within this document."_s);
    // The error takes the place of the summary, although pages are still selected.
    EXPECT_FALSE(toolbar.summaryLine()->isVisible());
    // The quick buttons still work, but the error describes the text in the field, so it stays
    // until a range has been applied.
    toolbar.button(u"All"_s)->click();
    EXPECT_EQ(selection.selected().size(), 5);
    EXPECT_TRUE(toolbar.errorLine()->isVisible());
    toolbar.setRangeText(u"2"_s);
    toolbar.applyRange();
    EXPECT_FALSE(toolbar.errorLine()->isVisible());
    EXPECT_EQ(toolbar.summaryLine()->text(), u"Pages 2"_s);
    EXPECT_EQ(applied, 3);

    FMWPageSelectionState none(0);
    // Built without a callback, which must be allowed.
    FMWPageSelectionToolbar empty(none);
    empty.button(u"All"_s)->click();
    EXPECT_TRUE(none.selected().isEmpty());
    empty.applyRange(); // no pages: invalid, no call
    EXPECT_TRUE(empty.rangeIsInvalid());
}

TEST(LargePreview, SizesFollowTheAreaRotationAndZoom)
{
    struct Case {
        QSizeF area;
        QSizeF page;
        int pageRotation;
        int delta;
        double zoom;
        // The size on screen after the turn, and below it the size of the page before the turn is
        // drawn. A quarter turn swaps width and height between the two.
        QSizeF shown;
        QSizeF unturned;
    };
    const QSizeF letter(612, 792);
    // The area loses 36 on each side length, so 636 × 828 leaves 600 × 792. An upright Letter page
    // is limited by width: 600 / 612 gives a height of about 776.5. Turned on its side it is 792
    // wide, and 600 / 792 gives about 463.6.
    const double tall = 792 * (600.0 / 612);
    const double wide = 612 * (600.0 / 792);
    // Zoom multiplies after the fit, so 2.0 doubles both sides. In the fourth case 90 + 270 is a
    // full turn, so the page is shown upright, but the 270 drawn by the view still swaps the
    // unturned size.
    const Case cases[] = {
        {{636, 828}, letter, 0, 0, 1.0, {600, tall}, {600, tall}},
        {{636, 828}, letter, 0, 90, 1.0, {600, wide}, {wide, 600}},
        {{636, 828}, letter, 0, -90, 1.0, {600, wide}, {wide, 600}},
        {{636, 828}, letter, 90, 270, 1.0, {600, tall}, {tall, 600}}, // measured upright: both turns cancel
        {{636, 828}, letter, 90, 0, 1.0, {600, wide}, {600, wide}},
        {{636, 828}, letter, 0, 180, 2.0, {1200, 2 * tall}, {1200, 2 * tall}},
        {{100, 100}, {180, 220}, 0, 0, 1.0, {180, 220}, {180, 220}}, // the floor of 180 × 220
        {{636, 828}, {0, 0}, 0, 90, 1.0, {600, 792}, {792, 600}}, // a page without area takes the room
    };
    for (const Case& c : cases) {
        const auto sizes = FMWLargePagePreview::sizesFor(c.area, c.page, c.pageRotation, c.delta, c.zoom);
        SCOPED_TRACE(testing::Message() << c.pageRotation << "/" << c.delta << " zoom " << c.zoom);
        EXPECT_NEAR(sizes.shown.width(), c.shown.width(), 1e-6);
        EXPECT_NEAR(sizes.shown.height(), c.shown.height(), 1e-6);
        EXPECT_NEAR(sizes.unturned.width(), c.unturned.width(), 1e-6);
        EXPECT_NEAR(sizes.unturned.height(), c.unturned.height(), 1e-6);
    }
}

TEST(LargePreview, OutOfRangePagesShowTheFailureLook)
{
    FMWThumbnailRenderer renderer(1);
    FMWThumbnailStore store(renderer);
    FMWLargePagePreview preview(store);
    PdfPageGeometry letter;
    letter.mediaBox = QRectF(0, 0, 612, 792);
    letter.cropBox = QRectF(0, 0, 612, 792);
    // The file does not exist. The layout comes from the two geometries given here, so the card
    // has its size without a rendered image.
    preview.setDocument({QUrl::fromLocalFile(u"/nowhere.pdf"_s), {}}, {letter, letter});
    preview.resize(636, 828);
    preview.show();
    EXPECT_TRUE(preview.showsPage());
    EXPECT_TRUE(preview.scrollArea()->isVisible());
    EXPECT_EQ(preview.pageCard()->size(), QSizeF(600, 792 * 600.0 / 612).toSize());
    // The image is asked for at 1600 × 2000, not at the card size of 600 × 776.
    EXPECT_EQ(preview.thumbnail()->thumbnailKey().pixelWidth, 1600);
    EXPECT_EQ(preview.thumbnail()->thumbnailKey().pixelHeight, 2000);
    preview.setZoom(2.0);
    QApplication::processEvents();
    EXPECT_GT(preview.scrollArea()->widget()->width(), preview.scrollArea()->viewport()->width());
    // The document has two pages, so these are the indexes just outside it on either side. The
    // name is still index + 1, which gives page 0 and page 3.
    for (int index : {-1, 2}) {
        preview.setPageIndex(index);
        EXPECT_FALSE(preview.showsPage());
        EXPECT_FALSE(preview.scrollArea()->isVisible());
        EXPECT_EQ(preview.accessibleName(), u"Large preview of page "_s + QString::number(index + 1));
    }
    // A crop box outside the media box measures as the media box.
    PdfPageGeometry apart = letter;
    // The box starts at x = 700, beyond the media box width of 612, so the two share no area. Its
    // square shape would give a different height from the one expected below.
    apart.cropBox = QRectF(700, 900, 50, 50);
    preview.setDocument({QUrl::fromLocalFile(u"/nowhere.pdf"_s), {}}, {apart});
    preview.setPageIndex(0);
    // The zoom of 2.0 from above is still set and would double the height.
    preview.setZoom(1.0);
    EXPECT_NEAR(preview.currentSizes().shown.height(), 792 * 600.0 / 612, 1e-6);
}

TEST(ZoomToolbar, StepsClampAndLabel)
{
    FMWZoomToolbar toolbar(1.0, 0.5, 3.0);
    QList<double> seen;
    QObject::connect(&toolbar, &FMWZoomToolbar::zoomChanged, [&](double z) { seen << z; });
    EXPECT_EQ(toolbar.percentText(), u"100%"_s);
    for (int i = 0; i < 4; ++i)
        toolbar.zoomInButton()->click();
    // Four steps of 0.2 add up to slightly less than 1.8 in floating point, and the label cuts off
    // the fraction instead of rounding.
    EXPECT_EQ(toolbar.percentText(), u"179%"_s); // just below 1.8
    toolbar.fitButton()->click();
    QStringList outs;
    for (int i = 0; i < 3; ++i) {
        toolbar.zoomOutButton()->click();
        outs << toolbar.percentText();
    }
    // The third step would reach 40%, below the lower bound of 0.5, so it stops at 50%.
    EXPECT_EQ(outs, QStringList({u"80%"_s, u"60%"_s, u"50%"_s}));
    toolbar.setZoom(2.9);
    toolbar.zoomInButton()->click();
    toolbar.zoomInButton()->click();
    EXPECT_DOUBLE_EQ(toolbar.zoom(), 3.0);
    // 4 clicks in, 1 on Fit, 3 out and 2 in make 10; setZoom() adds none, so only clicks send the
    // signal here.
    EXPECT_EQ(seen.size(), 10); // a click at a limit still reports
    FMWZoomToolbar narrow(0.3, 0.5, 0.8);
    narrow.fitButton()->click();
    EXPECT_DOUBLE_EQ(narrow.zoom(), 1.0); // "Fit" ignores the bounds
    // NaN has no whole percentage, so the label shows a dash in place of the number.
    EXPECT_EQ(FMWZoomToolbar::percentText(std::numeric_limits<double>::quiet_NaN()), u"–%"_s);
}

} // namespace
