#pragma once

// Images made at test time with libvips' savers (the tests never ship image files), and a look at the
// pixels the codec decoded.

#include "image/codec/ImageCodec.h"

#include <QByteArray>
#include <QString>
#include <vector>

// glib's headers name a struct member "signals", which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include <vips/vips8>
#pragma pop_macro("signals")

namespace tolvane::image::test {

// sRGB 8-bit, left half red and right half blue (so turns and flips are visible).
vips::VImage twoColourImage(int width, int height);
// A smooth picture that compresses like a photo: gradients plus noise, the same noise on every call.
vips::VImage photoLikeImage(int width, int height);
// Adds an alpha band of the given value.
vips::VImage withAlpha(const vips::VImage& image, int alpha);
// Encodes with a libvips saver chosen by suffix, e.g. ".jpg[Q=90]", ".png", ".webp", ".tif".
QByteArray encode(const vips::VImage& image, const char* suffix);
// AVIF (AV1) or HEIC (HEVC) through heifsave; empty when the encoder is missing.
QByteArray encodeHeif(const vips::VImage& image, bool avif);
// A JPEG with an EXIF block: orientation, a camera make and GPS latitude.
QByteArray jpegWithExif(const vips::VImage& image, int orientation);
// The codec's picture of `image`, by way of a lossless PNG.
Picture pictureOf(const vips::VImage& image);
// The pixel at (x, y) of a decoded picture as 8-bit sRGB red, green, blue and straight alpha.
std::vector<int> pixelAt(const Picture& picture, int x, int y);

} // namespace tolvane::image::test
