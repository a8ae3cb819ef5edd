#include "pdf/core/PdfCompression.h"

#include "pdf/core/PdfImagePages.h"
#include "pdf/core/PdfPageRenderer.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <deque>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace tolvane {

namespace {

struct EncodedPage {
    QByteArray jpeg;
    QSize pixels;
    QSizeF points;
};

} // namespace

void compressPDF(const PdfDocument& document, CompressionLevel level, const QString& outputPath,
                 const CancelToken& cancel, const PageProgress& progress)
{
    const int count = document.pageCount();
    if (count < 1)
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF);
    const PdfPageRenderer renderer(document);
    if (!renderer.isReady())
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::compressionFailed);
    const double scale = compressionLevel::resolution(level) / 72.0;
    const double quality = compressionLevel::jpegQuality(level);

    auto output = QPDF::create();
    output->emptyPDF();
    // Rendering is serialised inside QtPdf; JPEG encoding of one page overlaps rendering of the next.
    std::deque<QFuture<EncodedPage>> pending;
    int done = 0;
    auto finishOne = [&] {
        const EncodedPage page = pending.front().result();
        pending.pop_front();
        const auto info = pdfImagePages::readJpegInfo(page.jpeg);
        if (page.jpeg.isEmpty() || !info)
            throw VaraVadidEdodError(VaraVadidEdodError::Kind::compressionFailed);
        const QByteArray content = "q "
            + pdfImagePages::matrixOperator(page.points.width(), 0, 0, page.points.height(), 0, 0) + " /Im0 Do Q\n";
        pdfImagePages::appendImagePage(*output, page.points, pdfImagePages::jpegXObject(*output, page.jpeg, *info),
                                       content);
        ++done;
        if (progress)
            progress(done, count);
    };
    try {
        for (int i = 0; i < count; ++i) {
            throwIfCancelled(cancel);
            std::optional<QImage> image = renderer.render(i, scale);
            if (!image)
                throw VaraVadidEdodError(VaraVadidEdodError::Kind::compressionFailed);
            const QSizeF points = renderer.geometry(i).displayedMediaSize();
            pending.push_back(QtConcurrent::run([img = std::move(*image), quality, points] {
                return EncodedPage{pdfImagePages::encodeJpeg(img, quality), img.size(), points};
            }));
            while (pending.size() > 2)
                finishOne();
        }
        while (!pending.empty())
            finishOne();
    } catch (...) {
        for (auto& future : pending)
            future.waitForFinished();
        throw;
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
}

} // namespace tolvane
