/*
 * Runs the encoder on pictures built in memory and judges the result by decoding it again,
 * comparing sizes, pixels, orientation and metadata instead of trusting the returned values alone.
 * Most tests wrap bytes in an item, set run options and call process(), which gives either the
 * output or a typed error. The size search, the target size arithmetic, the preview and the WebP
 * encoder are also called directly, so their rules can be checked with exact numbers. The AVIF
 * comparison and the AVIF part of the orientation test are skipped where libheif has no AV1
 * encoder. The AVIF cell side is shared state, so the test that changes it puts it back.
 */
#include "ImageTestSupport.h"

#include "image/DazurAdazoEncoder.h"
#include "image/DazurAdazoWebPEncoder.h"

#include "TestSupport.h"

#include <QFile>
#include <QImage>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using Encoder = DazurAdazoEncoder;
using image::test::encode;
using image::test::pixelAt;
using image::test::twoColourImage;

// Nothing is written at the source path: process() works from the bytes held in the item. The
// default name stays photo.jpg even when a test passes PNG or TIFF bytes, as the format is told
// from the content.
DazurAdazoItem itemWith(const QByteArray& bytes, const QString& name = QStringLiteral("photo.jpg"))
{
    DazurAdazoItem item;
    item.id = QUuid::createUuid();
    item.sourceURL = QUrl::fromLocalFile(QStringLiteral("/pictures/") + name);
    item.displayName = name;
    item.originalData = bytes;
    item.originalSizeBytes = bytes.size();
    return item;
}

// A failed decode is recorded and an empty image returned, so the caller's own checks still run.
// ASSERT cannot be used in a function that returns a value.
image::DecodedImage decodeOutput(const QByteArray& bytes)
{
    auto decoded = image::decode(bytes);
    EXPECT_TRUE(decoded);
    return decoded ? *decoded : image::DecodedImage{};
}

TEST(DazurAdazoEncoder, OrientationIsAppliedBeforeTheResize)
{
    // Stored 80 × 40 with red on the left; orientation 6 shows it 40 × 80 with red on top.
    const DazurAdazoItem item = itemWith(image::test::jpegWithExif(twoColourImage(80, 40), 6));
    DazurAdazoRunOptions options;
    options.resizeMode = DazurAdazoResizeMode::width;
    // Upright the picture is 40 × 80, so width 20 gives height 80 × 20 / 40 = 40. Resizing the
    // stored 80 × 40 first would give 20 × 10, and 10 × 20 once turned.
    options.resizeWidth = 20;
    options.outputFormat = DazurAdazoOutputFormat::png;

    auto upright = Encoder::process(item, options);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->pixelSize, QSize(20, 40));
    const image::DecodedImage uprightOut = decodeOutput(upright->data);
    EXPECT_EQ(uprightOut.orientation, 1);
    // Rows 4 and 36 lie well inside the upper and lower halves of the 40 rows, away from the
    // blurred edge between the colours.
    EXPECT_GT(pixelAt(uprightOut.image, 10, 4)[0], 200); // red on top
    EXPECT_GT(pixelAt(uprightOut.image, 10, 36)[2], 200); // blue below

    // The width now applies to the stored pixels: 80 × 40 becomes 20 × 10, and the tag stays 6 so
    // that a viewer still turns the picture.
    options.autoOrient = false;
    auto stored = Encoder::process(item, options);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->pixelSize, QSize(20, 10));
    EXPECT_EQ(decodeOutput(stored->data).orientation, 6);

    // AVIF cannot carry the orientation: its pixels are upright even when turning is off.
    options.outputFormat = DazurAdazoOutputFormat::avif;
    // Encodes a tiny picture to see whether AV1 is available. The PNG checks above have already
    // run by then.
    if (image::test::encodeHeif(twoColourImage(8, 8), true).isEmpty())
        GTEST_SKIP() << "no AV1 encoder in libheif";
    auto avif = Encoder::process(item, options);
    ASSERT_TRUE(avif);
    const image::DecodedImage avifOut = decodeOutput(avif->data);
    // 20 × 40 and not 20 × 10: the turn comes before the resize here too, although autoOrient is
    // off.
    EXPECT_EQ(avifOut.image.width(), 20);
    EXPECT_EQ(avifOut.image.height(), 40);
    EXPECT_EQ(avifOut.orientation, 1);
}

