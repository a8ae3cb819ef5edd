/*
 * Checks the codec from its first look at the bytes to the finished picture: sniffing, reading the
 * header, decoding, resizing and conversion to QImage. Input is encoded at run time from small
 * generated pictures or spelled out byte by byte, and files that must fail are often made by
 * cutting or patching good ones. A decode gives either a picture or an error whose kind tells
 * unsupported, damaged and too large apart, and the tables pin which input gets which kind. Cases
 * that need an AVIF or HEIC encoder drop out where there is none.
 */
#include "ImageTestSupport.h"

#include "image/codec/ImageCodec.h"

#include <gtest/gtest.h>

namespace tolvane::image {
namespace {

using test::encode;
using test::pixelAt;
using test::twoColourImage;

// A sniffer must not settle for a partial match: two bytes of a JPEG start, an XML prolog followed
// by html and plain text all have to come out as unknown, as does empty input.
TEST(ImageCodec, SniffsFormatsByTheirFirstBytes)
{
    struct Case {
        QByteArray bytes;
        SniffedFormat format;
    };
    // Literals with zero bytes pass their length, since QByteArray would otherwise stop at the
    // first zero and keep three bytes of the little-endian TIFF. The ftyp literals are split after
    // \x18 and \x1C because a hex escape takes in every hex digit after it, so the f of ftyp would
    // become part of the number. Where mif1 is the first brand, the later ones decide: avif among
    // them means AVIF, heic means HEIF.
    const std::vector<Case> cases = {
        {QByteArray("\xFF\xD8\xFF\xE0", 4), SniffedFormat::jpeg},
        {QByteArray("\x89PNG\r\n\x1A\n", 8), SniffedFormat::png},
        {QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), SniffedFormat::webp},
        {QByteArray("\0\0\0\x18"
                    "ftypheic\0\0\0\0mif1heic",
                    24),
         SniffedFormat::heif},
        {QByteArray("\0\0\0\x1C"
                    "ftypavif\0\0\0\0avifmif1miaf",
                    28),
         SniffedFormat::avif},
        {QByteArray("\0\0\0\x1C"
                    "ftypmif1\0\0\0\0mif1avifmiaf",
                    28),
         SniffedFormat::avif},
        {QByteArray("\0\0\0\x18"
                    "ftypmif1\0\0\0\0mif1heic",
                    24),
         SniffedFormat::heif},
        {QByteArray("II*\0\x08\0\0\0", 8), SniffedFormat::tiff},
        {QByteArray("MM\0*\0\0\0\x08", 8), SniffedFormat::tiff},
        {QByteArray("GIF89a\x01\0\x01\0", 10), SniffedFormat::gif},
        {QByteArray("BM") + QByteArray(30, '\0'), SniffedFormat::bmp},
        {QByteArray("%PDF-1.7\n"), SniffedFormat::pdf},
        {QByteArray("\xEF\xBB\xBF  <?xml version=\"1.0\"?>\n<!-- x -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>"),
         SniffedFormat::svg},
        {QByteArray("<svg width=\"1\"/>"), SniffedFormat::svg},
        {QByteArray("<?xml version=\"1.0\"?><html/>"), SniffedFormat::unknown},
        {QByteArray("\xFF\x0A\xFA", 3), SniffedFormat::jpegXL},
        {QByteArray("\0\0\0\x0CJXL \r\n\x87\n", 12), SniffedFormat::jpegXL},
        {QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12), SniffedFormat::jpeg2000},
        {QByteArray("\xFF\x4F\xFF\x51", 4), SniffedFormat::jpeg2000},
        {QByteArray("8BPS\0\x01", 6), SniffedFormat::psd},
        {QByteArray("\0\0\1\0\1\0", 6), SniffedFormat::ico},
        {QByteArray(), SniffedFormat::unknown},
        {QByteArray("\xFF\xD8", 2), SniffedFormat::unknown},
        {QByteArray("plain text, not an image"), SniffedFormat::unknown},
    };
    // A mismatch prints the bytes as hex, because many of the cases hold zeros and control
    // characters that would cut or garble a plain message.
    for (const Case& c : cases)
        EXPECT_EQ(sniffFormat(c.bytes), c.format) << c.bytes.toHex().constData();
}

