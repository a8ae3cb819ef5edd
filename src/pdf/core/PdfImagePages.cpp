/*
 * Turns images into PDF image objects and pages, and does the JPEG work for that with libjpeg. An
 * image enters a qpdf model as unchanged JPEG bytes, as raw samples held in memory, or as samples
 * decoded only when qpdf asks for the stream's data. appendImagePage then puts such an object on a
 * page under the name /Im0, which the page's content has to draw. readJpegInfo yields the JpegInfo
 * from which jpegXObject fills its dictionary. The encoder and the scan check share one error
 * scheme: a libjpeg failure jumps back by longjmp and comes out as an empty or false result.
 */
#include "pdf/core/PdfImagePages.h"

#include "image/codec/ImageCodec.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <jerror.h>
#include <jpeglib.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <stdexcept>
#include <vector>

namespace tolvane::pdfImagePages {

// Walks the marker segments from the start of the file to the first frame header and reads size
// and component count there, without decoding. A broken marker chain, or a scan reached before a
// frame, gives nothing.
std::optional<JpegInfo> readJpegInfo(const QByteArray& bytes)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return std::nullopt;
    qsizetype i = 2;
    // Four readable bytes are needed per step: the marker's two and the two of its length.
    while (i + 3 < bytes.size()) {
        if (byte(i) != 0xFF)
            return std::nullopt;
        const unsigned char marker = byte(i + 1);
        // A marker may be preceded by extra 0xFF fill bytes, so this moves on by one byte, not
        // two.
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        // These markers stand alone with no length field; reading one would take the following
        // marker's bytes for a length.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        const int length = (byte(i + 2) << 8) | byte(i + 3);
        // 0xC4, 0xC8 and 0xCC lie in the frame range but are no frame headers: Huffman tables, a
        // reserved code and arithmetic coding settings.
        const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isFrame) {
            // From the marker at i, the sample precision is at i + 4, the height at i + 5, the
            // width at i + 7 and the component count at i + 9, so i + 9 must exist.
            if (i + 9 >= bytes.size())
                return std::nullopt;
            JpegInfo info;
            info.height = (byte(i + 5) << 8) | byte(i + 6);
            info.width = (byte(i + 7) << 8) | byte(i + 8);
            info.components = byte(i + 9);
            // Only 8-bit samples pass, matching the /BitsPerComponent of 8 that jpegXObject
            // writes. A height of 0, which JPEG allows when it is given after the first scan, is
            // refused too.
            if (byte(i + 4) != 8 || info.width <= 0 || info.height <= 0)
                return std::nullopt;
            return info;
        }
        // A length counts its own two bytes, so less than 2 is malformed.
        if (marker == 0xDA || marker == 0xD9 || length < 2)
            return std::nullopt;
        // The 2 covers the marker itself. A segment at 2 with length 16 leads to the next marker
        // at 20.
        i += 2 + length;
    }
    return std::nullopt;
}

namespace {

// Hands bytes already in memory to the writer when it asks for them, so an image stream holds a
// reference to the caller's bytes instead of copies.
class SharedBytesProvider final : public QPDFObjectHandle::StreamDataProvider {
public:
    // QByteArray shares its data implicitly, so taking it by value costs a reference count and
    // keeps the bytes alive until the stream is written.
    explicit SharedBytesProvider(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override
    {
        pipeline->write(reinterpret_cast<const unsigned char*>(m_bytes.constData()),
                        static_cast<size_t>(m_bytes.size()));
        pipeline->finish();
    }

private:
    const QByteArray m_bytes;
};

} // namespace

QPDFObjectHandle jpegXObject(QPDF& qpdf, const QByteArray& jpeg, const JpegInfo& info)
{
    QPDFObjectHandle stream = qpdf.newStream();
    // Naming the filter tells qpdf that the data is already DCT-encoded; the null stands for no
    // decode parameters.
    stream.replaceStreamData(std::make_shared<SharedBytesProvider>(jpeg), QPDFObjectHandle::newName("/DCTDecode"),
                             QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(info.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(info.height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    // Any count other than 1 is labelled RGB, so callers must pass 1 or 3 components, as
    // embeddableJpeg ensures.
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(info.components == 1 ? "/DeviceGray" : "/DeviceRGB"));
    return stream;
}

QPDFObjectHandle rasterXObject(QPDF& qpdf, const QImage& source)
{
    // Both formats have a fixed byte order in memory (R, G, B and then A), so the copying below
    // does not depend on the machine's endianness.
    const QImage image = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_RGBA8888
                                                                         : QImage::Format_RGB888);
    const int w = image.width();
    const int h = image.height();
    std::string rgb;
    rgb.reserve(static_cast<size_t>(w) * h * 3);
    std::string alpha;
    const bool hasAlpha = source.hasAlphaChannel();
    if (hasAlpha)
        alpha.reserve(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar* line = image.constScanLine(y);
        if (!hasAlpha) {
            // QImage pads each row to a multiple of 4 bytes, but PDF samples have no such padding.
            // At a width of 5, 15 of the row's 16 bytes are copied.
            rgb.append(reinterpret_cast<const char*>(line), static_cast<size_t>(w) * 3);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            rgb.append(reinterpret_cast<const char*>(line + x * 4), 3);
            alpha.push_back(static_cast<char>(line[x * 4 + 3]));
        }
    }
    auto imageStream = [&](std::string data, const char* colorSpace) {
        QPDFObjectHandle stream = qpdf.newStream(std::move(data));
        QPDFObjectHandle dict = stream.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(w));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(h));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(colorSpace));
        return stream;
    };
    QPDFObjectHandle stream = imageStream(std::move(rgb), "/DeviceRGB");
    // PDF image samples carry no alpha channel, so transparency goes in a second, gray image of
    // the same size, attached as the soft mask.
    if (hasAlpha)
        stream.getDict().replaceKey("/SMask", imageStream(std::move(alpha), "/DeviceGray"));
    return stream;
}

