#pragma once

#include "image/codec/ImageCodec.h"
#include "platform/Expected.h"

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <optional>

namespace tolvane {

// WebP through libwebp's lossy encoder (alpha kept, default settings, as its one-call encoder).
class DazurAdazoWebPEncoder {
public:
    enum class EncodeError { failed };

    DazurAdazoWebPEncoder() = delete;

    // The complete WebP file, or `failed` (empty or mismatched buffer, libwebp refusing the image).
    static Expected<QByteArray, EncodeError> encode(const image::RgbaPixels& pixels, double quality);
    // The same from packed RGB or RGBA pixels (an opaque picture gives the same file either way).
    static Expected<QByteArray, EncodeError> encode(const image::PackedPixels& pixels, double quality);

    // A picture as the lossy encoder takes it: Y, U and V at 4:2:0, and alpha when some pixel is not
    // opaque. Made from the picture's rows a strip at a time, each strip converted as the one-call encoder
    // converts the whole picture (the same planes, so the same file), so neither an RGBA copy of the
    // pixels nor, for a deferred picture, the decoded pixels are ever held beside them: 1.5 bytes a pixel,
    // 2.5 with alpha. The encoder may smooth fully transparent areas in place, which a second encode finds
    // already done.
    struct Planes {
        int width = 0;
        int height = 0;
        std::unique_ptr<uint8_t[]> y;
        std::unique_ptr<uint8_t[]> u;
        std::unique_ptr<uint8_t[]> v;
        std::unique_ptr<uint8_t[]> a; // null when every pixel is opaque
    };
    // `keepGoing` is asked between strips; false stops with "stopped".
    static Expected<Planes, image::ConversionError> planesOf(const image::Picture& picture,
                                                             const std::function<bool()>& keepGoing = {});
    static Expected<QByteArray, EncodeError> encode(Planes& planes, double quality);
    // The same file when the planes are needed no more: with alpha, the colour is encoded first and its
    // planes let go before the alpha is, so the alpha encoder's large buffers never meet them (it takes
    // the time of a second encode).
    static Expected<QByteArray, EncodeError> encodeLast(Planes&& planes, double quality);
    // A still lossy or lossless WebP file decoded by libwebp straight into planes (no RGB at all), as
    // libwebp's own tools re-encode one: nothing for other files and for WebPs with a colour profile (the
    // caller leaves out those it must turn upright); `damaged` when the file does not decode.
    static std::optional<Expected<Planes, image::ConversionError>> planesOfWebPFile(const QByteArray& file);
};

} // namespace tolvane
