#include "image/codec/ImageCodec.h"

#include <QByteArrayList>
#include <QRect>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <avif/avif.h>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

// glib's headers name a struct member "signals", which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include <vips/vips8>
#pragma pop_macro("signals")
#include <webp/decode.h>

namespace tolvane::image {

using vips::VImage;

struct Picture::Data {
    // The file's bytes, which a deferred picture's loader reads from (released after the image).
    QByteArray source;
    VImage image;
    bool deferred = false;
};

// The one way from a picture to its pixels and back, for the functions of this file.
struct PictureAccess {
    static Picture make(VImage image)
    {
        Picture picture;
        picture.m_data = std::make_shared<const Picture::Data>(Picture::Data{{}, std::move(image), false});
        return picture;
    }
    // A picture whose pixels `image` decodes from `source` when it is read.
    static Picture makeDeferred(VImage image, const QByteArray& source)
    {
        Picture picture;
        picture.m_data = std::make_shared<const Picture::Data>(Picture::Data{source, std::move(image), true});
        return picture;
    }
    static const VImage* image(const Picture& picture) { return picture.m_data ? &picture.m_data->image : nullptr; }
};

Picture::Picture() = default;
Picture::~Picture() = default;
Picture::Picture(const Picture&) = default;
Picture& Picture::operator=(const Picture&) = default;
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;

bool Picture::isNull() const { return !m_data; }
bool Picture::isDeferred() const { return m_data && m_data->deferred; }
int Picture::width() const { return m_data ? m_data->image.width() : 0; }
int Picture::height() const { return m_data ? m_data->image.height() : 0; }
bool Picture::hasAlpha() const { return m_data && m_data->image.has_alpha(); }
bool Picture::hasMetadata(const char* name) const { return m_data && m_data->image.get_typeof(name) != 0; }

namespace {

// The Lanczos reduction of `resized`, as a pipeline that computes nothing until it is read.
VImage resizePipeline(const VImage& image, int width, int height);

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

// `shrink` (1, 2, 4 or 8): JPEG and WebP decode at that fraction of their size, far cheaper than all pixels.
VImage load(SniffedFormat format, VipsBlob* blob, int shrink)
{
    auto* options = VImage::option();
    setFailOn(options);
    switch (format) {
    case SniffedFormat::jpeg:
        if (shrink > 1)
            options->set("shrink", shrink);
        return VImage::jpegload_buffer(blob, options);
    case SniffedFormat::png:
        return VImage::pngload_buffer(blob, options);
    case SniffedFormat::webp:
        if (shrink > 1)
            options->set("scale", 1.0 / shrink);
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

// Prepares the rows of `image` on this thread, a strip at a time, handing each prepared strip to `use` (when
// given); throws what the loader reports.
void forEachStrip(const VImage& image, const std::function<void(VipsRegion*, const VipsRect&)>& use)
{
    VipsRegion* region = vips_region_new(image.get_image());
    if (!region)
        throw vips::VError();
    const int width = image.width();
    const int height = image.height();
    constexpr int strip = 64;
    for (int top = 0; top < height; top += strip) {
        VipsRect rows{0, top, width, std::min(strip, height - top)};
        if (vips_region_prepare(region, &rows) != 0) {
            g_object_unref(region);
            throw vips::VError();
        }
        if (use)
            use(region, rows);
    }
    g_object_unref(region);
}

// Decodes every row of a fresh load on this thread, keeping none of them; throws what the loader reports.
// libvips's threaded pipelines can lose a loader's failure (a stretch that failed is asked for again and
// then passes, or the rows a reduction does not need are never read), so a cut file would come through a
// shrunk or reduced decode.
void decodeEveryRow(SniffedFormat format, VipsBlob* blob, int shrink) { forEachStrip(load(format, blob, shrink), {}); }

// The picture's pixels decoded into memory on this thread, header and metadata kept; throws what the loader
// reports. copy_memory() decodes on libvips's worker threads, which can lose a loader's failure (see
// decodeEveryRow): a cut file would then pass in some runs and fail in others.
VImage decodedHere(const VImage& image)
{
    VipsImage* memory = vips_image_new_memory();
    if (!memory)
        throw vips::VError();
    VImage result(memory); // takes the reference
    if (vips_image_pipelinev(memory, VIPS_DEMAND_STYLE_THINSTRIP, image.get_image(), nullptr) != 0
        || vips_image_write_prepare(memory) != 0)
        throw vips::VError();
    const size_t line = VIPS_IMAGE_SIZEOF_LINE(memory);
    forEachStrip(image, [&](VipsRegion* region, const VipsRect& rows) {
        for (int y = rows.top; y < rows.top + rows.height; ++y)
            std::memcpy(VIPS_IMAGE_ADDR(memory, 0, y), VIPS_REGION_ADDR(region, 0, y), line);
    });
    return result;
}

int orientationOf(const VImage& image)
{
    if (image.get_typeof(VIPS_META_ORIENTATION) == 0)
        return 1;
    const int value = image.get_int(VIPS_META_ORIENTATION);
    return value >= 1 && value <= 8 ? value : 1;
}

bool swapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// Whether an embedded profile is plain sRGB (most camera and web files), so converting through it can
// be skipped. The profile's description names it.
bool isSrgbProfile(const VImage& image)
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

// Copies what the loader read besides the pixels (EXIF and its fields, XMP, ICC profile…) onto `target`.
void copyMetadata(const VImage& source, VipsImage* target)
{
    static const QByteArrayList basic{"width",   "height", "bands", "format",   "coding", "interpretation", "xoffset",
                                      "yoffset", "xres",   "yres",  "filename", "mode",   "scale",          "offset"};
    vips_image_map(
        source.get_image(),
        [](VipsImage*, const char* name, GValue* value, void* target) -> void* {
            if (!basic.contains(QByteArray(name)))
                vips_image_set(static_cast<VipsImage*>(target), name, value);
            return nullptr;
        },
        target);
}

// A still WebP decoded by libwebp straight into the picture's memory: libvips' loader holds the whole frame
// a second time. `header` is the loader's picture, read no further than its header. Nothing for an animation.
std::optional<VImage> decodeStillWebP(const QByteArray& bytes, const VImage& header)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t size = size_t(bytes.size());
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK || features.has_animation
        || features.width != header.width() || features.height != header.height())
        return std::nullopt;
    const int bands = features.has_alpha ? 4 : 3;
    VipsImage* memory = vips_image_new_memory();
    vips_image_init_fields(memory, features.width, features.height, bands, VIPS_FORMAT_UCHAR, VIPS_CODING_NONE,
                           VIPS_INTERPRETATION_sRGB, header.xres(), header.yres());
    VImage image(memory); // owns it from here
    if (vips_image_write_prepare(memory) != 0)
        throw vips::VError();
    auto* pixels = static_cast<uint8_t*>(VIPS_IMAGE_ADDR(memory, 0, 0));
    const size_t length = VIPS_IMAGE_SIZEOF_IMAGE(memory);
    const int stride = int(VIPS_IMAGE_SIZEOF_LINE(memory));
    const uint8_t* decoded = bands == 4 ? WebPDecodeRGBAInto(data, size, pixels, length, stride)
                                        : WebPDecodeRGBInto(data, size, pixels, length, stride);
    if (!decoded)
        throw vips::VError("the WebP data does not decode");
    copyMetadata(header, memory);
    return image;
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
    case SniffedFormat::unknown:
        return QStringLiteral("unknown");
    case SniffedFormat::jpeg:
        return QStringLiteral("JPEG");
    case SniffedFormat::png:
        return QStringLiteral("PNG");
    case SniffedFormat::webp:
        return QStringLiteral("WebP");
    case SniffedFormat::heif:
        return QStringLiteral("HEIF");
    case SniffedFormat::avif:
        return QStringLiteral("AVIF");
    case SniffedFormat::tiff:
        return QStringLiteral("TIFF");
    case SniffedFormat::gif:
        return QStringLiteral("GIF");
    case SniffedFormat::bmp:
        return QStringLiteral("BMP");
    case SniffedFormat::svg:
        return QStringLiteral("SVG");
    case SniffedFormat::pdf:
        return QStringLiteral("PDF");
    case SniffedFormat::jpegXL:
        return QStringLiteral("JPEG XL");
    case SniffedFormat::jpeg2000:
        return QStringLiteral("JPEG 2000");
    case SniffedFormat::psd:
        return QStringLiteral("PSD");
    case SniffedFormat::ico:
        return QStringLiteral("ICO");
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
        // Buffers of a megabyte or more are mapped on their own and go back to the system when freed.
        // Otherwise the C library raises that threshold after the first large free and keeps later large
        // buffers in its heaps: tens of megabytes a huge image leaves behind for the next one's peak.
        ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    });
}

