#include "image/DazurAdazoWebPEncoder.h"

#include <webp/encode.h>

namespace tolvane {

Expected<QByteArray, DazurAdazoWebPEncoder::EncodeError> DazurAdazoWebPEncoder::encode(const image::RgbaPixels& pixels,
                                                                                       double quality)
{
    if (pixels.width <= 0 || pixels.height <= 0
        || pixels.bytes.size() != qsizetype(pixels.width) * qsizetype(pixels.height) * 4)
        return Unexpected(EncodeError::failed);
    uint8_t* output = nullptr;
    const size_t length = WebPEncodeRGBA(reinterpret_cast<const uint8_t*>(pixels.bytes.constData()), pixels.width,
                                         pixels.height, pixels.width * 4, float(quality * 100.0), &output);
    if (length < 1 || !output) {
        WebPFree(output);
        return Unexpected(EncodeError::failed);
    }
    QByteArray bytes(reinterpret_cast<const char*>(output), qsizetype(length));
    WebPFree(output);
    return bytes;
}

} // namespace tolvane
