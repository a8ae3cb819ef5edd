/*
 * Runs the processing service on small images built in memory and decodes its output again to
 * check size, pixels, orientation and metadata. The usual path is itemWith, Service::process and
 * then decodeOutput. The steps inside that path are also tested alone: the target-size search with
 * a fake encoder, the pixel-size arithmetic, and the straight-alpha pixels handed to the WebP
 * encoder. The last tests cover naming and writing through the service and the choice of output
 * folder, which reads the shared preferences.
 */
#include "ImageTestSupport.h"

#include "image/DazurAdazoProcessingService.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using Service = DazurAdazoProcessingService;
using image::test::encode;
using image::test::pixelAt;
using image::test::twoColourImage;

// The image travels in originalData; no file is created at the source path. The name stays
// "photo.jpg" unless the caller gives one, whatever the bytes hold, so the service has to judge
// the format by content.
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

// GoogleTest allows ASSERT macros in void functions alone, so a failed decode is recorded and an
// empty image returned. The caller goes on, and its own checks then run on that empty image.
image::DecodedImage decodeOutput(const QByteArray& bytes)
{
    auto decoded = image::decode(bytes);
    EXPECT_TRUE(decoded);
    return decoded ? *decoded : image::DecodedImage{};
}

// libvips returns type 0 for a field the image does not have.
bool hasField(const vips::VImage& image, const char* name) { return image.get_typeof(name) != 0; }

TEST(DazurAdazoProcessing, OrientationIsAppliedBeforeTheResize)
{
    // Stored 80 × 40 with red on the left; orientation 6 shows it 40 × 80 with red on top.
    const DazurAdazoItem item = itemWith(image::test::jpegWithExif(twoColourImage(80, 40), 6));
    DazurAdazoRunOptions options;
    options.resizeMode = DazurAdazoResizeMode::width;
    // The width applies to the upright 40 × 80 image, so 20 gives 20 × 40. Resizing before the
    // turn would scale the stored 80 × 40 instead.
    options.resizeWidth = 20;
    options.outputFormat = DazurAdazoOutputFormat::png;

    auto upright = Service::process(item, options);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->pixelSize, QSize(20, 40));
    const image::DecodedImage uprightOut = decodeOutput(upright->data);
    // Once the pixels are turned the tag must read 1; a leftover 6 would make viewers turn the
    // image again.
    EXPECT_EQ(uprightOut.orientation, 1);
    // Channel 0 is red and channel 2 blue. The bounds are loose because the JPEG source and the
    // resize shift the colours a little.
    EXPECT_GT(pixelAt(uprightOut.image, 10, 4)[0], 200);  // red on top
    EXPECT_GT(pixelAt(uprightOut.image, 10, 36)[2], 200); // blue below

    // Now the width applies to the stored 80 × 40, giving 20 × 10, and tag 6 stays so that viewers
    // do the turning.
    options.autoOrient = false;
    auto stored = Service::process(item, options);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->pixelSize, QSize(20, 10));
    EXPECT_EQ(decodeOutput(stored->data).orientation, 6);

    // AVIF cannot carry the orientation: its pixels are upright even when turning is off.
    options.outputFormat = DazurAdazoOutputFormat::avif;
    // A tiny trial encode tells whether AV1 is available. The skip ends the test here, after the
    // PNG checks have run.
    if (image::test::encodeHeif(twoColourImage(8, 8), true).isEmpty())
        GTEST_SKIP() << "no AV1 encoder in libheif";
    auto avif = Service::process(item, options);
    ASSERT_TRUE(avif);
    const image::DecodedImage avifOut = decodeOutput(avif->data);
    // The same width of 20 now gives 20 × 40, as in the upright case, although autoOrient is still
    // off.
    EXPECT_EQ(avifOut.image.width(), 20);
    EXPECT_EQ(avifOut.image.height(), 40);
    EXPECT_EQ(avifOut.orientation, 1);
}

