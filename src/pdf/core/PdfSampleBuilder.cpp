/*
 * Generates sample PDFs and pictures in code and writes them into a folder as a named set of
 * fixtures. Page specs become vector documents, drawn pictures become JPEG, PNG or scan-like
 * pages, and two small writers turn every reported save error into a plain string that the fixture
 * set can collect. The grain and the junk bytes come from fixed arithmetic, not a random source,
 * so they repeat from run to run. Scanned pages draw text through QFont, so a QGuiApplication must
 * exist before they are built.
 */
#include "pdf/core/PdfSampleBuilder.h"

#include "pdf/core/PdfImagePages.h"
#include "pdf/core/PdfPageOperations.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <QDir>
#include <QFile>
#include <qpdf/QPDF.hh>
#include <qpdf/QUtil.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace tolvane::pdfSamples {

// Appends one page per spec, in list order; an empty list gives a document without pages. Each
// page has its own resource dictionary, but all of them refer to a single font object.
PdfDocument buildDocument(const QList<PageSpec>& pages)
{
    PdfDocument document = PdfDocument::makeEmpty();
    QPDF& qpdf = document.qpdf();
    QPDFObjectHandle font = qpdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFPageDocumentHelper helper(qpdf);
    for (int i = 0; i < pages.size(); ++i) {
        const PageSpec& spec = pages[i];
        const QString text = spec.text.isEmpty() ? QStringLiteral("Page %1").arg(i + 1) : spec.text;
        const double w = spec.size.width();
        const double h = spec.size.height();
        // The label in the font's WinAnsi encoding (dashes and quotes included), as an escaped PDF string.
        const std::string label =
            QPDFObjectHandle::newString(QUtil::utf8_to_win_ansi(text.toStdString(), '?')).unparse();
        // The frame sits 10 points inside the page and the text baseline 80 below its top: 612 x
        // 792 gives "10 10 592 772 re" and "40 712 Td". The label is joined on after the arg()
        // calls, so a "%1" inside it is not taken for a placeholder and its bytes skip the Latin-1
        // conversion.
        const QByteArray content = QStringLiteral("q 0.2 0.4 0.8 RG 4 w 10 10 %1 %2 re S Q\n"
                                                  "BT /F1 36 Tf 40 %3 Td ")
                                       .arg(w - 20)
                                       .arg(h - 20)
                                       .arg(h - 80)
                                       .toLatin1()
            + QByteArray::fromStdString(label) + " Tj ET\n";
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font);
        resources.replaceKey("/Font", fonts);
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", pdfRectangle(QRectF(0, 0, w, h)));
        if (spec.cropBox)
            page.replaceKey("/CropBox", pdfRectangle(*spec.cropBox));
        if (spec.rotation != 0)
            page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(spec.rotation));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", qpdf.newStream(content.toStdString()));
        // The false means "not first": the page goes to the end.
        helper.addPage(QPDFPageObjectHelper(qpdf.makeIndirectObject(page)), false);
    }
    return document;
}

// The empty text makes buildDocument label the pages "Page 1", "Page 2" and so on.
PdfDocument numberedDocument(int count, QSizeF size)
{
    QList<PageSpec> pages;
    for (int i = 0; i < count; ++i)
        pages.append(PageSpec{size, 0, std::nullopt, {}});
    return buildDocument(pages);
}

// Replaces whatever the file held; a write that accepts fewer bytes than given counts as a failure
// too.
Expected<Ok, QString> writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return Unexpected(file.errorString());
    return Ok{};
}

// An empty password selects the plain save, which returns its error, while the protected writer
// throws; both end up as the same kind of string. Other exception types pass through to the
// caller.
Expected<Ok, QString> writeDocument(const PdfDocument& document, const QString& path, const QString& password)
{
    if (password.isEmpty()) {
        const auto saved = document.save(path);
        if (!saved)
            return Unexpected(saved.error().reportDetail());
        return Ok{};
    }
    try {
        writePasswordProtectedPDF(document, password, path);
        return Ok{};
    } catch (const VaraVadidEdodError& error) {
        return Unexpected(error.reportDetail());
    }
}

