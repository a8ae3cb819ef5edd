#pragma once

// Sample documents written by our own writers, for tolvane-dev fixtures, tests and benchmarks.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace tolvane::documentFixtures {

// One entry of a ZIP archive as written. `claimedSize` replaces the uncompressed size the central
// directory states (a lying directory); `deflate` compresses the data.
struct ZipEntry {
    QByteArray name;
    QByteArray data;
    bool deflate = true;
    std::optional<quint32> claimedSize;
};
// Writes the archive; `claimedTotal` replaces the entry count of the end record.
bool writeZip(const QString& path, const QList<ZipEntry>& entries, std::optional<quint16> claimedTotal = {});

struct OfficeOptions {
    int paragraphs = 3; // body paragraphs of filler text
    bool a4 = false; // A4 paper with 2 cm margins (else Letter)
    bool withMedia = false; // an embedded picture (word/media/, Pictures/)
    QString externalImage; // an image linked by address (never fetched by our readers)
    QString canaryText; // text and colour that must never reach an output (linked, not embedded)
};
// A Word document: a title and headings, bold and italic runs, a numbered list from 3 with a nested
// list, a bulleted list, a two-row table, tabs and a page break.
QList<ZipEntry> docxEntries(const OfficeOptions& options = {});
// The same content as OpenDocument text.
QList<ZipEntry> odtEntries(const OfficeOptions& options = {});
// A presentation of `slides` slides (a title each).
QList<ZipEntry> pptxEntries(int slides = 3, const OfficeOptions& options = {});

// RTF with a picture (PNG in hex, with goals), a list, \u and \'hh characters in a code page.
QByteArray rtfDocument(int paragraphs = 3);
// A 3-by-2 picture of one colour as PNG bytes.
QByteArray pngBytes(int width, int height, quint32 rgb = 0x3366CC);
// A long plain text of numbered lines.
QByteArray plainText(int lines);
// A Markdown document of every block kind with the four picture cases (inside, outside, link, remote).
QByteArray markdownDocument(const QString& remoteImage = QStringLiteral("https://example.invalid/remote.png"));
// An XML part with nested entity declarations (billion laughs).
QByteArray billionLaughsXml();

// Writes every kind into `folder` (documents, packages, archives and bombs) and lists each file with its
// expected outcome in `folder/cases.tsv` ("file<TAB>expected"). Returns the number written.
int writeAll(const QString& folder, const QString& remoteImage, const QString& canaryPath);

} // namespace tolvane::documentFixtures