TEST(DazurAdazoProcessing, MetadataModesKeepOnlyWhatTheyPromise)
{
    // One source with a camera make, a GPS position and orientation 6 serves all the cases, so the
    // options alone decide what is left.
    const DazurAdazoItem item = itemWith(image::test::jpegWithExif(twoColourImage(64, 48), 6));
    // expectCamera stands for both the camera make and the GPS field: the two are kept or dropped
    // together.
    struct Case {
        DazurAdazoOutputFormat format;
        DazurAdazoMetadataOption metadata;
        bool autoOrient;
        bool expectCamera;
        int expectOrientation;
    };
    using F = DazurAdazoOutputFormat;
    using M = DazurAdazoMetadataOption;
    // Removing metadata must not lose the orientation when the pixels are left as stored, hence 6
    // in the two "remove" cases without turning. In the WebP case the output has no EXIF even with
    // preserve, so it reads as orientation 1.
    const std::vector<Case> cases = {
        {F::jpg, M::remove, true, false, 1},   {F::jpg, M::remove, false, false, 6},
        {F::jpg, M::preserve, true, true, 1},  {F::jpg, M::preserve, false, true, 6},
        {F::png, M::remove, false, false, 6}, // PNG carries the orientation in a minimal EXIF block
        {F::png, M::preserve, true, true, 1},  {F::webp, M::preserve, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.format).toStdString() + " " + rawValue(c.metadata).toStdString()
                     + (c.autoOrient ? " oriented" : " stored"));
        DazurAdazoRunOptions options;
        options.outputFormat = c.format;
        options.metadataOption = c.metadata;
        options.autoOrient = c.autoOrient;
        auto output = Service::process(item, options);
        ASSERT_TRUE(output);
        const image::DecodedImage decoded = decodeOutput(output->data);
        // In libvips field names ifd0 holds the main image tags and ifd3 the GPS tags.
        EXPECT_EQ(hasField(decoded.image, "exif-ifd0-Make"), c.expectCamera);
        EXPECT_EQ(hasField(decoded.image, "exif-ifd3-GPSLatitudeRef"), c.expectCamera);
        EXPECT_EQ(decoded.orientation, c.expectOrientation);
        // For WebP the whole EXIF block must be absent, not just the two fields checked above.
        if (c.format == F::webp) {
            EXPECT_FALSE(hasField(decoded.image, VIPS_META_EXIF_NAME));
        }
    }
}

TEST(DazurAdazoProcessing, UnsupportedAndDamagedFilesAreTold)
{
    const QByteArray jpeg = encode(twoColourImage(32, 32), ".jpg");
    struct Case {
        const char* name;
        QByteArray bytes;
        DazurAdazoError::Kind kind;
    };
    // A format that is recognised but not accepted, such as GIF or SVG, is unsupported. Bytes that
    // match no format, or a JPEG that breaks off halfway, are damaged.
    const std::vector<Case> cases = {
        {"gif named .jpg", encode(twoColourImage(8, 8), ".gif"), DazurAdazoError::Kind::unsupportedFile},
        {"svg", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), DazurAdazoError::Kind::unsupportedFile},
        {"truncated jpeg", jpeg.left(jpeg.size() / 2), DazurAdazoError::Kind::damagedFile},
        {"text named .png", QByteArray("not an image"), DazurAdazoError::Kind::damagedFile},
    };
    for (const Case& c : cases) {
        auto output = Service::process(itemWith(c.bytes), DazurAdazoRunOptions());
        ASSERT_FALSE(output) << c.name;
        EXPECT_EQ(output.error().kind, c.kind) << c.name;
    }
}