// Starts with a valid header, then breaks off inside the catalog dictionary: no closing ">>", no
// page tree, no cross-reference table or trailer. The filler runs 11, 48, 85, 122, 31 and on
// without repeating a value, so it cannot close the dictionary by chance.
Expected<Ok, QString> writeDamagedFile(const QString& path)
{
    QByteArray bytes("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R");
    for (int i = 0; i < 64; ++i)
        bytes.append(static_cast<char>((i * 37 + 11) & 0x7F));
    return writeBytes(path, bytes);
}

QImage samplePicture(int width, int height, bool withTransparency)
{
    QImage image(width, height, withTransparency ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(withTransparency ? Qt::transparent : Qt::white);
    QPainter painter(&image);
    const QColor bands[] = {QColor(220, 60, 60), QColor(60, 160, 80), QColor(50, 90, 200), QColor(240, 200, 40)};
    // The extra pixel covers gaps left by integer division: at width 10 the bands start at 0, 2, 5
    // and 7, and without it column 4 would stay unpainted.
    for (int i = 0; i < 4; ++i)
        painter.fillRect(QRect(i * width / 4, 0, width / 4 + 1, height / 6), bands[i]);
    painter.setPen(QPen(Qt::black, std::max(2, width / 200)));
    painter.drawLine(0, height, width, height / 6);
    // An arrow pointing up shows which way is up.
    const QPolygon arrow(
        {QPoint(width / 2, height / 5), QPoint(width * 3 / 8, height / 2), QPoint(width * 5 / 8, height / 2)});
    painter.setBrush(Qt::black);
    painter.drawPolygon(arrow);
    return image;
}

// Encodes into memory first so that the orientation segment can be spliced in. Only the tag
// changes; the pixels are stored the same way for every orientation.
Expected<Ok, QString> writeSampleJpeg(const QString& path, int width, int height, int exifOrientation)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter encoder(&buffer, "jpeg");
    if (!encoder.write(samplePicture(width, height)))
        return Unexpected(encoder.errorString());
    if (exifOrientation != 1) {
        // APP1 "Exif" with one IFD entry: Orientation (0x0112), SHORT, 1 value.
        QByteArray exif("\xFF\xE1\x00\x22"
                        "Exif\0\0"
                        "MM\0\x2A\0\0\0\x08"
                        "\0\x01"
                        "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0"
                        "\0\0\0\0",
                        36);
        // Skips marker and length (4), "Exif" with its two zeros (6), the TIFF header (8), the
        // entry count (2) and 9 bytes of the entry, reaching index 29: the low byte of the
        // big-endian SHORT.
        exif[4 + 6 + 8 + 2 + 9] = static_cast<char>(exifOrientation);
        // Offset 2 is just past the start-of-image marker, which has to stay first in the file.
        bytes.insert(2, exif);
    }
    return writeBytes(path, bytes);
}

Expected<Ok, QString> writeSamplePng(const QString& path, int width, int height, bool withTransparency)
{
    QImageWriter writer(path, "png");
    if (!writer.write(samplePicture(width, height, withTransparency)))
        return Unexpected(writer.errorString());
    return Ok{};
}

// Makes full-page JPEG pages of Letter size; the resolution changes the pixel count, not the page.
// At 150 dpi a scan is 1275 x 1650 pixels.
PdfDocument scannedDocument(int count, int dotsPerInch)
{
    const int w = 612 * dotsPerInch / 72;
    const int h = 792 * dotsPerInch / 72;
    PdfDocument document = PdfDocument::makeEmpty();
    // Carried over from page to page, so the grain differs between pages.
    quint32 seed = 12345;
    for (int page = 0; page < count; ++page) {
        // Every page differs (its number and grain), as real scans do.
        QImage scan(w, h, QImage::Format_RGB32);
        scan.fill(QColor(250, 248, 240));
        QPainter painter(&scan);
        painter.setPen(QColor(40, 40, 40));
        QFont font(QStringLiteral("DejaVu Sans"));
        // A sixth of an inch, thus 12 points on the page at any resolution.
        font.setPixelSize(dotsPerInch / 6);
        painter.setFont(font);
        for (int line = 0; line < 40; ++line)
            painter.drawText(QPoint(w / 10, h / 12 + line * (h / 48)),
                             QStringLiteral("Page %1, line %2: the quick brown fox jumps over the lazy dog.")
                                 .arg(page + 1)
                                 .arg(line + 1));
        // Releases the image before setPixel changes it directly.
        painter.end();
        // One speck per 400 pixels, about 5259 at 150 dpi. The unsigned multiplication wraps by
        // design, and the low four bits of the seed vary red over 215 to 230 and green over 212 to
        // 227.
        for (int i = 0; i < w * h / 400; ++i) { // paper grain
            seed = seed * 1664525u + 1013904223u;
            const int x = static_cast<int>(seed % static_cast<quint32>(w));
            const int y = static_cast<int>((seed >> 8) % static_cast<quint32>(h));
            scan.setPixel(x, y, qRgb(215 + (seed & 15), 212 + (seed & 15), 200));
        }
        const QByteArray jpeg = pdfImagePages::encodeJpeg(scan, 0.85);
        const auto info = pdfImagePages::readJpegInfo(jpeg);
        // An unreadable JPEG ends the loop, and the document keeps the pages added so far.
        if (!info)
            break;
        // An image fills a unit square, so the matrix stretches it to 612 x 792 points.
        pdfImagePages::appendImagePage(document.qpdf(), QSizeF(612, 792),
                                       pdfImagePages::jpegXObject(document.qpdf(), jpeg, *info),
                                       "q 612 0 0 792 0 0 cm /Im0 Do Q\n");
    }
    return document;
}

