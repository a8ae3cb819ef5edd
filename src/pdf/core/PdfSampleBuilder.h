#pragma once

#include "pdf/core/PdfDocument.h"
#include "platform/Expected.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace tolvane::pdfSamples {

// One generated page: its media box size in points, /Rotate, an optional crop box and a text line
// ("Page N" by default) that text extraction finds.
struct PageSpec {
    QSizeF size{612, 792};
    int rotation = 0;
    std::optional<QRectF> cropBox;
    QString text;
};

// A document of text pages (Helvetica, one shared font object).
PdfDocument buildDocument(const QList<PageSpec>& pages);
// `count` letter pages reading "Page 1" … "Page count".
PdfDocument numberedDocument(int count, QSizeF size = QSizeF(612, 792));
// The writers below answer `Ok` or the reason the file could not be written.

// The file written in one go.
Expected<Ok, QString> writeBytes(const QString& path, const QByteArray& bytes);

// Writes the document, optionally AES-256 encrypted.
Expected<Ok, QString> writeDocument(const PdfDocument& document, const QString& path, const QString& password = {});
// A file with a PDF header and nothing a reader can recover.
Expected<Ok, QString> writeDamagedFile(const QString& path);

// A "scanned" document: every page is one photo-like JPEG at `dotsPerInch` on a letter page.
PdfDocument scannedDocument(int count, int dotsPerInch = 200);
// A test picture (colour bands, a diagonal and an arrow pointing up), `width` × `height` pixels.
QImage samplePicture(int width, int height, bool withTransparency = false);
// Writes the picture as a JPEG carrying an EXIF orientation tag (1 = none written).
Expected<Ok, QString> writeSampleJpeg(const QString& path, int width, int height, int exifOrientation = 1);
// Writes the picture as PNG (with an alpha channel when asked).
Expected<Ok, QString> writeSamplePng(const QString& path, int width, int height, bool withTransparency = false);

// The developer fixture set: numbered (120 pages), sizes, rotated, cropbox, encrypted (with
// `password`), zero-pages and damaged PDFs, and sample pictures. Every file is tried; the names of the
// written files, or the first file that failed with its reason.
Expected<QStringList, QString> writeFixtureSet(const QString& folder, const QString& password);

} // namespace tolvane::pdfSamples
