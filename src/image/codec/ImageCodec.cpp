#include "image/codec/ImageCodec.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tolvane::image {

namespace {

bool startsWith(QByteArrayView bytes, qsizetype offset, const char* magic, qsizetype length)
{
    return bytes.size() >= offset + length && std::memcmp(bytes.data() + offset, magic, size_t(length)) == 0;
}

// ISO base media files (HEIF, AVIF, also JPEG XL and JPEG 2000 containers use other boxes): "ftyp"
// at offset 4, then the major brand and the compatible brands.
SniffedFormat sniffFtyp(QByteArrayView bytes)
{
    if (!startsWith(bytes, 4, "ftyp", 4) || bytes.size() < 16)
        return SniffedFormat::unknown;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const quint32 boxSize = (quint32(data[0]) << 24) | (quint32(data[1]) << 16) | (quint32(data[2]) << 8) | data[3];
    const qsizetype end = std::min<qsizetype>(bytes.size(), boxSize >= 16 ? qsizetype(boxSize) : 16);
    auto brandAt = [&](qsizetype offset) { return QByteArrayView(bytes.data() + offset, 4); };
    const QByteArrayView major = brandAt(8);
    auto isAvif = [](QByteArrayView brand) { return brand == "avif" || brand == "avis"; };
    auto isHeif = [](QByteArrayView brand) {
        return brand == "heic" || brand == "heix" || brand == "hevc" || brand == "hevx" || brand == "heim"
            || brand == "heis" || brand == "hevm" || brand == "hevs";
    };
    if (isAvif(major))
        return SniffedFormat::avif;
    if (isHeif(major))
        return SniffedFormat::heif;
    bool generic = major == "mif1" || major == "msf1";
    bool sawHeif = false;
    for (qsizetype offset = 16; offset + 4 <= end; offset += 4) {
        const QByteArrayView brand = brandAt(offset);
        if (isAvif(brand))
            return SniffedFormat::avif;
        if (isHeif(brand))
            sawHeif = true;
        if (brand == "mif1" || brand == "msf1")
            generic = true;
    }
    if (sawHeif || generic)
        return SniffedFormat::heif;
    if (major == "jp2 " || major == "jpx ")
        return SniffedFormat::jpeg2000;
    if (major == "jxl ")
        return SniffedFormat::jpegXL;
    return SniffedFormat::unknown;
}

bool looksLikeSvg(QByteArrayView bytes)
{
    QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), 4096));
    if (head.startsWith("\xEF\xBB\xBF"))
        head = head.sliced(3);
    qsizetype i = 0;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
        ++i;
    head = head.sliced(i);
    if (!head.startsWith("<"))
        return false;
    if (head.startsWith("<svg"))
        return true;
    // An XML prolog, comments or a doctype may come first.
    return (head.startsWith("<?xml") || head.startsWith("<!")) && QByteArray(head.data(), head.size()).contains("<svg");
}

// A shrink factor of libjpeg's (1, 2, 4 or 8) that keeps the decoded size at least twice the planned
// size, so the final resize still has enough pixels to filter from.
int jpegShrinkFor(int width, int height, QSize planned)
{
    int shrink = 1;
    for (int factor : {2, 4, 8}) {
        if (width / factor >= 2 * planned.width() && height / factor >= 2 * planned.height())
            shrink = factor;
    }
    return shrink;
}

void setFailOn(vips::VOption* options)
{
    options->set("fail_on", int(VIPS_FAIL_ON_TRUNCATED))->set("access", int(VIPS_ACCESS_SEQUENTIAL));
}

struct Blob {
    explicit Blob(const QByteArray& bytes) : blob(vips_blob_new(nullptr, bytes.constData(), size_t(bytes.size()))) {}
    ~Blob() { vips_area_unref(VIPS_AREA(blob)); }
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;
    VipsBlob* blob;
};

vips::VImage load(SniffedFormat format, VipsBlob* blob, int jpegShrink)
{
    using vips::VImage;
    auto* options = VImage::option();
    setFailOn(options);
    switch (format) {
    case SniffedFormat::jpeg:
        if (jpegShrink > 1)
            options->set("shrink", jpegShrink);
        return VImage::jpegload_buffer(blob, options);
    case SniffedFormat::png:
        return VImage::pngload_buffer(blob, options);
    case SniffedFormat::webp:
        return VImage::webpload_buffer(blob, options);
    case SniffedFormat::heif:
    case SniffedFormat::avif:
        return VImage::heifload_buffer(blob, options);
    case SniffedFormat::tiff:
        return VImage::tiffload_buffer(blob, options);
    default:
        break;
    }
    delete options;
    throw vips::VError("no decoder for this format");
}