TEST(DazurAdazoProcessing, WebPGetsStraightAlpha)
{
    // Half-transparent red and fully transparent pixels.
    const vips::VImage red = image::test::withAlpha(twoColourImage(16, 16), 128);
    // Puts a 4 × 4 fully transparent patch in the top left corner. Columns 4 to 7 of the top rows,
    // and the left half below, remain red at alpha 128.
    const vips::VImage image = red.insert(image::test::withAlpha(twoColourImage(4, 4), 0), 0, 0);
    auto pixels = Service::rgbaPixelData(image);
    ASSERT_TRUE(pixels);
    // Four bytes per pixel with no padding between rows: 1024 in all. This is an ASSERT because
    // the code below indexes the raw pointer.
    ASSERT_EQ(pixels->bytes.size(), 16 * 16 * 4);
    const auto* p = reinterpret_cast<const uchar*>(pixels->bytes.constData());
    // Offset (8 × 16 + 6) × 4 = 536.
    const int halfRed = (8 * 16 + 6) * 4; // row 8, column 6: red at alpha 128
    // Straight alpha keeps red at 255. Premultiplied data would hold about 128 here and come out
    // too dark.
    EXPECT_EQ(p[halfRed], 255);
    EXPECT_EQ(p[halfRed + 1], 0);
    EXPECT_EQ(p[halfRed + 2], 0);
    EXPECT_EQ(p[halfRed + 3], 128);
    EXPECT_EQ(p[3], 0);

    auto webp = DazurAdazoWebPEncoder::encode(*pixels, 1.0);
    ASSERT_TRUE(webp);
    const image::DecodedImage decoded = decodeOutput(*webp);
    const std::vector<int> out = pixelAt(decoded.image, 6, 8);
    // A decoded image without an alpha band would have three values, and reading out[3] would run
    // past the end.
    ASSERT_EQ(out.size(), 4u);
    // The colour may shift slightly in the encoder, while the alpha below must come back exactly.
    EXPECT_GT(out[0], 240);
    EXPECT_EQ(out[3], 128);
    EXPECT_EQ(pixelAt(decoded.image, 1, 1)[3], 0);

    // A 4 × 4 image needs 64 bytes. The encoder must refuse 10, as it would otherwise read beyond
    // the buffer.
    EXPECT_FALSE(DazurAdazoWebPEncoder::encode({QByteArray(10, '\0'), 4, 4}, 0.5));
    EXPECT_FALSE(DazurAdazoWebPEncoder::encode({QByteArray(), 0, 0}, 0.5));
}

TEST(DazurAdazoProcessing, TargetSizeSearchSequence)
{
    // A fake encoder whose size grows with quality: 1000 bytes per percent.
    std::vector<double> tried;
    // Records the qualities in the order they are tried. Size follows directly from quality, 0.30
    // giving 30000 bytes, so the whole search can be worked out by hand.
    auto encoder = [&](double quality) -> Expected<QByteArray, DazurAdazoError> {
        tried.push_back(quality);
        return QByteArray(int(quality * 100000), 'x');
    };

    // The search tries the floor of 0.30 first, then halves the range up to 0.95 seven times.
    // 0.625 gives 62500 bytes, too many, so the upper end drops; 0.4625 gives 46250, which fits,
    // so the lower end rises. The last try, 0.599609375, fits as well.
    auto found = Service::searchTargetSize(DazurAdazoOutputFormat::jpg, 60000, encoder);
    ASSERT_TRUE(found);
    ASSERT_EQ(tried.size(), 8u);
    const std::vector<double> expected = {0.30, 0.625, 0.4625, 0.54375, 0.584375, 0.6046875, 0.59453125, 0.599609375};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(tried[i], expected[i]) << i;
    EXPECT_EQ(found->data.size(), 59960); // the highest quality tried that fits
    EXPECT_FALSE(found->note);

    tried.clear();
    auto tooSmall = Service::searchTargetSize(DazurAdazoOutputFormat::webp, 100, encoder);
    ASSERT_TRUE(tooSmall);
    // If even the floor is too large, no other quality can fit, so the search stops after one
    // encode. The result is still a success: it carries the smallest data and a note for the user.
    EXPECT_EQ(tried, std::vector<double>{0.30});
    EXPECT_EQ(tooSmall->data.size(), 30000);
    EXPECT_EQ(tooSmall->note, QStringLiteral("Could not reach that size without damaging quality."));

    tried.clear();
    auto png = Service::searchTargetSize(DazurAdazoOutputFormat::png, 100, encoder);
    ASSERT_TRUE(png);
    // PNG is lossless, so a lower quality would not help: it is encoded once at 1.0, and the note
    // says the limit was missed.
    EXPECT_EQ(tried, std::vector<double>{1.0});
    EXPECT_TRUE(png->note);

    tried.clear();
    auto generous = Service::searchTargetSize(DazurAdazoOutputFormat::avif, 1'000'000, encoder);
    ASSERT_TRUE(generous);
    // With everything fitting, the tries climb through 0.625 and 0.7875 towards 0.95 without
    // reaching it. The last try is thus the best one, which the size below confirms.
    EXPECT_LT(tried.back(), 0.95);
    EXPECT_EQ(generous->data.size(), int(tried.back() * 100000));

    // An encoding error ends the search.
    int calls = 0;
    auto failing = Service::searchTargetSize(DazurAdazoOutputFormat::jpg, 60000, [&](double q) -> Expected<QByteArray, DazurAdazoError> {
        // The first try, 30000 bytes, already fits, yet an error on the third must end the whole
        // search and not fall back to that result.
        if (++calls == 3)
            return Unexpected(DazurAdazoError::of(DazurAdazoError::Kind::conversionFailed));
        return QByteArray(int(q * 100000), 'x');
    });
    ASSERT_FALSE(failing);
    EXPECT_EQ(calls, 3);
}

