#pragma once

// Helpers of the conversion tests: expected failures and what a written PDF holds (through qpdf and
// Poppler's command-line tools).

#include "pdf/core/PDFConversionModels.h"
#include "pdf/core/VaraVadidEdodModels.h"

#include "TestSupport.h"

#include <QFile>
#include <QSizeF>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace tolvane::test {

// The file as a conversion input; a refused file throws its error, as a failed conversion does.
inline PDFConversionInput conversionInput(const QString& path)
{
    auto made = PDFConversionInput::make(QUrl::fromLocalFile(path));
    if (!made)
        throw made.error();
    return std::move(made).value();
}

// Runs `work` and expects conversionFailed with exactly that sentence.
inline void expectConversionFailed(const std::function<void()>& work, const QString& sentence)
{
    try {
        work();
        ADD_FAILURE() << "no failure; expected: " << sentence.toStdString();
    } catch (const VaraVadidEdodError& error) {
        EXPECT_EQ(error.kind(), VaraVadidEdodError::Kind::conversionFailed);
        EXPECT_EQ(error.text().toStdString(), sentence.toStdString());
    }
}
inline void expectConversionFailed(const std::function<void()>& work, const char* sentence)
{
    expectConversionFailed(work, QString::fromUtf8(sentence));
}

// The text of a page (1-based), or of the whole document for page 0, by pdftotext.
inline QString pdfPageText(const QString& path, int page = 0)
{
    QStringList args;
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    args << QStringLiteral("-enc") << QStringLiteral("UTF-8") << path << QStringLiteral("-");
    QByteArray output;
    EXPECT_EQ(runCommand(QStringLiteral("pdftotext"), args, &output), 0);
    return QString::fromUtf8(output);
}

// The media box size of a page (1-based).
inline QSizeF pdfPageSize(const QString& path, int page)
{
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (page < 1 || page > int(pages.size()))
        return {};
    const auto box = pages[size_t(page - 1)].getAttribute("/MediaBox", false).getArrayAsRectangle();
    return QSizeF(box.urx - box.llx, box.ury - box.lly);
}

// Whether every font pdffonts lists is embedded (and there is one).
inline bool pdfFontsEmbedded(const QString& path)
{
    QByteArray output;
    if (runCommand(QStringLiteral("pdffonts"), {path}, &output) != 0)
        return false;
    const QList<QByteArray> lines = output.split('\n');
    int fonts = 0;
    for (int i = 2; i < lines.size(); ++i) {
        const QByteArray line = lines[i].simplified();
        if (line.isEmpty())
            continue;
        ++fonts;
        // Columns from the right: object id (2), uni, sub, emb.
        const QList<QByteArray> columns = line.split(' ');
        if (columns.size() < 6 || columns[columns.size() - 5] != "yes")
            return false;
    }
    return fonts > 0;
}

// A two-page PDF whose second page has the given media box.
inline void writeTwoPagePdfWithSecondMediaBox(const QString& path, const char* mediaBox)
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper pages(pdf);
    for (const char* box : {"[0 0 612 792]", mediaBox}) {
        auto page = pdf.makeIndirectObject(QPDFObjectHandle::parse(std::string("<< /Type /Page /MediaBox ") + box
                                                                   + " /Resources << >> /Contents " + "null >>"));
        page.replaceKey("/Contents", pdf.makeIndirectObject(QPDFObjectHandle::newStream(&pdf, "")));
        pages.addPage(QPDFPageObjectHelper(page), false);
    }
    const QByteArray writerName = QFile::encodeName(path); // the writer keeps the pointer
    QPDFWriter writer(pdf, writerName.constData());
    writer.write();
}

} // namespace tolvane::test
