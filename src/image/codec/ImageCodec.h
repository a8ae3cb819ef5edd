#pragma once

// The application's one image layer: decoding image files that come from outside, and turning decoded
// pictures into other pictures and into files.
//
// Every outside image goes through here: the format is told from the file's first bytes, and only the
// loader of that format is called (JPEG, PNG, WebP, HEIF/AVIF, TIFF). The image library's own format
// detection, which would also reach its ImageMagick, SVG, PDF, JPEG XL and JPEG 2000 loaders, is never
// used. The library itself stays inside ImageCodec.cpp: no type of it appears here.

#include "platform/Expected.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane::image {

// The largest picture made or accepted here: about a gigabyte of RGBA pixels, and sides JPEG can store.
inline constexpr qint64 largestPixelCount = qint64(1) << 28;
inline constexpr int largestSide = 65500;

enum class SniffedFormat {
    unknown, // nothing we know: decoding reports the bytes as damaged
    // Decoded here.
    jpeg,
    png,
    webp,
    heif, // HEIC / HEIF
    avif,
    tiff,
    // Known, but never decoded: callers say "unsupported" rather than "damaged".
    gif,
    bmp,
    svg,
    pdf,
    jpegXL,
    jpeg2000,
    psd,
    ico,
};

// The format the bytes start like. Needs no more than the first few kilobytes.
SniffedFormat sniffFormat(QByteArrayView bytes);
// Whether `decode` accepts the format.
bool isDecodable(SniffedFormat format);
// "JPEG", "PNG", "WebP", "HEIF", "AVIF", "TIFF", "GIF", … ("unknown" for unknown).
QString formatName(SniffedFormat format);

// Decoded pixels in memory, as the file had them (bands, depth, colour space) with the file's metadata
// (EXIF, XMP, IPTC, colour profile). Immutable: copies share the pixels, and any number of threads may
// read one picture at once. A default-made picture is null (no pixels, 0 × 0).
class Picture {
public:
    Picture();
    ~Picture();
    Picture(const Picture&);
    Picture& operator=(const Picture&);
    Picture(Picture&&) noexcept;
    Picture& operator=(Picture&&) noexcept;

    bool isNull() const;
    // Whether the pixels are still in the file (DecodeOptions::deferPixels): such a picture can be read
    // once, top to bottom.
    bool isDeferred() const;
    int width() const;
    int height() const;
    bool hasAlpha() const;
    // Whether a metadata entry of that name is attached ("exif-ifd0-Make", "exif-data", …).
    bool hasMetadata(const char* name) const;

private:
    struct Data;
    friend struct PictureAccess; // ImageCodec.cpp
    std::shared_ptr<const Data> m_data;
};

struct DecodeOptions {
    // Turn the pixels upright by the EXIF orientation (the result's orientation is then 1).
    bool applyOrientation = false;
    // Asked once the header is read, with the size the decoded image will have (upright when
    // `applyOrientation` turns it): the size the caller will resize to, if any. A JPEG well above that
    // size is then reduced while it is decoded (libjpeg's 1/2, 1/4, 1/8 scaling, keeping at least twice
    // the planned size), which is far cheaper than decoding every pixel; with `reduceToPlannedSize` a WebP
    // is reduced the same way (libwebp's scaled decoding). Other formats decode at full size.
    std::function<std::optional<QSize>(QSize decodedSize)> plannedSize;
    // Pictures with more pixels than this are refused before their pixels are decoded (a small file
    // can claim a picture of many gigabytes).
    qint64 maxPixels = largestPixelCount;
    // When the planned size is smaller on both sides, the picture is reduced to exactly that size while
    // it is decoded (as `resized` would, 8-bit sRGB), so the full-size pixels are never held in memory.
    bool reduceToPlannedSize = false;
    // Leave the pixels in the file: the picture decodes them when it is read, once, top to bottom (with
    // forEachSrgbRows or saveAvif), so no copy of them is ever held whole. Damaged pixel data is then noticed by that
    // read. Not where the pixels must be turned upright (applyOrientation and an orientation other than
    // 1): those are decoded here as usual.
    bool deferPixels = false;
};

struct DecodedImage {
    Picture image; // the first image, pixels in memory
    SniffedFormat format = SniffedFormat::unknown;
    int orientation = 1; // EXIF orientation still to be applied to `image` (1 = upright)
    int sourceOrientation = 1; // the orientation the file stated
    int sourceWidth = 0; // size as stored in the file, before any reduction or rotation
    int sourceHeight = 0; // (the image may be smaller when `plannedSize` allowed it)
};

struct DecodeError {
    enum class Kind {
        unsupported, // a format we recognise but do not decode
        damaged, // unknown bytes, or a known format that does not decode
        tooLarge, // decodable, but larger than `DecodeOptions::maxPixels`
    };
    Kind kind = Kind::damaged;
    SniffedFormat format = SniffedFormat::unknown;
    QString detail; // the decoder's own words, for logs and reports
};

// Loads the image library once (thread-safe) and blocks its loaders for untrusted input. Every
// function here calls it.
void initializeCodec();

