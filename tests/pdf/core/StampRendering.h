#pragma once
// Renders written PDFs for the page-drawing tests (watermark, signatures, geometry) and finds coloured
// marks on the pages.

#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/PdfPageRenderer.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QtEndian>
#include <gtest/gtest.h>

namespace tolvane::test {

// The page as displayed (whole media box) at 72 dpi: one pixel per point, y down.
inline QImage renderedPage(const QString& path, int index)
{
    const PdfDocument document = openPDF(path);
    const PdfPageRenderer renderer(document, 1);
    return renderer.render(index, 1.0).value_or(QImage());
}

inline bool isRed(QColor c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; }
inline bool isBlue(QColor c) { return c.blue() > 180 && c.red() < 90 && c.green() < 90; }

// The bounding box of the pixels that pass `test`; empty when there are none.
template <typename Test>
QRect markBounds(const QImage& image, Test test)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (test(image.pixelColor(x, y)))
                bounds = bounds.united(QRect(x, y, 1, 1));
        }
    }
    return bounds;
}

// Rectangles in points that agree up to floating-point error.
inline void expectNearRect(const QRectF& actual, const QRectF& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << "y";
    EXPECT_NEAR(actual.width(), expected.width(), tolerance) << "width";
    EXPECT_NEAR(actual.height(), expected.height(), tolerance) << "height";
}

// Whether two pixel rectangles agree within `slack` pixels on every edge.
inline void expectAbout(const QRect& actual, const QRect& expected, int slack = 3)
{
    EXPECT_NEAR(actual.left(), expected.left(), slack) << "left";
    EXPECT_NEAR(actual.top(), expected.top(), slack) << "top";
    EXPECT_NEAR(actual.right(), expected.right(), slack) << "right";
    EXPECT_NEAR(actual.bottom(), expected.bottom(), slack) << "bottom";
}

// A one-colour PNG written at `path`.
inline QString solidPng(const QString& path, QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

inline quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= static_cast<uchar>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray chunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), out.data());
    const QByteArray body = type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return out + body + crc;
}

// A tiny PNG whose header claims 100000 × 100000 pixels.
inline QByteArray pixelBombPng()
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(100000, header.data());
    qToBigEndian<quint32>(100000, header.data() + 4);
    header[8] = 8; // depth
    header[9] = 6; // RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", qCompress("\0\0\0\0").mid(4))
        + chunk("IEND", {});
}

} // namespace tolvane::test