TEST(DazurAdazoEncoder, MetadataModesKeepOnlyWhatTheyPromise)
{
    const DazurAdazoItem item = itemWith(image::test::jpegWithExif(twoColourImage(64, 48), 6));
    // The last two fields are what the decoded output must show: whether camera data is left, and
    // which orientation is reported.
    struct Case {
        DazurAdazoOutputFormat format;
        DazurAdazoMetadataOption metadata;
        bool autoOrient;
        bool expectCamera;
        int expectOrientation;
    };
    using F = DazurAdazoOutputFormat;
    using M = DazurAdazoMetadataOption;
    // Where pixels are turned the orientation must be 1, or a viewer would turn them twice. Where
    // they are not, JPEG and PNG must still say 6 even when metadata is removed, or the picture
    // would lie on its side. WebP output has no EXIF and so reads as 1.
    const std::vector<Case> cases = {
        {F::jpg, M::remove, true, false, 1},
        {F::jpg, M::remove, false, false, 6},
        {F::jpg, M::preserve, true, true, 1},
        {F::jpg, M::preserve, false, true, 6},
        {F::png, M::remove, false, false, 6}, // PNG carries the orientation in a minimal EXIF block
        {F::png, M::preserve, true, true, 1},
        {F::webp, M::preserve, false, false, 1},
        // AVIF is always upright: a kept EXIF block says so.
        {F::avif, M::preserve, false, true, 1},
        {F::avif, M::remove, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.format).toStdString() + " " + rawValue(c.metadata).toStdString()
                     + (c.autoOrient ? " oriented" : " stored"));
        DazurAdazoRunOptions options;
        options.outputFormat = c.format;
        options.metadataOption = c.metadata;
        options.autoOrient = c.autoOrient;
        auto output = Encoder::process(item, options);
        ASSERT_TRUE(output);
        const image::DecodedImage decoded = decodeOutput(output->data);
        EXPECT_EQ(decoded.image.hasMetadata("exif-ifd0-Make"), c.expectCamera);
        // The GPS position goes the way of the camera name: both are kept or both are gone.
        EXPECT_EQ(decoded.image.hasMetadata("exif-ifd3-GPSLatitudeRef"), c.expectCamera);
        EXPECT_EQ(decoded.orientation, c.expectOrientation);
        if (c.format == F::webp) {
            // Checks for the whole EXIF block, since a block without a camera name would pass the
            // checks above.
            EXPECT_FALSE(decoded.image.hasMetadata(VIPS_META_EXIF_NAME));
        }
    }
}

TEST(DazurAdazoEncoder, UnsupportedAndDamagedFilesAreTold)
{
    const QByteArray jpeg = encode(twoColourImage(32, 32), ".jpg");
    struct Case {
        const char* name;
        QByteArray bytes;
        DazurAdazoError::Kind kind;
    };
    // The names are labels for failure messages, as each case is passed as photo.jpg. A recognised
    // format outside the accepted set is unsupported; bytes that match no format, or that break
    // off, are damaged.
    const std::vector<Case> cases = {
        {"gif named .jpg", encode(twoColourImage(8, 8), ".gif"), DazurAdazoError::Kind::unsupportedFile},
        {"svg", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), DazurAdazoError::Kind::unsupportedFile},
        {"truncated jpeg", jpeg.left(jpeg.size() / 2), DazurAdazoError::Kind::damagedFile},
        {"text named .png", QByteArray("not an image"), DazurAdazoError::Kind::damagedFile},
    };
    for (const Case& c : cases) {
        auto output = Encoder::process(itemWith(c.bytes), DazurAdazoRunOptions());
        ASSERT_FALSE(output) << c.name;
        EXPECT_EQ(output.error().kind, c.kind) << c.name;
    }

    // A file cut near its end is damaged with a resize asked for too (the reduced decode reads fewer rows).
    const QByteArray photo = encode(image::test::photoLikeImage(2400, 1600), ".jpg");
    // Keeps the first 95 percent of the bytes, so the header and most rows are intact and the
    // damage shows only near the end of the decode.
    const QByteArray cut = photo.left(photo.size() * 95 / 100);
    DazurAdazoRunOptions quarter;
    quarter.resizeMode = DazurAdazoResizeMode::percentage;
    quarter.resizePercentage = 25;
    // The whole photo must pass with the same options, so that the failures below can be put down
    // to the cut.
    ASSERT_TRUE(Encoder::process(itemWith(photo), quarter));
    for (const DazurAdazoRunOptions& options : {DazurAdazoRunOptions(), quarter}) {
        auto output = Encoder::process(itemWith(cut), options);
        ASSERT_FALSE(output);
        EXPECT_EQ(output.error().kind, DazurAdazoError::Kind::damagedFile);
    }

    // More pixels than the engine decodes: the sentence says so, not "Try another format.".
    auto huge = Encoder::process(itemWith(encode(vips::VImage::black(16385, 16384), ".png")), quarter);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().kind, DazurAdazoError::Kind::imageTooLarge);
    EXPECT_EQ(huge.error().message(), QStringLiteral("This image is too large to convert."));
}

