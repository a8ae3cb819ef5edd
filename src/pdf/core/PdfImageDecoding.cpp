// Decoding behind one function, so it can be pointed at the application's shared image layer.

#include "pdf/core/PdfImageDecoding.h"

#include <QFile>
#include <mutex>
// glib names a struct member "signals", which Qt defines as a keyword macro.
#undef signals
#include <vips/vips.h>

namespace tolvane {

namespace {

enum class Kind { jpeg, png, webp, heif, tiff };

std::optional<Kind> sniff(const QByteArray& head) {
    if (head.startsWith("\xFF\xD8\xFF"))
        return Kind::jpeg;
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return Kind::png;
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return Kind::webp;
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)))
        return Kind::tiff;
    if (head.size() >= 12 && head.mid(4, 4) == "ftyp") {
        static const QList<QByteArray> brands{"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif"};
        if (brands.contains(head.mid(8, 4)))
            return Kind::heif;
    }
    return std::nullopt;
}

struct VipsRef {
    VipsImage* image = nullptr;
    ~VipsRef() { if (image) g_object_unref(image); }
    VipsImage** out() { return &image; }
};

} // namespace

std::optional<DecodedImage> decodeImageFile(const QString& path) {
    static std::once_flag started;
    std::call_once(started, [] { VIPS_INIT("tolvane"); });

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<Kind> kind = sniff(file.peek(16));
    if (!kind)
        return std::nullopt;
    const QByteArray name = QFile::encodeName(path);

    VipsRef loaded;
    int rc = -1;
    switch (*kind) {
    case Kind::jpeg: rc = vips_jpegload(name.constData(), loaded.out(), nullptr); break;
    case Kind::png: rc = vips_pngload(name.constData(), loaded.out(), nullptr); break;
    case Kind::webp: rc = vips_webpload(name.constData(), loaded.out(), nullptr); break;
    case Kind::heif: rc = vips_heifload(name.constData(), loaded.out(), nullptr); break;
    case Kind::tiff: rc = vips_tiffload(name.constData(), loaded.out(), nullptr); break;
    }
    if (rc != 0 || !loaded.image) {
        vips_error_clear();
        return std::nullopt;
    }
    int orientation = 1;
    if (vips_image_get_typeof(loaded.image, VIPS_META_ORIENTATION) &&
        vips_image_get_int(loaded.image, VIPS_META_ORIENTATION, &orientation) != 0)
        orientation = 1;

    VipsRef upright;
    VipsRef srgb;
    VipsRef narrowed;
    if (vips_autorot(loaded.image, upright.out(), nullptr) != 0 ||
        vips_colourspace(upright.image, srgb.out(), VIPS_INTERPRETATION_sRGB, nullptr) != 0 ||
        vips_cast_uchar(srgb.image, narrowed.out(), nullptr) != 0) {
        vips_error_clear();
        return std::nullopt;
    }
    const int bands = vips_image_get_bands(narrowed.image);
    const int width = vips_image_get_width(narrowed.image);
    const int height = vips_image_get_height(narrowed.image);
    if ((bands != 3 && bands != 4) || width <= 0 || height <= 0)
        return std::nullopt;
    size_t size = 0;
    void* pixels = vips_image_write_to_memory(narrowed.image, &size);
    if (!pixels || size != static_cast<size_t>(width) * height * bands) {
        g_free(pixels);
        vips_error_clear();
        return std::nullopt;
    }
    DecodedImage decoded;
    decoded.image = QImage(static_cast<uchar*>(pixels), width, height, width * bands,
                           bands == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888, g_free, pixels);
    if (*kind == Kind::jpeg && orientation == 1) {
        file.seek(0);
        decoded.uprightJpeg = file.readAll();
    }
    return decoded;
}

} // namespace tolvane
