/*
 * Checks the way of a signature from picture file to signed PDF: loading it, trimming its clear
 * edges, fading white out, stamping it onto pages and saving over a destination. The image tests
 * compare exact sizes and bytes. The stamping tests mostly write a PDF, render its pages back at
 * 72 dpi and look for blue or red marks. Placements are in points with y up while rendered images
 * have y down, so an expected image row is the page height minus y.
 */
#include "pdf/core/PdfSignatures.h"

#include "PdfTestSupport.h"
#include "StampRendering.h"
#include "TestSupport.h"

#include <QFile>
#include <QImageWriter>
#include <qpdf/QPDF.hh>
#include <sys/stat.h>

using namespace tolvane;
using namespace tolvane::test;

namespace {

using Kind = VaraVadidEdodError::Kind;

// QImage leaves new pixels uninitialised, so the image is cleared first. The second fill takes a
// raw 32-bit pixel value, not a colour to convert; callers here pass 0 and keep the image
// transparent.
QImage premultiplied(QSize size, QRgb fill)
{
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    if (fill)
        image.fill(fill);
    return image;
}

// One RGBA pixel of a normalised bitmap, bytes in memory order.
std::array<int, 4> bytesAt(const QImage& image, int x, int y)
{
    // This format stores four bytes per pixel as R, G, B, A on any byte order. constScanLine reads
    // them without detaching a shared image.
    const uchar* p = image.constScanLine(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// The bytes go in unconverted, so callers pass premultiplied values, with r, g and b no greater
// than a. White at alpha 100 is therefore 100, 100, 100, 100.
QImage onePixel(int r, int g, int b, int a)
{
    QImage image(1, 1, QImage::Format_RGBA8888_Premultiplied);
    uchar* p = image.scanLine(0);
    p[0] = static_cast<uchar>(r), p[1] = static_cast<uchar>(g), p[2] = static_cast<uchar>(b);
    p[3] = static_cast<uchar>(a);
    return image;
}

// Pages count from 0. The rectangle is in the page's own space, before the page's rotation is
// applied, and positive degrees turn the stamp counter-clockwise about the rectangle's centre.
SignaturePlacement placement(int page, QRectF rect, double degrees = 0)
{
    SignaturePlacement p;
    p.pageIndex = page;
    p.pdfRect = rect;
    p.rotationDegrees = degrees;
    return p;
}

// The size need not match the placement: a stamp is stretched to fill its rectangle, as the 40 ×
// 20 image in a 100 × 100 rectangle below shows.
QImage solid(QColor color, QSize size = QSize(40, 20))
{
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    image.fill(color);
    return image;
}

} // namespace

// The margin is clipped at the image's edge: a visible pixel at (0, 0) keeps columns and rows 0 to
// 4, so 5 × 5, while one at (50, 50) keeps 46 to 54, so 9 × 9.
TEST(SignatureImages, TrimKeepsAFourPixelMarginAroundVisiblePixels)
{
    const QImage clear = premultiplied(QSize(30, 30), 0);
    EXPECT_EQ(trimTransparentEdges(clear).cacheKey(), clear.cacheKey()); // the very image

    QImage corner = premultiplied(QSize(100, 100), 0);
    corner.setPixelColor(0, 0, QColor(0, 0, 0, 255));
    EXPECT_EQ(trimTransparentEdges(corner).size(), QSize(5, 5));

    QImage faint = premultiplied(QSize(100, 100), 0);
    // Only the alpha byte changes. Writing through scanLine also gives the image a new cache key,
    // so the comparison must read both keys after this write.
    faint.scanLine(50)[50 * 4 + 3] = 4; // alpha 4 is empty
    EXPECT_EQ(trimTransparentEdges(faint).cacheKey(), faint.cacheKey());
    faint.scanLine(50)[50 * 4 + 3] = 5; // alpha 5 is visible
    EXPECT_EQ(trimTransparentEdges(faint).size(), QSize(9, 9));

    const QImage full = solid(Qt::black, QSize(12, 7));
    // Visible pixels already reach all four edges, so nothing is cut and no margin is added
    // outside the image.
    const QImage whole = trimTransparentEdges(full);
    EXPECT_EQ(whole.size(), QSize(12, 7));
    EXPECT_EQ(whole.format(), QImage::Format_RGBA8888_Premultiplied);
}

TEST(SignatureImages, WhiteFadesOutByHowWhiteAPixelIs)
{
    // The expected bytes follow alpha × (255 − m) / (255 − Ti), with the factor capped at 1, m the
    // lowest unpremultiplied channel and fractions dropped. First row: m = 230 and Ti = 214, so
    // 255 × 25 / 41 gives alpha 155, and red becomes 230 × 155 / 255 = 139.
    struct Case {
        std::array<int, 4> in;
        // Levels outside the range must still give a usable Ti. −1 acts like 0 (Ti = 249), so 250
        // gets alpha 255 × 5 / 6 = 212; NaN acts like 0.6 (Ti = 102), so 178 gets 255 × 77 / 153 =
        // 128.
        double level;
        std::array<int, 4> out;
    } cases[] = {
        {{230, 240, 250, 255}, 0.16, {139, 145, 151, 155}},
        {{255, 255, 255, 255}, 0.16, {0, 0, 0, 0}},
        {{213, 255, 255, 255}, 0.16, {213, 255, 255, 255}}, // below Ti = 214: unchanged
        {{100, 100, 100, 100}, 0.16, {0, 0, 0, 0}}, // premultiplied white
        {{0, 0, 0, 0}, 0.16, {0, 0, 0, 0}},
        {{249, 249, 249, 255}, 0.0, {249, 249, 249, 255}}, // level 0: Ti = 249 keeps its alpha
        {{250, 250, 250, 255}, -1.0, {207, 207, 207, 212}},
        {{102, 102, 102, 255}, 0.6, {102, 102, 102, 255}}, // level 0.6: Ti = 102
        {{178, 178, 178, 255}, std::numeric_limits<double>::quiet_NaN(), {89, 89, 89, 128}},
    };
    for (const Case& c : cases) {
        const auto result = removeWhiteBackground(onePixel(c.in[0], c.in[1], c.in[2], c.in[3]), c.level);
        ASSERT_TRUE(result);
        EXPECT_EQ(bytesAt(*result, 0, 0), c.out) << c.in[0] << " at level " << c.level;
    }
}

TEST(SignatureImages, LoadsOnlyTheListedExtensionsThroughTheDecoder)
{
    const QString folder = makeTempFolder(QStringLiteral("SignatureLoad"));
    const QImage picture = pdfSamples::samplePicture(64, 32, true);
    // The format is passed explicitly because some names below have no extension or one that
    // contradicts the contents.
    auto saved = [&](const QString& name, const char* format) {
        const QString path = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(picture.save(path, format));
        return path;
    };
    // The upper-case extension must be accepted like a lower-case one.
    const auto loaded = loadSignatureImage(saved(QStringLiteral("Sig.PNG"), "PNG"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), QSize(64, 32));
    EXPECT_EQ(loaded->format(), QImage::Format_RGBA8888_Premultiplied);

    // Each of these holds a readable picture, so it is the name that gets it refused. In
    // "sig.webp.gif" the last extension decides, not the one before it.
    QStringList refused{saved(QStringLiteral("sig.bmp"), "BMP"), saved(QStringLiteral("sig"), "PNG"),
                        saved(QStringLiteral("sig.webp.gif"), "PNG")};
    writeBytes(folder + QStringLiteral("/junk.png"), "not a picture at all");
    // The file is tiny but its header claims 100000 × 100000 pixels; it must end in the same
    // refusal as junk, not in an attempt to hold that picture.
    writeBytes(folder + QStringLiteral("/bomb.png"), pixelBombPng());
    refused << folder + QStringLiteral("/junk.png") << folder + QStringLiteral("/bomb.png") << folder;
    for (const QString& path : refused) {
        const auto refusal = loadSignatureImage(path);
        EXPECT_TRUE(!refusal && refusal.error().kind() == Kind::unsupportedFile) << qPrintable(path);
    }
    EXPECT_EQ(signatureImageExtensions().size(), 7);
}

TEST(SignatureStamping, DropsStampsOffTheDocumentAndFailsWhenNoneIsLeft)
{
    const PdfDocument document = pdfSamples::numberedDocument(5);
    const QString folder = makeTempFolder(QStringLiteral("Stamping"));
    const QString out = folder + QStringLiteral("/signed.pdf");
    EXPECT_TRUE(failsWith([&] { stampSignatures(document, {}, out); },
                          VaraVadidEdodError::unknown(QStringLiteral("Add at least one signature before saving."))));
    // Page 7 does not exist in a five-page document, so the list is not empty but has nothing to
    // stamp. That is a different error from the empty list above.
    EXPECT_TRUE(failsWithKind(
        [&] {
            stampSignatures(document, {{placement(7, QRectF(0, 0, 9, 9)), solid(Qt::blue)}}, out);
        },
        Kind::invalidPageRange));
    // Neither failure may leave an output file or a partial one.
    EXPECT_TRUE(entriesOf(folder).isEmpty());

    stampSignatures(
        document,
        {{placement(1, QRectF(100, 600, 120, 60)), solid(Qt::blue)},
         {placement(12, QRectF(100, 600, 120, 60)), solid(Qt::blue)},
         {placement(-1, QRectF(100, 600, 120, 60)), solid(Qt::blue)},
         {placement(2, QRectF(100, 600, 0, 60)), solid(Qt::blue)}, // degenerate: left out
         {placement(3, QRectF(100, 600, 50, 50), std::numeric_limits<double>::infinity()), solid(Qt::blue)}},
        out);
    EXPECT_EQ(countPdfPages(out), 5);
    // The rectangle spans y 600 to 660 on a page 792 high, so its top edge lands on image row 792
    // − 660 = 132.
    expectAbout(markBounds(renderedPage(out, 1), isBlue), QRect(100, 792 - 660, 120, 60));
    // Pages 2 and 3 had a zero-width and an infinitely rotated stamp; page 0 must not receive
    // those meant for pages 12 and −1.
    for (int page : {0, 2, 3})
        EXPECT_TRUE(markBounds(renderedPage(out, page), isBlue).isEmpty()) << page;
}

TEST(SignatureStamping, TurnedPagesAnglesAndOrder)
{
    using pdfSamples::PageSpec;
    const PdfDocument document = pdfSamples::buildDocument(
        {PageSpec{{612, 792}, 90, {}, QStringLiteral("Turned")}, PageSpec{}});
    const QString out = makeTempFolder(QStringLiteral("StampTurn")) + QStringLiteral("/signed.pdf");
    // A 90° page: page space (x, y) shows at (y, 612 − x) with y up on the 792 × 612 displayed page.
    stampSignatures(document,
                    {{placement(0, QRectF(100, 200, 60, 120)), solid(Qt::blue)},
                     {placement(1, QRectF(206, 296, 200, 10), 30), solid(Qt::blue, QSize(200, 10))},
                     {placement(1, QRectF(100, 100, 100, 100)), solid(Qt::blue)},
                     {placement(1, QRectF(150, 150, 100, 100)), solid(Qt::red)}},
                    out);
    const QImage turned = renderedPage(out, 0);
    // The rotation swaps width and height; with another size the pixel positions below would mean
    // nothing.
    ASSERT_EQ(turned.size(), QSize(792, 612));
    // Displayed rectangle: x from 200 to 320, y (up) from 452 to 512 → image rows 100 to 160.
    expectAbout(markBounds(turned, isBlue), QRect(200, 100, 120, 60));

    const QImage upright = renderedPage(out, 1);
    // The centre of the 200 × 10 bar at (206, 296) is (306, 301). The probe at (80, −46) is about
    // 92 points away at 30°, inside the half-length of 100; its mirror at +46 would be blue only
    // if the bar turned clockwise.
    const QPoint centre(306, 792 - 301);
    // 30° counter-clockwise: the right end rises (y down in the image).
    EXPECT_TRUE(isBlue(upright.pixelColor(centre + QPoint(80, -46))));
    EXPECT_FALSE(isBlue(upright.pixelColor(centre + QPoint(80, 46))));
    // The later stamp is on top where the two overlap.
    EXPECT_TRUE(isRed(upright.pixelColor(175, 792 - 175)));
    // The squares overlap from 150 to 200 on both axes, so 175 lies in both and 120 in the blue
    // one only.
    EXPECT_TRUE(isBlue(upright.pixelColor(120, 792 - 120)));
}

TEST(SignedSave, ReplacesKeepingTheModeAndLeavesNothingBehind)
{
    const PdfDocument document = pdfSamples::numberedDocument(2);
    const QString folder = makeTempFolder(QStringLiteral("SignedSave"));
    const QString destination = folder + QStringLiteral("/contract.pdf");
    const SignatureStampList stamps{{placement(0, QRectF(50, 50, 100, 50)), solid(Qt::blue)}};

    writeBytes(destination, "old contents");
    // A mode narrower than new files usually get, so that a replacement which forgot to copy it
    // would show below.
    ASSERT_EQ(::chmod(QFile::encodeName(destination).constData(), 0600), 0);
    // The refused save must leave the old file as it was, checked by its contents and by the
    // folder holding nothing else.
    EXPECT_TRUE(failsWith([&] { writeSignedPDF(document, {}, destination); },
                          VaraVadidEdodError::unknown(QStringLiteral("Add at least one signature before saving."))));
    QFile old(destination);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old contents"));
    EXPECT_EQ(entriesOf(folder), QStringList{QStringLiteral("contract.pdf")});

    writeSignedPDF(document, stamps, destination);
    EXPECT_EQ(countPdfPages(destination), 2);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(destination).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(entriesOf(folder), QStringList{QStringLiteral("contract.pdf")});

    const QString fresh = folder + QStringLiteral("/new.pdf");
    writeSignedPDF(document, stamps, fresh);
    EXPECT_EQ(countPdfPages(fresh), 2);
    EXPECT_EQ(entriesOf(folder).size(), 2);

    const QString gone = folder + QStringLiteral("/gone");
    // Making the folder and removing it again proves that the path was usable and is now missing.
    ASSERT_TRUE(QDir().mkdir(gone));
    ASSERT_TRUE(QDir().rmdir(gone));
    EXPECT_TRUE(
        failsWith([&] { writeSignedPDF(document, stamps, gone + QStringLiteral("/x.pdf")); },
                  VaraVadidEdodError::unknown(QStringLiteral("The chosen destination folder no longer exists."))));
    // A destination that cannot be replaced (a folder): the file system's error, no temporary file.
    ASSERT_TRUE(QDir().mkdir(folder + QStringLiteral("/taken.pdf")));
    EXPECT_TRUE(
        failureOf<FileSystemError>([&] { writeSignedPDF(document, stamps, folder + QStringLiteral("/taken.pdf")); }));
    for (const QString& name : entriesOf(folder))
        EXPECT_FALSE(name.startsWith(QStringLiteral(".tolvane-signed-"))) << qPrintable(name);
    // Pins the name's shape, including the prefix the loop above searches for; if the prefix
    // changed, that loop would pass without checking anything.
    EXPECT_TRUE(signedTemporaryPath(folder).contains(QRegularExpression(
        QStringLiteral("/\\.tolvane-signed-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.pdf$"))));
}

TEST(SignatureStamping, OneImageIsStoredOnceLosslesslyWithItsTransparency)
{
    const QString out = makeTempFolder(QStringLiteral("StampStore")) + QStringLiteral("/signed.pdf");
    // The five stamps share this one QImage, which is what lets the writer store it a single time.
    const QImage signature = *normalizedRGBAImage(pdfSamples::samplePicture(120, 40, true));
    SignatureStampList stamps;
    for (int page = 0; page < 5; ++page)
        stamps.append({placement(page, QRectF(60, 60, 120, 40)), signature});
    stampSignatures(pdfSamples::numberedDocument(5), stamps, out);

    QPDF written;
    written.processFile(QFile::encodeName(out).constData());
    int images = 0, masks = 0;
    for (QPDFObjectHandle object : written.getAllObjects()) {
        // The stream test comes first because only a stream has the dictionary read after it. A
        // soft mask is itself an image object, so it is counted too.
        if (!object.isStream() || !object.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
            continue;
        ++images;
        // DCTDecode is JPEG, which would lose detail in the signature.
        EXPECT_FALSE(object.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
        if (object.getDict().hasKey("/SMask") || object.getDict().hasKey("/Mask")) // soft, or 1-bit for 0/255 alpha
            ++masks;
    }
    EXPECT_EQ(images, 2); // the picture and its mask, shared by the five pages
    EXPECT_EQ(masks, 1);
}