TEST(DazurAdazoEncoder, WebPGetsStraightAlpha)
{
    // Half-transparent red and fully transparent pixels.
    const vips::VImage red = image::test::withAlpha(twoColourImage(16, 16), 128);
    // The top left 4 × 4 pixels become fully transparent; the rest keeps alpha 128.
    const vips::VImage image = red.insert(image::test::withAlpha(twoColourImage(4, 4), 0), 0, 0);
    auto pixels = image::rgbaPixels(image::test::pictureOf(image));
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->bytes.size(), 16 * 16 * 4);
    // Read as unsigned bytes, since char may be signed and 255 would then compare as -1.
    const auto* p = reinterpret_cast<const uchar*>(pixels->bytes.constData());
    // Byte 536. Column 6 is in the red left half, and row 8 is below the transparent corner.
    const int halfRed = (8 * 16 + 6) * 4; // row 8, column 6: red at alpha 128
    // Straight alpha keeps the full 255. Premultiplied by alpha 128, red would be about 128.
    EXPECT_EQ(p[halfRed], 255);
    EXPECT_EQ(p[halfRed + 1], 0);
    EXPECT_EQ(p[halfRed + 2], 0);
    EXPECT_EQ(p[halfRed + 3], 128);
    EXPECT_EQ(p[3], 0);

    auto webp = DazurAdazoWebPEncoder::encode(*pixels, 1.0);
    ASSERT_TRUE(webp);
    const image::DecodedImage decoded = decodeOutput(*webp);
    ASSERT_TRUE(decoded.image.hasAlpha());
    const std::vector<int> out = pixelAt(decoded.image, 6, 8);
    // The colour may move a little in encoding, so it gets a margin; alpha is compared exactly.
    EXPECT_GT(out[0], 240);
    EXPECT_EQ(out[3], 128);
    EXPECT_EQ(pixelAt(decoded.image, 1, 1)[3], 0);

    // 4 × 4 pixels need 64 bytes, so a buffer of 10 must be refused before the encoder reads past
    // its end. An empty picture of size zero is refused as well.
    EXPECT_FALSE(DazurAdazoWebPEncoder::encode({QByteArray(10, '\0'), 4, 4}, 0.5));
    EXPECT_FALSE(DazurAdazoWebPEncoder::encode({QByteArray(), 0, 0}, 0.5));
}

