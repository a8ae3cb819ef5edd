#include "pdf/core/PdfSampleBuilder.h"

#include "pdf/core/PdfPageOperations.h"

#include <QDir>
#include <QFile>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace tolvane::pdfSamples {

namespace {

QPDFObjectHandle rectangle(const QRectF& r) {
    return QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(r.left(), r.top(), r.right(), r.bottom()));
}

} // namespace

PdfDocument buildDocument(const QList<PageSpec>& pages) {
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
        const QByteArray content = QStringLiteral("q 0.2 0.4 0.8 RG 4 w 10 10 %1 %2 re S Q\n"
                                                  "BT /F1 36 Tf 40 %3 Td (%4) Tj ET\n")
                                       .arg(w - 20)
                                       .arg(h - 20)
                                       .arg(h - 80)
                                       .arg(text)
                                       .toLatin1();
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font);
        resources.replaceKey("/Font", fonts);
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", rectangle(QRectF(0, 0, w, h)));
        if (spec.cropBox)
            page.replaceKey("/CropBox", rectangle(*spec.cropBox));
        if (spec.rotation != 0)
            page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(spec.rotation));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", qpdf.newStream(content.toStdString()));
        helper.addPage(QPDFPageObjectHelper(qpdf.makeIndirectObject(page)), false);
    }
    return document;
}

PdfDocument numberedDocument(int count, QSizeF size) {
    QList<PageSpec> pages;
    for (int i = 0; i < count; ++i)
        pages.append(PageSpec{size, 0, std::nullopt, {}});
    return buildDocument(pages);
}

bool writeDocument(const PdfDocument& document, const QString& path, const QString& password) {
    if (password.isEmpty())
        return document.save(path);
    try {
        writePasswordProtectedPDF(document, password, path);
        return true;
    } catch (...) {
        return false;
    }
}

bool writeDamagedFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray bytes("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R");
    for (int i = 0; i < 64; ++i)
        bytes.append(static_cast<char>((i * 37 + 11) & 0x7F));
    return file.write(bytes) == bytes.size();
}

QStringList writeFixtureSet(const QString& folder, const QString& password) {
    if (!QDir().mkpath(folder))
        return {};
    const QDir dir(folder);
    QStringList written;
    auto add = [&](const QString& name, bool ok) {
        if (ok)
            written.append(name);
        return ok;
    };
    bool ok = true;
    ok &= add(QStringLiteral("numbered-120.pdf"), writeDocument(numberedDocument(120), dir.filePath(QStringLiteral("numbered-120.pdf"))));
    ok &= add(QStringLiteral("sizes.pdf"),
              writeDocument(buildDocument({PageSpec{{595.2755905511812, 841.8897637795276}, 0, {}, QStringLiteral("A4")},
                                           PageSpec{{612, 792}, 0, {}, QStringLiteral("Letter")},
                                           PageSpec{{400, 300}, 0, {}, QStringLiteral("Small")}}),
                            dir.filePath(QStringLiteral("sizes.pdf"))));
    ok &= add(QStringLiteral("rotated.pdf"),
              writeDocument(buildDocument({PageSpec{}, PageSpec{{612, 792}, 90, {}, {}}, PageSpec{}}),
                            dir.filePath(QStringLiteral("rotated.pdf"))));
    ok &= add(QStringLiteral("cropbox.pdf"),
              writeDocument(buildDocument({PageSpec{{612, 792}, 0, QRectF(100, 100, 300, 400), {}}, PageSpec{}}),
                            dir.filePath(QStringLiteral("cropbox.pdf"))));
    ok &= add(QStringLiteral("encrypted.pdf"),
              writeDocument(numberedDocument(3), dir.filePath(QStringLiteral("encrypted.pdf")), password));
    ok &= add(QStringLiteral("zero-pages.pdf"), writeDocument(buildDocument({}), dir.filePath(QStringLiteral("zero-pages.pdf"))));
    ok &= add(QStringLiteral("damaged.pdf"), writeDamagedFile(dir.filePath(QStringLiteral("damaged.pdf"))));
    return ok ? written : QStringList{};
}

} // namespace tolvane::pdfSamples
