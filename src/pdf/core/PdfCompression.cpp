#include "pdf/core/PdfCompression.h"

#include "pdf/core/PdfImagePages.h"

#include <QFile>
#include <QFileInfo>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace tolvane {

QList<LoweredResolution> compressPDF(const PdfDocument& document, CompressionLevel level, const QString& outputPath,
                                     const CancelToken& cancel, const PageProgress& progress)
{
    const int count = document.pageCount();
    if (count < 1)
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF);
    const PdfPageRenderer renderer(document);
    if (!renderer.isReady()) // the pages cannot be read for drawing
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF);
    const double dotsPerInch = compressionLevel::resolution(level);
    const double quality = compressionLevel::jpegQuality(level);
    QList<int> pages;
    for (int i = 0; i < count; ++i)
        pages.append(i);
    // Pages are drawn and encoded on the renderer's workers and appended here in order; only the
    // pages in flight are held as pixels.
    OrderedPageRenders renders(renderer, pages, dotsPerInch / 72.0,
                               [quality](const QImage& image) { return pdfImagePages::encodeJpeg(image, quality); });
    auto output = QPDF::create();
    output->emptyPDF();
    QList<LoweredResolution> lowered;
    for (int done = 1; !renders.atEnd(); ++done) {
        throwIfCancelled(cancel);
        const OrderedPageRenders::Result page = renders.next(cancel);
        const auto info = page.failed ? std::nullopt : pdfImagePages::readJpegInfo(page.bytes);
        if (!info)
            throw VaraVadidEdodError(VaraVadidEdodError::Kind::compressionFailed);
        const QSizeF points = renderer.geometry(page.index).displayedMediaSize();
        const QByteArray content = "q " + pdfImagePages::matrixOperator(points.width(), 0, 0, points.height(), 0, 0)
            + " /Im0 Do Q\n";
        pdfImagePages::appendImagePage(*output, points, pdfImagePages::jpegXObject(*output, page.bytes, *info),
                                       content);
        if (page.scale < page.requestedScale)
            lowered.append({page.index, dotsPerInch, page.scale * 72.0});
        if (progress)
            progress(done, count);
    }
    try {
        const QByteArray name = QFile::encodeName(outputPath);
        QPDFWriter writer(*output, name.constData());
        writer.setStreamDataMode(qpdf_s_preserve);
        writer.write();
    } catch (const std::exception&) {
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::compressionFailed);
    }
    if (!QFileInfo::exists(outputPath))
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::compressionFailed);
    return lowered;
}

} // namespace tolvane
