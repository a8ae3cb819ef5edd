/*
 * Checks watermarking from the configuration rules through layout to the pixels of the written
 * PDF. The first tests call validation, page resolution, layout and content loading directly; the
 * later ones write a file with writeWatermarkedPDF, render it and look for red marks. Two helpers
 * supply a document of mixed page shapes and a red text configuration that tests adjust.
 * Placements use page space with the origin at the lower left, while rendered images count y
 * downwards, so expected image rows are the page height minus the upper edge of the placement.
 */
#include "pdf/core/PdfWatermark.h"

#include "PdfTestSupport.h"
#include "StampRendering.h"
#include "TestSupport.h"

using namespace tolvane;
using namespace tolvane::test;

namespace {

using Kind = VaraVadidEdodError::Kind;

// Page 0 is plain, page 1 is turned by 90 degrees and page 2 shows only a 300 × 400 area at (100,
// 100). Tests address the pages by these indices, so keep the order.
PdfDocument mixedDocument()
{
    using pdfSamples::PageSpec;
    return pdfSamples::buildDocument({PageSpec{}, PageSpec{{612, 792}, 90, {}, QStringLiteral("Turned")},
                                      PageSpec{{612, 792}, 0, QRectF(100, 100, 300, 400), QStringLiteral("Cropped")}});
}

// Valid as it stands, so a test can spoil one value and know which check answered. Opaque red
// matters because the drawing tests find the marks with isRed. The mode stays at its default, so a
// test that wants tiles sets it itself.
FMWWatermarkConfiguration textConfiguration(const QString& text = QStringLiteral("DRAFT"))
{
    FMWWatermarkConfiguration c;
    c.content = FMWWatermarkContent::makeText(text);
    c.fontSize = 48;
    c.color = FMWRGBAColor{1, 0, 0, 1};
    c.horizontalRepetitions = 3;
    c.verticalRepetitions = 4;
    c.horizontalSpacing = c.verticalSpacing = 24;
    return c;
}

} // namespace

// Each case changes a fresh valid configuration. Where a case spoils values of two checks, the
// expected sentence belongs to the earlier one, which pins the order opacity and rotation, colour,
// font size, tiles. The placement cases spoil nothing else, so they do not pin when placement is
// checked.
TEST(Watermark, ValidationReportsTheFirstFailingCheckInOrder)
{
    // NaN compares false with every number, so a range test written as "below the minimum or above
    // the maximum" would let it through. The rotation and placement cases require it to be
    // refused.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QString opacity = QStringLiteral("Choose valid watermark opacity and rotation values.");
    const QString colour = QStringLiteral("Choose a valid watermark colour.");
    const QString font = QStringLiteral("Choose a valid watermark font size.");
    const QString tiles = QStringLiteral("Choose valid watermark repetition and spacing values.");
    const QString placement = QStringLiteral("Choose a valid watermark placement.");
    struct Case {
        std::function<void(FMWWatermarkConfiguration&)> change;
        QString sentence; // empty: passes
    } cases[] = {
        {[](auto& c) {
             // Both limits are inclusive: 1.0 passes here, while 1.01 is refused in the next case.
             c.opacity = 1.0, c.color = {1, 1, 1, 1};
         },
         {}},
        {[](auto& c) { c.opacity = 1.01, c.color.red = -1; }, opacity},
        {[&](auto& c) { c.rotationDegrees = nan; }, opacity},
        {[](auto& c) { c.color.red = -0.1, c.fontSize = 0; }, colour},
        {[](auto& c) { c.fontSize = 0, c.mode = FMWWatermarkMode::tiled, c.verticalRepetitions = 0; }, font},
        {[](auto& c) { c.content = FMWWatermarkContent::makeImage(QUrl()), c.fontSize = 0; }, {}},
        {[](auto& c) { c.mode = FMWWatermarkMode::tiled, c.horizontalSpacing = -1; }, tiles},
        {[](auto& c) { c.horizontalSpacing = -1; }, {}}, // spacing only matters when tiled
        {[](auto& c) {
             c.pagePlacements.insert(0, {QRectF(0, 0, 0, 10), std::nullopt});
         },
         placement},
        {[&](auto& c) {
             c.defaultPlacement = FMWWatermarkPlacement{QRectF(0, 0, 10, 10), nan};
         },
         placement},
        {[](auto& c) {
             // Negative sides pass because the rectangle still covers an area, from (5, 5) to (10,
             // 10), unlike the zero width two cases above.
             c.defaultPlacement = FMWWatermarkPlacement{QRectF(10, 10, -5, -5), 30.0};
         },
         {}},
    };
    for (const Case& test : cases) {
        FMWWatermarkConfiguration c = textConfiguration();
        test.change(c);
        if (test.sentence.isEmpty())
            EXPECT_NO_THROW(validateWatermarkConfiguration(c));
        else
            EXPECT_TRUE(
                failsWith([&] { validateWatermarkConfiguration(c); }, VaraVadidEdodError::unknown(test.sentence)))
                << qPrintable(test.sentence);
    }
}

