/*
 * Checks how pictures become PDF pages and how PDF pages become pictures, including compression,
 * which redraws each page as a JPEG. Pure layout arithmetic is tested first, without files; the
 * later tests write samples to temporary folders, run the conversion and inspect the result with
 * qpdf or QImage. Failing and cancelled runs are held to a common rule: the expected error kind or
 * cancel comes out, and where the folder is checked no output is left. Several tests cancel from
 * inside the progress callback, which fixes the point at which the run has to stop. The WebP and
 * TIFF cases need the vips command and are skipped without it.
 */
#include "fixtures/PdfSampleBuilder.h"
#include "pdf/core/ImagesAndPdf.h"
#include "pdf/core/PdfCompression.h"
#include "pdf/core/PdfImagePages.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/PdfPageRenderer.h"

#include "PdfTestSupport.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QImageWriter>
#include <QScopeGuard>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

using namespace tolvane;
using Kind = VaraVadidEdodError::Kind;

namespace {

// Makes an item with the same margin on all four sides. It has no source file, because
// layoutImagePage takes the picture's size as arguments.
FMWImagePDFItem item(FMWImagePageSize size, FMWImageOrientation orientation, FMWImageFitMode fit, double margin = 0,
                     int rotation = 0)
{
    FMWImagePDFItem result;
    result.rotationDegrees = rotation;
    result.settings = FMWImagePDFSettings{size, orientation, fit, FMWImageMargins{margin, margin, margin, margin}};
    return result;
}

// Compares within a tiny tolerance, since scaled and centred coordinates may carry floating-point
// rounding.
void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

// Image sizes and filters of every page's /Im0.
QList<std::tuple<int, int, std::string>> pageImages(const QString& path)
{
    QPDF qpdf;
    qpdf.processFile(QFile::encodeName(path).constData());
    QList<std::tuple<int, int, std::string>> result;
    // Looks at images named directly in a page's resources. The results follow page order, so with
    // one image per page the list index is the page index.
    for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(qpdf).getAllPages()) {
        for (auto& [name, image] : page.getImages()) {
            QPDFObjectHandle dict = image.getDict();
            // A filter may also be absent or an array of names; both are reported as an empty
            // string, so a test expecting a single filter fails on them.
            const std::string filter = dict.getKey("/Filter").isName() ? dict.getKey("/Filter").getName() : "";
            result.append({static_cast<int>(dict.getKey("/Width").getIntValue()),
                           static_cast<int>(dict.getKey("/Height").getIntValue()), filter});
        }
    }
    return result;
}

} // namespace

TEST(ImageLayout, FollowsTheDocumentedExamples)
{
    const auto fit = FMWImageFitMode::fit;
    const auto automatic = FMWImageOrientation::automatic;
    auto layout = layoutImagePage(item(FMWImagePageSize::image(), automatic, fit), 1000, 500).value();
    EXPECT_EQ(layout.pageSize, QSizeF(1000, 500));
    expectRect(layout.imageRect, QRectF(0, 0, 1000, 500));

    // A quarter turn swaps the page sides, but the image rectangle keeps its unturned size and is
    // centred on the page: the centre is (250, 500), so a 1000 × 500 rectangle starts at (-250,
    // 250).
    layout = layoutImagePage(item(FMWImagePageSize::image(), automatic, fit, 0, 90), 1000, 500).value();
    EXPECT_EQ(layout.pageSize, QSizeF(500, 1000));
    expectRect(layout.imageRect, QRectF(-250, 250, 1000, 500));
    EXPECT_EQ(layout.rotationDegrees, 90);

    // A wide picture turns the automatic Letter page to landscape. Margins of 36 leave 720 × 540,
    // the scale is the smaller of 0.72 and 1.08, and the 360 high result is centred at 36 + (540 -
    // 360) / 2 = 126.
    layout = layoutImagePage(item(FMWImagePageSize::letter(), automatic, fit, 36), 1000, 500).value();
    EXPECT_EQ(layout.pageSize, QSizeF(792, 612));
    expectRect(layout.printableRect, QRectF(36, 36, 720, 540));
    expectRect(layout.imageRect, QRectF(36, 126, 720, 360));

    // Portrait leaves 540 × 720, so the scale is 0.54 and the top offset is 36 + (720 - 270) / 2 =
    // 261.
    layout = layoutImagePage(item(FMWImagePageSize::letter(), FMWImageOrientation::portrait, fit, 36), 1000, 500)
                 .value();
    EXPECT_EQ(layout.pageSize, QSizeF(612, 792));
    expectRect(layout.imageRect, QRectF(36, 261, 540, 270));
    // Fill takes the larger of the two scales, 720 / 500 = 1.44, so the picture runs past the
    // printable width: 1000 × 1.44 = 1440.
    layout = layoutImagePage(item(FMWImagePageSize::letter(), FMWImageOrientation::portrait, FMWImageFitMode::fill, 36),
                             1000, 500)
                 .value();
    EXPECT_NEAR(layout.imageRect.width(), 1440, 1e-9);

    // Actual size maps one pixel to one point, even when the picture is larger than the page. A
    // square picture leaves the automatic page upright, hence the centre at (306, 396).
    layout = layoutImagePage(item(FMWImagePageSize::letter(), automatic, FMWImageFitMode::actualSize), 2000, 2000)
                 .value();
    EXPECT_EQ(layout.imageRect.size(), QSizeF(2000, 2000));
    EXPECT_EQ(layout.imageRect.center(), QPointF(306, 396));

    // Rotations are brought into the range from 0 up to 360: -90 becomes 270 and 450 becomes 90.
    EXPECT_EQ(layoutImagePage(item(FMWImagePageSize::image(), automatic, fit, 0, -90), 10, 10)->rotationDegrees, 270);
    EXPECT_EQ(layoutImagePage(item(FMWImagePageSize::image(), automatic, fit, 0, 450), 10, 10)->rotationDegrees, 90);
}

