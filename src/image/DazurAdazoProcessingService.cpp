/*
 * Turns one image's original bytes into the bytes of one output file, and settles where that file
 * goes and what it is called. The central path, process, decodes, learns the planned size during
 * the decode, resizes if that plan is not yet met, and encodes once at the chosen quality or
 * repeatedly in search of a byte limit. Errors thrown by libvips while resizing, exporting pixels
 * or encoding are caught there and returned as a DazurAdazoError. No file is written by process;
 * writeOutput is a separate step that takes the bytes. The stored output folder preference is the
 * one piece of state used between calls.
 */
#include "image/DazurAdazoProcessingService.h"

#include "platform/Choosers.h"
#include "platform/Files.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cmath>
#include <unistd.h>

namespace tolvane {

using vips::VImage;

namespace {

// The largest image the engine makes: about a gigabyte of RGBA pixels, and sides JPEG can store.
constexpr qint64 maxPixels = qint64(1) << 28;
constexpr int maxSide = 65500;

DazurAdazoError conversionFailed() { return DazurAdazoError::of(DazurAdazoError::Kind::conversionFailed); }

// Halves move away from zero, so 2.5 gives 3. The rounded value must fit an int, as the cast does
// not check it.
int roundHalfAway(double value) { return int(std::lround(value)); }

// An EXIF block that holds nothing but the orientation (little-endian TIFF, one IFD0 entry).
QByteArray orientationOnlyExif(int orientation)
{
    static const char header[] = "Exif\0\0II\x2A\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0";
    // The length comes from the array size because the header contains zero bytes, where a strlen
    // would stop. The 1 taken off is the literal's own terminator.
    QByteArray block(header, sizeof(header) - 1);
    // Little-endian order puts the low byte first: orientation 6 becomes 06 followed by the three
    // zeros below.
    block.append(char(orientation));
    block.append(QByteArray(3, '\0')); // rest of the value field
    block.append(QByteArray(4, '\0')); // no next IFD
    return block;
}

// The image with only the metadata the output should carry.
VImage withProperties(const VImage& image, const DazurAdazoProcessingService::Properties& properties, bool canCarryOrientation)
{
    // The copy has its own header but shares the pixels. Fields can then be removed or set without
    // changing the caller's image, which a target-size search encodes again and again.
    VImage out = image.copy();
    // A format that cannot carry an orientation is treated as upright, so any existing entry is
    // reset to 1 below.
    const int orientation = canCarryOrientation ? properties.orientation : 1;
    if (!properties.keepSourceMetadata) {
        // The returned list is a separate, null-terminated array owned by the caller. Removing
        // fields during the walk does not disturb it, and it has to be freed with g_strfreev.
        char** fields = vips_image_get_fields(out.get_image());
        for (char** field = fields; field && *field; ++field) {
            const QByteArray name(*field);
            // The colour profile belongs to the pixels, not to the metadata.
            if (name != VIPS_META_ICC_NAME && name != "resolution-unit")
                vips_image_remove(out.get_image(), *field);
        }
        g_strfreev(fields);
        // The strip above also took the orientation away. Orientation 1 is what a viewer assumes
        // without an entry, so only other values need a new EXIF block.
        if (orientation != 1) {
            const QByteArray exif = orientationOnlyExif(orientation);
            vips_image_set_blob_copy(out.get_image(), VIPS_META_EXIF_NAME, exif.constData(), size_t(exif.size()));
        }
    }
    // An existing entry is overwritten even with 1: if kept metadata still said 6 after the pixels
    // were turned, a viewer would turn them a second time. An image without an entry gets none for
    // orientation 1.
    if (orientation != 1 || out.get_typeof(VIPS_META_ORIENTATION) != 0)
        out.set(VIPS_META_ORIENTATION, orientation);
    return out;
}

} // namespace

// No value means that no resizing is planned; this covers both the original mode and a source
// without a usable size. The result is not checked against the engine's limits here, since resized
// does that.
std::optional<QSize> DazurAdazoProcessingService::targetPixelSize(const DazurAdazoRunOptions& options, int width, int height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    switch (options.resizeMode) {
    case DazurAdazoResizeMode::original:
        return std::nullopt;
    case DazurAdazoResizeMode::width: {
        const int newWidth = std::max(options.resizeWidth, 1);
        // Keeping the aspect ratio ignores resizeHeight: 4000 x 3000 at width 1000 gives 3000 /
        // 4000 * 1000 = 750. The floor of 1 matters for very flat images: 10000 x 10 at width 100
        // works out at 0.1, which would round to 0.
        const int newHeight = options.preserveAspectRatio
            ? std::max(1, roundHalfAway(double(height) / double(width) * newWidth))
            : std::max(options.resizeHeight, 1);
        return QSize(newWidth, newHeight);
    }
    case DazurAdazoResizeMode::height: {
        const int newHeight = std::max(options.resizeHeight, 1);
        // The mirror of the width case: 4000 x 3000 at height 600 gives a width of 800.
        const int newWidth = options.preserveAspectRatio
            ? std::max(1, roundHalfAway(double(width) / double(height) * newHeight))
            : std::max(options.resizeWidth, 1);
        return QSize(newWidth, newHeight);
    }
    case DazurAdazoResizeMode::percentage: {
        // NaN and infinity count as 100 percent, because std::max and std::min would not reliably
        // filter a NaN. Zero and negative percentages end at the 1 percent floor on the next line.
        const double percentage = std::isfinite(options.resizePercentage) ? options.resizePercentage : 100.0;
        const double scale = std::max(percentage / 100.0, 0.01);
        // The cap keeps the rounded value within int, yet at 131000 it is still above maxSide. A
        // 40000 pixel side at 1000 percent is thus refused by resized instead of quietly coming
        // out smaller than asked.
        const double w = std::min(width * scale, double(maxSide) * 2);
        const double h = std::min(height * scale, double(maxSide) * 2);
        // A side can round to 0 here, as 10 pixels at 1 percent give 0.1; resized raises it to 1.
        return QSize(roundHalfAway(w), roundHalfAway(h));
    }
    }
    return std::nullopt;
}

Expected<VImage, DazurAdazoError> DazurAdazoProcessingService::resized(const VImage& image, int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    // The product is taken in 64 bits because two sides within maxSide can overflow an int: 65500
    // * 65500 is about 4.29 billion. The limit itself is allowed, so 16384 x 16384, exactly 2^28
    // pixels, passes.
    if (width > maxSide || height > maxSide || qint64(width) * height > maxPixels || image.width() <= 0 || image.height() <= 0)
        return Unexpected(conversionFailed());
    try {
        VImage source = image::toSrgb8(image);
        const bool alpha = source.has_alpha();
        // The filter mixes neighbouring pixels. Weighting colour by alpha first keeps the hidden
        // colour of transparent pixels from bleeding into visible edges; the weighting is undone
        // after the resize.
        if (alpha)
            source = source.premultiply();
        // Each axis has its own scale, so the shape may change: 4000 x 3000 to 1000 x 1000 uses
        // 0.25 and about 0.333.
        const double hscale = double(width) / source.width();
        const double vscale = double(height) / source.height();
        VImage out = source.resize(hscale, VImage::option()->set("vscale", vscale)->set("kernel", VIPS_KERNEL_LANCZOS3));
        if (alpha)
            out = out.unpremultiply();
        // The alpha steps work in floating point, so the result has to be brought back to 8 bits
        // per channel.
        out = out.cast(VIPS_FORMAT_UCHAR);
        // Float rounding can miss by a pixel; the size asked for is the size delivered.
        if (out.width() != width || out.height() != height)
            out = out.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
        // libvips computes lazily. Rendering into memory here makes pixel errors surface inside
        // this try block, and spares later encodes from repeating the resize.
        return out.copy_memory();
    } catch (const vips::VError&) {
        // libvips collects error text in a buffer that outlives the exception; clearing it keeps
        // this failure out of later messages.
        vips_error_clear();
        return Unexpected(conversionFailed());
    }
}

Expected<DazurAdazoRgbaPixels, DazurAdazoError> DazurAdazoProcessingService::rgbaPixelData(const VImage& image)
{
    if (image.width() <= 0 || image.height() <= 0)
        return Unexpected(conversionFailed());
    try {
        const VImage rgba = image::toSrgbRgba8(image);
        DazurAdazoRgbaPixels pixels;
        pixels.width = rgba.width();
        pixels.height = rgba.height();
        const qint64 length = qint64(pixels.width) * pixels.height * 4;
        // Checked before the allocation and counted in bytes: 2^28 pixels of four bytes make 2^30.
        // An image that was not resized has not passed the limit in resized.
        if (length > qint64(maxPixels) * 4)
            return Unexpected(conversionFailed());
        // libvips renders straight into the buffer handed to libwebp: no second copy of the pixels.
        pixels.bytes = QByteArray(qsizetype(length), Qt::Uninitialized);
        // The target borrows the buffer without owning it, so pixels.bytes must be neither resized
        // nor released before the write below has finished. Size, band count and format have to
        // describe the buffer exactly.
        VImage target = VImage::new_from_memory(pixels.bytes.data(), size_t(length), pixels.width, pixels.height, 4,
                                                VIPS_FORMAT_UCHAR);
        rgba.write(target);
        return pixels;
    } catch (const vips::VError&) {
        vips_error_clear();
        return Unexpected(conversionFailed());
    }
}

Expected<QByteArray, DazurAdazoError> DazurAdazoProcessingService::encode(const VImage& image, const Properties& properties,
                                                                          DazurAdazoOutputFormat format, double quality)
{
    // JPEG and AVIF take a whole number from 1 to 100, so 0.804 becomes 80. WebP gets the
    // unrounded fraction instead, and PNG uses no quality at all.
    const int q = std::clamp(roundHalfAway(quality * 100.0), 1, 100);
    try {
        switch (format) {
        case DazurAdazoOutputFormat::webp: {
            // WebP carries no metadata and no orientation entry: the pixels go as they are.
            auto pixels = rgbaPixelData(image);
            if (!pixels)
                return Unexpected(pixels.error());
            auto bytes = DazurAdazoWebPEncoder::encode(*pixels, quality);
            if (!bytes)
                return Unexpected(conversionFailed());
            return *bytes;
        }
        case DazurAdazoOutputFormat::jpg: {
            VImage pixels = image::toSrgb8(image);
            // JPEG has no alpha channel. Transparent areas are blended over white, so
            // half-transparent black ends up near grey 127; without a background given, libvips
            // would blend over black.
            if (pixels.has_alpha())
                pixels = pixels.flatten(VImage::option()->set("background", std::vector<double>{255, 255, 255}));
            pixels = withProperties(pixels.cast(VIPS_FORMAT_UCHAR), properties, true);
            return image::takeBlob(pixels.jpegsave_buffer(VImage::option()->set("Q", q)));
        }
        case DazurAdazoOutputFormat::png: {
            // Lossless: depth and colour stay as decoded.
            const VImage pixels = withProperties(image, properties, true);
            return image::takeBlob(pixels.pngsave_buffer());
        }
        case DazurAdazoOutputFormat::avif: {
            // AVIF written here cannot carry an orientation: its pixels are always upright.
            VImage pixels = image;
            // encode is public and can be handed pixels that still need turning. autorot reads the
            // orientation from the image header, so the value is first set on a copy; orientation
            // 6, for example, is a quarter turn that swaps width and height.
            if (properties.orientation != 1) {
                pixels = pixels.copy();
                pixels.set(VIPS_META_ORIENTATION, properties.orientation);
                pixels = pixels.autorot();
            }
            pixels = withProperties(image::toSrgb8(pixels), properties, false);
            return image::takeBlob(pixels.heifsave_buffer(VImage::option()
                                                       ->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1)
                                                       ->set("Q", q)
                                                       ->set("effort", 3)));
        }
        }
    } catch (const vips::VError&) {
        vips_error_clear();
    }
    // Reached after a libvips error, or for a format value that matches none of the cases.
    return Unexpected(conversionFailed());
}

