/*
 * Turns the bytes of an image into another format, optionally resized and held under a byte limit,
 * and makes small PNG previews. process reads the header where that saves work, has the image
 * decoded at or near the planned size, resizes what still differs and then encodes once or
 * searches for a quality that fits. A WebP that stays as it is skips the picture and goes straight
 * to planes. WebP is encoded from planes that can serve several attempts, the other formats from
 * the picture. Failures come back as the tool's own error kinds.
 */
#include "image/DazurAdazoEncoder.h"

#include "image/DazurAdazoWebPEncoder.h"

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

DazurAdazoError conversionFailed() { return DazurAdazoError::of(DazurAdazoError::Kind::conversionFailed); }

DazurAdazoError errorFor(const image::DecodeError& error)
{
    switch (error.kind) {
    case image::DecodeError::Kind::unsupported:
        return DazurAdazoError::of(DazurAdazoError::Kind::unsupportedFile);
    case image::DecodeError::Kind::tooLarge:
        return DazurAdazoError::of(DazurAdazoError::Kind::imageTooLarge);
    // Shares the return below the switch, which also covers a value outside the enumeration.
    case image::DecodeError::Kind::damaged:
        break;
    }
    return DazurAdazoError::of(DazurAdazoError::Kind::damagedFile);
}

// A codec result with the tool's one error for pixels that could not be converted (a deferred picture's
// pixels that do not decode are damaged).
template <typename T>
Expected<T, DazurAdazoError> orConversionFailed(Expected<T, image::ConversionError> result)
{
    if (!result)
        return Unexpected(result.error().damaged ? DazurAdazoError::of(DazurAdazoError::Kind::damagedFile)
                                                 : conversionFailed());
    return std::move(result).value();
}

// std::lround takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int roundHalfAway(double value) { return int(std::lround(value)); }

// Leaves the planes with the caller, so a search can encode them again at another quality.
Expected<QByteArray, DazurAdazoError> encodeWebP(DazurAdazoWebPEncoder::Planes& planes, double quality)
{
    auto bytes = DazurAdazoWebPEncoder::encode(planes, quality);
    if (!bytes)
        return Unexpected(conversionFailed());
    return *bytes;
}

// The one encode of planes not needed afterwards.
Expected<QByteArray, DazurAdazoError> encodeWebPLast(DazurAdazoWebPEncoder::Planes&& planes, double quality)
{
    auto bytes = DazurAdazoWebPEncoder::encodeLast(std::move(planes), quality);
    if (!bytes)
        return Unexpected(conversionFailed());
    return *bytes;
}

// The picture laid out for the WebP encoder; a deferred picture's pixels that do not decode are damaged.
Expected<DazurAdazoWebPEncoder::Planes, DazurAdazoError> webpPlanes(const image::Picture& picture)
{
    auto planes = DazurAdazoWebPEncoder::planesOf(picture);
    // What reading the rows needed goes back before the encoder needs its own.
    image::releaseThreadMemory();
    if (!planes)
        return Unexpected(planes.error().damaged ? DazurAdazoError::of(DazurAdazoError::Kind::damagedFile)
                                                 : conversionFailed());
    return std::move(*planes);
}

} // namespace

