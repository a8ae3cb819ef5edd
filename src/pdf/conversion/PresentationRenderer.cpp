/*
 * Converts presentations to PDF, and Word 97-2004 documents to loaded text, by way of the office
 * program in its sandbox. Both paths hand convertInOfficeSandbox a callback that receives the
 * converted file: for slides it checks and rewrites the PDF, for Word it reads the OpenDocument
 * result. The outcome leaves the callback through a captured local variable. A presentation's
 * package is inspected before the office program is started.
 */
#include "pdf/conversion/PresentationRenderer.h"

#include "pdf/conversion/DocumentRenderer.h"
#include "pdf/conversion/OfficeDocumentText.h"
#include "pdf/conversion/ZipInspection.h"

#include <QFile>
#include <cmath>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace tolvane::pdfConversionDocumentRenderer {

namespace {

// The sentences are matched to the members of OfficeSandboxSentences by position, so their order
// must follow that type: no support, failed start, timeout, unreadable document.
const OfficeSandboxSentences kPresentationSentences{
    QStringLiteral("This computer can't preview PowerPoint files, so Tolvane can't convert them."),
    QStringLiteral("Tolvane could not start this computer's PowerPoint preview support."),
    QStringLiteral("The presentation took too long to convert."),
    QStringLiteral("This PowerPoint presentation couldn't be read for conversion. It may be damaged or use "
                   "unsupported content."),
};

const OfficeSandboxSentences kWordSentences{
    QStringLiteral("This computer can't preview Word 97-2004 documents, so Tolvane can't convert them."),
    QStringLiteral("Tolvane could not start this computer's Word 97-2004 preview support."),
    QStringLiteral("The Word 97-2004 document took too long to convert."),
    QStringLiteral("This Word 97-2004 document couldn't be read for conversion. It may be damaged or use "
                   "unsupported content."),
};

// Checks the converted slides and writes them, every page boxed to the first, to the output.
int writeSlides(const QString& converted, const QString& outputPath)
{
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;
    try {
        // Suppressed warnings keep qpdf from printing about files it can repair; real failures
        // still arrive as exceptions and become the refusal below.
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(converted).constData());
        pages = QPDFPageDocumentHelper(pdf).getAllPages();
    } catch (const std::exception&) {
        fail(QStringLiteral("This presentation could not be opened for conversion."));
    }
    // This check must come before pages.front(), which needs at least one page.
    if (pages.empty())
        fail(QStringLiteral("No slides were found in this presentation."));
    if (pages.size() > size_t(maximumSlideCount))
        fail(QStringLiteral("This presentation has more than %1 slides, which is beyond the local conversion limit.")
                 .arg(maximumSlideCount));
    QPDFObjectHandle::Rectangle first;
    try {
        first = pages.front().getMediaBox().getArrayAsRectangle();
    } catch (const std::exception&) {
        fail(QStringLiteral("This presentation's slides could not be measured."));
    }
    // A PDF rectangle may name its corners in either order, hence the absolute difference: 0 to
    // 960 and 960 to 0 both give 960.
    const double width = std::fabs(first.urx - first.llx);
    const double height = std::fabs(first.ury - first.lly);
    // Sides are in points, and both limits are included: a 960 by 540 slide passes, one with a
    // side of 35.9 doesn't. The finite test also refuses infinities and NaN.
    const auto supported = [](double side) { return std::isfinite(side) && side >= 36 && side <= 6000; };
    if (!supported(width) || !supported(height))
        fail(QStringLiteral("This presentation's slide size isn't supported."));
    // The page objects are handles into `pdf`, so these changes reach the writer. A CropBox left
    // on a page could still show a different area than the new MediaBox.
    for (auto& page : pages) {
        page.getObjectHandle().replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(first));
        page.getObjectHandle().removeKey("/CropBox");
    }
    try {
        const QByteArray writerName = QFile::encodeName(outputPath); // the writer keeps the pointer
        QPDFWriter writer(pdf, writerName.constData());
        writer.write();
    } catch (const std::exception&) {
        fail(QStringLiteral("The converted presentation could not be saved."));
    }
    // The cast can't overflow, since more than maximumSlideCount pages were refused above.
    return int(pages.size());
}

} // namespace

void checkPresentationPackage(const QString& input)
{
    // Each refusal relies on fail() throwing: without that, a case would run on into the next one.
    // A new status needs its own case, because there is no default.
    switch (inspectZipPackage(input, "ppt/presentation.xml")) {
    case ZipPackageStatus::valid:
        return;
    case ZipPackageStatus::unreadable:
        fail(QStringLiteral("This file isn't a readable PowerPoint presentation."));
    case ZipPackageStatus::missingRequiredEntry:
        fail(QStringLiteral("This PowerPoint file is missing its presentation data, so it can't be converted."));
    case ZipPackageStatus::unsafeEntryName:
        fail(QStringLiteral("This PowerPoint file contains unsafe internal file paths and was not opened."));
    case ZipPackageStatus::exceedsLimits:
        fail(QStringLiteral("This PowerPoint file exceeds safe local conversion limits."));
    }
}

int renderPresentation(const QString& input, const QString& outputPath, const CancelToken& cancel,
                       const OfficeSandboxOptions& options)
{
    // The cheap checks run first, so a cancelled request or a refused file never starts the office
    // program.
    throwIfCancelled(cancel);
    validateInputFile(input);
    checkPresentationPackage(input);
    int pages = 0;
    // The callback captures `pages` and `outputPath` by reference, so it has to run before this
    // call returns; the count is read right after it.
    convertInOfficeSandbox(
        input, QStringLiteral("Presentation"), QStringLiteral("Impress MS PowerPoint 2007 XML"), QStringLiteral("pdf"),
        kPresentationSentences, cancel, [&](const QString& converted) { pages = writeSlides(converted, outputPath); },
        options);
    return pages;
}

LoadedDocument readWordBinaryDocumentWith(const QString& path, const CancelToken& cancel,
                                          const OfficeSandboxOptions& options)
{
    // Filled inside the callback, because the path of the converted file is only handed out there.
    LoadedDocument loaded;
    convertInOfficeSandbox(
        path, QStringLiteral("WordConversion"), QStringLiteral("MS Word 97"), QStringLiteral("odt"), kWordSentences,
        cancel, [&](const QString& converted) { loaded = readOpenDocumentText(converted, cancel); }, options);
    return loaded;
}

LoadedDocument readWordBinaryDocument(const QString& path, const CancelToken& cancel)
{
    return readWordBinaryDocumentWith(path, cancel, {});
}

} // namespace tolvane::pdfConversionDocumentRenderer