TEST(DazurAdazoProcessing, RealTargetSizeFitsOrCarriesTheNote)
{
    const DazurAdazoItem item = itemWith(encode(image::test::photoLikeImage(400, 300), ".jpg[Q=95]"));
    DazurAdazoRunOptions options;
    options.targetSizeOption = DazurAdazoTargetSizeOption::custom;
    options.customTargetKB = 30;
    int encodes = 0;
    auto fits = Service::process(item, options, [&](double, qint64) { ++encodes; });
    ASSERT_TRUE(fits);
    // The floor try and seven halvings, as with the fake encoder. Eight calls also show that the
    // floor quality fitted into 30 KB.
    EXPECT_EQ(encodes, 8);
    EXPECT_LE(fits->data.size(), 30 * 1024);
    EXPECT_FALSE(fits->note);

    options.customTargetKB = 1;
    // The counter is shared by both runs and has to start again from zero.
    encodes = 0;
    auto unreachable = Service::process(item, options, [&](double, qint64) { ++encodes; });
    ASSERT_TRUE(unreachable);
    // The floor quality already exceeds 1024 bytes, so the search gives up after it and returns
    // that result with the note.
    EXPECT_EQ(encodes, 1);
    EXPECT_GT(unreachable->data.size(), 1024);
    EXPECT_TRUE(unreachable->note);
}