TEST(ImageLayout, ChecksInTheirOrder)
{
    // The error a layout hands back, none when it has one.
    const auto failure = [](const FMWImagePDFItem& laid, double width,
                            double height) -> std::optional<VaraVadidEdodError> {
        const auto layout = layoutImagePage(laid, width, height);
        return layout ? std::nullopt : std::optional(layout.error());
    };
    // This item is wrong twice, with a negative margin and a page width of 0. The margin message
    // has to come first.
    auto bad = item(FMWImagePageSize::custom(0, 500), FMWImageOrientation::automatic, FMWImageFitMode::fit, -1);
    EXPECT_EQ(failure(bad, 10, 10),
              VaraVadidEdodError::unknown(QStringLiteral("Image page margins must be finite and non-negative.")));
    // With the margins cleared, the same item reaches the page size check.
    bad.settings.margins = {};
    EXPECT_EQ(failure(bad, 10, 10), VaraVadidEdodError::unknown(QStringLiteral("Choose a valid image PDF page size.")));
    // The last two margins are the ones taken from the width: 306 + 306 uses up all 612 points of
    // an upright Letter page, and a printable width of exactly 0 is refused.
    auto narrow = item(FMWImagePageSize::letter(), FMWImageOrientation::portrait, FMWImageFitMode::fit);
    narrow.settings.margins = FMWImageMargins{0, 0, 306, 306};
    EXPECT_EQ(failure(narrow, 10, 10),
              VaraVadidEdodError::unknown(QStringLiteral("Image page margins leave no printable area.")));
    // 300 + 300 leaves 12 points, which is enough. These settings are valid, so the failure below
    // comes from the picture's width of 0.
    narrow.settings.margins = FMWImageMargins{0, 0, 300, 300};
    EXPECT_EQ(layoutImagePage(narrow, 10, 10)->printableRect.width(), 12);
    EXPECT_EQ(failure(narrow, 0, 10), VaraVadidEdodError(Kind::unsupportedFile));
}