TEST(ImageCodec, DecodesEachAcceptedFormatWithItsOwnLoader)
{
    const vips::VImage source = twoColourImage(64, 48);
    struct Case {
        const char* name;
        QByteArray bytes;
        SniffedFormat format;
    };
    std::vector<Case> cases = {
        {"jpeg", encode(source, ".jpg"), SniffedFormat::jpeg},
        {"png", encode(test::withAlpha(source, 200), ".png"), SniffedFormat::png},
        {"webp", encode(source, ".webp"), SniffedFormat::webp},
        {"tiff", encode(source, ".tif"), SniffedFormat::tiff},
    };
    // An empty result means this libvips cannot write the format, so the case is left out instead
    // of failing the test. The same goes for HEIC below.
    if (QByteArray avif = test::encodeHeif(source, true); !avif.isEmpty())
        cases.push_back({"avif", avif, SniffedFormat::avif});
    if (QByteArray heic = test::encodeHeif(source, false); !heic.isEmpty())
        cases.push_back({"heic", heic, SniffedFormat::heif});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sniffing is checked first, so a saver that wrote something unexpected shows up here and
        // not as a decoder failure. An ASSERT in this loop ends the whole test, and the trace
        // names the case that did it.
        ASSERT_EQ(sniffFormat(c.bytes), c.format);
        auto decoded = decode(c.bytes);
        ASSERT_TRUE(decoded) << decoded.error().detail.toStdString();
        EXPECT_EQ(decoded->format, c.format);
        EXPECT_EQ(decoded->image.width(), 64);
        EXPECT_EQ(decoded->image.height(), 48);
        EXPECT_EQ(decoded->orientation, 1);
        // Column 4 of 64 lies well inside the red half, away from the edge at 32 where lossy
        // codecs blend the colours. The bounds are loose for the same reason: red need not come
        // back as exactly 255, 0, 0. If the pixel cannot be read, pixelAt gives -1 and the first
        // check fails.
        const std::vector<int> left = pixelAt(decoded->image, 4, 24);
        EXPECT_GT(left[0], 200);
        EXPECT_LT(left[2], 60);
    }
}

// Two refusals are kept apart: a format that is recognised but not accepted is unsupported, while
// bytes that match no format, or that match an accepted one and then break off, are damaged. Plain
// text and empty input therefore count as damaged, although sniffing calls them unknown.
TEST(ImageCodec, KnownButUnacceptedFormatsAreUnsupportedAndBrokenBytesDamaged)
{
    const vips::VImage source = twoColourImage(32, 32);
    const QByteArray jpeg = encode(source, ".jpg");
    struct Case {
        const char* name;
        QByteArray bytes;
        DecodeError::Kind kind;
    };
    const std::vector<Case> cases = {
        {"gif", encode(source, ".gif"), DecodeError::Kind::unsupported},
        {"svg", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>"),
         DecodeError::Kind::unsupported},
        {"pdf", QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"), DecodeError::Kind::unsupported},
        {"psd", QByteArray("8BPS\0\x01\0\0\0\0\0\0", 12), DecodeError::Kind::unsupported},
        {"truncated jpeg", jpeg.left(jpeg.size() / 2), DecodeError::Kind::damaged},
        {"jpeg header only", jpeg.left(20), DecodeError::Kind::damaged},
        {"png signature then garbage", QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(64, 'x'),
         DecodeError::Kind::damaged},
        {"text", QByteArray("hello, this is not an image"), DecodeError::Kind::damaged},
        {"empty", QByteArray(), DecodeError::Kind::damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode(c.bytes);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().kind, c.kind);
    }
}

TEST(ImageCodec, OversizedPicturesAreRefusedBeforeDecoding)
{
    const QByteArray png = encode(twoColourImage(64, 48), ".png");
    DecodeOptions options;
    // The limit is inclusive: the picture has 64 × 48 = 3072 pixels, so 3071 refuses it and 3072
    // lets it through.
    options.maxPixels = 64 * 48 - 1;
    auto refused = decode(png, options);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, DecodeError::Kind::tooLarge);
    options.maxPixels = 64 * 48;
    EXPECT_TRUE(decode(png, options));
}