TEST(DazurAdazoProcessing, TargetPixelSizes)
{
    // Returns the size the options ask for, or no value when the image is not to be resized. The
    // tweak sets the fields a mode uses; untouched fields keep their defaults.
    auto size = [](DazurAdazoResizeMode mode, int w, int h, std::function<void(DazurAdazoRunOptions&)> tweak = {}) {
        DazurAdazoRunOptions options;
        options.resizeMode = mode;
        if (tweak)
            tweak(options);
        return Service::targetPixelSize(options, w, h);
    };
    using R = DazurAdazoResizeMode;
    EXPECT_EQ(size(R::original, 4000, 3000), std::nullopt);
    EXPECT_EQ(size(R::width, 4000, 3000, [](auto& o) { o.resizeWidth = 1000; }), QSize(1000, 750));
    // Enlarging is allowed: twice the width gives twice the height.
    EXPECT_EQ(size(R::width, 4000, 3000, [](auto& o) { o.resizeWidth = 8000; }), QSize(8000, 6000));
    // A width of 0 is raised to 1. The height, 3000 / 4000 = 0.75, comes out as 1 too, since a
    // side must never be 0.
    EXPECT_EQ(size(R::width, 4000, 3000, [](auto& o) { o.resizeWidth = 0; }), QSize(1, 1));
    // With the aspect ratio off, the height is taken from its own option, whose default is 1080,
    // and not from the image.
    EXPECT_EQ(size(R::width, 4000, 3000, [](auto& o) { o.resizeWidth = -5; o.preserveAspectRatio = false; }), QSize(1, 1080));
    // 4000 × 1000 / 3000 = 1333.3, rounded to 1333.
    EXPECT_EQ(size(R::height, 4000, 3000, [](auto& o) { o.resizeHeight = 1000; }), QSize(1333, 1000));
    EXPECT_EQ(size(R::height, 5, 2, [](auto& o) { o.resizeHeight = 1; }), QSize(3, 1)); // 2.5 goes to 3
    // A percentage of 100 still yields a size, unlike the original mode, which yields none.
    EXPECT_EQ(size(R::percentage, 4000, 3000, [](auto& o) { o.resizePercentage = 100; }), QSize(4000, 3000));
    EXPECT_EQ(size(R::percentage, 3, 3), QSize(2, 2));
    // An image with a side of 0 has no usable size, so no value is given.
    EXPECT_EQ(size(R::percentage, 0, 3), std::nullopt);

    // 100000 × 100000 is ten billion pixels. Such a request must end in an error and not in an
    // attempt to allocate them.
    EXPECT_FALSE(Service::resized(twoColourImage(4, 4), 100000, 100000));
    // The two scales differ slightly, 101 / 333 = 0.303 and 77 / 251 = 0.307. One common factor
    // would miss one of the sides by a pixel.
    auto exact = Service::resized(image::test::photoLikeImage(333, 251), 101, 77);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->width(), 101);
    EXPECT_EQ(exact->height(), 77);
}

TEST(DazurAdazoProcessing, OutputNames)
{
    // Asks the service for the path, so these cases show that it follows the same naming rules as
    // the output writer. The folder does not exist, which keeps numbers out of the names.
    auto name = [](const QString& display, bool hasSource, DazurAdazoOutputFormat format,
                   std::function<void(DazurAdazoRunOptions&)> tweak = {}) {
        DazurAdazoItem item;
        item.displayName = display;
        if (hasSource)
            item.sourceURL = QUrl::fromLocalFile(QStringLiteral("/p/") + display);
        DazurAdazoRunOptions options;
        options.outputFormat = format;
        if (tweak)
            tweak(options);
        return QFileInfo(Service::outputFilePath(item, options, QStringLiteral("/nonexistent-folder"))).fileName();
    };
    using F = DazurAdazoOutputFormat;
    EXPECT_EQ(name(QStringLiteral("Holiday.HEIC"), true, F::jpg), QStringLiteral("Holiday-jpg.jpg"));
    EXPECT_EQ(name(QStringLiteral("photo.JPG"), true, F::jpg), QStringLiteral("photo-compressed.jpg"));
    EXPECT_EQ(name(QStringLiteral("photo.JPG"), true, F::jpg, [](auto& o) { o.compressionLevel = DazurAdazoCompressionLevel::light; }),
              QStringLiteral("photo-clean.jpg"));
    // Both options are set to show which one wins: the resize names the file.
    EXPECT_EQ(name(QStringLiteral("photo.JPG"), true, F::jpg, [](auto& o) {
                  o.compressionLevel = DazurAdazoCompressionLevel::light;
                  o.resizeMode = DazurAdazoResizeMode::percentage;
              }),
              QStringLiteral("photo-resized.jpg"));
    EXPECT_EQ(name(QStringLiteral("a.jpeg"), true, F::jpg), QStringLiteral("a-jpg.jpg"));
    EXPECT_EQ(name(QStringLiteral("   .png"), true, F::png), QStringLiteral("image-compressed.png"));
    // Without a source the suffix does not depend on the output format, as this case and the next
    // show.
    EXPECT_EQ(name(QStringLiteral("Pasted Image.png"), false, F::png), QStringLiteral("Pasted Image-compressed.png"));
    EXPECT_EQ(name(QStringLiteral("Pasted Image.png"), false, F::jpg), QStringLiteral("Pasted Image-compressed.jpg"));
}