TEST(ImagesToPDF, WritesUprightPagesAndPassesJpegThrough)
{
    const QString dir = test::makeTempFolder(QStringLiteral("images"));
    // The last argument stores the picture turned: 400 × 300 pixels on disk load upright as 300 ×
    // 400. The upper-case extension must be accepted too.
    ASSERT_TRUE(pdfSamples::writeSampleJpeg(dir + "/turned.JPG", 400, 300, 6));
    ASSERT_TRUE(pdfSamples::writeSampleJpeg(dir + "/plain.jpg", 1000, 500));
    ASSERT_TRUE(pdfSamples::writeSamplePng(dir + "/alpha.png", 64, 32, true));
    // One file is of a type that is not taken, the other has an accepted extension but no picture
    // inside. Both must fail in the same way as a missing file.
    test::writeBytes(dir + "/photo.gif", "GIF89a");
    test::writeBytes(dir + "/fake.png", "not a png at all");

    EXPECT_EQ(loadOrientedImage(dir + "/turned.JPG").size(), QSize(300, 400));
    for (const char* name : {"/photo.gif", "/fake.png", "/missing.jpg"})
        EXPECT_TRUE(test::failsWithKind([&] { loadOrientedImage(dir + name); }, Kind::unsupportedFile)) << name;

    // The items keep their default settings, under which each page takes the size of its upright
    // picture.
    QList<FMWImagePDFItem> items;
    for (const char* name : {"/turned.JPG", "/plain.jpg", "/alpha.png"}) {
        FMWImagePDFItem entry;
        entry.sourceURL = QUrl::fromLocalFile(dir + name);
        items.append(entry);
    }
    writeImagesPDF(dir + "/out.pdf", items);
    const PdfDocument written = openPDF(dir + "/out.pdf");
    ASSERT_EQ(written.pageCount(), 3);
    EXPECT_EQ(written.pageGeometry(0).mediaBox, QRectF(0, 0, 300, 400)); // taller than wide: upright
    EXPECT_EQ(written.pageGeometry(1).mediaBox, QRectF(0, 0, 1000, 500));
    const auto images = pageImages(dir + "/out.pdf");
    ASSERT_EQ(images.size(), 3);
    // The turned JPEG cannot be passed through, because its pixels have to be rearranged; it is
    // stored as deflated samples instead.
    EXPECT_EQ(images[0], std::make_tuple(300, 400, std::string("/FlateDecode")));
    EXPECT_EQ(images[1], std::make_tuple(1000, 500, std::string("/DCTDecode"))); // bytes passed through
    EXPECT_EQ(images[2], std::make_tuple(64, 32, std::string("/FlateDecode")));
    {
        QPDF qpdf;
        qpdf.processFile(QFile::encodeName(dir + "/out.pdf").constData());
        QPDFObjectHandle plain = QPDFPageDocumentHelper(qpdf).getAllPages()[1].getImages().begin()->second;
        // Raw stream data is what the PDF holds before any filter is undone, so comparing it with
        // the file proves the JPEG was not encoded again.
        const auto raw = plain.getRawStreamData();
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(raw->getBuffer()), static_cast<qsizetype>(raw->getSize())),
                  test::readBytes(dir + "/plain.jpg"));
    }

    // A JPEG cut short is refused like any unreadable picture, and nothing is written.
    const QByteArray whole = test::readBytes(dir + "/plain.jpg");
    // The cut file goes after three good pictures, so a writer that produced pages as it went
    // would leave a partial PDF behind.
    test::writeBytes(dir + "/cut.jpg", whole.left(whole.size() / 2));
    FMWImagePDFItem cut;
    cut.sourceURL = QUrl::fromLocalFile(dir + "/cut.jpg");
    EXPECT_TRUE(
        test::failsWithKind([&] { writeImagesPDF(dir + "/cut.pdf", items + QList{cut}); }, Kind::unsupportedFile));
    EXPECT_FALSE(QFile::exists(dir + "/cut.pdf"));

    // The token is cancelled before the call, so the run has to notice it without any progress
    // being made.
    const CancelToken token = CancelToken::make();
    token.cancel();
    EXPECT_TRUE(test::cancels([&] { writeImagesPDF(dir + "/cancelled.pdf", items, token); }));
}

TEST(ImagesToPDF, ChecksEveryScanOfAJpegItPassesThrough)
{
    // Three different gradients give the picture detail across its whole area, so the compressed
    // data has no long empty stretch in which damage could go unnoticed.
    QImage picture(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    // A baseline file and a progressive one are both tried; the progressive form spreads the
    // picture over several scans, and a check that stopped after the first would miss later
    // damage.
    for (const bool progressive : {false, true}) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(progressive);
        ASSERT_TRUE(writer.write(picture));
        EXPECT_TRUE(pdfImagePages::jpegScansDecode(jpeg)) << progressive;
        // The cuts run from an empty array to a file missing its last twentieth, where most of the
        // picture would still decode.
        for (const double kept : {0.0, 0.02, 0.5, 0.95})
            EXPECT_FALSE(pdfImagePages::jpegScansDecode(jpeg.left(qsizetype(jpeg.size() * kept))))
                << progressive << " " << kept;
        // Damages the file without shortening it. In JPEG data the byte 0xFF introduces a marker,
        // so scattering it from one third onwards breaks the scans, while the last two bytes, the
        // end marker, stay in place.
        QByteArray scrambled = jpeg;
        for (qsizetype i = scrambled.size() / 3; i < scrambled.size() - 2; i += 7)
            scrambled[i] = '\xff';
        EXPECT_FALSE(pdfImagePages::jpegScansDecode(scrambled)) << progressive;
    }
}

TEST(ImagesToPDF, ReadsWebPAndTiffThroughTheSniffedLoader)
{
    // The samples are made by converting a PNG with vips, which picks the output format from the
    // file extension.
    if (!test::haveProgram(QStringLiteral("vips")))
        GTEST_SKIP() << "vips command not installed";
    const QString dir = test::makeTempFolder(QStringLiteral("images"));
    ASSERT_TRUE(pdfSamples::writeSamplePng(dir + "/source.png", 40, 20));
    ASSERT_EQ(test::runCommand(QStringLiteral("vips"), {QStringLiteral("copy"), dir + "/source.png", dir + "/a.webp"}),
              0);
    ASSERT_EQ(test::runCommand(QStringLiteral("vips"), {QStringLiteral("copy"), dir + "/source.png", dir + "/a.tif"}),
              0);
    EXPECT_EQ(loadOrientedImage(dir + "/a.webp").size(), QSize(40, 20));
    EXPECT_EQ(loadOrientedImage(dir + "/a.tif").size(), QSize(40, 20));
    // A PNG named .webp is still read by what its bytes are.
    QFile::copy(dir + "/source.png", dir + "/png-inside.webp");
    EXPECT_EQ(loadOrientedImage(dir + "/png-inside.webp").size(), QSize(40, 20));
}