namespace {

// The RGB samples or the alpha of an image file, decoded afresh for each request and piped a run of
// rows at a time.
class StreamedRasterProvider final : public QPDFObjectHandle::StreamDataProvider {
public:
    StreamedRasterProvider(QByteArray file, bool alphaOnly, std::function<void()> checkCancel)
        : m_file(std::move(file)), m_alphaOnly(alphaOnly), m_checkCancel(std::move(checkCancel))
    {}
    // Runs when qpdf wants the stream's data, so only the compressed file is kept until then. An
    // image with a mask is decoded once for each of its two streams every time they are written.
    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override
    {
        image::DecodeOptions options;
        options.applyOrientation = true;
        options.deferPixels = true;
        const auto decoded = image::decode(m_file, options);
        if (!decoded)
            throw std::runtime_error("the image no longer decodes");
        std::vector<unsigned char> line;
        bool cancelled = false;
        const auto rows = image::forEachSrgbRows(decoded->image, 64, [&](const image::SrgbRows& run) {
            if (m_checkCancel) {
                // An exception must not travel through the image codec that calls this lambda. It
                // is swallowed here, and returning false ends the iteration.
                try {
                    m_checkCancel();
                } catch (...) {
                    cancelled = true;
                    return false;
                }
            }
            const size_t width = static_cast<size_t>(run.width);
            line.resize(width * 3);
            for (int y = 0; y < run.count; ++y) {
                const unsigned char* source = run.data + static_cast<qsizetype>(y) * run.stride;
                // Three-band rows already have the output layout and are piped without a copy, one
                // at a time because `stride` may exceed width * 3.
                if (!m_alphaOnly && run.bands == 3) {
                    pipeline->write(source, width * 3);
                    continue;
                }
                size_t out = 0;
                for (size_t x = 0; x < width; ++x) {
                    const unsigned char* pixel = source + x * static_cast<size_t>(run.bands);
                    if (m_alphaOnly) {
                        // An image without an alpha band gets a fully opaque mask, so the stream
                        // still has the length its dictionary implies.
                        line[out++] = run.bands == 4 ? pixel[3] : 255;
                    } else {
                        line[out++] = pixel[0];
                        line[out++] = pixel[1];
                        line[out++] = pixel[2];
                    }
                }
                pipeline->write(line.data(), out);
            }
            return true;
        });
        if (cancelled)
            m_checkCancel(); // throws again, outside the image codec
        if (!rows)
            throw std::runtime_error("the image no longer decodes");
        // Reached only after all rows went out; on failure the exception leaves the pipeline
        // unfinished, so a partial image does not pass as complete.
        pipeline->finish();
    }

private:
    const QByteArray m_file;
    const bool m_alphaOnly;
    const std::function<void()> m_checkCancel;
};

} // namespace

// The dictionary is filled now but the pixels come later, so `size` must be the upright size that
// the decoder will produce, and `alpha` says whether a mask stream is made. `checkCancel` may be
// empty.
QPDFObjectHandle streamedRasterXObject(QPDF& qpdf, const QByteArray& file, QSize size, bool alpha,
                                       const std::function<void()>& checkCancel)
{
    auto imageStream = [&](bool alphaOnly) {
        QPDFObjectHandle stream = qpdf.newStream();
        // Null for filter and parameters marks the data as raw samples.
        stream.replaceStreamData(std::make_shared<StreamedRasterProvider>(file, alphaOnly, checkCancel),
                                 QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        QPDFObjectHandle dict = stream.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(size.width()));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(size.height()));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(alphaOnly ? "/DeviceGray" : "/DeviceRGB"));
        return stream;
    };
    QPDFObjectHandle stream = imageStream(false);
    if (alpha)
        stream.getDict().replaceKey("/SMask", imageStream(true));
    return stream;
}

