// The PDF tools decode outside images through the application's one image layer.

#include "pdf/core/PdfImageDecoding.h"

#include "image/codec/ImageCodec.h"
#include "pdf/core/PdfImagePages.h"

#include <QFile>

namespace tolvane {

namespace {

// The JPEG's bytes when a PDF can embed them as they are: gray or RGB, and as large as the decoder saw.
QByteArray embeddableJpeg(const QByteArray& bytes, QSize size)
{
    // Gray and RGB are the two layouts jpegXObject can label, so a four-component JPEG yields an
    // empty array. The frame header's size has to equal the decoder's, since the PDF image
    // dictionary states one width and height for these bytes.
    const std::optional<pdfImagePages::JpegInfo> info = pdfImagePages::readJpegInfo(bytes);
    if (info && (info->components == 1 || info->components == 3) && QSize(info->width, info->height) == size)
        return bytes;
    return {};
}

std::optional<QByteArray> readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

std::optional<DecodedImage> embeddableJpegFile(const QString& path)
{
    const std::optional<QByteArray> bytes = readAll(path);
    if (!bytes || image::sniffFormat(*bytes) != image::SniffedFormat::jpeg)
        return std::nullopt;
    const auto header = image::readHeader(*bytes);
    // A PDF viewer shows embedded bytes without applying EXIF orientation, so anything but 1 is
    // left to decodeImageFile. The product is taken in 64 bits: 50000 x 50000 is 2,500,000,000,
    // more than a 32-bit int holds.
    if (!header || header->orientation != 1 || qint64(header->width) * header->height > image::largestPixelCount)
        return std::nullopt;
    const QSize size(header->width, header->height);
    QByteArray jpeg = embeddableJpeg(*bytes, size);
    // The scan check runs last because it decodes the whole file, while the tests before it read
    // little more than headers.
    if (jpeg.isEmpty() || !pdfImagePages::jpegScansDecode(jpeg))
        return std::nullopt;
    return DecodedImage{{}, std::move(jpeg), size};
}

std::optional<DecodedImage> decodeImageFile(const QString& path)
{
    const std::optional<QByteArray> read = readAll(path);
    if (!read)
        return std::nullopt;
    const QByteArray& bytes = *read;
    image::DecodeOptions options;
    options.applyOrientation = true;
    auto decoded = image::decode(bytes, options);
    if (!decoded)
        return std::nullopt;

    QImage upright = image::toQImage(*decoded);
    if (upright.isNull())
        return std::nullopt;
    if (!decoded->image.hasAlpha())
        upright = upright.convertToFormat(QImage::Format_RGB888);

    DecodedImage result;
    // The size is read before the move on the next line, which leaves `upright` without its
    // pixels.
    result.size = upright.size();
    result.image = std::move(upright);
    if (decoded->format == image::SniffedFormat::jpeg && decoded->sourceOrientation == 1)
        result.uprightJpeg = embeddableJpeg(bytes, result.size);
    return result;
}

} // namespace tolvane