TEST(PdfToImages, NamesRendersAndLeavesNoPartialSet)
{
    const QString dir = test::makeTempFolder(QStringLiteral("export"));
    ASSERT_TRUE(pdfSamples::writeFixtureSet(dir + "/in", QStringLiteral("pw")));
    const QString out = dir + "/out";
    QDir().mkpath(out);
    const PdfDocument rotated = openPDF(dir + "/in/rotated.pdf");

    // Page indexes count from 0 and file names from 1, and the returned list keeps the order asked
    // for: {2, 0} gives page 3 and then page 1.
    const QStringList first = exportPagesAsImages(rotated, {2, 0}, VaraVadidEdodImageFormat::png,
                                                  QStringLiteral("report"), out, 150);
    EXPECT_EQ(first, (QStringList{out + "/report-page-3.png", out + "/report-page-1.png"}));
    // The other extension makes these names free, although report-page-1.png is already there.
    const QStringList second = exportPagesAsImages(rotated, {0, 1}, VaraVadidEdodImageFormat::jpg,
                                                   QStringLiteral("report"), out, 150);
    EXPECT_EQ(second, (QStringList{out + "/report-page-1.jpg", out + "/report-page-2.jpg"}));
    // Page 1 is asked for twice while report-page-1.png exists. The first gets 2 and the second
    // gets 3, so names given out earlier in the same call count as taken.
    EXPECT_EQ(exportImageNames({0, 0}, VaraVadidEdodImageFormat::png, QStringLiteral("report"), out),
              (QStringList{out + "/report-page-1 2.png", out + "/report-page-1 3.png"}));
    // At 150 dpi a Letter page measures 612 × 150 / 72 = 1275 by 792 × 150 / 72 = 1650 pixels.
    EXPECT_EQ(QImage(out + "/report-page-1.png").size(), QSize(1275, 1650));
    EXPECT_EQ(QImage(out + "/report-page-2.jpg").size(), QSize(1650, 1275)); // the rotated page, upright
    // Pages chosen after the first are drawn from their own place.
    EXPECT_EQ(exportPagesAsImages(rotated, {1}, VaraVadidEdodImageFormat::png, QStringLiteral("one"), out, 150),
              QStringList{out + "/one-page-2.png"});
    EXPECT_EQ(QImage(out + "/one-page-2.png").size(), QSize(1650, 1275));
    EXPECT_EQ(QImage(out + "/report-page-1.png").pixelColor(600, 1200), QColor(Qt::white)); // white, not transparent

    // Taken before the failing and cancelled runs, then compared with the folder after them, so
    // any leftover file shows, whatever its name.
    const QStringList before = test::entriesOf(out);
    EXPECT_TRUE(test::failsWithKind(
        [&] { exportPagesAsImages(rotated, {}, VaraVadidEdodImageFormat::png, QStringLiteral("x"), out, 72); },
        Kind::invalidPageRange));
    // The document has three pages, so index 3 is one too far. The valid page 0 beside it must not
    // be exported.
    EXPECT_TRUE(test::failsWithKind(
        [&] {
            exportPagesAsImages(rotated, {0, 3}, VaraVadidEdodImageFormat::png, QStringLiteral("x"), out, 72);
        },
        Kind::invalidPageRange));
    const CancelToken token = CancelToken::make();
    const bool cancelled = test::cancels([&] {
        // By the time the token is cancelled two pages have been reported as done, yet neither may
        // remain in the folder.
        exportPagesAsImages(rotated, {0, 1, 2}, VaraVadidEdodImageFormat::png, QStringLiteral("x"), out, 72, token,
                            [&](int done, int) {
                                if (done == 2)
                                    token.cancel();
                            });
    });
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(test::entriesOf(out), before);
}