// A little-endian TIFF of one 16 × 16 grey strip stored with `compression`, its strip (and, for old-style
// JPEG, its JPEG stream) `payload`.
QByteArray tiffOf(quint16 compression, const QByteArray& payload)
{
    // Where the payload starts: 8 bytes of header, 2 for the entry count, 10 entries of 12 bytes
    // and 4 for the next directory's offset, 134 in all. The 10 must follow the number of entries
    // below, or the strip offset points to the wrong place.
    const quint32 data = 8 + 2 + 10 * 12 + 4;
    // TIFF wants the entries in ascending order of tag. Tags 273 and 513 both point at the
    // payload, as strip and as JPEG stream, and 279 gives its length.
    const std::vector<std::pair<quint16, quint32>> entries = {
        {256, 16},          {257, 16}, {258, 8},
        {259, compression}, {262, 1},  {273, data},
        {277, 1},           {278, 16}, {279, quint32(payload.size())},
        {513, data}};
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    // Writes the low byte first, as the II header promises: 134 in four bytes becomes 86 00 00 00.
    auto append = [&](quint32 value, int length) {
        for (int i = 0; i < length; ++i)
            tiff.append(char((value >> (8 * i)) & 0xff));
    };
    append(quint32(entries.size()), 2);
    for (const auto& [tag, value] : entries) {
        // Offsets and byte counts are stored as type 4, 32 bits wide, the rest as type 3, 16 bits
        // wide. Both can be written as four bytes, since in little-endian order a short value
        // fills the first two and leaves zeros behind it.
        const bool longValue = tag == 273 || tag == 279 || tag == 513;
        append(tag, 2);
        append(longValue ? 4 : 3, 2);
        append(1, 4);
        append(value, 4);
    }
    // A next-directory offset of zero ends the chain, so the file has one page.
    append(0, 4);
    return tiff + payload;
}

// `avif` with the size its header states, or its primary item's type, replaced.
QByteArray withHeifBox(QByteArray avif, const char* box, const QByteArray& contents)
{
    // The match is at the box's four-letter type; another four bytes of version and flags follow
    // before the contents, hence the 8. As many bytes are replaced as are put in, so the offsets
    // stored elsewhere in the file still hold.
    const qsizetype at = avif.indexOf(box);
    EXPECT_GE(at, 0) << box;
    if (at >= 0)
        avif.replace(at + 8, contents.size(), contents);
    return avif;
}

