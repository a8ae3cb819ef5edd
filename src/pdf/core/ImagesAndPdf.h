#pragma once

#include "pdf/core/FMWEditorValues.h"
#include "pdf/core/PdfCompression.h"
#include "pdf/core/PdfDocument.h"
#include "pdf/core/PdfOperationSupport.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

namespace tolvane {

// "jpg", "jpeg", "png", "webp", "heic", "heif", "tif", "tiff".
const QStringList& imagesToPDFExtensions();

// The image upright (EXIF orientation applied); unsupportedFile for another extension or a file that
// does not decode.
QImage loadOrientedImage(const QString& path);

// Where one image goes on its page, in PDF points (y up, origin at the lower left).
struct FMWImagePageLayout {
    QSizeF pageSize;
    QRectF printableRect;
    QRectF imageRect; // the unrotated image at its scale, centred on the printable rectangle
    double rotationDegrees = 0; // 0…359
    bool operator==(const FMWImagePageLayout&) const = default;
};
// The layout, or why there is none, checked in this order: unsupportedFile for image sides that are not finite
// and positive; `unknown` "Image page margins must be finite and non-negative.", "Choose a valid image PDF page
// size." or "Image page margins leave no printable area.".
Expected<FMWImagePageLayout, VaraVadidEdodError> layoutImagePage(const FMWImagePDFItem& item, double imageWidth,
                                                                 double imageHeight);

// One page per item, in order. JPEG files that need no turning are embedded unchanged; other images
// as Flate-compressed RGB with a soft mask for transparency. Checks cancellation before each image.
void writeImagesPDF(const QString& outputPath, const QList<FMWImagePDFItem>& items, const CancelToken& cancel = {},
                    const PageProgress& progress = {});

// PNG, or JPEG at quality 0.9; empty on failure.
QByteArray encodeImageFile(const QImage& image, VaraVadidEdodImageFormat format);
// PNG, or JPEG at quality 0.9; `unknown` "Could not write the image file." on failure.
void writeImageFile(const QImage& image, VaraVadidEdodImageFormat format, const QString& path);

// The names exportPagesAsImages gives: base + "-page-" + number + extension, " 2", " 3"… when taken
// (also by an earlier name of the same export).
QStringList exportImageNames(const QList<int>& indices, VaraVadidEdodImageFormat format, const QString& baseName,
                             const QString& folder);

// Renders the pages (media box, as displayed, white background) at `dotsPerInch`, in parallel, and
// writes them all or none: a failure or cancellation leaves no file of the set. A page too large for an
// image at that resolution is drawn at the largest resolution that fits and listed in `lowered`.
struct PageImagesExport {
    QStringList paths; // in index order
    QList<LoweredResolution> lowered;
};
PageImagesExport exportPageImages(const PdfDocument& document, const QList<int>& indices,
                                  VaraVadidEdodImageFormat format, const QString& baseName, const QString& folder,
                                  double dotsPerInch, const CancelToken& cancel = {},
                                  const PageProgress& progress = {});
// exportPageImages' paths.
QStringList exportPagesAsImages(const PdfDocument& document, const QList<int>& indices, VaraVadidEdodImageFormat format,
                                const QString& baseName, const QString& folder, double dotsPerInch,
                                const CancelToken& cancel = {}, const PageProgress& progress = {});

} // namespace tolvane
