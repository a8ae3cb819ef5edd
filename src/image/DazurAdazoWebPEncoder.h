#pragma once

#include "image/codec/ImageCodec.h"

#include <QByteArray>

namespace tolvane {

// Tightly packed 8-bit sRGB pixels, red, green, blue, alpha, colour not multiplied by alpha.
struct DazurAdazoRgbaPixels {
    QByteArray bytes; // width × height × 4
    int width = 0;
    int height = 0;
};

// WebP through libwebp's one-call lossy encoder (alpha kept, default settings).
class DazurAdazoWebPEncoder {
public:
    enum class EncodeError { failed };

    DazurAdazoWebPEncoder() = delete;

    // The complete WebP file, or `failed` (empty or mismatched buffer, libwebp refusing the image).
    static Expected<QByteArray, EncodeError> encode(const DazurAdazoRgbaPixels& pixels, double quality);
};

} // namespace tolvane