// `pageSize` is in PDF units, 1/72 inch by default, with the origin at the lower left. `content`
// must place /Im0 itself, for example with a matrix from matrixOperator, because an image is drawn
// into a unit square.
void appendImagePage(QPDF& qpdf, QSizeF pageSize, const QPDFObjectHandle& image, const QByteArray& content)
{
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", image);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle({0, 0, pageSize.width(), pageSize.height()}));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", qpdf.newStream(content.toStdString()));
    // The false makes addPage append at the end, so pages keep the order of the calls.
    QPDFPageDocumentHelper(qpdf).addPage(QPDFPageObjectHelper(qpdf.makeIndirectObject(page)), false);
}

QByteArray matrixOperator(double a, double b, double c, double d, double e, double f)
{
    QByteArray out;
    for (double v : {a, b, c, d, e, f}) {
        // Clears rounding residue such as the 6e-17 of a cosine of 90 degrees; a value like -1e-13
        // would otherwise print as "-0.000000".
        if (std::abs(v) < 1e-12)
            v = 0;
        // Fixed notation is required because PDF numbers have no exponent form. An `a` of 200
        // becomes "200.000000 ".
        out += QByteArray::number(v, 'f', 6) + ' ';
    }
    return out + "cm";
}

namespace {

// libjpeg's errors leave through longjmp back into encodeJpeg (its default handler ends the process).
struct JpegErrors {
    // Has to stay the first member: libjpeg hands back a pointer to the manager, which
    // leaveOnError casts to the whole struct.
    jpeg_error_mgr manager{};
    std::jmp_buf exit{};
};

[[noreturn]] void leaveOnError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->exit, 1); }

// Replaces the default handler, which prints to stderr.
void ignoreMessage(j_common_ptr) {}

// Warnings are counted, except that data ending early (libjpeg then makes up the rest) is an error.
void stopAtEndOfData(j_common_ptr info, int level)
{
    // Negative levels are warnings and others are trace messages, which are ignored here.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        leaveOnError(info);
    if (level < 0)
        ++info->err->num_warnings;
}

// Compressed bytes go straight into a QByteArray that grows in 64 KiB steps.
struct ByteArrayDestination {
    // Must come first, as the callbacks cast info->dest back to this struct.
    jpeg_destination_mgr manager{};
    QByteArray* bytes = nullptr;
    static constexpr qsizetype kStep = 64 * 1024;

    static void init(j_compress_ptr info)
    {
        auto* self = reinterpret_cast<ByteArrayDestination*>(info->dest);
        self->bytes->resize(kStep);
        self->manager.next_output_byte = reinterpret_cast<JOCTET*>(self->bytes->data());
        self->manager.free_in_buffer = static_cast<size_t>(kStep);
    }
    // Called when the buffer is full. The size grows by 64 KiB or by half, whichever is more: 64,
    // 128, 192, then 288 KiB. resize may move the data, so the write pointer is computed anew from
    // the old size.
    static boolean grow(j_compress_ptr info)
    {
        auto* self = reinterpret_cast<ByteArrayDestination*>(info->dest);
        const qsizetype used = self->bytes->size();
        self->bytes->resize(used + std::max(kStep, used / 2));
        self->manager.next_output_byte = reinterpret_cast<JOCTET*>(self->bytes->data() + used);
        self->manager.free_in_buffer = static_cast<size_t>(self->bytes->size() - used);
        // TRUE means space was made; FALSE would make libjpeg suspend.
        return TRUE;
    }
    static void finish(j_compress_ptr info)
    {
        auto* self = reinterpret_cast<ByteArrayDestination*>(info->dest);
        // Cuts off the part of the buffer that was never filled, so the array ends with the JPEG's
        // last byte.
        self->bytes->resize(self->bytes->size() - static_cast<qsizetype>(self->manager.free_in_buffer));
    }
};

// The pixel layout libjpeg reads a row of the image in, converting only formats it cannot read as they are.
struct JpegSource {
    QImage image;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    int components = 0;
};

JpegSource jpegSource(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
        // 0xffRRGGBB words: B, G, R, X bytes on little-endian machines.
        return {image, Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB, 4};
    case QImage::Format_RGB888:
        return {image, JCS_RGB, 3};
    case QImage::Format_Grayscale8:
        return {image, JCS_GRAYSCALE, 1};
    case QImage::Format_RGBX8888:
        return {image, JCS_EXT_RGBX, 4};
    default:
        // Alpha is dropped as a JPEG has none: on white, as the image writers draw pages.
        if (image.hasAlphaChannel()) {
            QImage flat(image.size(), QImage::Format_RGB32);
            if (flat.isNull())
                return {};
            // encodeJpeg reads the density from the converted image, so it has to be carried over
            // to the new one.
            flat.setDotsPerMeterX(image.dotsPerMeterX());
            flat.setDotsPerMeterY(image.dotsPerMeterY());
            flat.fill(Qt::white);
            QPainter painter(&flat);
            painter.drawImage(0, 0, image);
            painter.end();
            return jpegSource(flat);
        }
        // isGrayscale looks at the pixels for formats that can hold colour, so a colour-format
        // image with only gray content is stored with one component.
        return jpegSource(
            image.convertToFormat(image.isGrayscale() ? QImage::Format_Grayscale8 : QImage::Format_RGB32));
    }
}

