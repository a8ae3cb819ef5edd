// The PDF tools core doing what compare.sh also asks of qpdf and Ghostscript, with the same verified
// writing the application uses. Prints one line per run: "<what> <seconds>".

#include "pdf/core/PdfCompression.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/PdfSampleBuilder.h"
#include "pdf/core/VerifiedOutput.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

using namespace tolvane;

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: pdf_bench make DIR            (pages-500-a.pdf, pages-500-b.pdf, scanned-100.pdf)\n"
                 "       pdf_bench merge A B OUT\n"
                 "       pdf_bench split IN OUTDIR\n"
                 "       pdf_bench compress IN OUT light|balanced|strong\n");
    return 2;
}

// A sample file that could not be written ends the run with the reason.
void made(const Expected<Ok, QString>& written)
{
    if (!written)
        throw VaraVadidEdodError::unknown(written.error());
}

void report(const char* what, const QElapsedTimer& timer, const QString& extra = {})
{
    std::printf("%s %.3f %s\n", what, timer.nsecsElapsed() / 1e9, qPrintable(extra));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // the scanned sample draws text
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString verb = args[0];
    const auto outcome = captureFailure([&] {
        QElapsedTimer timer;
        if (verb == QLatin1String("make") && args.size() == 2) {
            QDir().mkpath(args[1]);
            const QDir dir(args[1]);
            made(pdfSamples::writeDocument(pdfSamples::numberedDocument(500),
                                           dir.filePath(QStringLiteral("pages-500-a.pdf"))));
            made(pdfSamples::writeDocument(
                pdfSamples::numberedDocument(500, QSizeF(595.2755905511812, 841.8897637795276)),
                dir.filePath(QStringLiteral("pages-500-b.pdf"))));
            made(pdfSamples::writeDocument(pdfSamples::scannedDocument(100),
                                           dir.filePath(QStringLiteral("scanned-100.pdf"))));
        } else if (verb == QLatin1String("merge") && args.size() == 4) {
            timer.start();
            const PdfDocument merged = mergeDocuments({openPDF(args[1]), openPDF(args[2])});
            writeVerifiedPDF(args[3], merged.pageCount(), [&](const QString& temporary) {
                saveDocumentOrThrow(merged, temporary, QStringLiteral("Could not save the merged PDF."));
            });
            report("merge", timer);
        } else if (verb == QLatin1String("split") && args.size() == 3) {
            timer.start();
            const PdfDocument source = openPDF(args[1]);
            QStringList destinations;
            const QString base = QFileInfo(args[1]).completeBaseName();
            for (int i = 0; i < source.pageCount(); ++i)
                destinations.append(QDir(args[2]).filePath(QStringLiteral("%1-part-%2.pdf").arg(base).arg(i + 1)));
            writeVerifiedSplitOutputs(destinations, QList<int>(source.pageCount(), 1),
                                      [&](int i, const QString& temporary) {
                                          saveDocumentOrThrow(extractPages(source, {i}), temporary,
                                                              QStringLiteral("Could not save a split PDF."));
                                      });
            report("split", timer);
        } else if (verb == QLatin1String("compress") && args.size() == 4) {
            const auto level = compressionLevel::fromRaw(args[3]);
            if (!level)
                throw VaraVadidEdodError::unknown(QStringLiteral("unknown level"));
            timer.start();
            const PdfDocument source = openPDF(args[1]);
            writeVerifiedPDF(args[2], source.pageCount(),
                             [&](const QString& temporary) { compressPDF(source, *level, temporary); });
            report("compress", timer, args[3]);
        } else {
            throw VaraVadidEdodError::unknown(QStringLiteral("usage"));
        }
    });
    if (!outcome) {
        const auto error = errorForFailure(outcome.error());
        if (error && error->reportDetail() == QLatin1String("usage"))
            return usage();
        std::fprintf(stderr, "failed: %s\n",
                     error ? qPrintable(error->reportDetail() + " " + error->message()) : "cancelled");
        return 1;
    }
    return 0;
}