namespace {

// The sniffed format of bytes the codec decodes, or why it does not.
Expected<SniffedFormat, DecodeError> decodableFormat(const QByteArray& bytes)
{
    initializeCodec();
    const SniffedFormat format = sniffFormat(bytes);
    if (format == SniffedFormat::unknown)
        return Unexpected(
            DecodeError{DecodeError::Kind::damaged, format, QStringLiteral("unrecognised file contents")});
    if (!isDecodable(format))
        return Unexpected(DecodeError{DecodeError::Kind::unsupported, format,
                                      formatName(format) + QStringLiteral(" files are not decoded")});
    return format;
}

quint32 bigEndian(QByteArrayView bytes, qsizetype offset, int length)
{
    quint32 value = 0;
    for (int i = 0; i < length; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// The boxes of an ISO base media file between `from` and `to`, each as its type, the start of its content and its
// end, until `visit` returns true (which ends the walk and the answer is true).
bool forEachBox(QByteArrayView file, qsizetype from, qsizetype to,
                const std::function<bool(QByteArrayView type, qsizetype content, qsizetype end)>& visit)
{
    for (qsizetype at = from; at + 8 <= to;) {
        qint64 size = bigEndian(file, at, 4);
        qsizetype header = 8;
        if (size == 1 && at + 16 <= to) {
            size = (qint64(bigEndian(file, at + 8, 4)) << 32) | bigEndian(file, at + 12, 4);
            header = 16;
        } else if (size == 0) {
            size = to - at;
        }
        if (size < header || size > to - at)
            return false;
        if (visit(file.sliced(at + 4, 4), at + header, at + qsizetype(size)))
            return true;
        at += qsizetype(size);
    }
    return false;
}

// The four-character type of a HEIF file's primary item ("hvc1", "av01", "unci" …); empty when the boxes
// do not say.
QByteArray heifPrimaryItemType(QByteArrayView file)
{
    QByteArray type;
    forEachBox(file, 0, file.size(), [&](QByteArrayView box, qsizetype metaStart, qsizetype metaEnd) {
        if (box != "meta" || metaEnd - metaStart < 4)
            return false;
        std::optional<quint32> primary;
        std::map<quint32, QByteArray> items;
        forEachBox(file, metaStart + 4, metaEnd, [&](QByteArrayView child, qsizetype start, qsizetype end) {
            if (child == "pitm" && end - start >= 6)
                primary = file[start] == 0 ? bigEndian(file, start + 4, 2) : bigEndian(file, start + 4, 4);
            if (child != "iinf" || end - start < 6)
                return false;
            const qsizetype entries = start + (file[start] == 0 ? 6 : 8);
            forEachBox(file, entries, end, [&](QByteArrayView entry, qsizetype at, qsizetype entryEnd) {
                const int version = at < entryEnd ? static_cast<unsigned char>(file[at]) : 0;
                const int idLength = version == 3 ? 4 : 2;
                if (entry == "infe" && version >= 2 && entryEnd - at >= 4 + idLength + 2 + 4)
                    items[bigEndian(file, at + 4, idLength)] = file.sliced(at + 4 + idLength + 2, 4).toByteArray();
                return false;
            });
            return false;
        });
        if (primary && items.count(*primary) != 0)
            type = items[*primary];
        return true;
    });
    return type;
}

// The compression tag of a TIFF file's first image (1 when the file does not say).
quint32 tiffCompression(QByteArrayView file)
{
    if (file.size() < 16)
        return 1;
    const bool little = file[0] == 'I';
    const auto number = [&](qsizetype offset, int length) -> quint64 {
        if (offset < 0 || offset > file.size() - length) // no sum that a hostile offset could overflow
            return 0;
        quint64 value = 0;
        for (int i = 0; i < length; ++i) {
            const auto byte = static_cast<unsigned char>(file[offset + (little ? length - 1 - i : i)]);
            value = (value << 8) | byte;
        }
        return value;
    };
    const bool big = number(2, 2) == 43; // BigTIFF: 8-byte offsets and counts, 20-byte entries
    const quint64 directoryOffset = big ? number(8, 8) : number(4, 4);
    if (directoryOffset >= quint64(file.size()))
        return 1;
    const auto directory = static_cast<qsizetype>(directoryOffset);
    const quint64 count = big ? number(directory, 8) : number(directory, 2);
    const qsizetype first = directory + (big ? 8 : 2);
    const int entrySize = big ? 20 : 12;
    for (quint64 i = 0; i < count && first + qsizetype(i + 1) * entrySize <= file.size(); ++i) {
        const qsizetype entry = first + qsizetype(i) * entrySize;
        if (number(entry, 2) == 259) // a SHORT, at the start of the value field
            return static_cast<quint32>(number(entry + (big ? 12 : 8), 2));
    }
    return 1;
}

// Why a loader refused a file of a format decoded here: a picture larger than the decoder takes, a codec this
// machine cannot decode (a HEIF item other than HEVC, AV1 and their grids, such as uncompressed pixels;
// old-style JPEG and other TIFF compressions libtiff leaves out), or else damage.
DecodeError loaderFailure(SniffedFormat format, QByteArrayView file, const QString& detail)
{
    using Kind = DecodeError::Kind;
    Kind kind = Kind::damaged;
    if (detail.contains(QLatin1String("exceeds the maximum image size")))
        kind = Kind::tooLarge;
    else if (format == SniffedFormat::heif || format == SniffedFormat::avif) {
        static const QByteArrayList decodedItems = {"hvc1", "av01", "grid", "iden", "iovl"};
        const QByteArray item = heifPrimaryItemType(file);
        if (detail.contains(QLatin1String("Unsupported")) || (!item.isEmpty() && !decodedItems.contains(item)))
            kind = Kind::unsupported;
    } else if (format == SniffedFormat::tiff) {
        // Old-style JPEG, JPEG 2000 (and its Aperio forms), JPEG XL.
        static const std::set<quint32> undecoded = {6, 33003, 33005, 34712, 50002};
        if (undecoded.count(tiffCompression(file)) != 0 || detail.contains(QLatin1String("not configured"))
            || detail.contains(QLatin1String("not implemented")))
            kind = Kind::unsupported;
    }
    return DecodeError{kind, format, detail};
}

} // namespace

Expected<ImageHeader, DecodeError> readHeader(const QByteArray& bytes)
{
    const auto sniffed = decodableFormat(bytes);
    if (!sniffed)
        return Unexpected(sniffed.error());
    const SniffedFormat format = *sniffed;
    Blob blob(bytes);
    try {
        const VImage image = load(format, blob.blob, 1);
        return ImageHeader{format, image.width(), image.height(), orientationOf(image)};
    } catch (const vips::VError& error) {
        vips_error_clear();
        return Unexpected(loaderFailure(format, bytes, QString::fromUtf8(error.what()).trimmed()));
    }
}

Expected<DecodedImage, DecodeError> decode(const QByteArray& bytes, const DecodeOptions& options)
{
    const auto sniffed = decodableFormat(bytes);
    if (!sniffed)
        return Unexpected(sniffed.error());
    const SniffedFormat format = *sniffed;

    Blob blob(bytes);
    try {
        DecodedImage result;
        result.format = format;
        VImage image = load(format, blob.blob, 1);
        result.sourceWidth = image.width();
        result.sourceHeight = image.height();
        result.sourceOrientation = orientationOf(image);
        if (qint64(image.width()) * image.height() > options.maxPixels) {
            return Unexpected(DecodeError{DecodeError::Kind::tooLarge, format,
                                          QStringLiteral("%1 × %2 pixels").arg(image.width()).arg(image.height())});
        }
        std::optional<QSize> reduceTo;
        int shrink = 1;
        if (options.plannedSize) {
            const bool swap = options.applyOrientation && swapsSides(result.sourceOrientation);
            const QSize decodedSize = swap ? QSize(image.height(), image.width())
                                           : QSize(image.width(), image.height());
            const std::optional<QSize> planned = options.plannedSize(decodedSize);
            if (planned && planned->isValid()) {
                const QSize stored = swap ? planned->transposed() : *planned;
                // WebP only when the picture is reduced anyway: its scaled decoding filters less finely.
                if (format == SniffedFormat::jpeg || (format == SniffedFormat::webp && options.reduceToPlannedSize)) {
                    shrink = jpegShrinkFor(image.width(), image.height(), stored);
                    if (shrink > 1)
                        image = load(format, blob.blob, shrink);
                }
                if (options.reduceToPlannedSize && stored.width() <= image.width() && stored.height() <= image.height()
                    && stored != QSize(image.width(), image.height()))
                    reduceTo = stored;
            }
        }
        // A deferred picture keeps its pixels in the file unless they must be turned here.
        bool defer = options.deferPixels && !(options.applyOrientation && result.sourceOrientation != 1);
        // Decode every pixel now, so damaged data fails here; a planned reduction happens on the way, so
        // only the reduced pixels are held. A still WebP is decoded whole even when deferred: libvips'
        // loader would hold its whole frame while it is read anyway, and a second copy besides.
        bool decodedWhole = false;
        if (format == SniffedFormat::webp && image.width() == result.sourceWidth) {
            if (std::optional<VImage> still = decodeStillWebP(bytes, image)) {
                image = *still;
                defer = false;
                decodedWhole = true;
            }
        }
        // A shrunk or reduced decode must refuse a cut file just as the full one does.
        if (shrink > 1 || reduceTo)
            decodeEveryRow(format, blob.blob, shrink);
        if (reduceTo)
            image = resizePipeline(image, reduceTo->width(), reduceTo->height());
        if (defer) {
            image = image.copy();
            result.orientation = result.sourceOrientation;
            if (image.get_typeof(VIPS_META_ORIENTATION) != 0 || result.orientation != 1)
                image.set(VIPS_META_ORIENTATION, result.orientation);
            result.image = PictureAccess::makeDeferred(image, bytes);
            return result;
        }
        // A shrunk or reduced decode has been checked row by row above; its reduction runs on the workers. A
        // still WebP is already whole in memory.
        if (shrink > 1 || reduceTo)
            image = image.copy_memory();
        else if (!decodedWhole)
            image = decodedHere(image);
        result.orientation = result.sourceOrientation;
        if (options.applyOrientation && result.orientation != 1) {
            image = image.autorot().copy_memory();
            result.orientation = 1;
        }
        if (image.get_typeof(VIPS_META_ORIENTATION) != 0 || result.orientation != 1) {
            image.set(VIPS_META_ORIENTATION, result.orientation);
        }
        result.image = PictureAccess::make(image);
        return result;
    } catch (const vips::VError& error) {
        vips_error_clear();
        return Unexpected(loaderFailure(format, bytes, QString::fromUtf8(error.what()).trimmed()));
    }
}

namespace {

// The same picture as 8-bit sRGB, with alpha only when it has alpha (embedded colour profiles that are
// not sRGB are applied; grey, 16-bit and CMYK images are converted).
VImage toSrgb8(const VImage& input)
{
    VImage image = input;
    if (image.get_typeof(VIPS_META_ICC_NAME) != 0 && !isSrgbProfile(image)) {
        try {
            image = image.icc_transform("srgb", VImage::option()->set("embedded", true)->set("depth", 8));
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
        image = image.extract_band(0, VImage::option()->set("n", 4));
    return image;
}

// The same with an alpha band, unpremultiplied as libvips keeps it.
VImage toSrgbRgba8(const VImage& input)
{
    VImage image = toSrgb8(input);
    if (image.bands() == 3)
        image = image.bandjoin_const({255});
    return image;
}

// The bytes of a save-to-buffer result; releases the blob.
QByteArray takeBlob(VipsBlob* blob)
{
    size_t length = 0;
    const void* data = vips_blob_get(blob, &length);
    QByteArray bytes(static_cast<const char*>(data), qsizetype(length));
    vips_area_unref(VIPS_AREA(blob));
    return bytes;
}

ConversionError conversionError(const char* detail) { return ConversionError{QString::fromUtf8(detail).trimmed()}; }

// Runs `work` on the picture's pixels; a libvips failure becomes a ConversionError with its words.
template <typename T, typename Work>
Expected<T, ConversionError> withPixels(const Picture& picture, Work&& work)
{
    initializeCodec();
    const VImage* image = PictureAccess::image(picture);
    if (!image || image->width() <= 0 || image->height() <= 0)
        return Unexpected(conversionError("no pixels"));
    try {
        return work(*image);
    } catch (const vips::VError& error) {
        vips_error_clear();
        return Unexpected(conversionError(error.what()));
    }
}

// An EXIF block that holds nothing but the orientation (little-endian TIFF, one IFD0 entry).
QByteArray orientationOnlyExif(int orientation)
{
    static const char header[] = "Exif\0\0II\x2A\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0";
    QByteArray block(header, sizeof(header) - 1);
    block.append(char(orientation));
    block.append(QByteArray(3, '\0')); // rest of the value field
    block.append(QByteArray(4, '\0')); // no next IFD
    return block;
}

// The image with only the metadata the output should carry.
VImage withMetadata(const VImage& image, const SaveMetadata& metadata, bool canCarryOrientation)
{
    VImage out = image.copy();
    const int orientation = canCarryOrientation ? metadata.orientation : 1;
    if (!metadata.keepSourceMetadata) {
        char** fields = vips_image_get_fields(out.get_image());
        for (char** field = fields; field && *field; ++field) {
            const QByteArray name(*field);
            // The colour profile belongs to the pixels, not to the metadata.
            if (name != VIPS_META_ICC_NAME && name != "resolution-unit")
                vips_image_remove(out.get_image(), *field);
        }
        g_strfreev(fields);
        if (orientation != 1) {
            const QByteArray exif = orientationOnlyExif(orientation);
            vips_image_set_blob_copy(out.get_image(), VIPS_META_EXIF_NAME, exif.constData(), size_t(exif.size()));
        }
    }
    if (orientation != 1 || out.get_typeof(VIPS_META_ORIENTATION) != 0)
        out.set(VIPS_META_ORIENTATION, orientation);
    return out;
}

VImage resizePipeline(const VImage& image, int width, int height)
{
    VImage source = toSrgb8(image);
    const bool alpha = source.has_alpha();
    if (alpha)
        source = source.premultiply();
    const double hscale = double(width) / source.width();
    const double vscale = double(height) / source.height();
    VImage out = source.resize(hscale, VImage::option()->set("vscale", vscale)->set("kernel", VIPS_KERNEL_LANCZOS3));
    if (alpha)
        out = out.unpremultiply();
    out = out.cast(VIPS_FORMAT_UCHAR);
    // Float rounding can miss by a pixel; the size asked for is the size delivered.
    if (out.width() != width || out.height() != height)
        out = out.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
    return out;
}

} // namespace

Expected<Picture, ConversionError> resized(const Picture& picture, QSize size)
{
    const int width = std::max(size.width(), 1);
    const int height = std::max(size.height(), 1);
    if (width > largestSide || height > largestSide || qint64(width) * height > largestPixelCount)
        return Unexpected(ConversionError{QStringLiteral("%1 × %2 pixels is too large").arg(width).arg(height)});
    return withPixels<Picture>(picture, [&](const VImage& image) {
        return PictureAccess::make(resizePipeline(image, width, height).copy_memory());
    });
}

Expected<RgbaPixels, ConversionError> rgbaPixels(const Picture& picture)
{
    return withPixels<RgbaPixels>(picture, [](const VImage& image) -> Expected<RgbaPixels, ConversionError> {
        const VImage rgba = toSrgbRgba8(image);
        RgbaPixels pixels;
        pixels.width = rgba.width();
        pixels.height = rgba.height();
        const qint64 length = qint64(pixels.width) * pixels.height * 4;
        if (length > largestPixelCount * 4)
            return Unexpected(conversionError("too many pixels"));
        // libvips renders straight into the buffer: no second copy of the pixels.
        pixels.bytes = QByteArray(qsizetype(length), Qt::Uninitialized);
        VImage target = VImage::new_from_memory(pixels.bytes.data(), size_t(length), pixels.width, pixels.height, 4,
                                                VIPS_FORMAT_UCHAR);
        rgba.write(target);
        return pixels;
    });
}

Expected<PackedPixels, ConversionError> packedSrgbPixels(const Picture& picture)
{
    return withPixels<PackedPixels>(picture, [&](const VImage& image) -> Expected<PackedPixels, ConversionError> {
        const VImage srgb = toSrgb8(image);
        PackedPixels packed;
        packed.width = srgb.width();
        packed.height = srgb.height();
        packed.bands = srgb.bands();
        if (packed.bands != 3 && packed.bands != 4)
            return Unexpected(conversionError("not an RGB picture"));
        VipsImage* own = srgb.get_image();
        if (own == image.get_image() && (own->dtype == VIPS_IMAGE_SETBUF || own->dtype == VIPS_IMAGE_SETBUF_FOREIGN)
            && VIPS_IMAGE_SIZEOF_LINE(own) == VIPS_IMAGE_SIZEOF_PEL(own) * own->Xsize) {
            // Already decoded into memory in this layout: use those pixels.
            packed.data = static_cast<const unsigned char*>(VIPS_IMAGE_ADDR(own, 0, 0));
            packed.keep = std::make_shared<Picture>(picture);
            return packed;
        }
        const qint64 length = qint64(packed.width) * packed.height * packed.bands;
        if (length > largestPixelCount * 4)
            return Unexpected(conversionError("too many pixels"));
        auto buffer = std::make_shared<QByteArray>(qsizetype(length), Qt::Uninitialized);
        VImage target = VImage::new_from_memory(buffer->data(), size_t(length), packed.width, packed.height,
                                                packed.bands, VIPS_FORMAT_UCHAR);
        srgb.write(target);
        packed.data = reinterpret_cast<const unsigned char*>(buffer->constData());
        packed.keep = std::move(buffer);
        return packed;
    });
}

int srgbBands(const Picture& picture)
{
    const auto bands = withPixels<int>(picture, [](const VImage& image) { return toSrgb8(image).bands(); });
    return bands ? *bands : 0;
}

namespace {

// Hands `consume` the rows of an 8-bit sRGB image, `rowsAtATime` at a time, from the top. A failed read of a
// deferred picture's pixels is a damaged file.
Expected<Ok, ConversionError> forEachRowsOf(const VImage& srgb, bool deferred, int rowsAtATime,
                                            const std::function<bool(const SrgbRows&)>& consume)
{
    if (srgb.bands() != 3 && srgb.bands() != 4)
        return Unexpected(conversionError("not an RGB picture"));
    VipsRegion* region = vips_region_new(srgb.get_image());
    if (!region)
        throw vips::VError();
    const int width = srgb.width();
    const int height = srgb.height();
    const int step = std::max(rowsAtATime, 1);
    for (int top = 0; top < height; top += step) {
        VipsRect rect{0, top, width, std::min(step, height - top)};
        // On this thread, in order: a deferred picture's loader reports a cut file here.
        if (vips_region_prepare(region, &rect) != 0) {
            g_object_unref(region);
            ConversionError error{QString::fromUtf8(vips_error_buffer()).trimmed(), deferred};
            vips_error_clear();
            return Unexpected(error);
        }
        const SrgbRows rows{
            static_cast<const unsigned char*>(static_cast<const void*>(VIPS_REGION_ADDR(region, 0, top))),
            qsizetype(VIPS_REGION_LSKIP(region)),
            top,
            rect.height,
            width,
            srgb.bands()};
        if (!consume(rows)) {
            g_object_unref(region);
            return Unexpected(conversionError("stopped"));
        }
    }
    g_object_unref(region);
    return Ok{};
}

} // namespace

Expected<Ok, ConversionError> forEachSrgbRows(const Picture& picture, int rowsAtATime,
                                              const std::function<bool(const SrgbRows&)>& consume)
{
    const bool deferred = picture.isDeferred();
    return withPixels<Ok>(
        picture, [&](const VImage& image) { return forEachRowsOf(toSrgb8(image), deferred, rowsAtATime, consume); });
}

void releaseThreadMemory()
{
    vips_thread_shutdown();
    ::malloc_trim(0);
}

Expected<QByteArray, ConversionError> saveJpeg(const Picture& picture, int quality, const SaveMetadata& metadata)
{
    return withPixels<QByteArray>(picture, [&](const VImage& image) {
        VImage pixels = toSrgb8(image);
        if (pixels.has_alpha())
            pixels = pixels.flatten(VImage::option()->set("background", std::vector<double>{255, 255, 255}));
        pixels = withMetadata(pixels.cast(VIPS_FORMAT_UCHAR), metadata, true);
        return takeBlob(pixels.jpegsave_buffer(VImage::option()->set("Q", std::clamp(quality, 1, 100))));
    });
}

Expected<QByteArray, ConversionError> savePng(const Picture& picture, const SaveMetadata& metadata)
{
    return withPixels<QByteArray>(
        picture, [&](const VImage& image) { return takeBlob(withMetadata(image, metadata, true).pngsave_buffer()); });
}

namespace {

struct AvifImageDeleter {
    void operator()(avifImage* image) const { avifImageDestroy(image); }
};
struct AvifEncoderDeleter {
    void operator()(avifEncoder* encoder) const { avifEncoderDestroy(encoder); }
};
using AvifImagePtr = std::unique_ptr<avifImage, AvifImageDeleter>;
using AvifEncoderPtr = std::unique_ptr<avifEncoder, AvifEncoderDeleter>;

// The longest side of a grid cell; pictures of more than four such cells' pixels are encoded a cell at a time.
int avifCellSide = 2048;

// How many equal cells of 64 to `cellSide` pixels a side of `length` pixels is cut into (even ones when
// chroma is quartered); 1 when no such cut exists. Cells are never of two sizes: libavif pads a smaller
// last cell into a copy that loses the picture's colour description, and AVIF readers refuse such grids.
int cellsAlong(int length, int cellSide, bool evenCells)
{
    for (int count = std::max(1, (length + cellSide - 1) / cellSide); count <= length / 64; ++count) {
        const int cell = length / count;
        if (length % count == 0 && !(evenCells && cell % 2 != 0))
            return count;
    }
    return 1;
}

ConversionError avifError(avifResult result, const avifEncoder* encoder)
{
    QString detail = QString::fromUtf8(avifResultToString(result));
    if (encoder && encoder->diag.error[0])
        detail += QStringLiteral(": ") + QString::fromUtf8(encoder->diag.error).trimmed();
    return ConversionError{detail};
}

unsigned char toByte(float value) { return static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L)); }

// Full-range BT.601 (matrix coefficients 6), the colour description AVIF encoders write for sRGB by default.
unsigned char lumaOf(float r, float g, float b) { return toByte(0.299f * r + 0.587f * g + 0.114f * b); }
unsigned char blueDifferenceOf(float r, float g, float b)
{
    return toByte(128.0f - 0.168736f * r - 0.331264f * g + 0.5f * b);
}
unsigned char redDifferenceOf(float r, float g, float b)
{
    return toByte(128.0f + 0.5f * r - 0.418688f * g - 0.081312f * b);
}

void describeSrgb(avifImage* image)
{
    image->yuvRange = AVIF_RANGE_FULL;
    image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
    image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
    image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
}

// A cell of `whole` that shares its planes: nothing is copied.
AvifImagePtr cellOf(const avifImage& whole, const QRect& cell, bool fullChroma)
{
    AvifImagePtr view(avifImageCreateEmpty());
    if (!view)
        return view;
    view->width = uint32_t(cell.width());
    view->height = uint32_t(cell.height());
    view->depth = whole.depth;
    view->yuvFormat = whole.yuvFormat;
    describeSrgb(view.get());
    const int shift = fullChroma ? 0 : 1;
    for (int plane = 0; plane < 3; ++plane) {
        const int x = plane == 0 ? cell.x() : cell.x() >> shift;
        const int y = plane == 0 ? cell.y() : cell.y() >> shift;
        view->yuvPlanes[plane] = whole.yuvPlanes[plane] + qsizetype(y) * whole.yuvRowBytes[plane] + x;
        view->yuvRowBytes[plane] = whole.yuvRowBytes[plane];
    }
    view->imageOwnsYUVPlanes = AVIF_FALSE;
    if (whole.alphaPlane) {
        view->alphaPlane = whole.alphaPlane + qsizetype(cell.y()) * whole.alphaRowBytes + cell.x();
        view->alphaRowBytes = whole.alphaRowBytes;
        view->imageOwnsAlphaPlane = AVIF_FALSE;
    }
    return view;
}

} // namespace

void setAvifCellSide(int side) { avifCellSide = std::max(side, 64); }

// libvips' own step that rewrites a picture's EXIF block from its fields (orientation, resolution) before
// a save; the AVIF saver below writes that block as libvips' savers do.
extern "C" int vips__exif_update(VipsImage* image);

Expected<QByteArray, ConversionError> saveAvif(const Picture& picture, int quality, const SaveMetadata& metadata)
{
    const bool deferred = picture.isDeferred();
    return withPixels<QByteArray>(picture, [&](const VImage& image) -> Expected<QByteArray, ConversionError> {
        VImage pixels = image;
        if (metadata.orientation != 1) {
            pixels = pixels.copy();
            pixels.set(VIPS_META_ORIENTATION, metadata.orientation);
            pixels = pixels.autorot();
        }
        VImage srgb = withMetadata(toSrgb8(pixels), metadata, false);
        if (srgb.bands() != 3 && srgb.bands() != 4)
            return Unexpected(conversionError("not an RGB picture"));
        const int width = srgb.width();
        const int height = srgb.height();
        const bool alpha = srgb.bands() == 4;
        const int q = std::clamp(quality, 1, 100);
        // AV1's encoder holds about seventeen bytes for each pixel of what it encodes, so a large picture is
        // encoded as a grid of equal cells, one after another: a cell's worth at a time whatever the picture's
        // size. A side that cannot be cut into equal cells stays whole (a prime number of pixels, say).
        // As libvips' HEIF saver chose: full chroma from quality 90 on, else a quarter. A grid's cells and
        // size must be even in a quarter-chroma picture, so a grid of odd size keeps full chroma.
        const int cellSide = avifCellSide;
        bool fullChroma = q >= 90;
        int columns = 1;
        int rows = 1;
        if (qint64(width) * height > qint64(cellSide) * cellSide * 4) {
            const bool quarterFits = width % 2 == 0 && height % 2 == 0;
            const bool full = fullChroma || !quarterFits;
            columns = cellsAlong(width, cellSide, !full);
            rows = cellsAlong(height, cellSide, !full);
            if (columns * rows > 1)
                fullChroma = full;
            else
                columns = rows = 1;
        }
        const bool grid = columns * rows > 1;

        // The encoder's own planes, filled from the picture's rows a strip at a time: no RGB copy of the
        // picture is ever held whole, and the encoder has nothing left to convert.
        AvifImagePtr whole(avifImageCreate(uint32_t(width), uint32_t(height), 8,
                                           fullChroma ? AVIF_PIXEL_FORMAT_YUV444 : AVIF_PIXEL_FORMAT_YUV420));
        if (!whole)
            return Unexpected(conversionError("out of memory"));
        describeSrgb(whole.get());
        if (const avifResult allocated = avifImageAllocatePlanes(whole.get(),
                                                                 alpha ? AVIF_PLANES_ALL : AVIF_PLANES_YUV);
            allocated != AVIF_RESULT_OK)
            return Unexpected(avifError(allocated, nullptr));
        const int chromaWidth = fullChroma ? width : (width + 1) / 2;
        uint8_t* yPlane = whole->yuvPlanes[AVIF_CHAN_Y];
        uint8_t* cbPlane = whole->yuvPlanes[AVIF_CHAN_U];
        uint8_t* crPlane = whole->yuvPlanes[AVIF_CHAN_V];
        uint8_t* aPlane = alpha ? whole->alphaPlane : nullptr;
        const qsizetype yStride = whole->yuvRowBytes[AVIF_CHAN_Y];
        const qsizetype cbStride = whole->yuvRowBytes[AVIF_CHAN_U];
        const qsizetype crStride = whole->yuvRowBytes[AVIF_CHAN_V];
        const qsizetype aStride = whole->alphaRowBytes;
        if (!yPlane || !cbPlane || !crPlane || (alpha && !aPlane))
            return Unexpected(conversionError("no plane"));

        const int bands = srgb.bands();
        // An even number of rows, so the rows of a quarter-chroma pair always come in the same strip.
        auto filled = forEachRowsOf(srgb, deferred, 64, [&](const SrgbRows& rows) {
            for (int i = 0; i < rows.count; ++i) {
                const unsigned char* in = rows.data + qsizetype(i) * rows.stride;
                const int y = rows.top + i;
                uint8_t* luma = yPlane + y * yStride;
                for (int x = 0; x < width; ++x) {
                    const unsigned char* p = in + qsizetype(x) * bands;
                    luma[x] = lumaOf(p[0], p[1], p[2]);
                }
                if (aPlane) {
                    uint8_t* a = aPlane + y * aStride;
                    for (int x = 0; x < width; ++x)
                        a[x] = in[qsizetype(x) * 4 + 3];
                }
                if (fullChroma) {
                    uint8_t* cb = cbPlane + y * cbStride;
                    uint8_t* cr = crPlane + y * crStride;
                    for (int x = 0; x < width; ++x) {
                        const unsigned char* p = in + qsizetype(x) * bands;
                        cb[x] = blueDifferenceOf(p[0], p[1], p[2]);
                        cr[x] = redDifferenceOf(p[0], p[1], p[2]);
                    }
                } else if (y % 2 == 0) {
                    // The average of each 2 × 2 block (fewer at the right and bottom edges).
                    const unsigned char* below = i + 1 < rows.count ? in + rows.stride : in;
                    uint8_t* cb = cbPlane + (y / 2) * cbStride;
                    uint8_t* cr = crPlane + (y / 2) * crStride;
                    for (int cx = 0; cx < chromaWidth; ++cx) {
                        const int x0 = cx * 2;
                        const int x1 = std::min(x0 + 1, width - 1);
                        float sum[3] = {0, 0, 0};
                        for (const unsigned char* row : {in, below})
                            for (int x : {x0, x1})
                                for (int c = 0; c < 3; ++c)
                                    sum[c] += row[qsizetype(x) * bands + c];
                        cb[cx] = blueDifferenceOf(sum[0] / 4, sum[1] / 4, sum[2] / 4);
                        cr[cx] = redDifferenceOf(sum[0] / 4, sum[1] / 4, sum[2] / 4);
                    }
                }
            }
            return true;
        });
        if (!filled)
            return Unexpected(filled.error());

        std::vector<AvifImagePtr> cells;
        if (grid) {
            const int cellWidth = width / columns;
            const int cellHeight = height / rows;
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < columns; ++column) {
                    const QRect cell(column * cellWidth, row * cellHeight, cellWidth, cellHeight);
                    cells.push_back(cellOf(*whole, cell, fullChroma));
                    if (!cells.back())
                        return Unexpected(conversionError("out of memory"));
                }
            }
        }
        // The grid, or the picture, carries the colour profile and the metadata blocks.
        avifImage* described = grid ? cells.front().get() : whole.get();
        VipsImage* meta = srgb.get_image();
        if (vips__exif_update(meta) != 0)
            throw vips::VError();
        using Set = void (*)(avifImage*, const uint8_t*, size_t);
        const std::pair<const char*, Set> blocks[] = {{VIPS_META_ICC_NAME, avifImageSetProfileICC},
                                                      {VIPS_META_EXIF_NAME, avifImageSetMetadataExif},
                                                      {VIPS_META_XMP_NAME, avifImageSetMetadataXMP}};
        for (const auto& [name, set] : blocks) {
            const void* blob = nullptr;
            size_t length = 0;
            if (!vips_image_get_typeof(meta, name))
                continue;
            if (vips_image_get_blob(meta, name, &blob, &length) != 0)
                throw vips::VError();
            set(described, static_cast<const uint8_t*>(blob), length);
        }

        AvifEncoderPtr encoder(avifEncoderCreate());
        if (!encoder)
            return Unexpected(conversionError("out of memory"));
        encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
        // libvips' effort 3.
        encoder->speed = 6;
        encoder->maxThreads = std::clamp(QThread::idealThreadCount(), 1, 8);
        encoder->minQuantizer = encoder->minQuantizerAlpha = AVIF_QUANTIZER_BEST_QUALITY;
        encoder->maxQuantizer = encoder->maxQuantizerAlpha = AVIF_QUANTIZER_WORST_QUALITY;
        // Constant quality, mapped from 1–100 as libheif maps it, for colour and alpha alike.
        const QByteArray level = QByteArray::number(((100 - q) * 63 + 50) / 100);
        avifEncoderSetCodecSpecificOption(encoder.get(), "end-usage", "q");
        avifEncoderSetCodecSpecificOption(encoder.get(), "cq-level", level.constData());

        avifResult result = AVIF_RESULT_OK;
        if (grid) {
            std::vector<const avifImage*> views;
            views.reserve(cells.size());
            for (const AvifImagePtr& cell : cells)
                views.push_back(cell.get());
            result = avifEncoderAddImageGrid(encoder.get(), uint32_t(columns), uint32_t(rows), views.data(),
                                             AVIF_ADD_IMAGE_FLAG_SINGLE);
        } else {
            result = avifEncoderAddImage(encoder.get(), whole.get(), 1, AVIF_ADD_IMAGE_FLAG_SINGLE);
        }
        avifRWData written = AVIF_DATA_EMPTY;
        if (result == AVIF_RESULT_OK)
            result = avifEncoderFinish(encoder.get(), &written);
        if (result != AVIF_RESULT_OK) {
            avifRWDataFree(&written);
            return Unexpected(avifError(result, encoder.get()));
        }
        // The encoder's samples and the planes go before the file is copied out.
        encoder.reset();
        cells.clear();
        whole.reset();
        QByteArray bytes(reinterpret_cast<const char*>(written.data), qsizetype(written.size));
        avifRWDataFree(&written);
        return bytes;
    });
}

