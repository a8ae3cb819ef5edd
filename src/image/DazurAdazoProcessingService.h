#pragma once

// The image tool's engine: one image of the batch in, the bytes of one output file out. Stateless,
// safe on any thread. Also the file rules around that work: default output folder, folder picker,
// output naming with the no-replace write, and the tool's data folder.

#include "image/DazurAdazoModels.h"
#include "image/DazurAdazoWebPEncoder.h"
#include "image/codec/ImageCodec.h"

#include <QSize>
#include <functional>

namespace tolvane {

class DazurAdazoProcessingService {
public:
    DazurAdazoProcessingService() = delete;

    struct Output {
        QByteArray data;
        QSize pixelSize;
        std::optional<QString> note; // only when a target size could not be reached
    };

    // What is written along with the pixels: the orientation entry, and with `preserve` the source's
    // metadata (EXIF, GPS, XMP, IPTC). The colour profile travels with the pixels either way.
    struct Properties {
        int orientation = 1;
        bool keepSourceMetadata = false;
    };

    // Told about every encode (the target-size search tries several qualities).
    using EncodeObserver = std::function<void(double quality, qint64 bytes)>;

    static Expected<Output, DazurAdazoError> process(const DazurAdazoItem& item, const DazurAdazoRunOptions& options,
                                                     const EncodeObserver& observer = {});

    static Expected<QByteArray, DazurAdazoError> encode(const vips::VImage& image, const Properties& properties,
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
    static Expected<TargetResult, DazurAdazoError> encodeToTargetSize(const vips::VImage& image, const Properties& properties,
                                                                      DazurAdazoOutputFormat format, qint64 byteLimit,
                                                                      const EncodeObserver& observer = {});

    // The size to resize to, or nothing for no resizing.
    static std::optional<QSize> targetPixelSize(const DazurAdazoRunOptions& options, int width, int height);
    // A new 8-bit sRGB image of exactly that size (at least 1 × 1); `conversionFailed` beyond the
    // largest image the encoders take.
    static Expected<vips::VImage, DazurAdazoError> resized(const vips::VImage& image, int width, int height);
    // The straight RGBA buffer handed to libwebp.
    static Expected<DazurAdazoRgbaPixels, DazurAdazoError> rgbaPixelData(const vips::VImage& image);

    // Output folder: the stored choice when it is an existing folder, else Downloads.
    static QString defaultOutputFolder();
    // The folder picker; stores and returns the chosen folder, nothing when cancelled.
    static std::optional<QString> chooseOutputFolder();
    static QString downloadsFolder();
    // $XDG_DATA_HOME/Tolvane/DazurAdazo, created when missing; a reason when it cannot be.
    static Expected<QString, QString> supportFolder();

    // Naming: "<base>-<suffix>.<ext>", then "<base>-<suffix> 2.<ext>" and so on.
    static QString baseName(const QString& displayName);
    static QString outputSuffix(const QString& sourceExtension, const DazurAdazoRunOptions& options);
    // The first free name in `folder` for the item (tested now; `writeOutput` tests again).
    static QString outputFilePath(const DazurAdazoItem& item, const DazurAdazoRunOptions& options, const QString& folder);
    // Writes the bytes under the first free name and never replaces a file: the bytes go to a
    // temporary file in the folder that is then moved into place without replacing; when a file took
    // the name meanwhile, the next number is used. Returns the written path or the reason it failed.
    // `beforeMove` is told each name just before the move (tests make a file appear there).
    static Expected<QString, QString> writeOutput(const DazurAdazoItem& item, const DazurAdazoRunOptions& options,
                                                  const QString& folder, const QByteArray& bytes,
                                                  const std::function<void(const QString& path)>& beforeMove = {});

    static constexpr const char* targetNote = "Could not reach that size without damaging quality.";
};

} // namespace tolvane
