#pragma once

// Images made at test time with libvips' savers (the tests never ship image files).

#include <QByteArray>
#include <QString>

#include "image/codec/ImageCodec.h" // includes <vips/vips8> safely next to Qt

namespace tolvane::image::test {

// sRGB 8-bit, left half red and right half blue (so turns and flips are visible).
vips::VImage twoColourImage(int width, int height);
// A smooth picture that compresses like a photo: gradients plus noise.
vips::VImage photoLikeImage(int width, int height);
// Adds an alpha band of the given value.
vips::VImage withAlpha(const vips::VImage& image, int alpha);
// Encodes with a libvips saver chosen by suffix, e.g. ".jpg[Q=90]", ".png", ".webp", ".tif".
QByteArray encode(const vips::VImage& image, const char* suffix);
// AVIF (AV1) or HEIC (HEVC) through heifsave; empty when the encoder is missing.
QByteArray encodeHeif(const vips::VImage& image, bool avif);
// A JPEG with an EXIF block: orientation, a camera make and GPS latitude.
QByteArray jpegWithExif(const vips::VImage& image, int orientation);
// The pixel at (x, y) as 8-bit values, bands as stored.
std::vector<int> pixelAt(const vips::VImage& image, int x, int y);

} // namespace tolvane::image::test