Expected<QByteArray, ConversionError> savePreviewPng(const Picture& picture)
{
    return withPixels<QByteArray>(picture, [](const VImage& image) {
        return takeBlob(toSrgb8(image).pngsave_buffer(VImage::option()->set("strip", true)));
    });
}

QImage toQImage(const Picture& picture)
{
    auto converted = withPixels<QImage>(picture, [](const VImage& input) -> Expected<QImage, ConversionError> {
        const VImage image = toSrgbRgba8(input);
        size_t length = 0;
        void* pixels = image.write_to_memory(&length);
        const int width = image.width();
        const int height = image.height();
        if (!pixels || length != size_t(width) * size_t(height) * 4) {
            g_free(pixels);
            return QImage();
        }
        QImage result(width, height, QImage::Format_RGBA8888);
        if (result.isNull()) {
            g_free(pixels);
            return QImage();
        }
        for (int y = 0; y < height; ++y)
            std::memcpy(result.scanLine(y), static_cast<const uchar*>(pixels) + size_t(y) * size_t(width) * 4,
                        size_t(width) * 4);
        g_free(pixels);
        return result;
    });
    return converted.valueOr(QImage());
}

QImage toQImage(const DecodedImage& decoded) { return toQImage(decoded.image); }

} // namespace tolvane::image