TEST(DazurAdazoProcessing, WritingNeverReplacesAFile)
{
    const QString folder = test::makeTempFolder(QStringLiteral("outputs"));
    // The loop closes each file before the service looks for a free name, so "keep me" is on disk
    // by then.
    for (const char* taken : {"photo-clean.jpg", "photo-clean 2.jpg"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(taken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    DazurAdazoItem item;
    item.displayName = QStringLiteral("photo.jpg");
    item.sourceURL = QUrl::fromLocalFile(QStringLiteral("/p/photo.jpg"));
    DazurAdazoRunOptions options;
    options.compressionLevel = DazurAdazoCompressionLevel::light;
    auto written = Service::writeOutput(item, options, folder, QByteArray("new bytes"));
    ASSERT_TRUE(written) << written.error().toStdString();
    EXPECT_EQ(QFileInfo(*written).fileName(), QStringLiteral("photo-clean 3.jpg"));
    QFile first(folder + QStringLiteral("/photo-clean.jpg"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("keep me"));
    // No temporary file is left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);

    // A file that appears under the chosen name just before the move is kept; the output takes the next number.
    bool raced = false;
    // The service passes the callback on to the moment before the move. It takes "photo-clean
    // 4.jpg" once, and the flag lets the retry with number 5 through.
    auto second = Service::writeOutput(item, options, folder, QByteArray("second"), [&](const QString& path) {
        if (raced)
            return;
        raced = true;
        QFile intruder(path);
        ASSERT_TRUE(intruder.open(QIODevice::WriteOnly));
        intruder.write("appeared meanwhile");
    });
    ASSERT_TRUE(second);
    EXPECT_EQ(QFileInfo(*second).fileName(), QStringLiteral("photo-clean 5.jpg"));
    QFile intruder(folder + QStringLiteral("/photo-clean 4.jpg"));
    ASSERT_TRUE(intruder.open(QIODevice::ReadOnly));
    EXPECT_EQ(intruder.readAll(), QByteArray("appeared meanwhile"));

    auto refused = Service::writeOutput(item, options, QStringLiteral("/proc/not-writable"), QByteArray("x"));
    EXPECT_FALSE(refused);
}

TEST(DazurAdazoProcessing, StoredOutputFolderFallsBackToDownloads)
{
    Preferences preferences(test::makeTempFolder(QStringLiteral("prefs")) + QStringLiteral("/preferences.json"));
    // defaultOutputFolder reads the shared preferences, so the test puts its own object there,
    // backed by a temporary file.
    Preferences::setShared(&preferences);
    const QString key = QString(prefkeys::imageOutputFolderPath);
    const QString downloads = Service::downloadsFolder();

    // Nothing is stored yet, so the fallback applies.
    EXPECT_EQ(Service::defaultOutputFolder(), downloads);
    const QString chosen = test::makeTempFolder(QStringLiteral("chosen"));
    preferences.setString(key, chosen);
    EXPECT_EQ(Service::defaultOutputFolder(), chosen);
    QDir(chosen).removeRecursively();
    // The stored folder is checked on every call: it was accepted a moment ago and is passed over
    // as soon as it is gone.
    EXPECT_EQ(Service::defaultOutputFolder(), downloads);
    // A plain file where the folder was.
    QFile plain(chosen);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The path exists again but is a plain file, so testing for existence alone would wrongly
    // accept it.
    EXPECT_EQ(Service::defaultOutputFolder(), downloads);
    EXPECT_EQ(preferences.stringValue(key), chosen); // the preference is left alone
    // The shared pointer refers to a local object, so it is cleared before that object is
    // destroyed.
    Preferences::setShared(nullptr);
}

} // namespace
} // namespace tolvane