TEST(ImageCodec, CodecsThisMachineCannotDecodeAreUnsupportedAndSidesAboveTheDecodersLimitTooLarge)
{
    const vips::VImage source = twoColourImage(64, 64);
    const QByteArray avif = test::encodeHeif(source, true);
    const QByteArray jpeg = encode(source, ".jpg");
    struct Case {
        const char* name;
        QByteArray bytes;
        DecodeError::Kind kind;
    };
    // The two TIFFs differ only in their compression value and carry the same meaningless strip: 6
    // is refused as a codec, while 8 is accepted and then fails on the data.
    std::vector<Case> cases = {
        // Its strip is no JPEG stream: decoded on libvips's worker threads, the failure could go unnoticed.
        {"old-style JPEG in TIFF", tiffOf(6, QByteArray(64, '\x55')), DecodeError::Kind::unsupported},
        {"deflated TIFF with a broken strip", tiffOf(8, QByteArray(64, '\x55')), DecodeError::Kind::damaged},
        // A BigTIFF whose first directory lies past any file: read nowhere, only called damaged.
        {"BigTIFF pointing past its end",
         QByteArray::fromHex("49492b0008000000f0ffffffffffff7f") + QByteArray(48, '\0'), DecodeError::Kind::damaged},
    };
    if (!avif.isEmpty()) {
        const QByteArray side = QByteArray::fromHex("0000426800004268"); // 17000 × 17000
        cases.push_back({"AVIF of 17000 × 17000", withHeifBox(avif, "ispe", side), DecodeError::Kind::tooLarge});
        // An item type this machine's HEIF library predates: uncompressed pixels.
        QByteArray uncompressed = avif;
        // The search starts at the item entry, so an earlier av01 in the file is not patched by
        // mistake. One four-letter type replaces another, which keeps every box length right.
        const qsizetype item = uncompressed.indexOf("av01", uncompressed.indexOf("infe"));
        ASSERT_GT(item, 0);
        uncompressed.replace(item, 4, "unci");
        cases.push_back({"uncompressed HEIF", uncompressed, DecodeError::Kind::unsupported});
        cases.push_back({"cut AVIF", avif.left(avif.size() / 2), DecodeError::Kind::damaged});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode(c.bytes);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().kind, c.kind) << decoded.error().detail.toStdString();
        // The header may well be readable when only the pixel data is broken, so success is
        // allowed here. If readHeader does refuse, it has to give the same kind as decode.
        if (auto header = readHeader(c.bytes); !header) {
            EXPECT_EQ(header.error().kind, c.kind) << header.error().detail.toStdString();
        }
    }
    // The counterpart to the refusals: uncompressed, 16 × 16 grey pixels of one byte need exactly
    // these 256 bytes. That it decodes shows that the built TIFF is well formed and the cases
    // above fail for their compression or strip.
    EXPECT_TRUE(decode(tiffOf(1, QByteArray(256, '\x55'))));
}

TEST(ImageCodec, UntrustedLoadersStayBlocked)
{
    // The block is expected as a result of this call, so it has to come before libvips is used
    // directly.
    initializeCodec();
    const QByteArray svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>");
    // With no free function the blob only borrows the bytes, so svg must outlive it.
    VipsBlob* blob = vips_blob_new(nullptr, svg.constData(), size_t(svg.size()));
    EXPECT_THROW(vips::VImage::svgload_buffer(blob).copy_memory(), vips::VError);
    vips_area_unref(VIPS_AREA(blob));
    // libvips gathers error text in a buffer shared by the whole process; left there, it would
    // turn up in a later test's message.
    vips_error_clear();
}

TEST(ImageCodec, OrientationIsReportedAndAppliedWhenAsked)
{
    // Stored 80 × 40, left half red; orientation 6 shows it turned a quarter clockwise: 40 × 80, red on top.
    const QByteArray jpeg = test::jpegWithExif(twoColourImage(80, 40), 6);

    auto stored = decode(jpeg);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->orientation, 6);
    EXPECT_EQ(stored->sourceOrientation, 6);
    EXPECT_EQ(stored->image.width(), 80);

    auto upright = decode(jpeg, {.applyOrientation = true});
    ASSERT_TRUE(upright);
    // Once the pixels are turned the orientation reads 1, so nobody turns them a second time;
    // sourceOrientation still tells what the file said.
    EXPECT_EQ(upright->orientation, 1);
    EXPECT_EQ(upright->sourceOrientation, 6);
    EXPECT_EQ(upright->image.width(), 40);
    EXPECT_EQ(upright->image.height(), 80);
    EXPECT_GT(pixelAt(upright->image, 20, 5)[0], 200);
    EXPECT_GT(pixelAt(upright->image, 20, 75)[2], 200);

    // The header alone says the same, and refuses what decode refuses.
    const auto header = readHeader(jpeg);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->format, SniffedFormat::jpeg);
    // The header gives the size as stored, 80 × 40, next to the orientation; it is not swapped to
    // the upright 40 × 80.
    EXPECT_EQ(QSize(header->width, header->height), QSize(80, 40));
    EXPECT_EQ(header->orientation, 6);
    ASSERT_FALSE(readHeader(QByteArray("not a picture")));
    EXPECT_EQ(readHeader(QByteArray("not a picture")).error().kind, DecodeError::Kind::damaged);
}

