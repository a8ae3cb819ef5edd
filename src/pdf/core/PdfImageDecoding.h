#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace tolvane {

// One decoded image file, upright (EXIF orientation applied).
struct DecodedImage {
    QImage image;
    // The file's own bytes when it is a JPEG that needs no turning (orientation absent or 1): the PDF
    // writer then embeds them unchanged instead of re-encoding.
    QByteArray uprightJpeg;
};

// The PDF tools' single entry into image decoding: sniffs the magic bytes and decodes only JPEG, PNG,
// WebP, HEIF and TIFF files. Nothing for anything else or a file that does not decode.
std::optional<DecodedImage> decodeImageFile(const QString& path);

} // namespace tolvane
