/*
 * Turns pictures into lossy WebP files through libwebp, either from packed RGB/RGBA buffers in a
 * single call or from 4:2:0 planes kept in a Planes object. Planes come from a picture's rows,
 * converted strip by strip, or from an existing still WebP decoded straight into them. They then
 * go to encode, which leaves them available for another encode, or to encodeLast, which frees them
 * as it goes and joins two separately encoded files into one. Luma and alpha rows are packed at
 * the picture's width and chroma rows at half of it rounded up, and the conversion, decoding and
 * encoding steps all rely on that layout. Qualities are fractions that become libwebp's 0 to 100
 * scale when multiplied by 100.
 */
#include "image/DazurAdazoWebPEncoder.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>
#include <new>

namespace tolvane {

namespace {

// Expects rows with no padding: the stride passed to libwebp is width times bands, so a 10-pixel
// RGB row must take exactly 30 bytes.
Expected<QByteArray, DazurAdazoWebPEncoder::EncodeError> encodePacked(const uint8_t* data, int width, int height,
                                                                      int bands, double quality)
{
    using EncodeError = DazurAdazoWebPEncoder::EncodeError;
    if (!data || width <= 0 || height <= 0 || (bands != 3 && bands != 4))
        return Unexpected(EncodeError::failed);
    uint8_t* output = nullptr;
    const float q = float(quality * 100.0);
    const size_t length = bands == 4 ? WebPEncodeRGBA(data, width, height, width * 4, q, &output)
                                     : WebPEncodeRGB(data, width, height, width * 3, q, &output);
    // libwebp reports failure as a length of 0. The output buffer is libwebp's own allocation, so
    // it goes back through WebPFree on both paths, which accepts null.
    if (length < 1 || !output) {
        WebPFree(output);
        return Unexpected(EncodeError::failed);
    }
    QByteArray bytes(reinterpret_cast<const char*>(output), qsizetype(length));
    WebPFree(output);
    return bytes;
}

} // namespace

Expected<QByteArray, DazurAdazoWebPEncoder::EncodeError> DazurAdazoWebPEncoder::encode(const image::RgbaPixels& pixels,
                                                                                       double quality)
{
    // libwebp gets only a pointer and dimensions, so a short buffer would be read past its end. A
    // 3 × 2 picture must have exactly 24 bytes; the product is taken in qsizetype so that it does
    // not overflow int.
    if (pixels.bytes.size() != qsizetype(pixels.width) * qsizetype(pixels.height) * 4)
        return Unexpected(EncodeError::failed);
    return encodePacked(reinterpret_cast<const uint8_t*>(pixels.bytes.constData()), pixels.width, pixels.height, 4,
                        quality);
}

Expected<QByteArray, DazurAdazoWebPEncoder::EncodeError> DazurAdazoWebPEncoder::encode(
    const image::PackedPixels& pixels, double quality)
{
    return encodePacked(pixels.data, pixels.width, pixels.height, pixels.bands, quality);
}

namespace {

constexpr int kStripRows = 64; // even, so no 2 × 2 block of chroma is split between strips

// Rounds up, so an odd last column or row still gets a chroma sample: 5 gives 3, 4 gives 2.
int halve(int value) { return (value + 1) / 2; }

// libwebp's output appended to a QByteArray (no second copy of the file).
int appendToByteArray(const uint8_t* data, size_t size, const WebPPicture* picture)
{
    auto* bytes = static_cast<QByteArray*>(picture->custom_ptr);
    bytes->append(reinterpret_cast<const char*>(data), qsizetype(size));
    // Nonzero tells libwebp to go on; 0 would abort the encode as a write error.
    return 1;
}

} // namespace

Expected<DazurAdazoWebPEncoder::Planes, image::ConversionError> DazurAdazoWebPEncoder::planesOf(
    const image::Picture& picture, const std::function<bool()>& keepGoing)
{
    Planes planes;
    planes.width = picture.width();
    planes.height = picture.height();
    // A null picture reports 0 × 0 and so is refused here too, before any size is computed from
    // it.
    if (planes.width <= 0 || planes.height <= 0 || planes.width > WEBP_MAX_DIMENSION
        || planes.height > WEBP_MAX_DIMENSION)
        return Unexpected(image::ConversionError{QStringLiteral("no WebP of that size")});
    const size_t width = size_t(planes.width);
    const size_t uvWidth = size_t(halve(planes.width));
    // The nothrow form turns a failed allocation into a null pointer, and so into an error result
    // instead of an exception. The memory starts uninitialised; the strips below must cover every
    // row.
    planes.y.reset(new (std::nothrow) uint8_t[width * size_t(planes.height)]);
    planes.u.reset(new (std::nothrow) uint8_t[uvWidth * size_t(halve(planes.height))]);
    planes.v.reset(new (std::nothrow) uint8_t[uvWidth * size_t(halve(planes.height))]);
    if (!planes.y || !planes.u || !planes.v)
        return Unexpected(image::ConversionError{QStringLiteral("out of memory")});
    bool failed = false;
    auto rows = image::forEachSrgbRows(picture, kStripRows, [&](const image::SrgbRows& strip) {
        // Asked before the first strip as well, so a cancelled job converts nothing. Returning
        // false makes forEachSrgbRows end with its own "stopped" error, while `failed` stays
        // false.
        if (keepGoing && !keepGoing())
            return false;
        WebPPicture part;
        if (!WebPPictureInit(&part))
            return !(failed = true);
        // With use_argb at 0 the import converts directly to YUV planes, allocated inside `part`;
        // each exit after the import has to free them.
        part.use_argb = 0;
        part.width = strip.width;
        part.height = strip.count;
        const int ok = strip.bands == 4 ? WebPPictureImportRGBA(&part, strip.data, int(strip.stride))
                                        : WebPPictureImportRGB(&part, strip.data, int(strip.stride));
        if (!ok) {
            WebPPictureFree(&part);
            // Sets the flag and returns false in one expression: the walk stops, and the code
            // after it can tell a libwebp failure from a read error or a stop.
            return !(failed = true);
        }
        const size_t top = size_t(strip.top);
        // Copied row by row because libwebp's stride may be wider than the picture, while these
        // planes have no padding.
        for (int row = 0; row < strip.count; ++row)
            std::memcpy(planes.y.get() + (top + size_t(row)) * width, part.y + size_t(row) * size_t(part.y_stride),
                        width);
        // Strip tops are multiples of 64, so top / 2 is exact, and only the last strip can have an
        // odd row count. With 67 rows, the second strip has top 64 and 3 rows: it fills chroma
        // rows 32 and 33, the last of the plane's 34.
        for (int row = 0; row < halve(strip.count); ++row) {
            const size_t to = (top / 2 + size_t(row)) * uvWidth;
            std::memcpy(planes.u.get() + to, part.u + size_t(row) * size_t(part.uv_stride), uvWidth);
            std::memcpy(planes.v.get() + to, part.v + size_t(row) * size_t(part.uv_stride), uvWidth);
        }
        // The import sets the alpha bit only when it meets a pixel that is not opaque, so an RGBA
        // strip that is fully opaque counts as having no alpha.
        const bool stripHasAlpha = (part.colorspace & WEBP_CSP_ALPHA_BIT) && part.a;
        if (stripHasAlpha && !planes.a) {
            // The first pixel that is not opaque: every row above was opaque.
            planes.a.reset(new (std::nothrow) uint8_t[width * size_t(planes.height)]);
            if (!planes.a) {
                WebPPictureFree(&part);
                return !(failed = true);
            }
            std::memset(planes.a.get(), 0xff, top * width);
        }
        // Once the plane exists, later opaque strips must be written as 0xff too, since the
        // allocation left their rows uninitialised.
        if (planes.a) {
            for (int row = 0; row < strip.count; ++row) {
                uint8_t* to = planes.a.get() + (top + size_t(row)) * width;
                if (stripHasAlpha)
                    std::memcpy(to, part.a + size_t(row) * size_t(part.a_stride), width);
                else
                    std::memset(to, 0xff, width);
            }
        }
        WebPPictureFree(&part);
        return true;
    });
    // Without `failed`, the error is the row reader's and is passed on unchanged, keeping its text
    // and its mark for a damaged source.
    if (!rows) {
        if (failed)
            return Unexpected(image::ConversionError{QStringLiteral("libwebp could not convert the pixels")});
        return Unexpected(rows.error());
    }
    return planes;
}

namespace {

// libwebp's lossy encoder on these planes (`a` null for none): the one-call encoder's settings. `exact`
// leaves the colour under transparent areas as it is (the planes are then only read).
Expected<QByteArray, DazurAdazoWebPEncoder::EncodeError> encodePlanes(int width, int height, uint8_t* y, uint8_t* u,
                                                                      uint8_t* v, uint8_t* a, double quality,
                                                                      bool exact = false)
{
    using EncodeError = DazurAdazoWebPEncoder::EncodeError;
    if (!y || !u || !v || width <= 0 || height <= 0)
        return Unexpected(EncodeError::failed);
    // What the one-call encoder does: the default preset at that quality, lossy, from YUV.
    WebPConfig config;
    WebPPicture picture;
    // The preset fills the whole config, so it has to run before single fields are changed. It
    // also validates the quality: one outside 0 to 1 ends as `failed`.
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, float(quality * 100.0)) || !WebPPictureInit(&picture))
        return Unexpected(EncodeError::failed);
    config.exact = exact ? 1 : 0;
    config.thread_level = 1;
    picture.use_argb = 0;
    picture.width = width;
    picture.height = height;
    picture.colorspace = a ? WEBP_YUV420A : WEBP_YUV420;
    picture.y = y;
    picture.u = u;
    picture.v = v;
    picture.a = a;
    // These strides must match how the planes were allocated: for a width of 5, luma and alpha
    // rows take 5 bytes and chroma rows 3.
    picture.y_stride = width;
    picture.uv_stride = halve(width);
    picture.a_stride = a ? width : 0;
    QByteArray bytes;
    picture.writer = appendToByteArray;
    picture.custom_ptr = &bytes;
    const int ok = WebPEncode(&config, &picture);
    // The planes are the caller's: the picture owns nothing to free.
    if (!ok || bytes.isEmpty())
        return Unexpected(EncodeError::failed);
    return bytes;
}