// Planes laid out a strip at a time give the very file libwebp's one-call encoder makes from the whole
// picture: opaque, and with alpha that starts only below the first strips (an odd width, a last strip of
// odd height). A second encode from the same planes, after the encoder smoothed their transparent areas,
// is the same file again.
TEST(DazurAdazoEncoder, WebPFromStripsIsTheOneCallEncodersFile)
{
    const vips::VImage photo = image::test::photoLikeImage(131, 151);
    // Opaque except for columns 10 to 109 of rows 100 to 139, so the strips above row 100 give no
    // hint that transparency follows.
    const vips::VImage transparentBelow = image::test::withAlpha(photo, 255)
                                              .insert(image::test::withAlpha(twoColourImage(100, 40), 0), 10, 100);
    for (const vips::VImage& source : {photo, transparentBelow}) {
        const image::Picture picture = image::test::pictureOf(source);
        auto pixels = image::rgbaPixels(picture);
        ASSERT_TRUE(pixels);
        auto planes = DazurAdazoWebPEncoder::planesOf(picture);
        ASSERT_TRUE(planes);
        // An alpha plane is there exactly when the source has a fourth band.
        EXPECT_EQ(bool(planes->a), source.bands() == 4);
        // Both qualities use the same planes, so the second encode already works on planes that an
        // earlier one has been through.
        for (double quality : {0.3, 0.8}) {
            auto whole = DazurAdazoWebPEncoder::encode(*pixels, quality);
            auto strips = DazurAdazoWebPEncoder::encode(*planes, quality);
            ASSERT_TRUE(whole && strips);
            // Compares the files byte for byte, not just their pixels.
            EXPECT_EQ(*strips, *whole) << source.bands() << " bands at " << quality;
        }
        // Goes back to the first quality: had the earlier encodes left a lasting change in the
        // planes, this file would differ from a fresh one.
        EXPECT_EQ(*DazurAdazoWebPEncoder::encode(*planes, 0.3), *DazurAdazoWebPEncoder::encode(*pixels, 0.3));
        // The last encode, colour and alpha one after the other, is that file too.
        auto last = DazurAdazoWebPEncoder::encodeLast(std::move(*planes), 0.8);
        ASSERT_TRUE(last);
        EXPECT_EQ(*last, *DazurAdazoWebPEncoder::encode(*pixels, 0.8)) << source.bands() << " bands, last";
    }
}

// The pixels of a WebP output are read from the file as they are encoded: a cut file still fails as
// damaged for every source format, resized or not, and a whole one comes out at its size.
TEST(DazurAdazoEncoder, WebPOutputReadsTheFileOnceAndRefusesCutOnes)
{
    const vips::VImage photo = image::test::photoLikeImage(900, 700);
    DazurAdazoRunOptions webp;
    webp.outputFormat = DazurAdazoOutputFormat::webp;
    DazurAdazoRunOptions halved = webp;
    halved.resizeMode = DazurAdazoResizeMode::percentage;
    halved.resizePercentage = 50;
    // A target size may need several encodes, so this case checks that the pixels read once serve
    // them all and that a cut file is still noticed.
    DazurAdazoRunOptions target = webp;
    target.targetSizeOption = DazurAdazoTargetSizeOption::under500KB;
    for (const char* suffix : {".png", ".webp", ".jpg", ".tif"}) {
        const QByteArray whole = encode(photo, suffix);
        // Whole-number arithmetic keeps the first nine tenths of the file.
        const QByteArray cut = whole.left(whole.size() * 9 / 10);
        for (const DazurAdazoRunOptions& options : {webp, halved, target}) {
            auto output = Encoder::process(itemWith(whole), options);
            ASSERT_TRUE(output) << suffix;
            const image::DecodedImage decoded = decodeOutput(output->data);
            // The target size option lowers quality, not dimensions, so that output stays at 900 ×
            // 700; half of it is 450 × 350.
            const QSize expected = options.resizeMode == DazurAdazoResizeMode::original ? QSize(900, 700)
                                                                                        : QSize(450, 350);
            EXPECT_EQ(QSize(decoded.image.width(), decoded.image.height()), expected) << suffix;
            EXPECT_EQ(output->pixelSize, expected) << suffix;
            auto refused = Encoder::process(itemWith(cut), options);
            ASSERT_FALSE(refused) << suffix;
            EXPECT_EQ(refused.error().kind, DazurAdazoError::Kind::damagedFile) << suffix;
        }
    }
}