TEST(PdfToImages, LongDocumentsAreDrawnASliceAtATimeInTheirOrder)
{
    // Slices of two pages: the three pages of different sizes are drawn by more than one renderer.
    setRenderSlicePages(2);
    // The slice size outlives this test, and a failed ASSERT returns early, so a scope guard
    // resets it on every way out.
    const auto restore = qScopeGuard([] { setRenderSlicePages(0); });
    const QString dir = test::makeTempFolder(QStringLiteral("slices"));
    ASSERT_TRUE(pdfSamples::writeFixtureSet(dir + "/in", QStringLiteral("pw")));
    const PdfDocument sizes = openPDF(dir + "/in/sizes.pdf");
    const QList<QSize> pixels{QSize(595, 841), QSize(612, 792), QSize(400, 300)}; // A4, Letter, small at 72 dpi
    // With slices of two, the choices cover a full run, gaps, a start past the first page and
    // reversed order.
    const QList<QList<int>> choices{{0, 1, 2}, {0, 2}, {1, 2}, {2, 0}, {2, 1, 0}};
    for (const QList<int>& chosen : choices) {
        const QString out = test::makeTempFolder(QStringLiteral("slices-out"));
        const QStringList files = exportPagesAsImages(sizes, chosen, VaraVadidEdodImageFormat::png, QStringLiteral("s"),
                                                      out, 72);
        ASSERT_EQ(files.size(), chosen.size());
        // Each page has its own size, so a picture drawn from the wrong page or returned in the
        // wrong place fails here.
        for (int i = 0; i < chosen.size(); ++i)
            EXPECT_EQ(QImage(files[i]).size(), pixels[chosen[i]]) << files[i].toStdString();
    }

    // Compression runs with the same slice setting. Sizes are compared in whole points, which lets
    // small rounding differences pass.
    compressPDF(sizes, CompressionLevel::strong, dir + "/compressed.pdf");
    const PdfDocument compressed = openPDF(dir + "/compressed.pdf");
    ASSERT_EQ(compressed.pageCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(compressed.pageGeometry(i).mediaBox.size().toSize(), sizes.pageGeometry(i).mediaBox.size().toSize());
}

TEST(Compression, RasterisesEveryPageAtTheLevelsResolution)
{
    const QString dir = test::makeTempFolder(QStringLiteral("compress"));
    ASSERT_TRUE(pdfSamples::writeFixtureSet(dir, QStringLiteral("pw")));
    const PdfDocument rotated = openPDF(dir + "/rotated.pdf");
    compressPDF(rotated, CompressionLevel::balanced, dir + "/balanced.pdf");
    EXPECT_EQ(readBackPdf(dir + "/balanced.pdf", 3), PdfReadBack::matches); // no repair needed
    const PdfDocument balanced = openPDF(dir + "/balanced.pdf");
    ASSERT_EQ(balanced.pageCount(), 3);
    // The source page is turned; the result is a landscape page with rotation 0, so the turn has
    // moved into the pixels.
    EXPECT_EQ(balanced.pageGeometry(1).mediaBox, QRectF(0, 0, 792, 612));
    EXPECT_EQ(balanced.pageGeometry(1).rotation, 0);
    const auto images = pageImages(dir + "/balanced.pdf");
    // Both sides grow by about 1.53 from 612 × 792 points. The turned page has the same numbers
    // swapped.
    EXPECT_EQ(images[0], std::make_tuple(934, 1210, std::string("/DCTDecode")));
    EXPECT_EQ(images[1], std::make_tuple(1210, 934, std::string("/DCTDecode")));

    compressPDF(rotated, CompressionLevel::strong, dir + "/strong.pdf");
    // The strong level gives one pixel per point, 612 across, against 934 for balanced.
    EXPECT_EQ(std::get<0>(pageImages(dir + "/strong.pdf")[0]), 612);

    // The crop box does not limit what is rendered: the whole media box is kept.
    compressPDF(openPDF(dir + "/cropbox.pdf"), CompressionLevel::strong, dir + "/cropped.pdf");
    EXPECT_EQ(openPDF(dir + "/cropped.pdf").pageGeometry(0).mediaBox, QRectF(0, 0, 612, 792));

    // An encrypted source compresses from its unlocked model.
    compressPDF(openPDF(dir + "/encrypted.pdf", QStringLiteral("pw")), CompressionLevel::strong, dir + "/enc.pdf");
    EXPECT_EQ(countPdfPages(dir + "/enc.pdf"), 3);

    // A document without pages is refused as damaged, and no empty PDF is written.
    EXPECT_TRUE(test::failsWithKind(
        [&] { compressPDF(PdfDocument::makeEmpty(), CompressionLevel::light, dir + "/none.pdf"); }, Kind::damagedPDF));
    EXPECT_FALSE(QFile::exists(dir + "/none.pdf"));
}

// `bytes` zeros deflated twice over: a few kilobytes.
std::string doublyDeflatedZeros(qint64 bytes)
{
    // The stages are built back to front, because each one needs the next: zeros enter inner, its
    // output is deflated again by outer, and the result collects in the buffer.
    Pl_Buffer compressed("deflated");
    Pl_Flate outer("outer", &compressed, Pl_Flate::a_deflate);
    Pl_Flate inner("inner", &outer, Pl_Flate::a_deflate);
    const std::string zeros(1 << 20, '\0');
    // Writes whole blocks of 1 MiB, so a size that is not a multiple is rounded up. Feeding one
    // block repeatedly avoids holding all the zeros in memory.
    for (qint64 left = bytes; left > 0; left -= qint64(zeros.size()))
        inner.write(reinterpret_cast<const unsigned char*>(zeros.data()), zeros.size());
    // Flushes inner and passes the end on to outer and the buffer. Without it the deflated data
    // would be incomplete and the buffer could not be taken.
    inner.finish();
    auto buffer = compressed.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

TEST(Compression, RefusesPagesThatAskTooMuchToDrawAndStopsOnCancel)
{
    const QString dir = test::makeTempFolder(QStringLiteral("compress-refused"));
    // Page 2 draws, through a form, an image declaring 40000 × 40000 pixels in a few bytes.
    PdfDocument document = pdfSamples::numberedDocument(2);
    QPDF& qpdf = document.qpdf();
    // Sixteen bytes stand behind a declared 1.6 billion one-byte samples, so the cost shows in the
    // dictionary and not in the stream's length.
    QPDFObjectHandle image = qpdf.newStream(std::string(16, '\0'));
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(40000));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(40000));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
    // An image is drawn into a unit square, so this matrix stretches it over the whole Letter
    // page. Nesting it in a form means that looking at the page's own images is not enough to find
    // it.
    QPDFObjectHandle form = qpdf.newStream("q 612 0 0 792 0 0 cm /Im0 Do Q\n");
    form.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    form.getDict().replaceKey("/BBox", QPDFObjectHandle::newFromRectangle({0, 0, 612, 792}));
    QPDFObjectHandle formResources = QPDFObjectHandle::newDictionary();
    formResources.replaceKey("/XObject", QPDFObjectHandle::parse("<< >>"));
    formResources.getKey("/XObject").replaceKey("/Im0", image);
    form.getDict().replaceKey("/Resources", formResources);
    QPDFPageObjectHelper page(qpdf.getAllPages().at(1));
    // The resources are copied before they are changed, because pages may share one dictionary and
    // page 1 has to stay drawable.
    QPDFObjectHandle resources = page.getObjectHandle().getKey("/Resources").shallowCopy();
    resources.replaceKey("/XObject", QPDFObjectHandle::parse("<< >>"));
    resources.getKey("/XObject").replaceKey("/Fm0", form);
    page.getObjectHandle().replaceKey("/Resources", resources);
    // The false appends the new content after what the page already draws.
    page.addPageContents(qpdf.newStream("q /Fm0 Do Q\n"), false);
    // Page 3 holds content that inflates to half a gigabyte of zeros: a renderer would read them for minutes.
    QPDFObjectHandle zeros = qpdf.newStream();
    // The filter array names Flate twice, to match the two rounds of deflating. The size is 512 ×
    // 1 MiB = 536870912 bytes.
    zeros.replaceStreamData(doublyDeflatedZeros(qint64(512) << 20),
                            QPDFObjectHandle::parse("[/FlateDecode /FlateDecode]"), QPDFObjectHandle::newNull());
    // Page 3 starts as a copy of page 1, so replacing its contents leaves the first page as it
    // was.
    QPDFObjectHandle third = QPDFPageObjectHelper(qpdf.getAllPages().at(0)).shallowCopyPage().getObjectHandle();
    third.replaceKey("/Contents", zeros);
    QPDFPageDocumentHelper(qpdf).addPage(QPDFPageObjectHelper(third), false);
    ASSERT_EQ(document.pageCount(), 3);
    EXPECT_TRUE(test::failsWithKind([&] { compressPDF(document, CompressionLevel::strong, dir + "/bomb.pdf"); },
                                    Kind::damagedPDF));
    EXPECT_FALSE(QFile::exists(dir + "/bomb.pdf"));
    // Page images refuse such a page too; the sound page alone is drawn.
    for (int bomb : {1, 2}) {
        SCOPED_TRACE(bomb);
        EXPECT_TRUE(test::failsWithKind(
            [&] {
                // Each costly page is asked for together with the sound page 0, so one refused
                // page must fail the whole export.
                exportPagesAsImages(document, {0, bomb}, VaraVadidEdodImageFormat::png, QStringLiteral("bomb"), dir,
                                    72);
            },
            Kind::damagedPDF));
    }
    EXPECT_EQ(
        exportPagesAsImages(document, {0}, VaraVadidEdodImageFormat::png, QStringLiteral("sound"), dir, 72).size(), 1);

    // A run cancelled after its second page ends there.
    const CancelToken cancel = CancelToken::make();
    // Keeps the last page count reported. Still being 2 at the end shows that none of the other
    // ten pages was reported after the cancel.
    int done = 0;
    EXPECT_TRUE(test::cancels([&] {
        compressPDF(pdfSamples::numberedDocument(12), CompressionLevel::strong, dir + "/cancelled.pdf", cancel,
                    [&](int pages, int) {
                        done = pages;
                        if (pages == 2)
                            cancel.cancel();
                    });
    }));
    EXPECT_EQ(done, 2);
}

