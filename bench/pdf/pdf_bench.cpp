// The PDF tools core doing what compare.sh also asks of qpdf, Ghostscript and pdftoppm, with the same
// verified writing the application uses. Prints one line per run: "<what> <seconds> …".

#include "fixtures/PdfSampleBuilder.h"
#include "pdf/core/ImagesAndPdf.h"
#include "pdf/core/PageRanges.h"
#include "pdf/core/PdfCompression.h"
#include "pdf/core/PdfImagePages.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/PdfRedraw.h"
#include "pdf/core/PdfWatermark.h"
#include "pdf/core/VerifiedOutput.h"
#include "platform/Allocator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>

using namespace tolvane;

namespace {

// A command-line tool whose first argument picks a verb; main runs the matching branch inside
// captureFailure, so an error thrown anywhere in it ends up in one place and becomes the exit
// code. The verbs make, hostile and pages only write sample files, while the others open an
// existing PDF, do one operation and print its time. Exit code 0 means done, 1 a failure, and 2,
// which usage() returns, a command line that fits no verb.
int usage()
{
    std::fprintf(stderr,
                 "usage: pdf_bench make DIR            (pages-500-a/b, pages-1000, text-200, scanned-100, bombs)\n"
                 "       pdf_bench merge A B OUT\n"
                 "       pdf_bench split IN OUTDIR [PAGES-PER-PART]\n"
                 "       pdf_bench compress IN OUT light|balanced|strong [WORKERS]\n"
                 "       pdf_bench images IN OUTDIR png|jpg DPI [WORKERS]\n"
                 "       pdf_bench hostile DIR         (double-flate, content-2g, pages-200000, photos-1000)\n"
                 "       pdf_bench pages COUNT OUT     (numbered letter pages)\n"
                 "       pdf_bench rotate|extract|protect|numbers|watermark IN OUT\n");
    return 2;
}

// A sample file that could not be written ends the run with the reason.
void made(const Expected<Ok, QString>& written)
{
    // The error value becomes an exception here, so sample writing fails along the same path as
    // the PDF operations.
    if (!written)
        throw VaraVadidEdodError::unknown(written.error());
}

void report(const char* what, const QElapsedTimer& timer, const QString& extra = {})
{
    // Nanoseconds become seconds with three decimals: 1,234,567,890 ns prints as 1.235.
    std::printf("%s %.3f %s\n", what, timer.nsecsElapsed() / 1e9, qPrintable(extra));
}

// Zeros deflated `layers` times over, `bytes` of them once all layers are undone.
std::string deflatedZeros(qint64 bytes, int layers)
{
    Pl_Buffer compressed("deflated");
    // Each stage holds a plain pointer to the next one, so the chain keeps them alive until the
    // data has been taken out. It is declared after the buffer and is therefore destroyed before
    // it.
    std::vector<std::unique_ptr<Pl_Flate>> chain;
    Pipeline* next = &compressed;
    // Each new stage goes in front of the previous one. With two layers the zeros enter the second
    // deflater, its output enters the first, and that one writes to the buffer; with none they
    // would go to the buffer as they are.
    for (int i = 0; i < layers; ++i) {
        chain.push_back(std::make_unique<Pl_Flate>("deflate", next, Pl_Flate::a_deflate));
        next = chain.back().get();
    }
    const std::string zeros(1 << 20, '\0');
    for (qint64 left = bytes; left > 0;) {
        // Writing in blocks of at most 1 MiB avoids holding all the plain data in memory. For
        // 625,000,000 bytes that is 596 full blocks and a last one of 48,704.
        const size_t n = static_cast<size_t>(std::min<qint64>(left, static_cast<qint64>(zeros.size())));
        next->write(reinterpret_cast<const unsigned char*>(zeros.data()), n);
        left -= static_cast<qint64>(n);
    }
    // Finishing pushes out what each deflater still holds and passes the end on down the chain;
    // the buffer can be read only after that.
    next->finish();
    auto buffer = compressed.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// One letter page drawing a `side`² grey image of zeros deflated `layers` times over.
PdfDocument greyImagePage(int side, int layers)
{
    PdfDocument document = PdfDocument::makeEmpty();
    QPDF& qpdf = document.qpdf();
    QPDFObjectHandle image = qpdf.newStream();
    QPDFObjectHandle filters = QPDFObjectHandle::newArray();
    // A reader undoes one filter per entry, so the array needs as many entries as there are
    // layers.
    for (int i = 0; i < layers; ++i)
        filters.appendItem(QPDFObjectHandle::newName("/FlateDecode"));
    // The side is widened before the multiplication because 131072² is 17,179,869,184, too large
    // for a 32-bit int. One byte per pixel matches the 8-bit grey declared below. The data is
    // already compressed, and the filters tell a reader how to undo it.
    image.replaceStreamData(deflatedZeros(qint64(side) * side, layers), filters, QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(side));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(side));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
    // PDF draws an image into a unit square, so this matrix stretches the square picture over the
    // full 612 × 792 page.
    pdfImagePages::appendImagePage(qpdf, QSizeF(612, 792), image, "q 612 0 0 792 0 0 cm /Im0 Do Q\n");
    return document;
}

// 625 MB of samples deflating to about 600 KB.
PdfDocument flateBomb() { return greyImagePage(25000, 1); }

// [/FlateDecode /FlateDecode]: 16 GiB once decoded, a few KB in the file.
PdfDocument doubleFlateBomb() { return greyImagePage(131072, 2); }

// One page whose content stream inflates to 2 GiB of "q Q" pairs ending in a line of text.
PdfDocument hugeContentPage()
{
    PdfDocument document = pdfSamples::numberedDocument(1);
    QPDF& qpdf = document.qpdf();
    Pl_Buffer compressed("content");
    Pl_Flate deflate("deflate", &compressed, Pl_Flate::a_deflate);
    std::string pairs;
    // 262,144 repeats of four bytes make a block of exactly 1 MiB that ends on a whole pair, so
    // blocks can follow each other without splitting an operator.
    for (int i = 0; i < (1 << 18); ++i)
        pairs += "q Q\n";
    // 2 GiB does not fit a signed 32-bit int, hence the wide type. It is a multiple of the block
    // size, so the loop ends exactly on it after 2048 writes.
    const qint64 total = qint64(2) << 30;
    for (qint64 written = 0; written < total; written += static_cast<qint64>(pairs.size()))
        deflate.write(reinterpret_cast<const unsigned char*>(pairs.data()), pairs.size());
    deflate.finish();
    auto buffer = compressed.getBufferSharedPointer();
    QPDFObjectHandle page = qpdf.getAllPages().front();
    // The page's own content is fetched before the key is replaced and goes in after the padding,
    // so a renderer has to get through all the pairs to reach the text.
    QPDFObjectHandle before = page.getKey("/Contents");
    QPDFObjectHandle content = qpdf.newStream();
    content.replaceStreamData(std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()),
                              QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    QPDFObjectHandle contents = QPDFObjectHandle::newArray();
    contents.appendItem(content);
    // /Contents may be a single stream or an array of streams. An array's items are copied one by
    // one because the entry must not contain nested arrays.
    if (before.isArray())
        for (QPDFObjectHandle item : before.aitems())
            contents.appendItem(item);
    else
        contents.appendItem(before);
    page.replaceKey("/Contents", contents);
    return document;
}

void setWorkers(const QStringList& args, int at)
{
    // The position counts the verb as 0, so it is 4 for compress and 5 for images. Without the
    // argument the renderer keeps its default.
    if (args.size() > at)
        PdfPageRenderer::setDefaultWorkerCount(args[at].toInt());
}

} // namespace