// AVIF is made from the file's rows straight into the encoder's YCbCr planes: its pixels are as close to the
// picture as those libvips' own HEIF saver makes at the same settings (quarter chroma below quality 90, full
// from 90 on; odd sizes; straight alpha), and a cut file is still damaged, resized or not. Two encoders' pixels
// differ where the picture is noise, by more or less with the noise; their distance to the picture does not.
TEST(DazurAdazoEncoder, AvifFromRowsMatchesTheLibraryEncoderAndRefusesCutFiles)
{
    if (image::test::encodeHeif(twoColourImage(8, 8), true).isEmpty())
        GTEST_SKIP() << "no AV1 encoder in libheif";
    // Both sides are odd, so chroma planes of half the size have to round up, to 151 × 102.
    const vips::VImage photo = image::test::photoLikeImage(301, 203);
    struct Case {
        const char* name;
        vips::VImage image;
        const char* suffix;
        double quality;
    };
    // 0.65 falls on the quarter chroma side and 0.95 on the full chroma side; alpha is covered by
    // the first case.
    const std::vector<Case> cases = {
        {"png with alpha", image::test::withAlpha(photo, 200), ".png", 0.65},
        {"jpeg", photo, ".jpg[Q=95]", 0.65},
        {"png, full chroma", photo, ".png", 0.95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray whole = encode(c.image, c.suffix);
        DazurAdazoRunOptions avif;
        avif.outputFormat = DazurAdazoOutputFormat::avif;
        avif.compressionLevel = DazurAdazoCompressionLevel::custom;
        avif.customQuality = c.quality;
        auto output = Encoder::process(itemWith(whole), avif);
        ASSERT_TRUE(output);
        EXPECT_EQ(output->pixelSize, QSize(301, 203));
        // libvips reads from this buffer without copying it, so the output, source and library
        // bytes must stay alive as long as their images are used.
        const vips::VImage ours = vips::VImage::new_from_buffer(output->data.constData(), size_t(output->data.size()),
                                                                "");
        const vips::VImage source = vips::VImage::new_from_buffer(whole.constData(), size_t(whole.size()), "");
        // The reference is made from the decoded source file and not from the picture in memory,
        // so that both encoders start from the same pixels, JPEG losses included.
        const QByteArray libraryBytes = encode(
            source, c.quality >= 0.9 ? ".avif[compression=av1,effort=3,Q=95]" : ".avif[compression=av1,effort=3,Q=65]");
        const vips::VImage library = vips::VImage::new_from_buffer(libraryBytes.constData(),
                                                                   size_t(libraryBytes.size()), "");
        ASSERT_EQ(ours.width(), 301);
        ASSERT_EQ(ours.height(), 203);
        ASSERT_EQ(ours.bands(), library.bands());
        // The mean absolute difference over all pixels and bands, alpha included.
        const double oursOff = (ours - source).abs().avg();
        const double libraryOff = (library - source).abs().avg();
        // The margin grows with the library's own distance: at a distance of 2.0 it is 0.03 × 2.0
        // + 0.02 = 0.08. Being clearly closer than the library would fail too.
        EXPECT_NEAR(oursOff, libraryOff, 0.03 * libraryOff + 0.02);
        // Two broad limits beside the relative one: the two encoders must agree with each other,
        // and the output must stay near the source even if both drifted.
        EXPECT_LT((ours - library).abs().avg(), 3.0);
        EXPECT_LT(oursOff, 6.0);

        const QByteArray cut = whole.left(whole.size() * 9 / 10);
        DazurAdazoRunOptions halved = avif;
        halved.resizeMode = DazurAdazoResizeMode::percentage;
        halved.resizePercentage = 50;
        // The resized run is tried as well, since it reads the rows of the file by another path.
        for (const DazurAdazoRunOptions& options : {avif, halved}) {
            auto refused = Encoder::process(itemWith(cut), options);
            ASSERT_FALSE(refused);
            EXPECT_EQ(refused.error().kind, DazurAdazoError::Kind::damagedFile);
        }
    }
}

// A large picture is written as a grid of equal cells encoded one after another: the file shows the whole
// picture (an odd size too, kept in full chroma), with its alpha and its camera's EXIF, to libvips and to
// libavif's own reader (which refuses a grid whose cells differ). A size that cannot be cut into equal cells
// is written whole.
TEST(DazurAdazoEncoder, LargeAvifIsAGridOfCellsShowingTheWholePicture)
{
    // A small cell side makes pictures of a few hundred pixels large enough for a grid, which
    // keeps the test quick.
    image::setAvifCellSide(100);
    // The setting outlives the test, so the guard restores it on every way out, including a failed
    // ASSERT.
    const auto restore = qScopeGuard([] { image::setAvifCellSide(2048); });
    const vips::VImage photo = image::test::photoLikeImage(301, 203);
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize size;
        double quality;
        bool grid;
    };
    // At a side of 100 a 300 × 200 picture can be cut into 3 × 2 equal cells. The last field says
    // whether a grid is expected.
    const std::vector<Case> cases = {
        {"odd size with alpha", encode(image::test::withAlpha(photo.crop(0, 0, 300, 195), 200), ".png"),
         QSize(300, 195), 0.65, true},
        {"quarter chroma, camera EXIF", image::test::jpegWithExif(photo.crop(0, 0, 300, 200), 1), QSize(300, 200), 0.65,
         true},
        {"full chroma", encode(image::test::photoLikeImage(256, 256), ".png"), QSize(256, 256), 0.95, true},
        {"no equal cells", encode(photo, ".png"), QSize(301, 203), 0.65, false},
    };
    const QString folder = test::makeTempFolder(QStringLiteral("avif-grid"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DazurAdazoRunOptions avif;
        avif.outputFormat = DazurAdazoOutputFormat::avif;
        avif.compressionLevel = DazurAdazoCompressionLevel::custom;
        avif.customQuality = c.quality;
        // Camera data must be kept for the EXIF check below to mean anything.
        avif.metadataOption = DazurAdazoMetadataOption::preserve;
        auto output = Encoder::process(itemWith(c.bytes), avif);
        ASSERT_TRUE(output);
        // A grid picture is declared in the file by an item of type "grid", so the word shows
        // which of the two layouts was written.
        EXPECT_EQ(output->data.contains("grid"), c.grid);
        const image::DecodedImage decoded = decodeOutput(output->data);
        const vips::VImage source = vips::VImage::new_from_buffer(c.bytes.constData(), size_t(c.bytes.size()), "");
        const vips::VImage ours = vips::VImage::new_from_buffer(output->data.constData(), size_t(output->data.size()),
                                                                "");
        ASSERT_EQ(ours.width(), c.size.width());
        ASSERT_EQ(ours.height(), c.size.height());
        // The same number of bands means that alpha was neither lost nor added.
        ASSERT_EQ(ours.bands(), source.bands());
        EXPECT_LT((ours - source).abs().avg(), 6.0);
        // Files that begin with FF D8 are JPEG, and the one JPEG among the cases is also the one
        // made with camera EXIF.
        EXPECT_EQ(decoded.image.hasMetadata("exif-ifd0-Make"), c.bytes.startsWith("\xff\xd8"));
        // An extra check that runs only where the tool is installed; the libvips checks above do
        // not depend on it.
        if (test::haveProgram(QStringLiteral("avifdec"))) {
            QFile file(folder + QStringLiteral("/grid.avif"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(output->data);
            // Closed before the tool starts, so that all bytes are on disk. The same file is
            // overwritten for each case.
            file.close();
            QByteArray said;
            EXPECT_EQ(test::runCommand(QStringLiteral("avifdec"),
                                       {file.fileName(), folder + QStringLiteral("/grid.png")}, &said),
                      0)
                << said.toStdString();
        }
    }
}

// AVIF takes at most 8192 × 8192 pixels, told before any pixel is decoded; a resize below that is taken.
TEST(DazurAdazoEncoder, AvifRefusesMorePixelsThanItsLimit)
{
    // 8200 × 8200 is 67,240,000 pixels, just above the 67,108,864 of 8192 × 8192.
    const QByteArray large = encode(vips::VImage::black(8200, 8200, vips::VImage::option()->set("bands", 3)), ".png");
    DazurAdazoRunOptions avif;
    avif.outputFormat = DazurAdazoOutputFormat::avif;
    auto refused = Encoder::process(itemWith(large), avif);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), QStringLiteral("This image is too large to convert."));
    // The limit is held against the output size: 64 × 64 passes although the source is as large as
    // before.
    avif.resizeMode = DazurAdazoResizeMode::width;
    avif.resizeWidth = 64;
    auto taken = Encoder::process(itemWith(large), avif);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->pixelSize, QSize(64, 64));
}