// Works only through encodeAt and the sizes it returns. Missing the limit is not an error: the
// caller still gets bytes, with the note attached. An encode that fails ends the search with its
// error, even when an earlier attempt already fitted.
Expected<DazurAdazoProcessingService::TargetResult, DazurAdazoError> DazurAdazoProcessingService::searchTargetSize(
    DazurAdazoOutputFormat format, qint64 byteLimit,
    const std::function<Expected<QByteArray, DazurAdazoError>(double quality)>& encodeAt)
{
    const QString note = QString::fromLatin1(targetNote);
    // A result of exactly byteLimit bytes fits.
    auto fits = [&](const QByteArray& bytes) { return bytes.size() <= byteLimit; };
    if (format == DazurAdazoOutputFormat::png) {
        auto only = encodeAt(1.0);
        if (!only)
            return Unexpected(only.error());
        return TargetResult{*only, fits(*only) ? std::nullopt : std::optional<QString>(note)};
    }
    // The lowest quality goes first because size is taken to grow with quality: if 0.30 is too
    // big, the higher ones are not worth trying.
    auto lowest = encodeAt(0.30);
    if (!lowest)
        return Unexpected(lowest.error());
    if (!fits(*lowest))
        return TargetResult{*lowest, note};
    QByteArray best = *lowest;
    double low = 0.30;
    double high = 0.95;
    // Throughout the loop, low is a quality known to fit and best holds its bytes, while high is
    // the upper bound. The first try is 0.625, then 0.7875 if it fitted or 0.4625 if not. Seven
    // halvings shrink the 0.65 range to about 0.005, under one step of the 1 to 100 scale. The
    // bound 0.95 itself is never encoded; the highest quality tried is about 0.945.
    for (int step = 0; step < 7; ++step) {
        const double middle = (low + high) / 2.0;
        auto attempt = encodeAt(middle);
        if (!attempt)
            return Unexpected(attempt.error());
        if (fits(*attempt)) {
            best = *attempt;
            low = middle;
        } else {
            high = middle;
        }
    }
    return TargetResult{best, std::nullopt};
}

