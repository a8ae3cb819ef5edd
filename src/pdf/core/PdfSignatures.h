#pragma once

#include "pdf/core/FMWEditorValues.h"
#include "pdf/core/PdfDocument.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace tolvane {

// A signature to draw: where it goes and the image it shows.
using SignatureStampList = QList<std::pair<SignaturePlacement, QImage>>;

// Redraws every page into `outputPath` (each page keeping only its media box) and draws each stamp onto
// its page, in list order: the placement's rectangle taken through the page's media-box transform (the
// bounding rectangle of its corners), the image stretched into it and turned counter-clockwise by the
// placement's rotation about its centre. Stamps on pages the document lacks, with a degenerate mapped
// rectangle or a non-finite rotation are left out. Throws `unknown` "Add at least one signature before
// saving." for no stamps, invalidPageRange when no stamp is on a page of the document, damagedPDF for a
// document without pages, and the redraw's errors. No cancellation checks.
void stampSignatures(const PdfDocument& document, const SignatureStampList& stamps, const QString& outputPath);

// ---- Signature images -------------------------------------------------------------------------------

// "png", "jpg", "jpeg", "heic", "heif", "tif", "tiff": the files a signature may be imported from (also
// by dropping).
const QStringList& signatureImageExtensions();
// The image as 8-bit RGBA, alpha premultiplied, in sRGB, top row first; nothing when it cannot be made.
std::optional<QImage> normalizedRGBAImage(const QImage& image);
// The first image of a file with one of the signature extensions (compared in lower case), decoded by
// the image layer (format sniffed from the bytes, pixel cap), not turned by its orientation tag, as a
// normalised bitmap; unsupportedFile for anything else.
Expected<QImage, VaraVadidEdodError> loadSignatureImage(const QString& path);
// The image cut to its visible pixels (alpha 5 or more) with a margin of 4 pixels, as a normalised
// bitmap; the input itself when nothing is visible or no bitmap can be made.
QImage trimTransparentEdges(const QImage& image);
// Near-white pixels made transparent, the alpha fading with how white a pixel is (`level` 0.16 in the
// signature sheet: the smallest channel from 214 up fades out); nothing when no bitmap can be made.
std::optional<QImage> removeWhiteBackground(const QImage& image, double level);

// ".tolvane-signed-<UUID>.pdf" in `folder`.
QString signedTemporaryPath(const QString& folder);
// Writes the signed copy: the stamps into a files::PartialFile for the destination (private, unnamed where
// the file system allows), then put over it (a replaced file's permission bits kept). Throws `unknown`
// "The chosen destination folder no longer exists." when the folder is gone, "Could not create the output
// file." when the partial file cannot be made, the stamping errors, or FileSystemError when the move fails;
// the partial file never outlives the call, nor a killed process.
void writeSignedPDF(const PdfDocument& document, const SignatureStampList& stamps, const QString& destination);

} // namespace tolvane