int orientationOf(const vips::VImage& image)
{
    if (image.get_typeof(VIPS_META_ORIENTATION) == 0)
        return 1;
    const int value = image.get_int(VIPS_META_ORIENTATION);
    return value >= 1 && value <= 8 ? value : 1;
}

bool swapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// Whether an embedded profile is plain sRGB (most camera and web files), so converting through it can
// be skipped. The profile's description names it.
bool isSrgbProfile(const vips::VImage& image)
{
    size_t length = 0;
    const void* data = nullptr;
    if (vips_image_get_blob(image.get_image(), VIPS_META_ICC_NAME, &data, &length) != 0 || !data)
        return true;
    const QByteArrayView profile(static_cast<const char*>(data), qsizetype(std::min<size_t>(length, 1024)));
    // Colour space "RGB " at offset 16; the description is near the start of the tag data.
    if (!startsWith(profile, 16, "RGB ", 4))
        return false;
    const QByteArray head(profile.data(), profile.size());
    return head.contains("sRGB") || head.contains(QByteArray("s\0R\0G\0B", 7));
}

} // namespace

SniffedFormat sniffFormat(QByteArrayView bytes)
{
    if (startsWith(bytes, 0, "\xFF\xD8\xFF", 3))
        return SniffedFormat::jpeg;
    if (startsWith(bytes, 0, "\x89PNG\r\n\x1A\n", 8))
        return SniffedFormat::png;
    if (startsWith(bytes, 0, "RIFF", 4) && startsWith(bytes, 8, "WEBP", 4))
        return SniffedFormat::webp;
    if (startsWith(bytes, 0, "II*\0", 4) || startsWith(bytes, 0, "MM\0*", 4) || startsWith(bytes, 0, "II+\0", 4)
        || startsWith(bytes, 0, "MM\0+", 4))
        return SniffedFormat::tiff;
    if (const SniffedFormat iso = sniffFtyp(bytes); iso != SniffedFormat::unknown)
        return iso;
    if (startsWith(bytes, 0, "GIF87a", 6) || startsWith(bytes, 0, "GIF89a", 6))
        return SniffedFormat::gif;
    if (startsWith(bytes, 0, "BM", 2) && bytes.size() >= 26)
        return SniffedFormat::bmp;
    if (startsWith(bytes, 0, "%PDF-", 5))
        return SniffedFormat::pdf;
    if (startsWith(bytes, 0, "\xFF\x0A", 2) || startsWith(bytes, 0, "\0\0\0\x0CJXL \r\n\x87\n", 12))
        return SniffedFormat::jpegXL;
    if (startsWith(bytes, 0, "\0\0\0\x0CjP  \r\n\x87\n", 12) || startsWith(bytes, 0, "\xFF\x4F\xFF\x51", 4))
        return SniffedFormat::jpeg2000;
    if (startsWith(bytes, 0, "8BPS", 4))
        return SniffedFormat::psd;
    if (startsWith(bytes, 0, "\0\0\1\0", 4) && bytes.size() >= 6 && bytes[4] != 0)
        return SniffedFormat::ico;
    if (looksLikeSvg(bytes))
        return SniffedFormat::svg;
    return SniffedFormat::unknown;
}

bool isDecodable(SniffedFormat format)
{
    switch (format) {
    case SniffedFormat::jpeg:
    case SniffedFormat::png:
    case SniffedFormat::webp:
    case SniffedFormat::heif:
    case SniffedFormat::avif:
    case SniffedFormat::tiff:
        return true;
    default:
        return false;
    }
}

QString formatName(SniffedFormat format)
{
    switch (format) {
    case SniffedFormat::unknown: return QStringLiteral("unknown");
    case SniffedFormat::jpeg: return QStringLiteral("JPEG");
    case SniffedFormat::png: return QStringLiteral("PNG");
    case SniffedFormat::webp: return QStringLiteral("WebP");
    case SniffedFormat::heif: return QStringLiteral("HEIF");
    case SniffedFormat::avif: return QStringLiteral("AVIF");
    case SniffedFormat::tiff: return QStringLiteral("TIFF");
    case SniffedFormat::gif: return QStringLiteral("GIF");
    case SniffedFormat::bmp: return QStringLiteral("BMP");
    case SniffedFormat::svg: return QStringLiteral("SVG");
    case SniffedFormat::pdf: return QStringLiteral("PDF");
    case SniffedFormat::jpegXL: return QStringLiteral("JPEG XL");
    case SniffedFormat::jpeg2000: return QStringLiteral("JPEG 2000");
    case SniffedFormat::psd: return QStringLiteral("PSD");
    case SniffedFormat::ico: return QStringLiteral("ICO");
    }
    return QStringLiteral("unknown");
}

