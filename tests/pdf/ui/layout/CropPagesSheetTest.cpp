/*
 * Checks the crop sheet's model against small generated PDFs, and the geometry functions under it
 * without a file. The model tests load a document, change the selection, crop or scope, and read
 * the crop boxes, chips and canRun() straight back; the export tests then start a run and let it
 * settle or drain before they look at files and history. Page-space rectangles count y upward from
 * the lower-left corner while canvas rectangles count it downward, and many of the expected
 * numbers follow from that flip.
 */
#include "pdf/core/PdfPageOperations.h"
#include "pdf/ui/layout/CropGeometry.h"
#include "pdf/ui/layout/CropPagesSheetModel.h"

#include "LayoutTestSupport.h"

using namespace tolvane;
using namespace tolvane::cropGeometry;

namespace {

// EXPECT rather than ASSERT lets one failure report all the components that are off. A caller can
// widen the tolerance, as the rotated-page check does.
void expectRect(const QRectF& actual, const QRectF& expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

// Media box and crop box are equal and start at the origin, so the geometry tests depend on size
// and rotation alone.
PdfPageGeometry pageOf(QSizeF size, int rotation = 0)
{
    return {QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size), rotation};
}

class CropPagesSheetTest : public test::LayoutSheetTest {
protected:
    // Letter, then landscape letter, then letter turned 90°, then A4 with a crop box.
    std::unique_ptr<CropPagesSheetModel> loaded(const QString& name = QStringLiteral("Report.pdf"))
    {
        const QString file = writePdf(name,
                                      pdfSamples::buildDocument({
                                          {QSizeF(612, 792), 0, {}, {}},
                                          {QSizeF(792, 612), 0, {}, {}},
                                          {QSizeF(612, 792), 90, {}, {}},
                                          {QSizeF(595, 842), 0, QRectF(50, 60, 400, 500), {}},
                                      }));
        auto model = std::make_unique<CropPagesSheetModel>(*history, *jobs);
        model->setOutputFolder(output);
        // ASSERT_* needs a function returning void, so a failed load is reported here but does not
        // end the test.
        EXPECT_TRUE(load(model->loader(), file));
        return model;
    }
};

TEST_F(CropPagesSheetTest, AFreshFileFocusesPageOneAndTargetsEveryPage)
{
    auto model = loaded();
    EXPECT_EQ(model->currentPageIndex(), 0);
    // Focus and target are separate: page 1 alone is selected and has an entry, yet the default
    // scope counts all 4 pages.
    EXPECT_EQ(model->selection().selected(), QSet<int>{0});
    EXPECT_EQ(model->cropBoxes().keys(), QList<int>{0});
    EXPECT_EQ(model->targetedChipText(), QStringLiteral("4 pages targeted"));
    EXPECT_EQ(model->scopeChipText(), QStringLiteral("Exporting crops for all pages"));
    EXPECT_EQ(model->pageHeader(), QStringLiteral("Page 1 of 4"));
    EXPECT_TRUE(model->canRun());
    EXPECT_FALSE(model->isEncrypted());

    // Moving to a page without an entry shows its own crop box and stores nothing.
    model->selection().click(3, 0);
    expectRect(model->currentCropRect(), QRectF(50, 60, 400, 500));
    EXPECT_FALSE(model->cropBoxes().contains(3));
    EXPECT_EQ(model->originCaption(), QStringLiteral("X 50.0 · Y 60.0"));
}

TEST_F(CropPagesSheetTest, PresetsWorkOnTheMediaBox)
{
    auto model = loaded();
    model->selection().click(3, 0); // A4 595 × 842 with a smaller crop box
    // The same inset comes off all four sides of the media box, so the width is 595 − 28.35 =
    // 566.65. Starting from the page's own crop box would put the origin near (64, 74) instead.
    model->trimCrop();
    expectRect(
        model->currentCropRect(),
        QRectF(14.173228346456694, 14.173228346456694, 595 - 2 * 14.173228346456694, 842 - 2 * 14.173228346456694));
    // Keeps 80 % of both sides, 0.8 × 595 = 476 and 0.8 × 842 = 673.6, with a tenth left at either
    // end. It does not build on the trim before it.
    model->centreCrop();
    expectRect(model->currentCropRect(), QRectF(59.5, 84.2, 476, 673.6));
    // Reset means the whole media box; the 400 × 500 crop box the file came with does not return.
    model->resetCrop();
    expectRect(model->currentCropRect(), QRectF(0, 0, 595, 842));
    EXPECT_EQ(model->applyScope(), FMWVisualCropApplyScope::allPages);
}

TEST_F(CropPagesSheetTest, CopyingACropKeepsItsPlaceOnRotatedAndUnequalPages)
{
    auto model = loaded();
    // The top-left quarter of page 1 as displayed.
    model->setCurrentCropRect(QRectF(0, 396, 306, 396));
    // The crop travels as fractions of the displayed page, not as points: here the left half (0 to
    // 306 of 612) and the upper half (396 to 792 of 792).
    model->chooseAllPages();
    EXPECT_EQ(model->applyScope(), FMWVisualCropApplyScope::allPages);
    const QMap<int, QRectF> boxes = model->cropBoxes();
    expectRect(boxes[0], QRectF(0, 396, 306, 396));
    expectRect(boxes[1], QRectF(0, 306, 396, 306)); // landscape page: its own top-left quarter
    // Page 3 turns 90° clockwise: its displayed top-left quarter is the page-space lower-left quarter.
    const PdfPageGeometry rotated = model->page(2).value();
    // The canvas equals the displayed size of the turned page, so the scale is 1 and a quarter is
    // 396 × 306 at the origin.
    expectRect(canvasRect(rotated, boxes[2], QSizeF(792, 612)), QRectF(0, 0, 396, 306), 1e-3);
    // Half of 595 × 842, with y starting at 421. The media box is the measure, so this page's
    // smaller crop box plays no part.
    expectRect(boxes[3], QRectF(0, 421, 297.5, 421));

    model->selection().click(1, 0);
    // The plain click leaves page 2 alone selected and the modifier click adds page 4, hence the
    // indices 1 and 3.
    model->selection().click(3, kEditorCommandModifier);
    model->chooseSelectedPages();
    EXPECT_EQ(model->applyScope(), FMWVisualCropApplyScope::selectedPages);
    EXPECT_EQ(model->targetedChipText(), QStringLiteral("2 pages targeted"));
    EXPECT_EQ(model->targetCropRects()->keys(), (QList<int>{1, 3}));
    // Nothing selected: the export is disabled without a note.
    model->selection().setSelected({});
    // An empty selection yields no value rather than an empty map, and canRun() turns false with
    // it, although the crop on the current page is still judged valid.
    EXPECT_FALSE(model->targetCropRects());
    EXPECT_FALSE(model->canRun());
    EXPECT_TRUE(model->currentCropIsValid());
}

TEST_F(CropPagesSheetTest, TheFiftyPointRuleAndClamps)
{
    auto model = loaded();
    // Exactly 50 × 50 passes. It touches the upper right corner (562 + 50 = 612, 742 + 50 = 792),
    // so clamping leaves it alone.
    model->setCurrentCropRect(QRectF(562, 742, 50, 50));
    EXPECT_TRUE(model->currentCropIsValid());
    // One side under 50 is enough to fail, however long the other one is.
    model->setCurrentCropRect(QRectF(0, 0, 49.9, 300));
    EXPECT_FALSE(model->currentCropIsValid());
    EXPECT_FALSE(model->canRun());
    // Edits are clamped into the media box: too wide is capped, the origin moves back inside.
    model->setCurrentCropRect(QRectF(-20, 700, 5000, 200));
    // Size is settled before position: 5000 is capped to 612, which leaves 0 as the only x, and y
    // drops from 700 to 792 − 200 = 592 so that the height survives.
    expectRect(model->currentCropRect(), QRectF(0, 592, 612, 200));
    EXPECT_TRUE(model->canRun());
    // A small crop on another targeted page disables the export silently.
    model->selection().click(1, 0);
    model->setCurrentCropRect(QRectF(0, 0, 20, 20));
    model->selection().click(0, 0);
    EXPECT_TRUE(model->currentCropIsValid());
    // currentCropIsValid() judges page 1 alone, while canRun() also takes in the 20 × 20 crop left
    // on page 2.
    EXPECT_FALSE(model->canRun());
}

TEST_F(CropPagesSheetTest, ExportsTheCropBoxesUnderAFreeNameAndRecordsTheBaseName)
{
    // The temporary QFile creates an empty file and closes it at the end of the statement, so the
    // plain name is already taken when the run picks one.
    QFile(output + QStringLiteral("/Report-cropped.pdf")).open(QIODevice::WriteOnly);
    auto model = loaded();
    model->setCurrentCropRect(QRectF(100, 100, 300, 400));
    model->chooseCurrentPageOnly();
    EXPECT_EQ(model->targetedChipText(), QStringLiteral("1 page targeted"));
    model->startRun();
    // Read before the event loop turns, so startRun() has to enter this phase before it returns.
    EXPECT_EQ(model->phase(), VaraVadidEdodPhase::running(0.3, QStringLiteral("Cropping 1 pages…")));
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(success(*model));
    EXPECT_EQ(success(*model)->message, QStringLiteral("Cropped 1 page."));
    const QString written = output + QStringLiteral("/Report-cropped 2.pdf");
    EXPECT_EQ(success(*model)->outputURLs.first(), QUrl::fromLocalFile(written));
    const PdfDocument document = openPDF(written);
    // Cropping one page does not drop the others. Page 4 was not targeted and below still has the
    // crop box it was built with.
    ASSERT_EQ(document.pageCount(), 4);
    expectRect(document.pageGeometry(0).cropBox, QRectF(100, 100, 300, 400));
    expectRect(document.pageGeometry(3).cropBox, QRectF(50, 60, 400, 500));
    ASSERT_EQ(history->records().size(), 1);
    EXPECT_EQ(history->records().first().inputNames, QStringList{QStringLiteral("Report")});

    // Run Again starts over with the same folder.
    model->setZoom(2);
    model->runAgain();
    EXPECT_FALSE(model->loader().hasDocument());
    EXPECT_TRUE(model->cropBoxes().isEmpty());
    EXPECT_EQ(model->zoom(), 1.0);
    EXPECT_EQ(model->applyScope(), FMWVisualCropApplyScope::allPages);
    EXPECT_EQ(model->outputFolder(), output);
}

TEST_F(CropPagesSheetTest, ClosingDuringTheExportLeavesNothing)
{
    auto model = loaded();
    model->startRun();
    model.reset();
    // Draining has to come before the checks; until then a file or a record could still be on its
    // way.
    test::drainRuns(*jobs);
    EXPECT_TRUE(history->records().isEmpty());
    for (const QString& name : outputs())
        EXPECT_FALSE(name.endsWith(QStringLiteral(".partial"))) << name.toStdString();
}

TEST_F(CropPagesSheetTest, AnEncryptedFileShowsTheProtectionNote)
{
    auto model = std::make_unique<CropPagesSheetModel>(*history, *jobs);
    // load() is satisfied with a locked file. The document itself comes after setPassword() and
    // unlock(), in that order, and arrives later, hence the wait.
    ASSERT_TRUE(load(model->loader(),
                     writePdf(QStringLiteral("l.pdf"), pdfSamples::numberedDocument(1), QStringLiteral("pw"))));
    model->loader().setPassword(QStringLiteral("pw"));
    model->loader().unlock();
    ASSERT_TRUE(test::waitFor([&] { return model->loader().hasDocument(); }, 15000));
    // Unlocking does not clear the flag.
    EXPECT_TRUE(model->isEncrypted());
}

TEST(CropGeometry, CanvasFitsTheDisplayedPage)
{
    const QSizeF fitted = fittedCanvasSize(pageOf({612, 792}), QSizeF(700, 900), 1);
    // The width decides: 700 offered gives 668, and 668 × 792 / 612 is about 864.47, which stays
    // inside the offered height.
    EXPECT_NEAR(fitted.width(), 668, 1e-9);
    EXPECT_NEAR(fitted.height(), 864.5, 0.05);
    // Zoom multiplies the fitted size, 2 × 668, and may exceed the offer.
    EXPECT_NEAR(fittedCanvasSize(pageOf({612, 792}), QSizeF(700, 900), 2).width(), 1336, 1e-9);
    // A small offer still fits into at least 240 × 280; a turned page lies landscape.
    const QSizeF small = fittedCanvasSize(pageOf({612, 792}), QSizeF(100, 100), 1);
    // Here the height decides: 280 × 612 / 792 is about 216, narrower than the 240 allowed.
    EXPECT_NEAR(small.height(), 280, 1e-9);
    const QSizeF turned = fittedCanvasSize(pageOf({612, 792}, 90), QSizeF(1000, 1000), 1);
    EXPECT_GT(turned.width(), turned.height());
}

TEST(CropGeometry, PageAndCanvasSpaceMapBothWays)
{
    const PdfPageGeometry page = pageOf({600, 800});
    // The scale is 300 / 600 = 0.5. The top edge lies at 100 + 300 = 400 in page space, so the
    // canvas y is (800 − 400) × 0.5 = 200.
    expectRect(canvasRect(page, QRectF(100, 100, 200, 300), QSizeF(300, 400)), QRectF(50, 200, 100, 150));
    expectRect(pageRect(page, QRectF(50, 200, 100, 150), QSizeF(300, 400)), QRectF(100, 100, 200, 300));
    // On a page turned 90°, the canvas's top-left corner is the page's lower-left corner.
    const PdfPageGeometry turned = pageOf({600, 800}, 90);
    // The scale is 1 here, so only the axes swap: 40 across and 30 down on the canvas become 30
    // wide and 40 high on the page.
    expectRect(pageRect(turned, QRectF(0, 0, 40, 30), QSizeF(800, 600)), QRectF(0, 0, 30, 40));
    // An empty canvas writes the crop box; a degenerate page shows nothing.
    expectRect(pageRect(page, QRectF(1, 1, 5, 5), QSizeF(0, 0)), page.cropBox);
    // A page width of 0 would make the scale meaningless, so the answer is a null rectangle.
    EXPECT_TRUE(canvasRect(pageOf({0, 800}), QRectF(0, 0, 10, 10), QSizeF(300, 400)).isNull());
}

TEST(CropGeometry, HandlesKeepAMinimumAndGiveWayAtTheBorder)
{
    const QSizeF canvas(400, 400);
    const QRectF start(100, 100, 100, 100);
    // The dragged corner would reach 190, leaving 10; it stops at 200 − 24 = 176 while the
    // opposite corner stays put.
    expectRect(resized(Handle::topLeft, start, {90, 90}, canvas), QRectF(176, 176, 24, 24));
    expectRect(resized(Handle::right, start, {-500, 0}, canvas), QRectF(100, 100, 24, 100));
    // The top would go to −200, making the height 400. That height is kept and shifted to y = 0,
    // so the bottom edge moves from 200 to 400.
    expectRect(resized(Handle::top, start, {0, -300}, canvas), QRectF(100, 0, 100, 400));
    // Past the border the rectangle keeps its size and the opposite edge gives way.
    expectRect(resized(Handle::left, QRectF(10, 100, 100, 100), {-60, 0}, canvas), QRectF(0, 100, 160, 100));
    // A move keeps the size and clamps the origin, here to x = 400 − 100 = 300 and y = 0.
    expectRect(moved(start, {5000, -5000}, canvas), QRectF(300, 0, 100, 100));

    // Hit squares reach 6 beyond the circle; elsewhere inside moves, outside nothing.
    EXPECT_EQ(handleAt(start, {100 - 12, 100 - 12}), Handle::topLeft);
    // The handle sits at the middle of the bottom edge, (150, 200), so a point 12 below it still
    // counts although it is outside the rectangle.
    EXPECT_EQ(handleAt(start, {150, 200 + 12}), Handle::bottom);
    EXPECT_EQ(handleAt(start, {150, 150}), std::nullopt);
    EXPECT_EQ(spokenName(Handle::bottomRight), QStringLiteral("bottom right"));
}

} // namespace