TEST(DazurAdazoEncoder, TargetSizeSearchSequence)
{
    // A fake encoder whose size grows with quality: 1000 bytes per percent.
    std::vector<double> tried;
    // Size follows directly from quality, so 0.6 gives 60,000 bytes, and the recorded qualities
    // show the path of the search.
    auto encoder = [&](double quality) -> Expected<QByteArray, DazurAdazoError> {
        tried.push_back(quality);
        return QByteArray(int(quality * 100000), 'x');
    };

    auto found = Encoder::searchTargetSize(DazurAdazoOutputFormat::jpg, 60000, encoder);
    ASSERT_TRUE(found);
    ASSERT_EQ(tried.size(), 8u);
    // The lowest quality, 0.30, is tried first and fits. Then the range up to 0.95 is halved seven
    // times: 0.625 gives 62,500 bytes, too many, so the upper end drops; 0.4625 gives 46,250 and
    // fits, so the lower end rises. 0.6046875 is the last one too large.
    const std::vector<double> expected = {0.30, 0.625, 0.4625, 0.54375, 0.584375, 0.6046875, 0.59453125, 0.599609375};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(tried[i], expected[i]) << i;
    // 0.599609375 × 100,000 is 59,960.9, cut to a whole number.
    EXPECT_EQ(found->data.size(), 59960); // the highest quality tried that fits
    EXPECT_FALSE(found->note);

    tried.clear();
    // Even 0.30 gives 30,000 bytes for a target of 100, so no higher quality is worth trying. The
    // smallest result is returned with a note, not as an error.
    auto tooSmall = Encoder::searchTargetSize(DazurAdazoOutputFormat::webp, 100, encoder);
    ASSERT_TRUE(tooSmall);
    EXPECT_EQ(tried, std::vector<double>{0.30});
    EXPECT_EQ(tooSmall->data.size(), 30000);
    EXPECT_EQ(tooSmall->note, QStringLiteral("Could not reach that size without damaging quality."));

    tried.clear();
    // PNG is lossless and has no quality to search, so it is encoded once at 1.0 and carries the
    // note when it is too large.
    auto png = Encoder::searchTargetSize(DazurAdazoOutputFormat::png, 100, encoder);
    ASSERT_TRUE(png);
    EXPECT_EQ(tried, std::vector<double>{1.0});
    EXPECT_TRUE(png->note);

    tried.clear();
    // Everything fits, so the lower end rises each time. The midpoints near 0.95 without reaching
    // it: the last is 0.95 - 0.65 / 128, about 0.945, and the last result is the best one.
    auto generous = Encoder::searchTargetSize(DazurAdazoOutputFormat::avif, 1'000'000, encoder);
    ASSERT_TRUE(generous);
    EXPECT_LT(tried.back(), 0.95);
    EXPECT_EQ(generous->data.size(), int(tried.back() * 100000));

    // An encoding error ends the search.
    int calls = 0;
    auto failing = Encoder::searchTargetSize(
        DazurAdazoOutputFormat::jpg, 60000, [&](double q) -> Expected<QByteArray, DazurAdazoError> {
            // The third try is 0.4625. The error is passed on although 0.30 had already given a
            // result that fits.
            if (++calls == 3)
                return Unexpected(DazurAdazoError::of(DazurAdazoError::Kind::conversionFailed));
            return QByteArray(int(q * 100000), 'x');
        });
    ASSERT_FALSE(failing);
    EXPECT_EQ(calls, 3);
}