// Tries every fixture even after one fails, then reports only the first failure, prefixed with its
// file name; files already written stay in the folder. On success the names come back in writing
// order.
Expected<QStringList, QString> writeFixtureSet(const QString& folder, const QString& password)
{
    if (!QDir().mkpath(folder))
        return Unexpected(QStringLiteral("Could not create the folder %1").arg(folder));
    const QDir dir(folder);
    QStringList written;
    std::optional<QString> firstFailure;
    auto add = [&](const QString& name, const Expected<Ok, QString>& result) {
        if (result)
            written.append(name);
        else if (!firstFailure)
            firstFailure = name + QStringLiteral(": ") + result.error();
    };
    add(QStringLiteral("numbered-120.pdf"),
        writeDocument(numberedDocument(120), dir.filePath(QStringLiteral("numbered-120.pdf"))));
    add(QStringLiteral("sizes.pdf"),
        writeDocument(buildDocument({PageSpec{{595.2755905511812, 841.8897637795276}, 0, {}, QStringLiteral("A4")},
                                     PageSpec{{612, 792}, 0, {}, QStringLiteral("Letter")},
                                     PageSpec{{400, 300}, 0, {}, QStringLiteral("Small")}}),
                      dir.filePath(QStringLiteral("sizes.pdf"))));
    add(QStringLiteral("rotated.pdf"),
        writeDocument(buildDocument({PageSpec{}, PageSpec{{612, 792}, 90, {}, {}}, PageSpec{}}),
                      dir.filePath(QStringLiteral("rotated.pdf"))));
    add(QStringLiteral("cropbox.pdf"),
        writeDocument(buildDocument({PageSpec{{612, 792}, 0, QRectF(100, 100, 300, 400), {}}, PageSpec{}}),
                      dir.filePath(QStringLiteral("cropbox.pdf"))));
    // Needs a non-empty password, since writeDocument saves without protection otherwise.
    add(QStringLiteral("encrypted.pdf"),
        writeDocument(numberedDocument(3), dir.filePath(QStringLiteral("encrypted.pdf")), password));
    add(QStringLiteral("zero-pages.pdf"),
        writeDocument(buildDocument({}), dir.filePath(QStringLiteral("zero-pages.pdf"))));
    add(QStringLiteral("damaged.pdf"), writeDamagedFile(dir.filePath(QStringLiteral("damaged.pdf"))));
    // Stored as 400 x 300; a reader that honours orientation 6 turns it a quarter clockwise and
    // shows 300 x 400, the arrow pointing right.
    add(QStringLiteral("photo-orientation-6.jpg"),
        writeSampleJpeg(dir.filePath(QStringLiteral("photo-orientation-6.jpg")), 400, 300, 6));
    add(QStringLiteral("photo.jpg"), writeSampleJpeg(dir.filePath(QStringLiteral("photo.jpg")), 1000, 500));
    add(QStringLiteral("logo.png"), writeSamplePng(dir.filePath(QStringLiteral("logo.png")), 300, 300, true));
    if (firstFailure)
        return Unexpected(*firstFailure);
    return written;
}

} // namespace tolvane::pdfSamples
