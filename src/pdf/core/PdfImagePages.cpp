#include "pdf/core/PdfImagePages.h"

#include <QBuffer>
#include <QImageWriter>
#include <cmath>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace tolvane::pdfImagePages {

std::optional<JpegInfo> readJpegInfo(const QByteArray& bytes)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return std::nullopt;
    qsizetype i = 2;
    while (i + 3 < bytes.size()) {
        if (byte(i) != 0xFF)
            return std::nullopt;
        const unsigned char marker = byte(i + 1);
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        const int length = (byte(i + 2) << 8) | byte(i + 3);
        const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isFrame) {
            if (i + 9 >= bytes.size())
                return std::nullopt;
            JpegInfo info;
            info.height = (byte(i + 5) << 8) | byte(i + 6);
            info.width = (byte(i + 7) << 8) | byte(i + 8);
            info.components = byte(i + 9);
            if (byte(i + 4) != 8 || info.width <= 0 || info.height <= 0)
                return std::nullopt;
            return info;
        }
        if (marker == 0xDA || marker == 0xD9 || length < 2)
            return std::nullopt;
        i += 2 + length;
    }
    return std::nullopt;
}

QPDFObjectHandle jpegXObject(QPDF& qpdf, const QByteArray& jpeg, const JpegInfo& info)
{
    QPDFObjectHandle stream = qpdf.newStream();
    stream.replaceStreamData(jpeg.toStdString(), QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(info.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(info.height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(info.components == 1 ? "/DeviceGray" : "/DeviceRGB"));
    return stream;
}

QPDFObjectHandle rasterXObject(QPDF& qpdf, const QImage& source)
{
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
    if (hasAlpha)
        stream.getDict().replaceKey("/SMask", imageStream(std::move(alpha), "/DeviceGray"));
    return stream;
}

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
    QPDFPageDocumentHelper(qpdf).addPage(QPDFPageObjectHelper(qpdf.makeIndirectObject(page)), false);
}

QByteArray matrixOperator(double a, double b, double c, double d, double e, double f)
{
    QByteArray out;
    for (double v : {a, b, c, d, e, f}) {
        if (std::abs(v) < 1e-12)
            v = 0;
        out += QByteArray::number(v, 'f', 6) + ' ';
    }
    return out + "cm";
}

QByteArray encodeJpeg(const QImage& image, double quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(static_cast<int>(std::lround(quality * 100)));
    if (!writer.write(image))
        return {};
    return bytes;
}

} // namespace tolvane::pdfImagePages