// One configuration starts with several faults, which are then removed one by one, so each refusal
// shows which check comes next: page indices, then opacity, then blank text. All attempts share
// one output path, so a single look at the folder covers them all.
TEST(Watermark, PagesAreCheckedBeforeTheConfigurationAndTheTextAfterIt)
{
    const PdfDocument document = pdfSamples::numberedDocument(5);
    const QString folder = makeTempFolder(QStringLiteral("Watermark"));
    const QString out = folder + QStringLiteral("/out.pdf");
    // No set means all pages, but an empty set is refused rather than read as none or all. Indices
    // count from zero, so 3 is already past the end of three pages.
    EXPECT_EQ(resolveWatermarkPages(std::nullopt, 3), (QSet<int>{0, 1, 2}));
    EXPECT_TRUE(failsWithKind([&] { resolveWatermarkPages(QSet<int>{}, 3); }, Kind::invalidPageRange));
    EXPECT_TRUE(failsWithKind([&] { resolveWatermarkPages(QSet<int>{3}, 3); }, Kind::invalidPageRange));

    FMWWatermarkConfiguration c = textConfiguration(QStringLiteral(" \n\t "));
    c.affectedPageIndices = QSet<int>{0};
    c.pagePlacements.insert(10, {QRectF(0, 0, 10, 10), std::nullopt}); // not affected, still refused
    EXPECT_TRUE(failsWithKind([&] { writeWatermarkedPDF(document, c, out); }, Kind::invalidPageRange));
    c.pagePlacements.clear();
    c.opacity = 2;
    EXPECT_TRUE(
        failsWith([&] { writeWatermarkedPDF(document, c, out); },
                  VaraVadidEdodError::unknown(QStringLiteral("Choose valid watermark opacity and rotation values."))));
    c.opacity = 1;
    EXPECT_TRUE(failsWith([&] { writeWatermarkedPDF(document, c, out); },
                          VaraVadidEdodError::unknown(QStringLiteral("Enter watermark text."))));
    EXPECT_TRUE(failsWithKind([&] { writeWatermarkedPDF(PdfDocument::makeEmpty(), textConfiguration(), out); },
                              Kind::damagedPDF));
    // A picture that claims more pixels than any image may have is refused before it is decoded.
    const QString bomb = makeTempFolder(QStringLiteral("WatermarkBomb")) + QStringLiteral("/bomb.png");
    writeBytes(bomb, pixelBombPng());
    FMWWatermarkConfiguration picture = textConfiguration();
    picture.content = FMWWatermarkContent::makeImage(QUrl::fromLocalFile(bomb));
    EXPECT_TRUE(failsWithKind([&] { writeWatermarkedPDF(document, picture, out); }, Kind::unsupportedFile));
    // A placement entirely off the page; one that overlaps the edge is fine.
    c = textConfiguration();
    // x runs from 700 to 750 on a page 612 wide, so no part of the mark could show.
    c.defaultPlacement = FMWWatermarkPlacement{QRectF(700, 100, 50, 50), std::nullopt};
    EXPECT_TRUE(
        failsWith([&] { writeWatermarkedPDF(document, c, out); },
                  VaraVadidEdodError::unknown(QStringLiteral("A watermark placement is outside its PDF page."))));
    EXPECT_TRUE(entriesOf(folder).isEmpty());
    // x now runs from 590 to 640, so a strip 22 points wide lies on the page, which is enough.
    c.defaultPlacement = FMWWatermarkPlacement{QRectF(590, 100, 50, 50), std::nullopt};
    EXPECT_NO_THROW(writeWatermarkedPDF(document, c, out));
    EXPECT_EQ(countPdfPages(out), 5);
}

