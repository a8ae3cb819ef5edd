#include "pdf/conversion/PictureDecoding.h"

#include "image/codec/ImageCodec.h"

namespace tolvane::pdfConversionDocumentRenderer {

QImage decodePicture(const QByteArray& bytes)
{
    image::DecodeOptions options;
    options.applyOrientation = true;
    options.maxPixels = maximumPicturePixels;
    const auto decoded = image::decode(bytes, options);
    if (!decoded)
        return {};
    QImage out = image::toQImage(decoded.value());
    if (out.isNull() || out.width() <= 0 || out.height() <= 0)
        return {};
    // A picture's natural size is one point per pixel (72 dpi), as documents expect of pictures that do
    // not state otherwise.
    out.setDotsPerMeterX(2835);
    out.setDotsPerMeterY(2835);
    return out;
}

} // namespace tolvane::pdfConversionDocumentRenderer