TEST(ImageCodec, LargeJpegIsReducedWhileDecodingOnlyWhenThePlanAllows)
{
    const QByteArray jpeg = encode(test::photoLikeImage(2400, 1600), ".jpg");
    QSize askedWith;
    DecodeOptions options;
    // The codec calls this with the full upright size and gets back the size the caller will want
    // in the end. An empty answer, as further down, means no plan and a decode at full size.
    options.plannedSize = [&](QSize upright) {
        askedWith = upright;
        return std::optional<QSize>(QSize(300, 200));
    };
    auto reduced = decode(jpeg, options);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(askedWith, QSize(2400, 1600));
    EXPECT_EQ(reduced->sourceWidth, 2400);
    // Reducing by 8 would land exactly on 300 × 200, but the decode stops at 600 × 400 and leaves
    // the last halving to a proper resize. sourceWidth still gives the 2400 of the file.
    EXPECT_EQ(reduced->image.width(), 600); // 1/4: still twice the planned size
    EXPECT_EQ(reduced->image.height(), 400);

    options.plannedSize = [](QSize) { return std::optional<QSize>(); };
    auto full = decode(jpeg, options);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->image.width(), 2400);
}

TEST(ImageCodec, CutFilesAreDamagedWhetherOrNotTheyAreReducedOnTheWay)
{
    // A reduced decode reads fewer pixels, yet must see the whole file just as the full decode does.
    const vips::VImage photo = test::photoLikeImage(2400, 1600);
    struct Case {
        const char* name;
        QByteArray bytes;
        double kept;
        QSize planned;
    };
    // The plans cover different ways to shrink: 300 and 1200 divide 2400 evenly, while 301 does
    // not (2400 / 301 is about 7.97). The kept share leaves the header whole, so the damage lies
    // in the pixel data.
    std::vector<Case> cases = {
        {"jpeg to a quarter", encode(photo, ".jpg"), 0.95, QSize(300, 200)},
        {"jpeg to a half", encode(photo, ".jpg"), 0.95, QSize(1200, 800)},
        {"jpeg to 301 wide", encode(photo, ".jpg"), 0.95, QSize(301, 201)},
        {"png to 300 wide", encode(photo, ".png"), 0.95, QSize(300, 200)},
        {"webp to a quarter", encode(photo, ".webp"), 0.95, QSize(300, 200)},
    };
    if (QByteArray avif = test::encodeHeif(photo.extract_area(0, 0, 640, 480), true); !avif.isEmpty())
        cases.push_back({"avif to a half", avif, 0.5, QSize(320, 240)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray cut = c.bytes.left(qsizetype(c.bytes.size() * c.kept));
        // The uncut file must decode under the same plan, otherwise a refusal below would say
        // nothing about the cut.
        ASSERT_TRUE(decode(c.bytes, {.plannedSize = [&](QSize) { return std::optional<QSize>(c.planned); }}));
        auto whole = decode(cut);
        ASSERT_FALSE(whole);
        EXPECT_EQ(whole.error().kind, DecodeError::Kind::damaged);
        // Both ways to the planned size are tried: reduced while decoding, and with that switched
        // off. The message reads the width only if the check fails, which is when there is a
        // picture to read.
        for (const bool reduce : {true, false}) {
            DecodeOptions options;
            options.reduceToPlannedSize = reduce;
            options.plannedSize = [&](QSize) { return std::optional<QSize>(c.planned); };
            auto reduced = decode(cut, options);
            EXPECT_FALSE(reduced) << (reduce ? "reduced" : "shrunk") << " to " << reduced->image.width();
            if (!reduced) {
                EXPECT_EQ(reduced.error().kind, DecodeError::Kind::damaged);
            }
        }
    }
}

// A JPEG cut in the flat band at its bottom, decoded at full size: the decoder's threads reach the cut in
// one order or another, and the file is refused every time.
TEST(ImageCodec, ACutFileIsRefusedOnEveryRun)
{
    // The fixed seed gives the same noise, and so the same file, on every run. The noise fills the
    // upper 1000 rows and the flat band the lower 600.
    const vips::VImage noise = vips::VImage::gaussnoise(
                                   1600, 1000,
                                   vips::VImage::option()->set("mean", 128.0)->set("sigma", 40.0)->set("seed", 1))
                                   .cast(VIPS_FORMAT_UCHAR);
    const vips::VImage flat = (vips::VImage::black(1600, 600) + 200).cast(VIPS_FORMAT_UCHAR);
    const QByteArray jpeg = encode(noise.join(flat, VIPS_DIRECTION_VERTICAL), ".jpg");
    const QByteArray cut = jpeg.left(jpeg.size() - 200);
    // One refusal would prove little where the outcome could hang on thread timing, so the same
    // bytes are decoded twenty times and the first run that accepts them is named.
    for (int run = 0; run < 20; ++run) {
        auto decoded = decode(cut);
        ASSERT_FALSE(decoded) << "run " << run;
        EXPECT_EQ(decoded.error().kind, DecodeError::Kind::damaged);
    }
}

TEST(ImageCodec, ResizeDeliversExactlyTheSizeAskedWithinTheLimits)
{
    // Ten billion pixels are refused by their number, and an empty picture has nothing to scale;
    // both give an error and no picture.
    EXPECT_FALSE(resized(test::pictureOf(twoColourImage(4, 4)), QSize(100000, 100000)));
    EXPECT_FALSE(resized(Picture(), QSize(10, 10)));
    // The sides shrink by different factors, 333 / 101 ≈ 3.30 and 251 / 77 ≈ 3.26, so both match
    // only if each is scaled on its own instead of keeping the aspect ratio.
    auto exact = resized(test::pictureOf(test::photoLikeImage(333, 251)), QSize(101, 77));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->width(), 101);
    EXPECT_EQ(exact->height(), 77);
}