// Decodes the first image of the file. The pixels are fully decoded before this returns, so a
// truncated or corrupt file fails here and not in a later step.
Expected<DecodedImage, DecodeError> decode(const QByteArray& bytes, const DecodeOptions& options = {});

// What the file says of its first image, read from its header alone (no pixel is decoded, so damaged
// pixel data is not noticed here).
struct ImageHeader {
    SniffedFormat format = SniffedFormat::unknown;
    int width = 0; // as stored, before the orientation turns it
    int height = 0;
    int orientation = 1; // the EXIF orientation the file states (1 = upright)
};
Expected<ImageHeader, DecodeError> readHeader(const QByteArray& bytes);

// Why a picture could not be resized or written: too large, or the library's own words.
struct ConversionError {
    QString detail;
    // The pixels of a deferred picture did not decode: the file is damaged.
    bool damaged = false;
};

// A new 8-bit sRGB picture of exactly that size (each side at least 1), Lanczos-filtered with alpha
// kept straight. Fails beyond `largestSide` or `largestPixelCount`.
Expected<Picture, ConversionError> resized(const Picture& picture, QSize size);

// Tightly packed 8-bit sRGB pixels, red, green, blue, alpha, colour not multiplied by alpha.
struct RgbaPixels {
    QByteArray bytes; // width × height × 4
    int width = 0;
    int height = 0;
};
// The picture as straight RGBA (embedded colour profiles applied; grey, 16-bit and CMYK converted).
Expected<RgbaPixels, ConversionError> rgbaPixels(const Picture& picture);

// Packed 8-bit sRGB pixels, 3 bands (RGB) or 4 (RGBA, alpha straight), rows without padding. When the
// decoded picture already has that layout, `data` points into it and nothing is copied; `keep` holds
// whatever `data` points into.
struct PackedPixels {
    const unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
    int bands = 0;
    std::shared_ptr<const void> keep;
};
Expected<PackedPixels, ConversionError> packedSrgbPixels(const Picture& picture);

// A run of rows of a picture as packed 8-bit sRGB: `bands` 3 (RGB) or 4 (RGBA, alpha straight).
struct SrgbRows {
    const unsigned char* data = nullptr;
    qsizetype stride = 0; // bytes from one row to the next
    int top = 0; // the first row's index in the picture
    int count = 0;
    int width = 0;
    int bands = 0;
};
// Reads the picture top to bottom as packed 8-bit sRGB (as packedSrgbPixels lays it out), `rowsAtATime`
// rows at once (fewer in the last run), handing each run to `consume`; no more than one run is held.
// `consume` returning false stops the reading, which then fails. A deferred picture decodes its pixels
// here (a failure is then `damaged`).
Expected<Ok, ConversionError> forEachSrgbRows(const Picture& picture, int rowsAtATime,
                                              const std::function<bool(const SrgbRows&)>& consume);
// The bands forEachSrgbRows gives (3 or 4), 0 for a null picture; read from the header alone.
int srgbBands(const Picture& picture);

// Hands the memory that image work of the calling thread no longer needs back to the system: the image
// library's per-thread buffers and the C library's free lists. Called after each image of a batch.
void releaseThreadMemory();

// What a written file carries besides its pixels: the orientation entry, and with
// `keepSourceMetadata` the source's metadata (EXIF, GPS, XMP, IPTC). Without it only the orientation
// (in a minimal EXIF block) stays. The colour profile travels with the pixels either way.
struct SaveMetadata {
    int orientation = 1;
    bool keepSourceMetadata = false;
};

// Quality runs from 1 to 100.
// JPEG: 8-bit sRGB, alpha flattened onto white.
Expected<QByteArray, ConversionError> saveJpeg(const Picture& picture, int quality, const SaveMetadata& metadata);
// PNG: lossless, depth and colour as decoded.
Expected<QByteArray, ConversionError> savePng(const Picture& picture, const SaveMetadata& metadata);
// AVIF (AV1): 8-bit sRGB. It cannot carry an orientation, so pixels that are not upright are turned.
// The pixels go from the picture's rows, a strip at a time, into the encoder's YCbCr planes (full-range
// BT.601; quarter chroma below quality 90): a deferred picture is read once, and a failed read is `damaged`.
// A picture of more than four times 2048 × 2048 pixels is written as a grid of equal cells of at most 2048
// pixels a side, each encoded on its own, so the encoder's memory does not grow with the picture (a side
// that cannot be cut into equal cells stays whole).
Expected<QByteArray, ConversionError> saveAvif(const Picture& picture, int quality, const SaveMetadata& metadata);
// For tests: the longest side of an AVIF grid's cells (at least 64).
void setAvifCellSide(int side);
// A PNG for previews: 8-bit sRGB, no metadata at all.
Expected<QByteArray, ConversionError> savePreviewPng(const Picture& picture);

// A Qt image of the decoded picture: QImage::Format_RGBA8888 (straight alpha), a deep copy.
// A null QImage when the conversion fails.
QImage toQImage(const Picture& picture);
QImage toQImage(const DecodedImage& decoded);

} // namespace tolvane::image