Expected<DazurAdazoProcessingService::TargetResult, DazurAdazoError> DazurAdazoProcessingService::encodeToTargetSize(
    const VImage& image, const Properties& properties, DazurAdazoOutputFormat format, qint64 byteLimit,
    const EncodeObserver& observer)
{
    // The observer hears of each successful encode before the search judges its size, so it may be
    // called up to eight times for one image. Failed encodes are not reported.
    return searchTargetSize(format, byteLimit, [&](double quality) {
        auto bytes = encode(image, properties, format, quality);
        if (bytes && observer)
            observer(quality, bytes->size());
        return bytes;
    });
}

Expected<DazurAdazoProcessingService::Output, DazurAdazoError> DazurAdazoProcessingService::process(
    const DazurAdazoItem& item, const DazurAdazoRunOptions& options, const EncodeObserver& observer)
{
    // AVIF cannot record an orientation here, so its pixels are turned upright whatever is asked.
    image::DecodeOptions decodeOptions;
    decodeOptions.maxPixels = maxPixels;
    decodeOptions.applyOrientation = options.autoOrient || options.outputFormat == DazurAdazoOutputFormat::avif;
    std::optional<QSize> planned;
    QSize decodedSize;
    // Both the size given to this callback and the plan made from it are kept, because the resize
    // decision after the decode needs them. The lambda captures locals by reference and must not
    // be called once process has returned.
    decodeOptions.plannedSize = [&](QSize size) {
        decodedSize = size;
        planned = targetPixelSize(options, size.width(), size.height());
        return planned;
    };
    auto decoded = image::decode(item.originalData, decodeOptions);
    if (!decoded) {
        switch (decoded.error().kind) {
        case image::DecodeError::Kind::unsupported:
            return Unexpected(DazurAdazoError::of(DazurAdazoError::Kind::unsupportedFile));
        // An image beyond the pixel limit gives the same error as a resize beyond it.
        case image::DecodeError::Kind::tooLarge:
            return Unexpected(conversionFailed());
        case image::DecodeError::Kind::damaged:
            break;
        }
        return Unexpected(DazurAdazoError::of(DazurAdazoError::Kind::damagedFile));
    }
    VImage image = decoded->image;
    // The resize is skipped only if the plan equals the reported size and the image really has
    // that size. With 4000 x 3000 planned and decoded, nothing is done; if the decoder delivered
    // other dimensions than it reported, the image is still brought to the plan.
    if (planned && (*planned != decodedSize || image.width() != decodedSize.width() || image.height() != decodedSize.height())) {
        auto scaled = resized(image, planned->width(), planned->height());
        if (!scaled)
            return Unexpected(scaled.error());
        image = *scaled;
    }
    Properties properties;
    properties.orientation = decoded->orientation;
    properties.keepSourceMetadata = options.metadataOption == DazurAdazoMetadataOption::preserve;

    Output output;
    // Read after the resize, so it gives the size handed to the encoder and not that of the
    // source.
    output.pixelSize = QSize(image.width(), image.height());
    // A byte limit takes precedence: options.quality() is then not consulted, and the search picks
    // the quality.
    if (const std::optional<qint64> limit = options.targetByteLimit()) {
        auto result = encodeToTargetSize(image, properties, options.outputFormat, *limit, observer);
        if (!result)
            return Unexpected(result.error());
        output.data = result->data;
        output.note = result->note;
    } else {
        auto bytes = encode(image, properties, options.outputFormat, options.quality());
        if (!bytes)
            return Unexpected(bytes.error());
        // Keeps the observer informed in the single-encode case too, as the search does for its
        // own attempts.
        if (observer)
            observer(options.quality(), bytes->size());
        output.data = *bytes;
    }
    return output;
}

