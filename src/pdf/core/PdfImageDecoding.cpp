// The PDF tools decode outside images through the application's one image layer.

#include "pdf/core/PdfImageDecoding.h"

#include "image/codec/ImageCodec.h"

#include <QFile>

namespace tolvane {

std::optional<DecodedImage> decodeImageFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    image::DecodeOptions options;
    options.applyOrientation = true;
    auto decoded = image::decode(bytes, options);
    if (!decoded)
        return std::nullopt;

    QImage pixels = image::toQImage(*decoded);
    if (pixels.isNull())
        return std::nullopt;
    if (!decoded->image.hasAlpha())
        pixels = pixels.convertToFormat(QImage::Format_RGB888);

    DecodedImage result;
    result.image = std::move(pixels);
    if (decoded->format == image::SniffedFormat::jpeg && decoded->sourceOrientation == 1)
        result.uprightJpeg = bytes;
    return result;
}

} // namespace tolvane