TEST(ImageCodec, QImageHasStraightAlphaIn8BitSrgb)
{
    // Half-transparent red stays (255, 0, 0, 128): never premultiplied.
    const vips::VImage red = test::withAlpha(twoColourImage(4, 4), 128);
    auto decoded = decode(encode(red, ".png"));
    ASSERT_TRUE(decoded);
    const QImage image = toQImage(*decoded);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
    // The first pixel of the row lies in the red half, and PNG is lossless, so exact values can be
    // asked for. Premultiplied, red would read 128 instead of 255.
    const uchar* pixel = image.constScanLine(1);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(pixel[3], 128);

    // 16-bit grey becomes 8-bit sRGB, opaque.
    const vips::VImage grey16 = (vips::VImage::black(6, 6) + 32768)
                                    .cast(VIPS_FORMAT_USHORT)
                                    .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16));
    auto decodedGrey = decode(encode(grey16, ".png"));
    ASSERT_TRUE(decodedGrey);
    const QImage grey = toQImage(*decodedGrey);
    ASSERT_EQ(grey.width(), 6);
    const QColor colour = grey.pixelColor(2, 2);
    // 32768 of 65535 is the middle of the range, 128 in 8 bits; the tolerance of 1 allows for
    // either rounding.
    EXPECT_NEAR(colour.red(), 128, 1);
    EXPECT_EQ(colour.red(), colour.blue());
    EXPECT_EQ(colour.alpha(), 255);
}

} // namespace
} // namespace tolvane::image
