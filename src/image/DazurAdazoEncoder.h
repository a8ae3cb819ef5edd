#pragma once

// The image tool's encoder: one image of the batch and the run's options in, the bytes of one output
// file out; also the small preview the page shows for each image. Stateless and safe on any thread:
// several images may be encoded at once.

#include "image/DazurAdazoModels.h"
#include "image/codec/ImageCodec.h"
#include "platform/Expected.h"

#include <QByteArray>
#include <QSize>
#include <functional>
#include <optional>

namespace tolvane {

class DazurAdazoEncoder {
public:
    DazurAdazoEncoder() = delete;

    struct Output {
        QByteArray data;
        QSize pixelSize;
        std::optional<QString> note; // only when a target size could not be reached
    };

    // Told about every encode (the target-size search tries several qualities).
    using EncodeObserver = std::function<void(double quality, qint64 bytes)>;

    // Decodes the item's bytes, resizes them as the options say and encodes them in the chosen format,
    // at the chosen quality or searching for the target size.
    static Expected<Output, DazurAdazoError> process(const DazurAdazoItem& item, const DazurAdazoRunOptions& options,
                                                     const EncodeObserver& observer = {});

    // One encode at `quality` (0…1; PNG is lossless). WebP carries no metadata and no orientation entry.
    static Expected<QByteArray, DazurAdazoError> encode(const image::Picture& picture,
                                                        const image::SaveMetadata& metadata,
                                                        DazurAdazoOutputFormat format, double quality);

    struct TargetResult {
        QByteArray data;
        std::optional<QString> note;
    };
    // PNG: one encode. Lossy formats: 0.30 first; when it fits, seven bisection steps between 0.30 and
    // 0.95, keeping the highest quality that fits. `encodeAt` is any encoder (tests count its calls).
    static Expected<TargetResult, DazurAdazoError> searchTargetSize(
        DazurAdazoOutputFormat format, qint64 byteLimit,
        const std::function<Expected<QByteArray, DazurAdazoError>(double quality)>& encodeAt);
    static Expected<TargetResult, DazurAdazoError> encodeToTargetSize(const image::Picture& picture,
                                                                      const image::SaveMetadata& metadata,
                                                                      DazurAdazoOutputFormat format, qint64 byteLimit,
                                                                      const EncodeObserver& observer = {});

    // The size to resize to, or nothing for no resizing.
    static std::optional<QSize> targetPixelSize(const DazurAdazoRunOptions& options, int width, int height);

    // The preview of an added image: a PNG whose longer side is at most `thumbnailSide` pixels, upright.
    static Expected<QByteArray, DazurAdazoError> thumbnail(const QByteArray& bytes);

    static constexpr int thumbnailSide = 160;
    // AV1's encoder takes about ten seconds for 8192 × 8192 pixels here, and its time grows with the
    // picture, so AVIF takes fewer pixels than the other formats.
    static constexpr qint64 largestAvifPixelCount = qint64(1) << 26;
    static constexpr const char* targetNote = "Could not reach that size without damaging quality.";
};

} // namespace tolvane