QString DazurAdazoProcessingService::downloadsFolder() { return files::downloadsFolder(); }

QString DazurAdazoProcessingService::defaultOutputFolder()
{
    const std::optional<QString> stored = Preferences::shared().stringValue(prefkeys::imageOutputFolderPath);
    // A stored path that is gone, or that is now a plain file, falls back to Downloads.
    if (stored && !stored->isEmpty() && QFileInfo(*stored).isDir())
        return *stored;
    return downloadsFolder();
}

std::optional<QString> DazurAdazoProcessingService::chooseOutputFolder()
{
    ChooserRequest request;
    request.title = QStringLiteral("Choose");
    // The picker opens at the previous choice while that folder still exists, and otherwise at
    // Downloads.
    request.startFolder = defaultOutputFolder();
    const std::optional<QString> folder = FileChooser::shared().chooseFolder(request);
    // Cancelling leaves the stored folder as it was.
    if (!folder || folder->isEmpty())
        return std::nullopt;
    Preferences::shared().setString(prefkeys::imageOutputFolderPath, *folder);
    return folder;
}

Expected<QString, QString> DazurAdazoProcessingService::supportFolder()
{
    const QString folder = files::appDataFolder() + QStringLiteral("/DazurAdazo");
    // The path is handed out only once a directory stands there.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return Unexpected(QStringLiteral("Could not create the folder %1").arg(folder));
    return folder;
}