TEST(DazurAdazoEncoder, RealTargetSizeFitsOrCarriesTheNote)
{
    const DazurAdazoItem item = itemWith(encode(image::test::photoLikeImage(400, 300), ".jpg[Q=95]"));
    DazurAdazoRunOptions options;
    options.targetSizeOption = DazurAdazoTargetSizeOption::custom;
    options.customTargetKB = 30;
    int encodes = 0;
    // The callback runs once for each encode, which makes the length of the search visible from
    // outside.
    auto fits = Encoder::process(item, options, [&](double, qint64) { ++encodes; });
    ASSERT_TRUE(fits);
    // The same count as with the fake encoder: one try at the lowest quality and seven halvings.
    EXPECT_EQ(encodes, 8);
    EXPECT_LE(fits->data.size(), 30 * 1024);
    EXPECT_FALSE(fits->note);

    // 1 KB is 1024 bytes, out of reach even at the lowest quality, so the search stops after that
    // one encode and keeps the oversized result.
    options.customTargetKB = 1;
    encodes = 0;
    auto unreachable = Encoder::process(item, options, [&](double, qint64) { ++encodes; });
    ASSERT_TRUE(unreachable);
    EXPECT_EQ(encodes, 1);
    EXPECT_GT(unreachable->data.size(), 1024);
    EXPECT_TRUE(unreachable->note);
}