TEST(JpegEncoding, ReadsEveryPixelLayoutAndKeepsColoursSizeAndDensity)
{
    // A colour block on each quarter, so swapped channels or rows show.
    const auto paint = [](QImage image) {
        const QColor colours[] = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(20, 40, 230), QColor(250, 250, 250)};
        // The index is twice the lower-half flag plus the right-half flag. In a 67 × 41 image, x =
        // 33 gives 66 / 67 = 0 and x = 34 gives 68 / 67 = 1, so the four blocks take colours 0 to
        // 3 in reading order.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, colours[(y * 2 / image.height()) * 2 + x * 2 / image.width()]);
        // 5906 dots per metre × 0.0254 is about 150.01 dpi, which is why the check on the decoded
        // picture rounds.
        image.setDotsPerMeterX(5906); // 150 dpi
        image.setDotsPerMeterY(5906);
        return image;
    };
    const QSize size(67, 41); // odd sides: rows are not multiples of the block size
    for (QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888,
          QImage::Format_RGBX8888, QImage::Format_RGB16, QImage::Format_Grayscale8}) {
        SCOPED_TRACE(static_cast<int>(format));
        const QImage source = paint(QImage(size, format));
        const QByteArray bytes = pdfImagePages::encodeJpeg(source, 0.9);
        ASSERT_FALSE(bytes.isEmpty());
        const std::optional<pdfImagePages::JpegInfo> info = pdfImagePages::readJpegInfo(bytes);
        ASSERT_TRUE(info);
        EXPECT_EQ(QSize(info->width, info->height), size);
        // A greyscale source must be stored with a single component, and not widened to three
        // equal ones.
        const bool gray = format == QImage::Format_Grayscale8;
        EXPECT_EQ(info->components, gray ? 1 : 3);
        const QImage decoded = QImage::fromData(bytes, "JPEG");
        ASSERT_EQ(decoded.size(), size);
        EXPECT_EQ(qRound(decoded.dotsPerMeterX() * 0.0254), 150);
        // One point well inside each block, away from the edges where JPEG mixes neighbouring
        // colours. The tolerance of 12 covers the encoding loss.
        for (const QPoint at : {QPoint(8, 5), QPoint(58, 5), QPoint(8, 35), QPoint(58, 35)}) {
            // The expected colour is read from the painted image, not from the colour table, so
            // what a format such as RGB16 has already rounded off is not blamed on the encoder.
            const QColor want = gray ? QColor(qGray(source.pixel(at)), qGray(source.pixel(at)), qGray(source.pixel(at)))
                                     : source.pixelColor(at);
            const QColor got = decoded.pixelColor(at);
            EXPECT_NEAR(got.red(), want.red(), 12) << at.x() << "," << at.y();
            EXPECT_NEAR(got.green(), want.green(), 12) << at.x() << "," << at.y();
            EXPECT_NEAR(got.blue(), want.blue(), 12) << at.x() << "," << at.y();
        }
    }
    // Transparent pixels lie on white paper; no image, no bytes.
    QImage clear(16, 16, QImage::Format_ARGB32);
    // Qt::transparent is black with zero alpha, so an encoder that merely dropped the alpha would
    // give black here instead of white.
    clear.fill(Qt::transparent);
    const QImage onWhite = QImage::fromData(pdfImagePages::encodeJpeg(clear, 0.9), "JPEG");
    EXPECT_GE(qGray(onWhite.pixel(8, 8)), 250);
    EXPECT_TRUE(pdfImagePages::encodeJpeg(QImage(), 0.9).isEmpty());
    // A higher quality keeps more: the same picture is larger at 0.9 than at 0.4.
    QImage noisy(200, 200, QImage::Format_RGB32);
    // Fast-changing values in all three channels leave much detail for a lower quality to discard,
    // which makes the difference in size clear.
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb((x * 7 + y * 3) & 255, (x * y) & 255, (x ^ y) & 255));
    EXPECT_GT(pdfImagePages::encodeJpeg(noisy, 0.9).size(), pdfImagePages::encodeJpeg(noisy, 0.4).size());
}