// No value means "leave the size alone", while a size equal to the current one still counts as a
// resize request: 100 percent of 800 x 600 returns 800 x 600. process relies on this difference
// when it chooses the direct WebP way.
std::optional<QSize> DazurAdazoEncoder::targetPixelSize(const DazurAdazoRunOptions& options, int width, int height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    switch (options.resizeMode) {
    case DazurAdazoResizeMode::original:
        return std::nullopt;
    case DazurAdazoResizeMode::width: {
        const int newWidth = std::max(options.resizeWidth, 1);
        // With the ratio kept, 4000 x 3000 at width 1000 gives 0.75 * 1000 = 750. A 1000 x 1 strip
        // at width 100 would round 0.1 down to 0, so the height is held at 1. Without the ratio,
        // the entered height is used as it is, from 1 up.
        const int newHeight = options.preserveAspectRatio
            ? std::max(1, roundHalfAway(double(height) / double(width) * newWidth))
            : std::max(options.resizeHeight, 1);
        return QSize(newWidth, newHeight);
    }
    case DazurAdazoResizeMode::height: {
        const int newHeight = std::max(options.resizeHeight, 1);
        // The same with the sides exchanged: 4000 x 3000 at height 600 gives a width of 800.
        const int newWidth = options.preserveAspectRatio
            ? std::max(1, roundHalfAway(double(width) / double(height) * newHeight))
            : std::max(options.resizeWidth, 1);
        return QSize(newWidth, newHeight);
    }
    case DazurAdazoResizeMode::percentage: {
        // An infinite or NaN percentage counts as 100, and the scale below never drops under 0.01.
        // At 50 percent, 4001 x 3000 becomes 2000.5 x 1500 and is rounded to 2001 x 1500.
        const double percentage = std::isfinite(options.resizePercentage) ? options.resizePercentage : 100.0;
        const double scale = std::max(percentage / 100.0, 0.01);
        // Capped while still a double, so a huge percentage cannot overflow the conversion to int.
        // The cap is twice the largest side, so an oversized request still comes out above that
        // side instead of being trimmed to it.
        const double w = std::min(width * scale, double(image::largestSide) * 2);
        const double h = std::min(height * scale, double(image::largestSide) * 2);
        return QSize(roundHalfAway(w), roundHalfAway(h));
    }
    }
    return std::nullopt;
}

Expected<QByteArray, DazurAdazoError> DazurAdazoEncoder::encode(const image::Picture& picture,
                                                                const image::SaveMetadata& metadata,
                                                                DazurAdazoOutputFormat format, double quality)
{
    // JPEG and AVIF take whole steps from 1 to 100: 0.72 becomes 72, and 0.001 rounds to 0 and is
    // raised to 1. WebP gets the fraction itself, and PNG takes no quality.
    const int q = std::clamp(roundHalfAway(quality * 100.0), 1, 100);
    switch (format) {
    case DazurAdazoOutputFormat::webp: {
        auto planes = webpPlanes(picture);
        if (!planes)
            return Unexpected(planes.error());
        // The planes are given up here, as this is their single use; a search for a file size goes
        // through encodeWebP instead.
        return encodeWebPLast(std::move(*planes), quality);
    }
    case DazurAdazoOutputFormat::jpg:
        return orConversionFailed(image::saveJpeg(picture, q, metadata));
    case DazurAdazoOutputFormat::png:
        return orConversionFailed(image::savePng(picture, metadata));
    case DazurAdazoOutputFormat::avif:
        return orConversionFailed(image::saveAvif(picture, q, metadata));
    }
    return Unexpected(conversionFailed());
}

