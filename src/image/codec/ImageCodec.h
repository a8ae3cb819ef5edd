#pragma once

// Decoding image files that come from outside the application.
//
// Every outside image goes through here: the format is told from the file's first bytes, and only the
// libvips loader of that format is called (JPEG, PNG, WebP, HEIF/AVIF, TIFF). libvips' own detection,
// which would also reach its ImageMagick, SVG, PDF, JPEG XL and JPEG 2000 loaders, is never used.

#include "platform/Expected.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

// glib's headers name a struct member "signals", which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include <vips/vips8>
#pragma pop_macro("signals")

namespace tolvane::image {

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

struct DecodeOptions {
    // Turn the pixels upright by the EXIF orientation (the result's orientation is then 1).
    bool applyOrientation = false;
    // Asked once the header is read, with the size the decoded image will have (upright when
    // `applyOrientation` turns it): the size the caller will resize to, if any. A JPEG well above that
    // size is then reduced while it is decoded (libjpeg's 1/2, 1/4, 1/8 scaling, keeping at least twice
    // the planned size), which is far cheaper than decoding every pixel. Other formats decode at full size.
    std::function<std::optional<QSize>(QSize decodedSize)> plannedSize;
    // Pictures with more pixels than this are refused before their pixels are decoded (a small file
    // can claim a picture of many gigabytes). The default is 2^28 pixels, about 1 GB as RGBA.
    qint64 maxPixels = qint64(1) << 28;
};

struct DecodedImage {
    vips::VImage image;             // the first image, pixels in memory
    SniffedFormat format = SniffedFormat::unknown;
    int orientation = 1;            // EXIF orientation still to be applied to `image` (1 = upright)
    int sourceOrientation = 1;      // the orientation the file stated
    int sourceWidth = 0;            // size as stored in the file, before any reduction or rotation
    int sourceHeight = 0;           // (the image may be smaller when `plannedSize` allowed it)
};

struct DecodeError {
    enum class Kind {
        unsupported, // a format we recognise but do not decode
        damaged,     // unknown bytes, or a known format that does not decode
        tooLarge,    // decodable, but larger than `DecodeOptions::maxPixels`
    };
    Kind kind = Kind::damaged;
    SniffedFormat format = SniffedFormat::unknown;
    QString detail; // the decoder's own words, for logs and reports
};

// Loads libvips once (thread-safe) and blocks its loaders for untrusted input. `decode` calls it.
void initializeCodec();

// Decodes the first image of the file. The pixels are fully decoded before this returns, so a
// truncated or corrupt file fails here and not in a later step.
Expected<DecodedImage, DecodeError> decode(const QByteArray& bytes, const DecodeOptions& options = {});

// The same picture as 8-bit sRGB, with alpha only when it has alpha (embedded colour profiles that are
// not sRGB are applied; grey, 16-bit and CMYK images are converted).
vips::VImage toSrgb8(const vips::VImage& image);

// The same picture as 8-bit sRGB with an alpha band (embedded colour profiles are applied;
// grey, 16-bit and CMYK images are converted). Unpremultiplied, as libvips keeps it.
vips::VImage toSrgbRgba8(const vips::VImage& image);

// The bytes of a libvips save-to-buffer result; releases the blob.
QByteArray takeBlob(VipsBlob* blob);

// A Qt image of the decoded picture: QImage::Format_RGBA8888 (straight alpha), a deep copy.
// A null QImage when the conversion fails.
QImage toQImage(const vips::VImage& image);
QImage toQImage(const DecodedImage& decoded);

} // namespace tolvane::image
