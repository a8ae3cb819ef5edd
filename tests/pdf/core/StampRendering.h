#pragma once
// Renders written PDFs for the watermark and signature tests and finds coloured marks on the pages.

#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/PdfPageRenderer.h"

#include <QColor>
#include <QImage>
#include <QRect>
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

} // namespace tolvane::test