// Runs the compressor; false when libjpeg reported an error. Kept free of objects with destructors, as
// libjpeg leaves it by longjmp.
bool compress(jpeg_compress_struct& info, JpegErrors& errors, const JpegSource& source, int quality, int xDensity,
              int yDensity)
{
    // Returns 0 when set up and 1 when leaveOnError jumps back. The jump is valid only while this
    // function is running, which is why the libjpeg calls that compress are made here.
    if (setjmp(errors.exit))
        return false;
    info.image_width = static_cast<JDIMENSION>(source.image.width());
    info.image_height = static_cast<JDIMENSION>(source.image.height());
    info.input_components = source.components;
    info.in_color_space = source.space;
    // Needs in_color_space set beforehand, as it picks the JPEG's colour space from it. It also
    // resets quality and density, so those follow it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.density_unit = 1; // dots per inch
    info.X_density = static_cast<UINT16>(xDensity);
    info.Y_density = static_cast<UINT16>(yDensity);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline itself. The const_cast only satisfies libjpeg's
    // signature; the row is read, not changed.
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPROW>(source.image.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

// Converts to dots per inch: 2835 dots per metre * 0.0254 is 72.009, so 72. The clamp keeps the
// result in the 16-bit header field, and an unset density of 0 becomes 1.
int densityOf(int dotsPerMeter) { return std::clamp(static_cast<int>(std::lround(dotsPerMeter * 0.0254)), 1, 65535); }

} // namespace

// Returns an empty array for a null image, a side beyond libjpeg's limit, a failed conversion or a
// libjpeg error. `quality` runs from 0 to 1.
QByteArray encodeJpeg(const QImage& image, double quality)
{
    if (image.isNull() || image.width() > JPEG_MAX_DIMENSION || image.height() > JPEG_MAX_DIMENSION)
        return {};
    const JpegSource source = jpegSource(image);
    if (source.image.isNull() || source.components == 0)
        return {};
    QByteArray bytes;
    ByteArrayDestination destination;
    destination.bytes = &bytes;
    destination.manager.init_destination = &ByteArrayDestination::init;
    destination.manager.empty_output_buffer = &ByteArrayDestination::grow;
    destination.manager.term_destination = &ByteArrayDestination::finish;
    JpegErrors errors;
    jpeg_compress_struct info{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &leaveOnError;
    errors.manager.output_message = &ignoreMessage;
    // Creating the compressor clears the struct except for `err`, so the error manager is set
    // before it and the destination after it.
    jpeg_create_compress(&info);
    info.dest = &destination.manager;
    // A quality of 0.85 becomes 85; values outside the range are clamped.
    const int level = std::clamp(static_cast<int>(std::lround(quality * 100)), 0, 100);
    const bool written = compress(info, errors, source, level, densityOf(source.image.dotsPerMeterX()),
                                  densityOf(source.image.dotsPerMeterY()));
    // Runs after success and failure alike, since a longjmp out of compress leaves libjpeg's
    // memory allocated.
    jpeg_destroy_compress(&info);
    if (!written)
        return {};
    return bytes;
}

// Decodes every row and discards the pixels. Errors and data that ends early give false; other
// warnings are counted but do not change the result.
bool jpegScansDecode(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return false;
    jpeg_decompress_struct info{};
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = leaveOnError;
    errors.manager.emit_message = stopAtEndOfData;
    errors.manager.output_message = ignoreMessage;
    std::vector<JSAMPLE> row;
    // Errors in any libjpeg call below land here, where the decompressor is released.
    if (setjmp(errors.exit)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // libjpeg reads from the caller's bytes without copying them, so they must stay unchanged
    // until the decompressor is destroyed.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Set after the header is read, which resets these fields, and before decompression starts.
    // The compressed data is still read in full, but a 4000 x 3000 image comes out as 500 x 375,
    // and the faster, rougher settings do no harm as no pixel is kept.
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    // The output size is known only once decompression has started. One row, 1500 bytes for 500
    // RGB pixels, is reused for the whole image.
    row.resize(static_cast<size_t>(info.output_width) * static_cast<size_t>(info.output_components));
    JSAMPROW pointer = row.data();
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, &pointer, 1);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace tolvane::pdfImagePages
