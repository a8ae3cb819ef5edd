/*
 * Checks how a watermark box travels between page space, where y grows upwards, and the preview
 * canvas, where y grows downwards. The geometry tests work on plain rectangles: canvas size,
 * mapping under rotation, dragging, tiling and clamping of typed values. The widget tests then
 * send mouse events and field signals, and collect through a callback the page rectangles that
 * come out. An edit reaches that callback once, when it ends, and an interaction that changes
 * nothing does not reach it.
 */
#include "pdf/core/FMWImagePreviewStore.h"
#include "pdf/core/PdfPageGeometryMapping.h"
#include "pdf/ui/annotate/FMWWatermarkPreview.h"

#include "AnnotateTestSupport.h"

#include <QLineEdit>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace tolvane;
using Handle = FMWWatermarkResizeHandle;

namespace {

// Without a crop box the media box stands in for it, so mappings through the crop box cover the
// whole page.
PdfPageGeometry pageOf(QRectF media, int rotation = 0, std::optional<QRectF> crop = std::nullopt)
{
    PdfPageGeometry page;
    page.mediaBox = media;
    page.cropBox = crop.value_or(media);
    page.rotation = rotation;
    return page;
}

TEST(WatermarkPreviewGeometryTest, TheCanvasFitsThePageAndZooms)
{
    const QSizeF portrait(612, 792);
    // The height is the limit here: 632 less a margin of 32 gives 600, and the width follows from
    // the page ratio, about 463.6.
    const QSizeF fitted = FMWWatermarkCanvasGeometry::canvasSize(QSizeF(1200, 632), portrait, 1);
    EXPECT_NEAR(fitted.height(), 600, 1e-9);
    EXPECT_NEAR(fitted.width() / fitted.height(), 612.0 / 792.0, 1e-9);
    // Zoom multiplies the fitted size, so the canvas may outgrow the space: 1200 high in a space
    // of 632.
    EXPECT_EQ(FMWWatermarkCanvasGeometry::canvasSize(QSizeF(1200, 632), portrait, 2), fitted * 2);
    // A tiny space: never below 240 × 280 before the page is fitted into it.
    const QSizeF tiny = FMWWatermarkCanvasGeometry::canvasSize(QSizeF(50, 50), portrait, 1);
    // In the 240 × 280 floor the height limits again (280 / 792 is less than 240 / 612). A page
    // without a size has no ratio to keep and gets the floor itself.
    EXPECT_NEAR(tiny.height(), 280, 1e-9);
    EXPECT_EQ(FMWWatermarkCanvasGeometry::canvasSize(QSizeF(50, 50), QSizeF(0, 0), 1), QSizeF(240, 280));
}

TEST(WatermarkPreviewGeometryTest, PageAndCanvasRoundTripAtEveryRotation)
{
    const QRectF media(0, 0, 600, 800);
    const QRectF crop(50, 100, 500, 600);
    const QRectF placement(120, 200, 200, 80);
    for (int rotation : {0, 90, 180, 270}) {
        const PdfPageGeometry page = pageOf(media, rotation, crop);
        // Mapping the crop box through the transform swaps its sides at 90 and 270 degrees: 500 ×
        // 600 is displayed as 600 × 500. The canvas must have the displayed shape.
        const QSizeF displayed = pageBoxTransform(page, PdfDisplayBox::crop).mapRect(crop).size();
        const FMWWatermarkCanvasGeometry g(page, displayed * 0.5);
        const QRectF shown = g.displayRect(placement);
        annotateTest::expectRectNear(g.pageRect(shown), placement, 1e-6);
        // The box shows the same fractions of the displayed crop box.
        const QRectF f = pageRectToNormalized(page, PdfDisplayBox::crop, placement);
        // Normalized y counts from the bottom, canvas y from the top, hence the 1 - bottom. At
        // rotation 0 the box has left 35 of 250 (0.14) and bottom 250 of 300, which gives 1/6 =
        // (200 - 100) / 600.
        EXPECT_NEAR(shown.left() / g.canvas().width(), f.x(), 1e-9) << rotation;
        EXPECT_NEAR(1 - shown.bottom() / g.canvas().height(), f.y(), 1e-9) << rotation;
    }
    // Moving right on screen moves along the page's shown x axis (page space y on a page turned by 90).
    const PdfPageGeometry turned = pageOf(media, 90);
    const FMWWatermarkCanvasGeometry g(turned, QSizeF(800, 600));
    const QRectF before = g.displayRect(placement);
    const QRectF after = g.pageRect(before.translated(40, 0));
    annotateTest::expectRectNear(pageRectToNormalized(turned, PdfDisplayBox::crop, after),
                                 pageRectToNormalized(turned, PdfDisplayBox::crop, placement).translated(40.0 / 800, 0),
                                 1e-9);
    // A canvas without area writes the whole crop box.
    EXPECT_EQ(FMWWatermarkCanvasGeometry(pageOf(media, 0, crop), QSizeF(0, 0)).pageRect(QRectF(1, 1, 5, 5)), crop);
}

TEST(WatermarkPreviewGeometryTest, DragsStayOnTheCanvasAndKeepTheMinimumSide)
{
    const FMWWatermarkCanvasGeometry g(pageOf(QRectF(0, 0, 600, 800)), QSizeF(300, 400));
    const QRectF start(100, 100, 80, 40);
    // A move keeps the size and stops at the border: 300 - 80 = 220.
    EXPECT_EQ(g.moved(start, QPointF(500, 0)), QRectF(220, 100, 80, 40));
    EXPECT_EQ(g.moved(start, QPointF(-500, -500)), QRectF(0, 0, 80, 40));
    // bottomRight up and left past the opposite corner: 24 × 24 with the top left kept.
    EXPECT_EQ(g.resized(Handle::bottomRight, start, QPointF(-200, -200)), QRectF(100, 100, 24, 24));
    // The corner opposite the handle is the anchor: (180, 140) stays, so the minimum side of 24
    // puts the top left at (156, 116).
    EXPECT_EQ(g.resized(Handle::topLeft, start, QPointF(200, 200)), QRectF(156, 116, 24, 24));
    // topLeft 100 past the left edge: the left edge stays at 0 and the box grows by the whole drag.
    const QRectF grown = g.resized(Handle::topLeft, start, QPointF(-200, 0));
    EXPECT_EQ(grown, QRectF(0, 100, 280, 40));
    EXPECT_EQ(g.resized(Handle::topRight, start, QPointF(10, -10)), QRectF(100, 90, 90, 50));
    EXPECT_EQ(g.resized(Handle::bottomLeft, start, QPointF(-10, 10)), QRectF(90, 100, 90, 50));
}

TEST(WatermarkPreviewGeometryTest, TilesRunRightAndUpFromTheBox)
{
    // Half a canvas point per page point. Spacing is given in page points and has to be scaled,
    // while the box is already in canvas points.
    const FMWWatermarkCanvasGeometry g(pageOf(QRectF(0, 0, 600, 800)), QSizeF(300, 400));
    FMWWatermarkPreviewStyle style;
    style.mode = FMWWatermarkMode::tiled;
    style.horizontalSpacing = 20;
    style.verticalSpacing = 40;
    const QRectF box(10, 300, 50, 20);
    const QList<QRectF> tiles = g.tileRects(box, style);
    // Tiles are listed row by row from the box. Index 3 opens the second row, so the default style
    // has 3 columns, and 12 tiles make 4 rows.
    ASSERT_EQ(tiles.size(), 12);
    EXPECT_EQ(tiles[0], box);
    EXPECT_EQ(tiles[1], QRectF(70, 300, 50, 20)); // gap 20 points = 10 canvas points
    EXPECT_EQ(tiles[3], QRectF(10, 260, 50, 20)); // one row up: 20 + 40 × 0.5
    style.horizontalRepetitions = style.verticalRepetitions = 1;
    EXPECT_EQ(g.tileRects(box, style), QList<QRectF>{box});
    // Zero repetitions in one direction empty the list, even with 1 in the other.
    style.horizontalRepetitions = 0;
    EXPECT_TRUE(g.tileRects(box, style).isEmpty());
    // This mode ignores the repetitions: the horizontal count is still 0, yet the box comes back.
    style.mode = FMWWatermarkMode::fullPage;
    EXPECT_EQ(g.tileRects(box, style), QList<QRectF>{box});
}

TEST(WatermarkPreviewGeometryTest, RectFieldsClampTheWholeRectangle)
{
    const QRectF bounds(0, 0, 600, 800);
    const QRectF rect(100, 100, 200, 50);
    // Component 2 is the width. It is cut to 600 first, and then x has to drop from 100 to 0 for
    // the rectangle to fit.
    EXPECT_EQ(FMWWatermarkRectFields::setRectComponent(rect, 2, 900, bounds), QRectF(0, 100, 600, 50));
    // A negative width is normalized: from x = 100 it reaches back to 50 and becomes 50 wide.
    EXPECT_EQ(FMWWatermarkRectFields::setRectComponent(rect, 2, -50, bounds), QRectF(50, 100, 50, 50));
    // Component 1 is y. The height is kept, so y stops at 800 - 50 = 750.
    EXPECT_EQ(FMWWatermarkRectFields::setRectComponent(rect, 1, 790, bounds), QRectF(100, 750, 200, 50));
    EXPECT_EQ(FMWWatermarkRectFields::setRectComponent(rect, 0, 12.5, bounds), QRectF(12.5, 100, 200, 50));
}

TEST(WatermarkPreviewCanvasTest, ADragWritesThePlacementOnceAtItsEnd)
{
    FMWThumbnailRenderer renderer(1);
    FMWThumbnailStore thumbnails(renderer);
    QThreadPool pool;
    FMWImagePreviewStore previews(pool);
    FMWWatermarkOverlayCanvas canvas(thumbnails, previews);
    const PdfPageGeometry page = pageOf(QRectF(0, 0, 600, 800));
    canvas.setPage({}, 0, page);
    canvas.setCanvasSize(QSizeF(300, 400));
    // At half scale the top is 400 - (300 + 100) / 2 = 200, since the upper page edge of the box
    // becomes its canvas top.
    canvas.setPdfRect(QRectF(100, 300, 200, 100)); // canvas (50, 200, 100, 50)
    QList<QRectF> commits;
    canvas.setOnCommit([&](const QRectF& rect) { commits.append(rect); });
    canvas.show();
    EXPECT_EQ(canvas.hitTest(QPointF(100, 225)).kind, FMWWatermarkHit::Kind::box);
    // This point is the box's own corner, where the handle wins over the box.
    EXPECT_EQ(canvas.hitTest(QPointF(150, 250)), (FMWWatermarkHit{FMWWatermarkHit::Kind::handle, Handle::bottomRight}));
    EXPECT_EQ(canvas.hitTest(QPointF(10, 10)).kind, FMWWatermarkHit::Kind::none);

    QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(100, 225));
    QTest::mouseMove(&canvas, QPoint(130, 215));
    // The offset counts from the press, not from the previous move: (40, -20) in total takes the
    // box from (50, 200) to (90, 180).
    QTest::mouseMove(&canvas, QPoint(140, 205));
    EXPECT_TRUE(commits.isEmpty());
    ASSERT_TRUE(canvas.liveRect());
    EXPECT_EQ(*canvas.liveRect(), QRectF(90, 180, 100, 50));
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(140, 205));
    ASSERT_EQ(commits.size(), 1);
    // Back in page points: x = 90 × 2 and y = (400 - 230) × 2 = 340, taken from the canvas bottom
    // of the box.
    annotateTest::expectRectNear(commits.first(), QRectF(180, 340, 200, 100));
    EXPECT_FALSE(canvas.liveRect());

    // A click without movement writes nothing; a handle drag resizes.
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(140, 205));
    EXPECT_EQ(commits.size(), 1);
    // (190, 230) is the bottom-right corner after the first drag. The canvas therefore has to keep
    // the committed placement itself, as the test does not set it again.
    QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(190, 230));
    QTest::mouseMove(&canvas, QPoint(210, 250));
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(210, 250));
    ASSERT_EQ(commits.size(), 2);
    // The handle moves by (20, 20), so the canvas box becomes 120 × 70 with its top left kept. Its
    // bottom at 250 gives y = (400 - 250) × 2 = 300.
    annotateTest::expectRectNear(commits.last(), QRectF(180, 300, 240, 140));
}

TEST(WatermarkPreviewCanvasTest, FieldsCommitOnlyEditedText)
{
    QList<QRectF> written;
    FMWWatermarkRectFields fields([&](const QRectF& rect) { written.append(rect); });
    fields.setRect(QRectF(12.96, 100, 200, 50), QRectF(0, 0, 600, 800));
    fields.show();
    QLineEdit* x = fields.fields()[0]->field();
    // The field shows a rounded value. Writing it back unedited would turn 12.96 into 13, which
    // the next check rules out.
    EXPECT_EQ(x->text(), QStringLiteral("13"));
    x->setFocus();
    emit x->editingFinished(); // focused and left untouched: nothing written
    EXPECT_TRUE(written.isEmpty());
    x->setText(QStringLiteral("40"));
    // setText() clears the modified flag of a QLineEdit, so it is set by hand to make the text
    // count as typed.
    x->setModified(true);
    emit x->editingFinished();
    ASSERT_EQ(written.size(), 1);
    // Only x comes from the text; the other three values are those passed to setRect.
    EXPECT_EQ(written.first(), QRectF(40, 100, 200, 50));
}

} // namespace