// Follows the same steps as DazurAdazoOutputWriter::baseName, so a change to one has to be made in
// the other for their names to agree. The extension goes before the trim: " Trip/Day 1.jpg"
// becomes "Trip-Day 1", and a name of only spaces before its extension falls back to "image".
QString DazurAdazoProcessingService::baseName(const QString& displayName)
{
    QString name = displayName;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    name = name.trimmed();
    // A display name is one path component; never let it point elsewhere.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name.isEmpty() ? QStringLiteral("image") : name;
}

QString DazurAdazoProcessingService::outputSuffix(const QString& sourceExtension, const DazurAdazoRunOptions& options)
{
    const QString raw = rawValue(options.outputFormat);
    // The order of the tests decides the name: a format change wins over a resize, and a resize
    // wins over the last two cases. An image that is both converted and resized is therefore named
    // after its new format.
    if (raw.compare(sourceExtension, Qt::CaseInsensitive) != 0)
        return raw;
    if (options.resizeMode != DazurAdazoResizeMode::original)
        return QStringLiteral("resized");
    if (options.compressionLevel == DazurAdazoCompressionLevel::light && options.metadataOption == DazurAdazoMetadataOption::remove)
        return QStringLiteral("clean");
    return QStringLiteral("compressed");
}

namespace {

QString sourceExtensionOf(const DazurAdazoItem& item, const DazurAdazoRunOptions& options)
{
    // An item without a source counts as already being in the output format, so its suffix never
    // reports a conversion.
    if (item.sourceURL.isEmpty())
        return rawValue(options.outputFormat);
    const QString name = QFileInfo(item.sourceURL.path()).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

QString outputStem(const DazurAdazoItem& item, const DazurAdazoRunOptions& options)
{
    return DazurAdazoProcessingService::baseName(item.displayName) + QLatin1Char('-')
        + DazurAdazoProcessingService::outputSuffix(sourceExtensionOf(item, options), options);
}

} // namespace

QString DazurAdazoProcessingService::outputFilePath(const DazurAdazoItem& item, const DazurAdazoRunOptions& options,
                                                    const QString& folder)
{
    return files::availablePath(folder, outputStem(item, options), rawValue(options.outputFormat));
}

Expected<QString, QString> DazurAdazoProcessingService::writeOutput(const DazurAdazoItem& item, const DazurAdazoRunOptions& options,
                                                                    const QString& folder, const QByteArray& bytes,
                                                                    const std::function<void(const QString& path)>& beforeMove)
{
    if (!QDir().mkpath(folder))
        return Unexpected(QStringLiteral("Could not create the folder %1").arg(folder));
    // Created in the destination folder so that the final move stays within one file system, where
    // a rename needs no copying of data.
    QTemporaryFile temporary(folder + QStringLiteral("/.tolvane-output-XXXXXX"));
    // With automatic removal off, cleanup is manual: a failure after the file has been opened has
    // to delete it before returning, as fail and the two later removals do.
    temporary.setAutoRemove(false);
    if (!temporary.open())
        return Unexpected(temporary.errorString());
    const QString temporaryPath = temporary.fileName();
    // Callers build the reason before this runs, so closing and removing cannot overwrite the
    // errno or error string it came from.
    auto fail = [&](const QString& reason) {
        temporary.close();
        QFile::remove(temporaryPath);
        return Unexpected(reason);
    };
    if (temporary.write(bytes) != bytes.size() || !temporary.flush())
        return fail(temporary.errorString());
    if (::fsync(temporary.handle()) != 0)
        return fail(QString::fromLocal8Bit(strerror(errno)));
    // QTemporaryFile creates its file for the owner alone. The output should be an ordinary file,
    // which group and others can read.
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    temporary.close();
    const QString stem = outputStem(item, options);
    const QString extension = rawValue(options.outputFormat);
    // The name is looked up afresh in each round, so a file that appeared meanwhile is passed
    // over. The bound of 1000 stops the loop if every move loses that race.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString path = files::availablePath(folder, stem, extension);
        if (beforeMove)
            beforeMove(path);
        const files::MoveResult moved = files::moveNoReplace(temporaryPath, path);
        if (moved)
            return path;
        // Only a taken name is worth another round; any other error would likely repeat, so the
        // temporary file is removed and the reason returned.
        if (moved.error != files::MoveError::destinationExists) {
            QFile::remove(temporaryPath);
            return Unexpected(QString::fromLocal8Bit(strerror(moved.errnoValue ? moved.errnoValue : EIO)));
        }
        // Someone took the name between the test and the move: take the next number.
    }
    QFile::remove(temporaryPath);
    return Unexpected(QStringLiteral("No free file name in %1").arg(folder));
}

} // namespace tolvane
