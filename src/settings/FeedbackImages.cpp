/*
 * Turns a screenshot file into a JPEG attachment ready to send. makeFeedbackAttachment() reads and
 * decodes the file, hands the picture to the compression loop, then makes the thumbnail from the
 * same decoded picture. The loop receives its encode and scale steps as functions, so it runs with
 * the standard ones or with others handed in.
 */
#include "settings/FeedbackImages.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tolvane {

std::optional<QByteArray> compressFeedbackImage(const image::Picture& picture, const FeedbackImageSteps& steps)
{
    std::optional<QByteArray> result;
    if (picture.isNull())
        return result;
    image::Picture current = picture;
    // A 4000x3000 picture is tried at full size, then at 2000x1500, 1000x750 and 500x375, as long
    // as no encoding fits.
    for (int pass = 1; pass <= 4; ++pass) {
        for (const int quality : {80, 70, 60, 50, 40, 30}) {
            std::optional<QByteArray> encoded = steps.encode(current, quality);
            if (!encoded)
                continue;
            // Kept even when too large, so a later failure to encode or scale still leaves
            // something to return.
            result = std::move(encoded);
            if (result->size() <= feedbackImageTargetBytes)
                return result;
        }
        if (pass == 4)
            break;
        std::optional<image::Picture> smaller = steps.scale(current, 0.5);
        if (!smaller)
            break;
        current = *smaller;
    }
    return result;
}

FeedbackImageSteps standardFeedbackImageSteps()
{
    return {
        [](const image::Picture& picture, int quality) -> std::optional<QByteArray> {
            auto encoded = image::saveJpeg(picture, quality, {});
            if (!encoded)
                return std::nullopt;
            return *encoded;
        },
        [](const image::Picture& picture, double factor) { return scaledFeedbackImage(picture, factor); },
    };
}

std::optional<QByteArray> compressFeedbackImage(const image::Picture& picture)
{
    return compressFeedbackImage(picture, standardFeedbackImageSteps());
}

QSize scaledFeedbackSize(QSize size, double factor)
{
    // lround() takes halves up: a side of 5 at 0.5 becomes 3. At 0.05 it rounds to 0 and is raised
    // to 1.
    return {std::max(1, int(std::lround(size.width() * factor))),
            std::max(1, int(std::lround(size.height() * factor)))};
}

std::optional<image::Picture> scaledFeedbackImage(const image::Picture& picture, double factor)
{
    auto scaled = image::resized(picture, scaledFeedbackSize({picture.width(), picture.height()}, factor));
    if (!scaled)
        return std::nullopt;
    return *scaled;
}

std::optional<FeedbackImageAttachment> makeFeedbackAttachment(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    image::DecodeOptions options;
    options.applyOrientation = true;
    auto decoded = image::decode(bytes, options);
    if (!decoded)
        return std::nullopt;
    const image::Picture& picture = decoded->image;
    std::optional<QByteArray> jpeg = compressFeedbackImage(picture);
    image::releaseThreadMemory();
    if (!jpeg)
        return std::nullopt;
    // 1920x1080 gives 0.05 and a 96x54 thumbnail; a width of 80 gives 1.0, so small pictures are
    // not enlarged.
    const double factor = picture.width() <= 1 ? 1.0 : std::min(1.0, 96.0 / picture.width());
    std::optional<image::Picture> small = scaledFeedbackImage(picture, factor);
    QImage thumbnail = image::toQImage(small ? *small : picture);

    FeedbackImageAttachment attachment;
    const QString base = QFileInfo(path).completeBaseName();
    // The data is now JPEG, so the old extension goes: "shot.v2.png" becomes "shot.v2.jpg", and
    // ".png" has no base name left.
    attachment.filename = base.isEmpty() ? u"screenshot.jpg"_s : base + u".jpg"_s;
    attachment.mimeType = u"image/jpeg"_s;
    attachment.data = *jpeg;
    attachment.thumbnail = thumbnail;
    return attachment;
}

} // namespace tolvane