int main(int argc, char** argv)
{
    // Runs first so that the setting is in place before Qt and QPDF start allocating.
    tolvane::allocator::tuneForManySmallObjects();
    // Qt reads the variable while the application object is constructed, so it has to be set
    // before that; a platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // the scanned sample draws text
    QGuiApplication app(argc, argv);
    // The program name is dropped, so args[0] is the verb and the size checks below count it:
    // "merge A B OUT" has size 4.
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString verb = args[0];
    const auto outcome = captureFailure([&] {
        QElapsedTimer timer;
        if (verb == QLatin1String("make") && args.size() == 2) {
            QDir().mkpath(args[1]);
            const QDir dir(args[1]);
            auto write = [&](const PdfDocument& document, const char* name) {
                // Existing files are left alone, so a changed sample shows up only once its old
                // file has been deleted.
                if (!QFileInfo::exists(dir.filePath(QLatin1String(name))))
                    made(pdfSamples::writeDocument(document, dir.filePath(QLatin1String(name))));
            };
            write(pdfSamples::numberedDocument(500), "pages-500-a.pdf");
            // A4 in points, for example 210 mm / 25.4 × 72 = 595.2756, which gives the two merge
            // inputs different page sizes.
            write(pdfSamples::numberedDocument(500, QSizeF(595.2755905511812, 841.8897637795276)), "pages-500-b.pdf");
            write(pdfSamples::numberedDocument(1000), "pages-1000.pdf");
            write(pdfSamples::numberedDocument(200), "text-200.pdf");
            write(pdfSamples::scannedDocument(100, 300), "scanned-100.pdf"); // 2550 × 3300 JPEG pages
            write(pdfSamples::buildDocument({pdfSamples::PageSpec{{14400, 14400}, 0, {}, {}}}), "bomb-page-14400.pdf");
            write(flateBomb(), "bomb-flate.pdf");
        } else if (verb == QLatin1String("hostile") && args.size() == 2) {
            QDir().mkpath(args[1]);
            const QDir dir(args[1]);
            // Takes a function instead of a finished document, so a sample already on disk is not
            // built again; the double-flate one alone sends 16 GiB of zeros through the deflaters.
            auto write = [&](const std::function<PdfDocument()>& make, const char* name) {
                if (!QFileInfo::exists(dir.filePath(QLatin1String(name))))
                    made(pdfSamples::writeDocument(make(), dir.filePath(QLatin1String(name))));
            };
            write(doubleFlateBomb, "double-flate.pdf");
            write(hugeContentPage, "content-2g.pdf");
            write([] { return pdfSamples::numberedDocument(200000); }, "pages-200000.pdf");
            write([] { return pdfSamples::scannedDocument(1000, 200); }, "photos-1000.pdf"); // 1700 × 2200 JPEGs
        } else if (verb == QLatin1String("pages") && args.size() == 3) {
            made(pdfSamples::writeDocument(pdfSamples::numberedDocument(args[1].toInt()), args[2]));
        } else if (args.size() == 3
                   && QStringList{"rotate", "extract", "protect", "numbers", "watermark"}.contains(verb)) {
            // The clock starts before the file is opened, so the printed time covers reading, the
            // operation and the verified writing.
            timer.start();
            PdfDocument source = openPDF(args[1]);
            QList<int> all;
            // The zero-based page list is filled here because the branches below move the source
            // away.
            for (int i = 0; i < source.pageCount(); ++i)
                all.append(i);
            // Shared by rotate and extract. The callback writes to the temporary path it is given,
            // and the page count states what the result must hold.
            const auto save = [&](const PdfDocument& document) {
                writeVerifiedPDF(args[2], document.pageCount(), [&](const QString& temporary) {
                    saveDocumentOrThrow(document, temporary, QStringLiteral("Could not save."));
                });
            };
            if (verb == QLatin1String("rotate")) {
                // Handed over, as the sheet does.
                save(rotatePages(std::move(source), QSet<int>(all.begin(), all.end()), 90));
            } else if (verb == QLatin1String("extract")) {
                // Extracting every page measures the operation at the full size of the document.
                save(extractPages(std::move(source), all));
            } else if (verb == QLatin1String("protect")) {
                writePasswordProtectedPDF(std::move(source), QStringLiteral("bench-password"),
                                          args[2]); // as the sheet does
            } else if (verb == QLatin1String("numbers")) {
                // The page count is an argument and so is read before the callback runs and moves
                // the source away.
                writeVerifiedPDF(args[2], source.pageCount(), [&](const QString& temporary) {
                    // Handed over, as the page numbers sheet does.
                    writePageNumberedPDF(std::move(source), VaraVadidEdodCorner::bottomCenter, 1, temporary);
                });
            } else {
                FMWWatermarkConfiguration watermark;
                watermark.content = FMWWatermarkContent::makeText(QStringLiteral("DRAFT"));
                watermark.fontSize = 48;
                watermark.opacity = 0.3;
                writeWatermarkedPDF(std::move(source), watermark, args[2]); // as the watermark sheet does
            }
            report(qPrintable(verb), timer);
        } else if (verb == QLatin1String("merge") && args.size() == 4) {
            timer.start();
            PdfDocument merged = mergeDocuments(openPDFs({args[1], args[2]})); // as the merge sheet does
            // The count has to be passed in up front, as merged is empty once the callback has
            // returned.
            writeVerifiedPDF(args[3], merged.pageCount(), [&](const QString& temporary) {
                saveDocumentOrThrow(merged, temporary, QStringLiteral("Could not save the merged PDF."));
                merged = PdfDocument(); // as the merge sheet does: let go before the read-back
            });
            report("merge", timer);
        } else if (verb == QLatin1String("split") && (args.size() == 3 || args.size() == 4)) {
            timer.start();
            const PdfDocument source = openPDF(args[1]);
            // Without the optional argument each part gets one page.
            const QList<QList<int>> parts = pagesInParts(source.pageCount(), args.size() == 4 ? args[3].toInt() : 1);
            QStringList destinations;
            QList<int> counts;
            const QString base = QFileInfo(args[1]).completeBaseName();
            for (const QList<int>& part : parts) {
                counts.append(static_cast<int>(part.size()));
                // The size is read before the append, so numbering starts at 1: for report.pdf the
                // first file is report-part-1.pdf. The lists of parts, counts and destinations
                // grow in the same order, and the index used in the callback below relies on that.
                destinations.append(
                    QDir(args[2]).filePath(QStringLiteral("%1-part-%2.pdf").arg(base).arg(destinations.size() + 1)));
            }
            // Built once and used for all parts, inside the timed stretch, so its set-up cost is
            // counted once per run.
            PdfSplitSource cut(source);
            writeVerifiedSplitOutputs(destinations, counts, [&](int i, const QString& temporary) {
                cut.writePart(parts[i], temporary, QStringLiteral("Could not save a split PDF."));
            });
            report("split", timer);
        } else if (verb == QLatin1String("compress") && (args.size() == 4 || args.size() == 5)) {
            const auto level = compressionLevel::fromRaw(args[3]);
            // A wrong level is rejected before the clock starts and before the input is opened.
            if (!level)
                throw VaraVadidEdodError::unknown(QStringLiteral("unknown level"));
            setWorkers(args, 4);
            timer.start();
            PdfDocument source = openPDF(args[1]);
            // Declared outside the callback because the report needs it after the writing is over.
            QList<LoweredResolution> lowered;
            writeVerifiedPDF(args[2], source.pageCount(), [&](const QString& temporary) {
                lowered = compressPDF(source, *level, temporary);
                source = PdfDocument(); // as the compress sheet does: let go before the read-back
            });
            report("compress", timer, args[3] + QLatin1Char(' ') + describeLoweredPages(lowered));
        } else if (verb == QLatin1String("images") && (args.size() == 5 || args.size() == 6)) {
            const auto format = varaVadidEdodImageFormat::fromRaw(args[3]);
            if (!format)
                throw VaraVadidEdodError::unknown(QStringLiteral("unknown format"));
            // The worker count is set before the clock starts and before the export that renders
            // the pages.
            setWorkers(args, 5);
            timer.start();
            const PdfDocument source = openPDF(args[1]);
            QList<int> pages;
            for (int i = 0; i < source.pageCount(); ++i)
                pages.append(i);
            const PageImagesExport exported = exportPageImages(source, pages, *format, QStringLiteral("page"), args[2],
                                                               args[4].toDouble());
            report("images", timer, describeLoweredPages(exported.lowered));
        } else {
            // An unknown verb and a wrong number of arguments both end here. The lambda cannot
            // return an exit code for main, so this text serves as a marker and must stay equal to
            // the one compared below.
            throw VaraVadidEdodError::unknown(QStringLiteral("usage"));
        }
    });
    if (!outcome) {
        // There may be no error to show for a failed outcome; that case is printed as "cancelled"
        // and still exits with 1.
        const auto error = errorForFailure(outcome.error());
        if (error && error->reportDetail() == QLatin1String("usage"))
            return usage();
        std::fprintf(stderr, "failed: %s\n",
                     error ? qPrintable(error->reportDetail() + " " + error->message()) : "cancelled");
        return 1;
    }
    return 0;
}
