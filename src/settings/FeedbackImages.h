#pragma once

#include "image/codec/ImageCodec.h"
#include "settings/FeedbackModels.h"

#include <QByteArray>
#include <QSize>

#include <functional>
#include <optional>

namespace tolvane {

inline constexpr qint64 feedbackImageTargetBytes = 1'500'000;

// The re-encoding loop with its two steps handed in: up to four passes (full size, then halved each time), each
// trying JPEG qualities 80 down to 30; the first encoding within the target wins, else the last that worked.
struct FeedbackImageSteps {
    std::function<std::optional<QByteArray>(const image::Picture&, int quality)> encode;
    std::function<std::optional<image::Picture>(const image::Picture&, double factor)> scale;
};
std::optional<QByteArray> compressFeedbackImage(const image::Picture& picture, const FeedbackImageSteps& steps);
// The same with libvips' JPEG writer and Lanczos halving.
std::optional<QByteArray> compressFeedbackImage(const image::Picture& picture);
FeedbackImageSteps standardFeedbackImageSteps();

// The picture at `factor` of its size, each side at least 1 pixel.
QSize scaledFeedbackSize(QSize size, double factor);
std::optional<image::Picture> scaledFeedbackImage(const image::Picture& picture, double factor);

// Reads, decodes (upright), re-encodes one screenshot file and makes its thumbnail (at most 96 wide): nothing
// for a file that cannot be read, is no image or cannot be encoded. Blocking: run it off the GUI thread.
std::optional<FeedbackImageAttachment> makeFeedbackAttachment(const QString& path);

} // namespace tolvane