void initializeCodec()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("tolvane") != 0)
            qFatal("libvips could not be started: %s", vips_error_buffer());
        // Loaders that are not safe for outside input (ImageMagick, SVG, PDF, JPEG XL, JPEG 2000…)
        // refuse to run even if something asked for them.
        vips_block_untrusted_set(TRUE);
        // Every picture is decoded once and worked on once: libvips' operation cache would only keep
        // earlier pictures' pixels alive.
        vips_cache_set_max(0);
    });
}

Expected<DecodedImage, DecodeError> decode(const QByteArray& bytes, const DecodeOptions& options)
{
    initializeCodec();
    const SniffedFormat format = sniffFormat(bytes);
    if (format == SniffedFormat::unknown)
        return Unexpected(DecodeError{DecodeError::Kind::damaged, format, QStringLiteral("unrecognised file contents")});
    if (!isDecodable(format))
        return Unexpected(DecodeError{DecodeError::Kind::unsupported, format, formatName(format) + QStringLiteral(" files are not decoded")});

    Blob blob(bytes);
    try {
        DecodedImage result;
        result.format = format;
        vips::VImage image = load(format, blob.blob, 1);
        result.sourceWidth = image.width();
        result.sourceHeight = image.height();
        result.sourceOrientation = orientationOf(image);
        if (qint64(image.width()) * image.height() > options.maxPixels) {
            return Unexpected(DecodeError{DecodeError::Kind::tooLarge, format,
                                          QStringLiteral("%1 × %2 pixels").arg(image.width()).arg(image.height())});
        }
        if (options.plannedSize) {
            const bool swap = options.applyOrientation && swapsSides(result.sourceOrientation);
            const QSize decodedSize = swap ? QSize(image.height(), image.width()) : QSize(image.width(), image.height());
            const std::optional<QSize> planned = options.plannedSize(decodedSize);
            if (format == SniffedFormat::jpeg && planned && planned->isValid()) {
                const QSize stored = swap ? planned->transposed() : *planned;
                if (const int shrink = jpegShrinkFor(image.width(), image.height(), stored); shrink > 1)
                    image = load(format, blob.blob, shrink);
            }
        }
        // Decode every pixel now, so damaged data fails here.
        image = image.copy_memory();
        result.orientation = result.sourceOrientation;
        if (options.applyOrientation && result.orientation != 1) {
            image = image.autorot().copy_memory();
            result.orientation = 1;
        }
        if (image.get_typeof(VIPS_META_ORIENTATION) != 0 || result.orientation != 1) {
            image.set(VIPS_META_ORIENTATION, result.orientation);
        }
        result.image = image;
        return result;
    } catch (const vips::VError& error) {
        vips_error_clear();
        return Unexpected(DecodeError{DecodeError::Kind::damaged, format, QString::fromUtf8(error.what()).trimmed()});
    }
}

vips::VImage toSrgb8(const vips::VImage& input)
{
    initializeCodec();
    vips::VImage image = input;
    if (image.get_typeof(VIPS_META_ICC_NAME) != 0 && !isSrgbProfile(image)) {
        try {
            image = image.icc_transform("srgb", vips::VImage::option()->set("embedded", true)->set("depth", 8));
        } catch (const vips::VError&) {
            vips_error_clear();
            image = input;
        }
    }
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB)
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.format() != VIPS_FORMAT_UCHAR)
        image = image.cast(VIPS_FORMAT_UCHAR);
    if (image.bands() > 4)
        image = image.extract_band(0, vips::VImage::option()->set("n", 4));
    return image;
}

vips::VImage toSrgbRgba8(const vips::VImage& input)
{
    vips::VImage image = toSrgb8(input);
    if (image.bands() == 3)
        image = image.bandjoin_const({255});
    return image;
}

QImage toQImage(const vips::VImage& input)
{
    try {
        const vips::VImage image = toSrgbRgba8(input);
        size_t length = 0;
        void* pixels = image.write_to_memory(&length);
        const int width = image.width();
        const int height = image.height();
        if (!pixels || length != size_t(width) * size_t(height) * 4) {
            g_free(pixels);
            return {};
        }
        QImage result(width, height, QImage::Format_RGBA8888);
        if (result.isNull()) {
            g_free(pixels);
            return {};
        }
        for (int y = 0; y < height; ++y)
            std::memcpy(result.scanLine(y), static_cast<const uchar*>(pixels) + size_t(y) * size_t(width) * 4, size_t(width) * 4);
        g_free(pixels);
        return result;
    } catch (const vips::VError&) {
        vips_error_clear();
        return {};
    }
}

QByteArray takeBlob(VipsBlob* blob)
{
    size_t length = 0;
    const void* data = vips_blob_get(blob, &length);
    QByteArray bytes(static_cast<const char*>(data), qsizetype(length));
    vips_area_unref(VIPS_AREA(blob));
    return bytes;
}

QImage toQImage(const DecodedImage& decoded) { return toQImage(decoded.image); }

} // namespace tolvane::image
