#include "pdf/core/PdfPageGeometryMapping.h"

#include "StampRendering.h"

using namespace tolvane;
using namespace tolvane::test;

namespace {

PdfPageGeometry page(int rotation, QRectF media = QRectF(10, 20, 600, 800), std::optional<QRectF> crop = {})
{
    PdfPageGeometry g;
    g.mediaBox = media;
    g.cropBox = crop.value_or(media);
    g.rotation = rotation;
    return g;
}

} // namespace

TEST(PageGeometry, ClampCutsTheSizeFirstThenMovesTheOrigin)
{
    const QRectF bounds(0, 0, 100, 200);
    struct Case {
        QRectF rect;
        QRectF expected;
    } cases[] = {
        {QRectF(10, 20, 30, 40), QRectF(10, 20, 30, 40)}, // inside: unchanged
        {QRectF(40, 60, -30, -40), QRectF(10, 20, 30, 40)}, // standardised first
        {QRectF(-500, 20, 200, 40), QRectF(0, 20, 100, 40)}, // twice as wide: the bounds' extent
        {QRectF(300, 20, 200, 40), QRectF(0, 20, 100, 40)},
        {QRectF(150, 20, 30, 40), QRectF(70, 20, 30, 40)}, // to the right: shifted back, size kept
        {QRectF(10, -50, 30, 400), QRectF(10, 0, 30, 200)},
    };
    for (const Case& c : cases)
        expectNearRect(clampRect(c.rect, bounds), c.expected);
}

TEST(PageGeometry, NormalizedFractionsRoundTripAtEveryRotationForBothBoxes)
{
    const QRectF crop(60, 100, 300, 400);
    for (int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        const PdfPageGeometry g = page(rotation, QRectF(10, 20, 600, 800), crop);
        for (PdfDisplayBox box : {PdfDisplayBox::media, PdfDisplayBox::crop}) {
            const QRectF bounds = pageBoxBounds(g, box);
            expectNearRect(pageRectToNormalized(g, box, bounds), QRectF(0, 0, 1, 1));
            const QRectF inside(bounds.x() + 12.5, bounds.y() + 40, 100.25, 60);
            const QRectF fractions = pageRectToNormalized(g, box, inside);
            expectNearRect(normalizedRectToPage(g, box, fractions), inside, 1e-9);
            // Too large: clamped into the box.
            expectNearRect(normalizedRectToPage(g, box, QRectF(0.5, 0.5, 1, 1)), bounds);
        }
    }
}

TEST(PageGeometry, FractionsFollowTheDisplayedOrientation)
{
    // A rectangle at the page's top left (in page space) is at the displayed top right after a
    // quarter turn clockwise: near x = 1, near the top (fractions count from the bottom).
    const PdfPageGeometry g = page(90, QRectF(0, 0, 600, 800));
    const QRectF n = pageRectToNormalized(g, PdfDisplayBox::media, QRectF(0, 700, 60, 100));
    expectNearRect(n, QRectF(700.0 / 800, 1 - 60.0 / 600, 100.0 / 800, 60.0 / 600));
    // Outside the box the fractions are not clamped.
    EXPECT_LT(pageRectToNormalized(g, PdfDisplayBox::media, QRectF(-100, -100, 50, 50)).x(), 0);
}

TEST(PageGeometry, DegenerateBoxesGiveTheWholeBoxOrZeroSizes)
{
    const PdfPageGeometry flat = page(0, QRectF(0, 0, 600, 0));
    expectNearRect(pageRectToNormalized(flat, PdfDisplayBox::media, QRectF(1, 2, 3, 4)), QRectF(0, 0, 1, 1));
    EXPECT_EQ(normalizedRectToPage(flat, PdfDisplayBox::media, QRectF(0, 0, 1, 1)).height(), 0);
    // A crop box that misses the media box leaves no box to show.
    const PdfPageGeometry missing = page(90, QRectF(0, 0, 600, 800), QRectF(700, 900, 50, 50));
    EXPECT_TRUE(pageBoxBounds(missing, PdfDisplayBox::crop).isEmpty());
    expectNearRect(pageRectToNormalized(missing, PdfDisplayBox::crop, QRectF(1, 2, 3, 4)), QRectF(0, 0, 1, 1));
    // A crop box larger than the media box is clipped to it.
    const PdfPageGeometry large = page(0, QRectF(0, 0, 600, 800), QRectF(-50, -50, 1000, 1000));
    EXPECT_EQ(pageBoxBounds(large, PdfDisplayBox::crop), QRectF(0, 0, 600, 800));
}