TEST(DazurAdazoEncoder, TargetPixelSizes)
{
    // Starts from default options. An empty std::function tests as false, so a call without a
    // tweak uses the defaults as they are.
    auto size = [](DazurAdazoResizeMode mode, int w, int h, std::function<void(DazurAdazoRunOptions&)> tweak = {}) {
        DazurAdazoRunOptions options;
        options.resizeMode = mode;
        if (tweak)
            tweak(options);
        return Encoder::targetPixelSize(options, w, h);
    };
    using R = DazurAdazoResizeMode;
    // No value means that no resize is to be done.
    EXPECT_EQ(size(R::original, 4000, 3000), std::nullopt);
    EXPECT_EQ(size(R::width, 4000, 3000, [](auto& o) { o.resizeWidth = 1000; }), QSize(1000, 750));
    // A width above the source is honoured, so pictures may be enlarged.
    EXPECT_EQ(size(R::width, 4000, 3000, [](auto& o) { o.resizeWidth = 8000; }), QSize(8000, 6000));
    // Zero is raised to 1, and the height, 3000 × 1 / 4000 = 0.75, rounds to 1.
    EXPECT_EQ(size(R::width, 4000, 3000, [](auto& o) { o.resizeWidth = 0; }), QSize(1, 1));
    // A negative width is raised to 1 too. Without the aspect ratio the height comes from the
    // options, where 1080 is the untouched default.
    EXPECT_EQ(size(R::width, 4000, 3000,
                   [](auto& o) {
                       o.resizeWidth = -5;
                       o.preserveAspectRatio = false;
                   }),
              QSize(1, 1080));
    // 4000 × 1000 / 3000 is 1333.3, which rounds down.
    EXPECT_EQ(size(R::height, 4000, 3000, [](auto& o) { o.resizeHeight = 1000; }), QSize(1333, 1000));
    EXPECT_EQ(size(R::height, 5, 2, [](auto& o) { o.resizeHeight = 1; }), QSize(3, 1)); // 2.5 goes to 3
    // 100 percent still gives a size, unlike the original mode, which gives none.
    EXPECT_EQ(size(R::percentage, 4000, 3000, [](auto& o) { o.resizePercentage = 100; }), QSize(4000, 3000));
    EXPECT_EQ(size(R::percentage, 3, 3), QSize(2, 2));
    // A source without width has no sensible target, so no size is given.
    EXPECT_EQ(size(R::percentage, 0, 3), std::nullopt);
}

TEST(DazurAdazoEncoder, PreviewIsUprightAndSmall)
{
    const QByteArray sideways = image::test::jpegWithExif(twoColourImage(400, 200), 6);
    auto png = Encoder::thumbnail(sideways);
    ASSERT_TRUE(png);
    const QImage preview = QImage::fromData(*png, "PNG");
    // Turned upright the picture is 200 × 400, and its longer side is brought down to 160, which
    // makes the shorter one 80.
    EXPECT_EQ(preview.size(), QSize(80, 160));
    // Row 10 is in the upper half, which is red only if the preview was turned.
    EXPECT_GT(qRed(preview.pixel(40, 10)), 200);
    auto none = Encoder::thumbnail(QByteArray("nope"));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, DazurAdazoError::Kind::damagedFile);
}

} // namespace
} // namespace tolvane
