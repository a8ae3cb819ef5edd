#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

namespace tolvane {

// One decoded image file, upright (EXIF orientation applied).
struct DecodedImage {
    // The upright pixels (null from embeddableJpegFile).
    QImage image;
    // The file's own bytes when it is a gray or RGB JPEG that needs no turning (orientation absent or 1):
    // the PDF writer then embeds them unchanged instead of re-encoding.
    QByteArray uprightJpeg;
    // The upright size in pixels.
    QSize size;
};

// The PDF tools' single entry into image decoding: sniffs the magic bytes and decodes only JPEG, PNG,
// WebP, HEIF and TIFF files. Nothing for anything else or a file that does not decode.
std::optional<DecodedImage> decodeImageFile(const QString& path);

// An upright gray or RGB JPEG as its bytes and size, without pixels, ready to embed as it is. Every scan
// is decoded at an eighth of the size, so a damaged file is refused as at full size. Nothing for any
// other file (decodeImageFile then gives its pixels) or one that does not decode.
std::optional<DecodedImage> embeddableJpegFile(const QString& path);

} // namespace tolvane
