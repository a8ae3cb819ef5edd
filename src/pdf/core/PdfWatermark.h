#pragma once

#include "pdf/core/FMWEditorValues.h"
#include "pdf/core/PdfDocument.h"
#include "pdf/core/PdfOperationSupport.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <optional>

namespace tolvane {

// Rectangles here are in PDF points on the page as displayed (y up, origin at the lower left of
// (0, 0, W, H), W × H the media box size exchanged for a rotation of 90 or 270).

// The watermark's content, loaded and measured once per run.
struct WatermarkContent {
    QImage image; // image content (upright); null for text
    QString text; // trimmed text
    QFont font;
    QColor color;
    QSizeF size; // the image's pixel size taken as points, or the text's measured size
    bool isImage() const { return !image.isNull(); }
};

// One rectangle of a watermark on a page, with its own rotation when it has one.
struct WatermarkItem {
    QRectF rect;
    std::optional<double> rotationDegrees;
    bool operator==(const WatermarkItem&) const = default;
};

// Stamps a text or an image onto the chosen pages and writes the result through the verified write (a
// free destination; nothing is replaced). Every check runs before a file is created. The document is let
// go once the file is written, before it is read back: a model moved in and held nowhere else is gone by
// then, and a long document is not held beside the one read back. Throws VaraVadidEdodError,
// OperationCancelled or the verified write's FileSystemError.
void writeWatermarkedPDF(PdfDocument document, const FMWWatermarkConfiguration& configuration,
                         const QString& destination, const CancelToken& cancel = {});

// Every page for none; invalidPageRange for an empty set or one holding a page the document lacks.
QSet<int> resolveWatermarkPages(const std::optional<QSet<int>>& indices, int pageCount);
// Throws `unknown` with the sentence of the first check that fails.
void validateWatermarkConfiguration(const FMWWatermarkConfiguration& configuration);
// The image (through the images-to-PDF loader) or the styled, measured text.
WatermarkContent loadWatermarkContent(const FMWWatermarkConfiguration& configuration);
// The content size scaled to fit the box (enlarged or shrunk); (0, 0) unless every size is finite and > 0.
QSizeF aspectFitSize(QSizeF content, double boxWidth, double boxHeight);
// The rectangles of a page's watermark: one (single, fullPage) or a grid of tiles (tiled).
QList<WatermarkItem> watermarkPlacements(FMWWatermarkMode mode, const std::optional<FMWWatermarkPlacement>& placement,
                                         const FMWWatermarkConfiguration& configuration, QSizeF contentSize,
                                         const QRectF& pageRect);
// Every affected page must show at least part of one item; otherwise `unknown` "A watermark placement
// is outside its PDF page.".
void checkWatermarkPlacements(const FMWWatermarkConfiguration& configuration, const QSet<int>& affectedPages,
                              const PdfDocument& document, QSizeF contentSize);
// Draws a page's watermark with the page redraw's painter (y down, points, on `pageRect`).
void drawWatermark(int pageIndex, QPainter& painter, const QRectF& pageRect, const QSet<int>& affectedPages,
                   const FMWWatermarkConfiguration& configuration, const WatermarkContent& content);

} // namespace tolvane