// Looks for the highest quality whose output is at most byteLimit bytes, assuming that size grows
// with quality. A limit that cannot be met is not an error: the smallest attempt is returned with
// a note. A failed encode ends the search with its error, even when an earlier attempt did fit.
Expected<DazurAdazoEncoder::TargetResult, DazurAdazoError> DazurAdazoEncoder::searchTargetSize(
    DazurAdazoOutputFormat format, qint64 byteLimit,
    const std::function<Expected<QByteArray, DazurAdazoError>(double quality)>& encodeAt)
{
    const QString note = QString::fromLatin1(targetNote);
    auto fits = [&](const QByteArray& bytes) { return bytes.size() <= byteLimit; };
    // Quality does not change a PNG, so one encode settles it, and the note is added when it is
    // too large.
    if (format == DazurAdazoOutputFormat::png) {
        auto only = encodeAt(1.0);
        if (!only)
            return Unexpected(only.error());
        return TargetResult{*only, fits(*only) ? std::nullopt : std::optional<QString>(note)};
    }
    // The lowest quality comes first: if even that is too large, no other attempt can help, and if
    // it fits, there is a result to fall back on.
    auto lowest = encodeAt(0.30);
    if (!lowest)
        return Unexpected(lowest.error());
    if (!fits(*lowest))
        return TargetResult{*lowest, note};
    QByteArray best = *lowest;
    double low = 0.30;
    double high = 0.95;
    // `best` is always the attempt made at `low`, and it fits. The first middle is 0.625; if that
    // fits the next is 0.7875, otherwise 0.4625. Seven halvings shrink the range of 0.65 to about
    // 0.005, so a search costs at most eight encodes. The upper end, 0.95, is approached but never
    // tried itself.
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

Expected<DazurAdazoEncoder::TargetResult, DazurAdazoError> DazurAdazoEncoder::encodeToTargetSize(
    const image::Picture& picture, const image::SaveMetadata& metadata, DazurAdazoOutputFormat format, qint64 byteLimit,
    const EncodeObserver& observer)
{
    // WebP's pixels are laid out once for every attempt (a deferred picture can be read only once).
    std::optional<DazurAdazoWebPEncoder::Planes> planes;
    if (format == DazurAdazoOutputFormat::webp) {
        auto laidOut = webpPlanes(picture);
        if (!laidOut)
            return Unexpected(laidOut.error());
        planes = std::move(*laidOut);
    }
    return searchTargetSize(format, byteLimit, [&](double quality) {
        // Planes exist only for WebP; the other formats encode the picture anew at each quality.
        auto bytes = planes ? encodeWebP(*planes, quality) : encode(picture, metadata, format, quality);
        // The observer hears of successful attempts only, in the order tried, including those too
        // large for the limit.
        if (bytes && observer)
            observer(quality, bytes->size());
        return bytes;
    });
}

Expected<DazurAdazoEncoder::Output, DazurAdazoError> DazurAdazoEncoder::process(const DazurAdazoItem& item,
                                                                                const DazurAdazoRunOptions& options,
                                                                                const EncodeObserver& observer)
{
    // A WebP kept at its size goes from its file straight to the encoder's planes, never through RGB.
    if (options.outputFormat == DazurAdazoOutputFormat::webp
        && image::sniffFormat(item.originalData) == image::SniffedFormat::webp) {
        const auto header = image::readHeader(item.originalData);
        // A WebP that has to be turned or resized needs real pixels and takes the general way
        // below.
        if (header && !targetPixelSize(options, header->width, header->height)
            && (header->orientation == 1 || !options.autoOrient)) {
            // Two layers: no value means the direct way does not apply and the general one
            // follows, while an error inside it ends the work here.
            if (auto direct = DazurAdazoWebPEncoder::planesOfWebPFile(item.originalData)) {
                if (!*direct)
                    return Unexpected(direct->error().damaged ? DazurAdazoError::of(DazurAdazoError::Kind::damagedFile)
                                                              : conversionFailed());
                DazurAdazoWebPEncoder::Planes planes = std::move(**direct);
                Output output;
                // Read before the planes are moved into the last encode further down.
                output.pixelSize = QSize(planes.width, planes.height);
                auto encodeAt = [&](double quality) {
                    auto bytes = encodeWebP(planes, quality);
                    if (bytes && observer)
                        observer(quality, bytes->size());
                    return bytes;
                };
                if (const std::optional<qint64> limit = options.targetByteLimit()) {
                    auto result = searchTargetSize(options.outputFormat, *limit, encodeAt);
                    if (!result)
                        return Unexpected(result.error());
                    output.data = result->data;
                    output.note = result->note;
                } else {
                    auto bytes = encodeWebPLast(std::move(planes), options.quality());
                    if (!bytes)
                        return Unexpected(bytes.error());
                    if (observer)
                        observer(options.quality(), bytes->size());
                    output.data = *bytes;
                }
                return output;
            }
        }
    }
    // AVIF takes fewer pixels: refused from the header, before any pixel is decoded.
    if (options.outputFormat == DazurAdazoOutputFormat::avif) {
        if (const auto header = image::readHeader(item.originalData)) {
            // Upright, as it is decoded for AVIF.
            const bool turned = header->orientation >= 5 && header->orientation <= 8;
            const int width = turned ? header->height : header->width;
            const int height = turned ? header->width : header->height;
            const std::optional<QSize> resized = targetPixelSize(options, width, height);
            // Multiplied in 64 bits: 50,000 x 50,000 is 2,500,000,000, more than an int holds.
            const qint64 pixels = resized ? qint64(resized->width()) * resized->height() : qint64(width) * height;
            if (pixels > largestAvifPixelCount)
                return Unexpected(DazurAdazoError::of(DazurAdazoError::Kind::imageTooLarge));
        }
    }
    // AVIF cannot record an orientation here, so its pixels are turned upright whatever is asked.
    image::DecodeOptions decodeOptions;
    decodeOptions.applyOrientation = options.autoOrient || options.outputFormat == DazurAdazoOutputFormat::avif;
    decodeOptions.reduceToPlannedSize = true;
    // WebP, and AVIF encoded once, are made from the file's rows as they are decoded: the decoded picture
    // is never held whole. (Searching for a file size encodes AVIF again and again, from the same pixels.)
    decodeOptions.deferPixels = options.outputFormat == DazurAdazoOutputFormat::webp
        || (options.outputFormat == DazurAdazoOutputFormat::avif && !options.targetByteLimit());
    std::optional<QSize> planned;
    QSize decodedSize;
    // Called from within decode with the image's size. It answers with the wanted size and also
    // notes both sizes in the locals above, which the resize step reads afterwards.
    decodeOptions.plannedSize = [&](QSize size) {
        decodedSize = size;
        planned = targetPixelSize(options, size.width(), size.height());
        return planned;
    };
    auto decoded = image::decode(item.originalData, decodeOptions);
    if (!decoded)
        return Unexpected(errorFor(decoded.error()));
    // The decoded pixels live in `picture` alone, so a resize lets the full-size ones go.
    image::Picture picture = std::move(decoded->image);
    const int orientation = decoded->orientation;
    // The decoder may hand over the planned size already or something in between, so only a
    // remaining difference is resized. With 1000 x 750 planned for a 4000 x 3000 image, a picture
    // that arrives at 1000 x 750 is left alone and one at 2000 x 1500 is scaled.
    if (planned
        && (*planned != decodedSize || picture.width() != decodedSize.width()
            || picture.height() != decodedSize.height())
        && *planned != QSize(picture.width(), picture.height())) {
        auto scaled = image::resized(picture, *planned);
        if (!scaled)
            return Unexpected(conversionFailed());
        picture = std::move(*scaled);
    }
    image::SaveMetadata metadata;
    // Taken from the decode result, not from the header, because the decoder may have been told to
    // turn the pixels.
    metadata.orientation = orientation;
    metadata.keepSourceMetadata = options.metadataOption == DazurAdazoMetadataOption::preserve;

    Output output;
    output.pixelSize = QSize(picture.width(), picture.height());
    // The limit decides between the search, which chooses the quality itself and may add a note,
    // and a single encode at the quality set in the options.
    if (const std::optional<qint64> limit = options.targetByteLimit()) {
        auto result = encodeToTargetSize(picture, metadata, options.outputFormat, *limit, observer);
        if (!result)
            return Unexpected(result.error());
        output.data = result->data;
        output.note = result->note;
    } else {
        auto bytes = encode(picture, metadata, options.outputFormat, options.quality());
        if (!bytes)
            return Unexpected(bytes.error());
        if (observer)
            observer(options.quality(), bytes->size());
        output.data = *bytes;
    }
    return output;
}

Expected<QByteArray, DazurAdazoError> DazurAdazoEncoder::thumbnail(const QByteArray& bytes)
{
    // Small images are not enlarged: no value keeps their size. Larger ones are fitted into the
    // square with their ratio kept, and a very thin strip whose short side would come out as 0
    // gets 1 pixel.
    auto fit = [](QSize size) -> std::optional<QSize> {
        if (size.width() <= thumbnailSide && size.height() <= thumbnailSide)
            return std::nullopt;
        return size.scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    };
    image::DecodeOptions options;
    options.applyOrientation = true;
    options.reduceToPlannedSize = true;
    std::optional<QSize> planned;
    // The answer is also kept in `planned`, so the picture can be compared with it after decoding,
    // as in process.
    options.plannedSize = [&](QSize size) { return planned = fit(size); };
    auto decoded = image::decode(bytes, options);
    if (!decoded)
        return Unexpected(errorFor(decoded.error()));
    image::Picture preview = std::move(decoded->image);
    if (planned && *planned != QSize(preview.width(), preview.height())) {
        auto scaled = image::resized(preview, *planned);
        if (!scaled)
            return Unexpected(conversionFailed());
        preview = *scaled;
    }
    return orConversionFailed(image::savePreviewPng(preview));
}

} // namespace tolvane