// Reads four bytes from `at` without a bounds check; the caller must have made sure they exist.
// Going through unsigned char keeps bytes above 0x7f from being sign-extended.
quint32 littleEndian32(const QByteArray& bytes, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// Where the chunk `fourcc` starts in a WebP file; -1 when it has none.
qsizetype chunkOffset(const QByteArray& file, const char* fourcc)
{
    // Skips the 12 bytes of "RIFF", size and "WEBP". Each chunk is an 8-byte header and its data,
    // padded to an even length: a chunk at 12 with 5 bytes of data puts the next at 12 + 8 + 5 + 1
    // = 26.
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        if (std::memcmp(file.constData() + at, fourcc, 4) == 0)
            return at;
        const qint64 size = littleEndian32(file, at + 4);
        at += 8 + size + (size & 1);
    }
    return -1;
}

} // namespace

Expected<QByteArray, DazurAdazoWebPEncoder::EncodeError> DazurAdazoWebPEncoder::encodeLast(Planes&& planes,
                                                                                           double quality)
{
    if (!planes.a)
        return encode(planes, quality);
    const int width = planes.width;
    const int height = planes.height;
    // The encoder smooths the colour under transparent areas before anything else; done here first, the
    // colour alone then encodes to the very bitstream the whole picture would have.
    {
        WebPPicture picture;
        if (!WebPPictureInit(&picture))
            return Unexpected(EncodeError::failed);
        picture.use_argb = 0;
        picture.width = width;
        picture.height = height;
        picture.colorspace = WEBP_YUV420A;
        picture.y = planes.y.get();
        picture.u = planes.u.get();
        picture.v = planes.v.get();
        picture.a = planes.a.get();
        picture.y_stride = width;
        picture.uv_stride = halve(width);
        picture.a_stride = width;
        WebPCleanupTransparentArea(&picture);
    }
    auto colour = encodePlanes(width, height, planes.y.get(), planes.u.get(), planes.v.get(), nullptr, quality);
    // Releasing these before the alpha encode is what lowers the peak memory, so this must stay
    // between the two encodes.
    planes.y.reset();
    planes.u.reset();
    planes.v.reset();
    if (!colour)
        return colour;
    // Then the alpha, its own bytes standing in for the colour (read only, and that colour's bitstream is
    // dropped): its VP8X and ALPH chunks are the whole picture's, as the alpha is encoded from alpha alone.
    uint8_t* alpha = planes.a.get();
    // The chroma reads stay inside the alpha buffer, as half the width times half the height, both
    // rounded up, never exceeds the full plane. `exact` must be true: smoothing would write
    // through these aliased pointers and alter the alpha itself.
    auto withAlpha = encodePlanes(width, height, alpha, alpha, alpha, alpha, quality, true);
    planes.a.reset();
    if (!withAlpha)
        return withAlpha;
    const qsizetype alphaEnd = chunkOffset(*withAlpha, "VP8 ");
    const qsizetype colourStart = chunkOffset(*colour, "VP8 ");
    if (alphaEnd < 0 || colourStart < 0)
        return Unexpected(EncodeError::failed);
    // Possible for planes decoded from a file, where the alpha plane follows the file's flag and
    // not a look at the pixels. libwebp writes no ALPH chunk for fully opaque alpha, and the
    // colour file is then already complete.
    if (chunkOffset(*withAlpha, "ALPH") < 0)
        return colour; // every pixel opaque after all
    // Keeps everything before the first file's bitstream and takes the bitstream from the second.
    // With alphaEnd 130 and a 500-byte colour file whose chunk starts at 12, the result has 130 +
    // 488 = 618 bytes.
    QByteArray file = withAlpha->left(alphaEnd) + colour->mid(colourStart);
    // The copied header still holds the size of the discarded file. RIFF counts what follows its
    // first 8 bytes, in little-endian order: 618 bytes give 610, stored as 62 02 00 00.
    const quint32 riffSize = quint32(file.size() - 8);
    for (int i = 0; i < 4; ++i)
        file[4 + i] = char((riffSize >> (8 * i)) & 0xff);
    return file;
}

