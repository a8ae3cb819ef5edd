#pragma once

#include <QByteArray>
#include <QImage>

namespace tolvane::pdfConversionDocumentRenderer {

// The most pixels a picture inside a converted document may have.
inline constexpr qint64 maximumPicturePixels = 100'000'000;

// Decodes a raster picture (JPEG, PNG, WebP, HEIF/AVIF, TIFF) through the image codec's pixel cap;
// a null image for anything else, damaged or larger than the cap. The image is marked 72 dpi.
QImage decodePicture(const QByteArray& bytes);

} // namespace tolvane::pdfConversionDocumentRenderer