TEST(Watermark, LayoutFitsCentresAndTiles)
{
    const FMWWatermarkConfiguration c = textConfiguration();
    const QRectF letter(0, 0, 612, 792);
    const QSizeF text(200, 50);
    // The 4:1 text is fitted to 48% of the page width: 612 × 0.48 = 293.76, and a quarter of that
    // is 73.44. Centring gives x = (612 − 293.76) / 2 = 159.12 and y = (792 − 73.44) / 2 = 359.28.
    expectNearRect(watermarkPlacements(FMWWatermarkMode::single, std::nullopt, c, text, letter).value(0).rect,
                   QRectF(159.12, 359.28, 293.76, 73.44));
    const auto tiles = watermarkPlacements(FMWWatermarkMode::tiled, std::nullopt, c, text, letter);
    ASSERT_EQ(tiles.size(), 12);
    // A tile takes 22% of the page width, 134.64 × 33.66. Three columns and two gaps of 24 span
    // 451.92, four rows and three gaps span 206.64, and centring that block puts its corner at
    // (80.04, 292.68).
    expectNearRect(tiles.first().rect, QRectF(80.04, 292.68, 134.64, 33.66));
    EXPECT_NEAR(tiles.last().rect.right() - tiles.first().rect.left(), 451.92, 1e-9);
    EXPECT_NEAR(tiles.last().rect.bottom() - tiles.first().rect.top(), 206.64, 1e-9);

    const FMWWatermarkPlacement placed{QRectF(50, 60, 100, 40), 15.0};
    const auto grid = watermarkPlacements(FMWWatermarkMode::tiled, placed, c, text, letter);
    ASSERT_EQ(grid.size(), 12);
    // A given placement is the first tile and the grid grows from it, row by row. Index 2 is
    // column 2 of row 0, x = 50 + 2 × (100 + 24) = 298; index 11 is column 2 of row 3, y = 60 + 3
    // × (40 + 24) = 252.
    EXPECT_EQ(grid[2].rect, QRectF(298, 60, 100, 40));
    EXPECT_EQ(grid[11].rect, QRectF(298, 252, 100, 40));
    EXPECT_EQ(grid[11].rotationDegrees, 15.0);
    EXPECT_EQ(aspectFitSize(QSizeF(0, 10), 100, 100), QSizeF(0, 0));
    EXPECT_EQ(aspectFitSize(QSizeF(10, 10), 100, 50), QSizeF(50, 50));
}

TEST(Watermark, TextIsMeasuredInTheFontItIsDrawnIn)
{
    FMWWatermarkConfiguration c = textConfiguration(QStringLiteral("  Confidential \n"));
    const WatermarkContent at48 = loadWatermarkContent(c);
    EXPECT_EQ(at48.text, QStringLiteral("Confidential"));
    c.fontSize = 24;
    const WatermarkContent at24 = loadWatermarkContent(c);
    EXPECT_NEAR(at48.size.width() / at24.size.width(), 2.0, 0.1);
    c.fontSize = 24.5; // fractional sizes are kept
    EXPECT_GT(loadWatermarkContent(c).size.width(), at24.size.width());
    c.fontWeight = FMWWatermarkFontWeight::bold;
    EXPECT_EQ(loadWatermarkContent(c).font.weight(), QFont::Bold);
    // QFont::family() returns the name that was asked for even if no such font exists, so the
    // check below passes only if the loader itself replaces an unknown family.
    c.fontName = QStringLiteral("  No Such Font Family 123 ");
    EXPECT_NE(loadWatermarkContent(c).font.family(), QStringLiteral("No Such Font Family 123"));
}

