#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <functional>
#include <optional>

class QPDF;
class QPDFObjectHandle;

namespace tolvane::pdfImagePages {

// Size and colour components of a baseline or progressive JPEG, read from its frame header.
struct JpegInfo {
    int width = 0;
    int height = 0;
    int components = 0;
};
std::optional<JpegInfo> readJpegInfo(const QByteArray& bytes);
// Whether every scan of the JPEG decodes to its end (read at an eighth of its size, a row at a time):
// false for damaged or cut-short data.
bool jpegScansDecode(const QByteArray& bytes);

// An image XObject holding JPEG bytes unchanged (DCTDecode); gray or RGB JPEGs only.
QPDFObjectHandle jpegXObject(QPDF& qpdf, const QByteArray& jpeg, const JpegInfo& info);
// An image XObject of 8-bit RGB samples (compressed with Flate when written), with a soft mask when the
// image has transparency.
QPDFObjectHandle rasterXObject(QPDF& qpdf, const QImage& image);

// The same made while the PDF is written: `file` (an image file the image codec decodes) is decoded
// again each time the writer asks for the stream and its rows go to the writer as they come, so the
// pixels are never held whole. `size` is the upright size the file decodes to; with `alpha` a soft mask
// (decoded once more) carries the transparency. `checkCancel` is called between runs of rows and may throw.
// A file that no longer decodes fails the write with a std::runtime_error.
QPDFObjectHandle streamedRasterXObject(QPDF& qpdf, const QByteArray& file, QSize size, bool alpha,
                                       const std::function<void()>& checkCancel);

// Appends a page of the given size whose content draws `image` as /Im0 with `content` (operators that
// use /Im0). Numbers in content are written by the caller.
void appendImagePage(QPDF& qpdf, QSizeF pageSize, const QPDFObjectHandle& image, const QByteArray& content);

// "a b c d e f cm" with short decimal numbers.
QByteArray matrixOperator(double a, double b, double c, double d, double e, double f);

// JPEG bytes of an image at a quality of 0…1; empty on failure.
QByteArray encodeJpeg(const QImage& image, double quality);

} // namespace tolvane::pdfImagePages
