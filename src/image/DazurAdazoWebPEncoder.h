#pragma once

#include "image/codec/ImageCodec.h"
#include "platform/Expected.h"

#include <QByteArray>

namespace tolvane {

// WebP through libwebp's one-call lossy encoder (alpha kept, default settings).
class DazurAdazoWebPEncoder {
public:
    enum class EncodeError { failed };

    DazurAdazoWebPEncoder() = delete;

    // The complete WebP file, or `failed` (empty or mismatched buffer, libwebp refusing the image).
    static Expected<QByteArray, EncodeError> encode(const image::RgbaPixels& pixels, double quality);
    // The same from packed RGB or RGBA pixels (an opaque picture gives the same file either way).
    static Expected<QByteArray, EncodeError> encode(const image::PackedPixels& pixels, double quality);
};

} // namespace tolvane