TEST(Watermark, DrawnWhereThePlacementSaysOnTurnedAndCroppedPages)
{
    const QString folder = makeTempFolder(QStringLiteral("WatermarkDraw"));
    FMWWatermarkConfiguration c;
    // The picture has the same 2:1 shape as the placement, so fitting it leaves no margin and the
    // red area must match the whole rectangle.
    c.content = FMWWatermarkContent::makeImage(
        QUrl::fromLocalFile(solidPng(folder + QStringLiteral("/mark.png"), QSize(40, 20), Qt::red)));
    c.defaultPlacement = FMWWatermarkPlacement{QRectF(50, 50, 200, 100), std::nullopt};
    const QString out = folder + QStringLiteral("/out.pdf");
    writeWatermarkedPDF(mixedDocument(), c, out);

    // Page 2 is turned: its displayed page is 792 × 612, the placement counts from its lower left.
    for (int page : {0, 1}) {
        const QImage image = renderedPage(out, page);
        // The placement's upper edge is 150 above the bottom, so its image row is 792 − 150 = 642
        // on the first page and 612 − 150 = 462 on the turned one.
        expectAbout(markBounds(image, isRed), QRect(50, image.height() - 150, 200, 100));
    }
    // The cropped page keeps its visible area; the watermark lies in page space outside it here.
    const PdfDocument written = openPDF(out);
    EXPECT_EQ(written.pageGeometry(2).cropBox, QRectF(100, 100, 300, 400));
    EXPECT_EQ(written.pageGeometry(1).mediaBox, QRectF(0, 0, 792, 612));
}

TEST(Watermark, PositiveAnglesTurnClockwiseAndOnlyAffectedPagesAreMarked)
{
    const QString folder = makeTempFolder(QStringLiteral("WatermarkTurn"));
    FMWWatermarkConfiguration c;
    c.content = FMWWatermarkContent::makeImage(
        QUrl::fromLocalFile(solidPng(folder + QStringLiteral("/bar.png"), QSize(200, 10), Qt::red)));
    c.defaultPlacement = FMWWatermarkPlacement{QRectF(206, 296, 200, 10), std::nullopt}; // centred at (306, 301)
    c.affectedPageIndices = QSet<int>{0, 2};
    c.rotationDegrees = 45;
    const QString out = folder + QStringLiteral("/out.pdf");
    writeWatermarkedPDF(pdfSamples::numberedDocument(3), c, out);

    const QImage turned = renderedPage(out, 0);
    // The bar's half length of 100 at 45 degrees reaches about 71 pixels along each axis, so the
    // probe at (50, 50) lies on it. The one at (50, −50) would be red only if the bar had turned
    // the other way.
    const QPoint centre(306, 792 - 301);
    // Clockwise on the page: the right end goes down (y down in the image).
    EXPECT_TRUE(isRed(turned.pixelColor(centre + QPoint(50, 50))));
    EXPECT_FALSE(isRed(turned.pixelColor(centre + QPoint(50, -50))));
    EXPECT_TRUE(markBounds(renderedPage(out, 1), isRed).isEmpty());
    EXPECT_FALSE(markBounds(renderedPage(out, 2), isRed).isEmpty());
    QByteArray report;
    // The structure check runs only where qpdf is installed; elsewhere the test passes without it.
    if (haveProgram(QStringLiteral("qpdf"))) {
        EXPECT_EQ(runCommand(QStringLiteral("qpdf"), {QStringLiteral("--check"), out}, &report), 0)
            << report.constData();
    }
}

TEST(Watermark, TiledTextIsDrawnOnEveryTile)
{
    const QString folder = makeTempFolder(QStringLiteral("WatermarkTiles"));
    FMWWatermarkConfiguration c = textConfiguration(QStringLiteral("WWWW"));
    c.mode = FMWWatermarkMode::tiled;
    c.horizontalRepetitions = 2;
    c.verticalRepetitions = 2;
    c.fontSize = 60;
    c.fontWeight = FMWWatermarkFontWeight::bold;
    const QString out = folder + QStringLiteral("/out.pdf");
    writeWatermarkedPDF(pdfSamples::numberedDocument(1), c, out);
    const QImage image = renderedPage(out, 0);
    const auto items = watermarkPlacements(c.mode, std::nullopt, c, loadWatermarkContent(c).size,
                                           QRectF(0, 0, 612, 792));
    for (const WatermarkItem& item : items) {
        // In page space bottom() is the larger y and so the upper edge on the page, which makes
        // 792 − bottom() the image row where the tile starts.
        const QRect tile(qRound(item.rect.x()), qRound(792 - item.rect.bottom()), qRound(item.rect.width()),
                         qRound(item.rect.height()));
        const QRect drawn = markBounds(image.copy(tile), isRed);
        EXPECT_GT(drawn.width(), tile.width() / 2) << "tile at " << tile.x() << "," << tile.y();
    }
}
