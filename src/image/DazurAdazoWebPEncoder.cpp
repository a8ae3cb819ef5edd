#include "image/DazurAdazoWebPEncoder.h"

#include <webp/encode.h>

namespace tolvane {

namespace {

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

} // namespace tolvane