// Pictures that are not passed through are decoded once to check them and again as the PDF is written,
// straight into their image streams: the samples and the soft mask are the file's pixels, a cut file is
// refused before anything is written, and a cancel while the streams are written ends the write.
TEST(ImagesToPDF, WritesRowsStraightIntoTheImageStreams)
{
    if (!test::haveProgram(QStringLiteral("vips")))
        GTEST_SKIP() << "vips command not installed";
    const QString dir = test::makeTempFolder(QStringLiteral("images"));
    QImage source(151, 130, QImage::Format_RGBA8888);
    // Every channel follows its own formula, so swapped channels or shifted rows show. At x = 10,
    // y = 20 the pixel is red 10, green 40, blue 30 and alpha 50.
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixelColor(x, y, QColor(x % 256, (y * 2) % 256, (x + y) % 256, (x * 3 + y) % 256));
    ASSERT_TRUE(source.save(dir + "/alpha.png"));
    ASSERT_TRUE(pdfSamples::writeSamplePng(dir + "/opaque.png", 300, 200));
    // The second picture is an opaque WebP, so both the case with a soft mask and the one without
    // are covered.
    ASSERT_EQ(test::runCommand(QStringLiteral("vips"), {QStringLiteral("copy"), dir + "/opaque.png", dir + "/b.webp"}),
              0);
    QList<FMWImagePDFItem> items;
    for (const char* name : {"/alpha.png", "/b.webp"}) {
        FMWImagePDFItem entry;
        entry.sourceURL = QUrl::fromLocalFile(dir + name);
        items.append(entry);
    }
    writeImagesPDF(dir + "/out.pdf", items);
    const auto images = pageImages(dir + "/out.pdf");
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0], std::make_tuple(151, 130, std::string("/FlateDecode")));
    EXPECT_EQ(images[1], std::make_tuple(300, 200, std::string("/FlateDecode")));
    {
        QPDF qpdf;
        qpdf.processFile(QFile::encodeName(dir + "/out.pdf").constData());
        auto pages = QPDFPageDocumentHelper(qpdf).getAllPages();
        QPDFObjectHandle picture = pages[0].getImages().begin()->second;
        // Here the Flate filter is undone, so the lengths are those of plain samples: 151 × 130 ×
        // 3 = 58890 bytes of colour and 19630 of mask, with no padding between rows.
        const auto samples = picture.getStreamData(qpdf_dl_generalized);
        const auto mask = picture.getDict().getKey("/SMask").getStreamData(qpdf_dl_generalized);
        ASSERT_EQ(samples->getSize(), size_t(151 * 130 * 3));
        ASSERT_EQ(mask->getSize(), size_t(151 * 130));
        // Both loops stop at the first difference, so a bad picture gives one failure and not
        // thousands.
        bool same = true;
        for (int y = 0; y < source.height() && same; ++y) {
            const uchar* line = source.constScanLine(y);
            for (int x = 0; x < source.width() && same; ++x) {
                // The PDF keeps three colour bytes per pixel and the alpha apart, while the source
                // row holds four bytes per pixel. For x = 10, y = 20, i is 20 × 151 + 10 = 3030,
                // so its colour starts at byte 9090 and its alpha is mask byte 3030.
                const size_t i = size_t(y * source.width() + x);
                same = samples->getBuffer()[i * 3] == line[x * 4] && samples->getBuffer()[i * 3 + 1] == line[x * 4 + 1]
                    && samples->getBuffer()[i * 3 + 2] == line[x * 4 + 2] && mask->getBuffer()[i] == line[x * 4 + 3];
            }
        }
        EXPECT_TRUE(same);
        // An opaque picture must not get a mask at all, not even one that is fully opaque.
        EXPECT_TRUE(pages[1].getImages().begin()->second.getDict().getKey("/SMask").isNull());
    }

    for (const char* name : {"/alpha.png", "/b.webp"}) {
        const QByteArray whole = test::readBytes(dir + name);
        // Skips the leading slash of the name, so "/alpha.png" becomes "cut-alpha.png" and keeps
        // its extension.
        const QString cutPath = dir + "/cut-" + QString::fromLatin1(name + 1);
        // Nine tenths of the file remain, so the start of the picture is intact and the loss is
        // found by decoding to the end.
        test::writeBytes(cutPath, whole.left(whole.size() * 9 / 10));
        FMWImagePDFItem cut;
        cut.sourceURL = QUrl::fromLocalFile(cutPath);
        EXPECT_TRUE(
            test::failsWithKind([&] { writeImagesPDF(dir + "/cut.pdf", items + QList{cut}); }, Kind::unsupportedFile))
            << name;
        EXPECT_FALSE(QFile::exists(dir + "/cut.pdf"));
    }

    // Cancelled once every page is in: the image streams being written notice it.
    const CancelToken token = CancelToken::make();
    // The last page is reported before the file is finished, so a token checked just once per page
    // would miss this cancel.
    EXPECT_TRUE(test::cancels([&] {
        writeImagesPDF(dir + "/cancelled.pdf", items, token, [&](int done, int total) {
            if (done == total)
                token.cancel();
        });
    }));
}
