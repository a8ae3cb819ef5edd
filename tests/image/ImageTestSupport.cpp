/*
 * Builds the tests' pictures as libvips pipelines, encodes them in memory with its savers and
 * reads single pixels back through the codec. The generators call initializeCodec first, so a test
 * can start with any of them. Failure is passed on as a value: no bytes for a missing HEIF
 * encoder, an empty picture, or a pixel of -1s.
 */
#include "ImageTestSupport.h"

#include <gtest/gtest.h>

namespace tolvane::image::test {

using vips::VImage;

VImage twoColourImage(int width, int height)
{
    initializeCodec();
    const VImage x = VImage::xyz(width, height)[0];
    // Band 0 of xyz holds each pixel's column. The halving is whole-number: at width 5, columns 0
    // and 1 are red and the other three blue.
    const VImage left = x < (width / 2);
    return left.ifthenelse(std::vector<double>{255, 0, 0}, std::vector<double>{0, 0, 255})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

VImage photoLikeImage(int width, int height)
{
    initializeCodec();
    const VImage xyz = VImage::xyz(width, height);
    const VImage r = xyz[0] * (255.0 / width);
    const VImage g = xyz[1] * (255.0 / height);
    const VImage b = (xyz[0] + xyz[1]) * (127.0 / (width + height)) + 64;
    const VImage noise = VImage::gaussnoise(width, height,
                                            VImage::option()->set("sigma", 18.0)->set("mean", 0.0)->set("seed", 1));
    return (r.bandjoin(g).bandjoin(b) + noise)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

VImage withAlpha(const VImage& image, int alpha) { return image.bandjoin_const({double(alpha)}); }

QByteArray encode(const VImage& image, const char* suffix)
{
    void* buffer = nullptr;
    size_t length = 0;
    image.write_to_buffer(suffix, &buffer, &length);
    // QByteArray copies the bytes, so the buffer libvips allocated can and must be freed here.
    QByteArray bytes(static_cast<const char*>(buffer), qsizetype(length));
    g_free(buffer);
    return bytes;
}

QByteArray encodeHeif(const VImage& image, bool avif)
{
    try {
        return encode(image, avif ? ".avif[compression=av1,effort=0,Q=60]" : ".heic[compression=hevc,effort=0,Q=60]");
    } catch (const vips::VError&) {
        vips_error_clear();
        return {};
    }
}

QByteArray jpegWithExif(const VImage& image, int orientation)
{
    // The tags go on a copy, which leaves the caller's image without them.
    VImage tagged = image.copy();
    tagged.set(VIPS_META_ORIENTATION, orientation);
    tagged.set("exif-ifd0-Make", "TestCam (TestCam, ASCII, 8 components, 8 bytes)");
    tagged.set("exif-ifd3-GPSLatitudeRef", "N (N, ASCII, 2 components, 2 bytes)");
    return encode(tagged, ".jpg[Q=92]");
}

Picture pictureOf(const VImage& image)
{
    auto decoded = decode(encode(image, ".png"));
    EXPECT_TRUE(decoded);
    return decoded ? decoded->image : Picture();
}

std::vector<int> pixelAt(const Picture& picture, int x, int y)
{
    const QImage image = toQImage(picture);
    if (image.isNull() || !image.valid(x, y))
        return {-1, -1, -1, -1};
    // Four bytes per pixel, as toQImage delivers RGBA8888.
    const uchar* pixel = image.constScanLine(y) + x * 4;
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

} // namespace tolvane::image::test