// Has three outcomes: nullopt leaves the file to another path, an inner error means this path took
// the file and failed, and otherwise the planes are returned.
std::optional<Expected<DazurAdazoWebPEncoder::Planes, image::ConversionError>> DazurAdazoWebPEncoder::planesOfWebPFile(
    const QByteArray& file)
{
    const auto* data = reinterpret_cast<const uint8_t*>(file.constData());
    const size_t size = size_t(file.size());
    if (image::sniffFormat(file) != image::SniffedFormat::webp)
        return std::nullopt;
    // An extended file's flags: a colour profile (0x20) is applied on the full path.
    if (size >= 21 && std::memcmp(data + 12, "VP8X", 4) == 0 && (data[20] & 0x20) != 0)
        return std::nullopt;
    WebPDecoderConfig config;
    // The area is computed in 64 bits and checked before anything is allocated, so a header
    // claiming huge dimensions costs no memory.
    if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK
        || config.input.has_animation || qint64(config.input.width) * config.input.height > image::largestPixelCount)
        return std::nullopt;
    Planes planes;
    planes.width = config.input.width;
    planes.height = config.input.height;
    const size_t width = size_t(planes.width);
    const size_t uvWidth = size_t(halve(planes.width));
    const size_t ySize = width * size_t(planes.height);
    const size_t uvSize = uvWidth * size_t(halve(planes.height));
    planes.y.reset(new (std::nothrow) uint8_t[ySize]);
    planes.u.reset(new (std::nothrow) uint8_t[uvSize]);
    planes.v.reset(new (std::nothrow) uint8_t[uvSize]);
    if (config.input.has_alpha)
        planes.a.reset(new (std::nothrow) uint8_t[ySize]);
    if (!planes.y || !planes.u || !planes.v || (config.input.has_alpha && !planes.a))
        return Expected<Planes, image::ConversionError>(
            Unexpected(image::ConversionError{QStringLiteral("out of memory")}));
    WebPDecBuffer& output = config.output;
    output.colorspace = config.input.has_alpha ? MODE_YUVA : MODE_YUV;
    // Makes libwebp write into the buffers owned by `planes`. WebPFreeDecBuffer then leaves them
    // alone, so it can run whatever the status; the sizes given below let libwebp refuse a buffer
    // that is too small.
    output.is_external_memory = 1;
    output.u.YUVA.y = planes.y.get();
    output.u.YUVA.y_stride = planes.width;
    output.u.YUVA.y_size = ySize;
    output.u.YUVA.u = planes.u.get();
    output.u.YUVA.u_stride = int(uvWidth);
    output.u.YUVA.u_size = uvSize;
    output.u.YUVA.v = planes.v.get();
    output.u.YUVA.v_stride = int(uvWidth);
    output.u.YUVA.v_size = uvSize;
    output.u.YUVA.a = planes.a.get();
    output.u.YUVA.a_stride = planes.a ? planes.width : 0;
    output.u.YUVA.a_size = planes.a ? ySize : 0;
    const VP8StatusCode status = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&output);
    // The `true` marks the source as damaged, unlike the out-of-memory error above. Partly filled
    // planes are dropped with the local object.
    if (status != VP8_STATUS_OK)
        return Expected<Planes, image::ConversionError>(
            Unexpected(image::ConversionError{QStringLiteral("the WebP data does not decode"), true}));
    return Expected<Planes, image::ConversionError>(std::move(planes));
}

// Takes the planes by non-const reference because libwebp may change them, but ownership stays
// with the caller.
Expected<QByteArray, DazurAdazoWebPEncoder::EncodeError> DazurAdazoWebPEncoder::encode(Planes& planes, double quality)
{
    return encodePlanes(planes.width, planes.height, planes.y.get(), planes.u.get(), planes.v.get(), planes.a.get(),
                        quality);
}

} // namespace tolvane
