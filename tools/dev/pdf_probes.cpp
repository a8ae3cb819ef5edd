// tolvane-dev verbs of the PDF tools core: `fixtures pdf DIR` and `probe pdf VERB …`.

// The page-job tool (TOLVANE_DEV_PAGE_JOBS, tools/dev/lean) has only the verbs that draw nothing: it links
// neither Qt Gui nor Poppler nor the image library, and hands the others on.

#include "dev/DevRegistry.h"
#include "pdf/core/OutputFolder.h"
#include "pdf/core/PageRanges.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/VerifiedOutput.h"
#ifndef TOLVANE_DEV_PAGE_JOBS
#include "fixtures/PdfSampleBuilder.h"
#include "fixtures/PdfStructureSamples.h"
#include "pdf/core/ImagesAndPdf.h"
#include "pdf/core/PdfCompression.h"
#include "pdf/core/PdfRedraw.h"
#include "platform/Formatters.h"
#endif

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <cstdio>

using namespace tolvane;

#ifndef TOLVANE_DEV_LEAN // watermark and sign (pdf_write_probes.cpp) decode images: only the full tool has them
namespace tolvane::dev {
// A negative result means the verb is not one of its own, and runPdfProbe then goes on to its own
// verbs; zero or more is the exit code. The guard here must match the one around the call, so that
// the lean tool links without a definition.
int runPdfWriteVerb(const QString& verb, const DevArgs& args);
}
#endif

namespace {

// Results go to stdout and failures to stderr, so a script can read the printed paths without
// filtering out messages.
void say(const QString& line) { std::fprintf(stdout, "%s\n", qPrintable(line)); }
void complain(const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); }

// Page indices count from zero, as in the full list pdf-to-images builds when no range is given.
// Text that does not parse throws, so call this inside captureFailure, which turns the throw into
// exit code 1.
QList<int> pagesOption(const dev::DevArgs& args, int pageCount, const QString& name = QStringLiteral("pages"))
{
    const auto parsed = parsePageRanges(args.value(name), pageCount);
    if (!parsed)
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::invalidPageRange);
    return *parsed;
}

// A written output and its page count as the verified write read it back (none when not checked).
using Written = std::pair<QString, std::optional<int>>;

// Writes through the verified path; `--fail-after-write` makes the writer fail after it wrote.
Written writeOutput(const dev::DevArgs& args, const QString& destination, std::optional<int> expected,
                    const std::function<void(const QString&)>& writer, const QString& password = {})
{
    // Read before the write starts, so that the writer passed below only has to test a flag.
    const bool forceFailure = args.has(QStringLiteral("fail-after-write"));
    // The writer receives a temporary path, not the destination. The password goes along for the
    // check of the finished file, which matters when the output itself is encrypted.
    const QString path = writeVerifiedPDF(
        destination, expected,
        [&](const QString& temporary) {
            // The forced error comes after the real writer has returned, so a complete temporary
            // file already exists when the failure travels up through writeVerifiedPDF.
            writer(temporary);
            if (forceFailure)
                throw VaraVadidEdodError::unknown(QStringLiteral("Forced failure after writing."));
        },
        {}, password);
    // Reached when the verified write did not throw. The expected count is handed back as it came
    // in; an empty one makes runPdfProbe count the pages itself when it reports.
    return {path, expected};
}

// Cuts the last suffix only: "report.v2.pdf" gives "report.v2".
QString baseNameOf(const QString& path) { return QFileInfo(path).completeBaseName(); }

// Exit codes are 2 for a usage error, 1 for a failed or cancelled job and 0 for success. The
// chosen branch runs inside captureFailure, so a thrown error ends up in one place, and the
// outputs collected in `written` are listed after the branch has succeeded.
int runPdfProbe(const dev::DevArgs& args)
{
    const QStringList words = args.positional();
#ifndef TOLVANE_DEV_LEAN
    // Asked before the word count is checked, so that watermark and sign can print their own usage
    // when given too few words. The empty test protects words[0].
    if (!words.isEmpty()) {
        if (const int code = dev::runPdfWriteVerb(words[0], args); code >= 0)
            return code;
    }
#endif
    // Three words are the least that work: verb, one input, output folder. The inputs.first()
    // calls below depend on this check.
    if (words.size() < 3) {
        complain(
            QStringLiteral("usage: probe pdf VERB INPUT… OUTDIR [options]\n"
                           "verbs: extract|remove|reorder|rotate|crop|protect|unlock (INPUT OUTDIR),\n"
                           "       merge (INPUT… OUTDIR), split (INPUT OUTDIR, --every N pages, 1 by default),\n"
                           "       compress (--level), pdf-to-images (--format, --dpi), images-to-pdf, page-numbers\n"
                           "       watermark, sign (run without options for theirs)\n"
                           "options: --pages RANGES, --order 3,1,2, --degrees 90, --rect x,y,w,h,\n"
                           "         --password P (input), --new-password P, --fail-after-write"));
        return 2;
    }
    const QString verb = words[0];
    // Everything between the verb and the last word is an input. For "merge a.pdf b.pdf out" there
    // are 4 words, so mid(1, 2) yields a.pdf and b.pdf.
    const QStringList inputs = words.mid(1, words.size() - 2);
    const QString outDir = words.last();
    const QString password = args.value(QStringLiteral("password"));
    // Verbs that take several inputs name their output after the first one.
    const QString name = baseNameOf(inputs.first());
    // Lives outside the lambda so the report at the end can read it. Split and pdf-to-images leave
    // it empty and print their own results.
    QList<Written> written;

    const auto outcome = captureFailure([&] {
        // As the sheets run them: the opened document is handed to the tool, and the result let go once
        // written, before the file is read back.
        auto single = [&](const QString& suffix, const std::function<PdfDocument(PdfDocument&)>& build,
                          const QString& sentence) {
            PdfDocument source = openPDF(inputs.first(), password);
            PdfDocument result = build(source);
            const QString destination = pdfOutput::availableOutputPath(outDir, name, suffix);
            // The page count is an argument and so is evaluated before the writer runs. That is
            // why the writer may clear `result` without disturbing the expected count. The writer
            // can run once only, since a second call would save an empty document.
            written.append(writeOutput(args, destination, result.pageCount(), [&](const QString& temporary) {
                saveDocumentOrThrow(result, temporary, sentence);
                result = PdfDocument();
            }));
        };
        if (verb == QLatin1String("extract")) {
            single(
                QStringLiteral("extracted"),
                [&](PdfDocument& d) {
                    // The range is resolved in its own statement because the next one gives the
                    // document away. With both in one call, the order of evaluation would be open
                    // and pageCount() could run on a moved-from document.
                    const QList<int> pages = pagesOption(args, d.pageCount());
                    return extractPages(std::move(d), pages);
                },
                QStringLiteral("Could not save the extracted PDF."));
        } else if (verb == QLatin1String("remove")) {
            single(
                QStringLiteral("removed"),
                [&](PdfDocument& d) {
                    const QList<int> pages = pagesOption(args, d.pageCount());
                    // The set drops repeats, so a page named in two overlapping ranges is passed
                    // on once.
                    return removePages(std::move(d), QSet<int>(pages.begin(), pages.end()));
                },
                QStringLiteral("Could not save the PDF."));
        } else if (verb == QLatin1String("reorder")) {
            single(
                QStringLiteral("reordered"),
                [&](PdfDocument& d) {
                    // Turns positions counted from 1 into indices counted from 0: "3,1,2" becomes
                    // 2, 0, 1. Empty parts are skipped. A part that is not a number reads as 0 and
                    // becomes -1; judging the list is left to reorderPages.
                    QList<int> order;
                    for (const QString& part :
                         args.value(QStringLiteral("order")).split(QLatin1Char(','), Qt::SkipEmptyParts))
                        order.append(part.trimmed().toInt() - 1);
                    return reorderPages(std::move(d), order);
                },
                QStringLiteral("Could not save the reordered PDF."));
        } else if (verb == QLatin1String("rotate")) {
            single(
                QStringLiteral("rotated"),
                [&](PdfDocument& d) {
                    const QList<int> pages = pagesOption(args, d.pageCount());
                    // The angle is passed on as typed, with 90 when the option is absent; toInt()
                    // yields 0 for text that is not a number.
                    return rotatePages(std::move(d), QSet<int>(pages.begin(), pages.end()),
                                       args.value(QStringLiteral("degrees"), QStringLiteral("90")).toInt());
                },
                QStringLiteral("Could not save the rotated PDF."));
        } else if (verb == QLatin1String("crop")) {
            single(
                QStringLiteral("cropped"),
                [&](PdfDocument& d) {
                    // Empty parts are kept here, so the count of four is strict about commas:
                    // "10,,200,300" has four parts and its y reads as 0. The values are x, y,
                    // width and height, not two corners: "10,20,200,300" reaches from x 10 to 210
                    // and from y 20 to 320.
                    const QStringList parts = args.value(QStringLiteral("rect")).split(QLatin1Char(','));
                    if (parts.size() != 4)
                        throw VaraVadidEdodError(VaraVadidEdodError::Kind::invalidCropArea);
                    const QRectF rect(parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(),
                                      parts[3].toDouble());
                    // Every chosen page gets the same rectangle. Pages are the map's keys, so a
                    // repeated page just overwrites its entry.
                    QMap<int, QRectF> boxes;
                    for (int page : pagesOption(args, d.pageCount()))
                        boxes.insert(page, rect);
                    return cropPages(std::move(d), boxes);
                },
                QStringLiteral("Could not save the cropped PDF."));
        } else if (verb == QLatin1String("merge")) {
            // One --password is used for opening all the inputs.
            PdfDocument result = mergeDocuments(openPDFs(inputs, password)); // the first one's model is taken over
            const QString destination = pdfOutput::availableOutputPath(outDir, name, QStringLiteral("merged"));
            written.append(writeOutput(args, destination, result.pageCount(), [&](const QString& temporary) {
                saveDocumentOrThrow(result, temporary, QStringLiteral("Could not save the merged PDF."));
                result = PdfDocument();
            }));
        } else if (verb == QLatin1String("split")) {
            const PdfDocument source = openPDF(inputs.first(), password);
            // The parts are settled from the page count before any name is chosen or file written.
            // Each part is a list of page indices.
            const QList<QList<int>> parts = pagesInParts(
                source.pageCount(), args.value(QStringLiteral("every"), QStringLiteral("1")).toInt());
            QStringList destinations;
            QList<int> counts;
            // Names count from 1, so the first part is "part-1". Each part's own size becomes its
            // expected page count, so the parts need not be equally long.
            for (int i = 0; i < parts.size(); ++i) {
                QString destination = pdfOutput::availableOutputPath(outDir, name,
                                                                     QStringLiteral("part-%1").arg(i + 1));
                // No part has been written yet at this point, so a look at the folder cannot
                // reveal that two parts got the same path. Comparing with the names already chosen
                // does, and stops the job before the first write.
                if (destinations.contains(destination))
                    throw FileSystemError{FileSystemError::Code::fileExists, destination, EEXIST};
                destinations.append(destination);
                counts.append(static_cast<int>(parts[i].size()));
            }
            // Built once and used for all parts. The source is declared earlier in this branch and
            // therefore outlives it.
            PdfSplitSource cut(source);
            // destinations, counts and parts are parallel lists: index i must mean the same part
            // in all three, or a file would be checked against another part's page count.
            writeVerifiedSplitOutputs(destinations, counts, [&](int i, const QString& temporary) {
                cut.writePart(parts[i], temporary, QStringLiteral("Could not save a split PDF."));
            });
            say(QStringLiteral("%1 parts").arg(destinations.size()));
#ifndef TOLVANE_DEV_PAGE_JOBS // compress, pdf-to-images and page-numbers: tolvane-dev-pdf
        } else if (verb == QLatin1String("compress")) {
            const PdfDocument source = openPDF(inputs.first(), password);
            // The level is checked before a name is chosen or anything is written, so a mistyped
            // one leaves no output.
            const auto level = compressionLevel::fromRaw(
                args.value(QStringLiteral("level"), QStringLiteral("balanced")));
            if (!level)
                throw VaraVadidEdodError::unknown(QStringLiteral("--level is light, balanced or strong"));
            const QString destination = pdfOutput::availableOutputPath(outDir, name, QStringLiteral("compressed"));
            // Filled by the writer while writeOutput runs and read after it returns, so the
            // message about lowered pages appears only for an output that passed its check.
            QList<LoweredResolution> lowered;
            // Compression has to keep the number of pages, so the source's own count is the
            // expected one.
            written.append(writeOutput(args, destination, source.pageCount(), [&](const QString& temporary) {
                lowered = compressPDF(source, *level, temporary);
            }));
            if (!lowered.isEmpty())
                say(describeLoweredPages(lowered));
            // Both sizes are read from disk once the output is in place: input first, then result.
            say(QStringLiteral("%1 → %2").arg(format::byteCount(QFileInfo(inputs.first()).size()),
                                              format::byteCount(QFileInfo(destination).size())));
#ifndef TOLVANE_DEV_LEAN // the lean tool hands images-to-pdf to the full one (it needs the image codec)
        } else if (verb == QLatin1String("images-to-pdf")) {
            // Each image becomes one item and the expected page count is the number of items, so
            // three inputs must give three pages. Rotation, page size and margin are read from the
            // same options for each item.
            QList<FMWImagePDFItem> items;
            for (const QString& input : inputs) {
                FMWImagePDFItem item;
                item.sourceURL = QUrl::fromLocalFile(input);
                item.rotationDegrees = args.value(QStringLiteral("rotation"), QStringLiteral("0")).toInt();
                const QString size = args.value(QStringLiteral("page-size"), QStringLiteral("image"));
                // Any other word than a4 or letter selects the image's own size without an error,
                // unlike --level or --format.
                item.settings.pageSize = size == QLatin1String("a4") ? FMWImagePageSize::a4()
                    : size == QLatin1String("letter")                ? FMWImagePageSize::letter()
                                                                     : FMWImagePageSize::image();
                const double margin = args.value(QStringLiteral("margin"), QStringLiteral("0")).toDouble();
                item.settings.margins = FMWImageMargins{margin, margin, margin, margin};
                items.append(item);
            }
            const QString destination = pdfOutput::availableOutputPath(outDir, name, QString());
            written.append(writeOutput(args, destination, static_cast<int>(items.size()),
                                       [&](const QString& temporary) { writeImagesPDF(temporary, items); }));
#endif
        } else if (verb == QLatin1String("pdf-to-images")) {
            const PdfDocument source = openPDF(inputs.first(), password);
            const auto format = varaVadidEdodImageFormat::fromRaw(
                args.value(QStringLiteral("format"), QStringLiteral("png")));
            if (!format)
                throw VaraVadidEdodError::unknown(QStringLiteral("--format is png or jpg"));
            // Without --pages, each page is exported: the lambda is called on the spot and returns
            // 0 up to pageCount() - 1, so `pages` can stay const.
            const QList<int> pages = args.has(QStringLiteral("pages")) ? pagesOption(args, source.pageCount()) : [&] {
                QList<int> all;
                for (int i = 0; i < source.pageCount(); ++i)
                    all.append(i);
                return all;
            }();
            const CancelToken token = CancelToken::make();
            // This verb does not go through writeOutput, so --fail-after-write is acted out as a
            // cancellation once the progress callback reports 2. Otherwise the value is -1, which
            // a count of finished pages does not reach.
            const int failAt = args.has(QStringLiteral("fail-after-write")) ? 2 : -1;
            const PageImagesExport exported = exportPageImages(source, pages, *format, pdfOutput::outputBaseName(name),
                                                               outDir, args.number(QStringLiteral("dpi")).value_or(150),
                                                               token, [&](int done, int) {
                                                                   if (done == failAt)
                                                                       token.cancel();
                                                               });
            for (const QString& path : exported.paths)
                say(path);
            if (!exported.lowered.isEmpty())
                say(describeLoweredPages(exported.lowered));
        } else if (verb == QLatin1String("page-numbers")) {
            PdfDocument source = openPDF(inputs.first(), password); // handed to the writer, as the sheet does
            // Taken before the writer moves the document away.
            const int pageCount = source.pageCount();
            const auto corner = varaVadidEdodCorner::fromRaw(
                args.value(QStringLiteral("corner"), QStringLiteral("bottomCenter")));
            if (!corner)
                throw VaraVadidEdodError::unknown(QStringLiteral("--corner is bottomCenter, bottomRight or topRight"));
            const QString destination = pdfOutput::availableOutputPath(outDir, name, QStringLiteral("numbered"));
            written.append(writeOutput(args, destination, pageCount, [&](const QString& temporary) {
                // The move means this writer can do its work once only; a second call would find
                // the document gone.
                writePageNumberedPDF(std::move(source), *corner,
                                     args.value(QStringLiteral("first"), QStringLiteral("1")).toInt(), temporary);
            }));
#endif
        } else if (verb == QLatin1String("protect")) {
            PdfDocument source = openPDF(inputs.first(), password); // handed to the writer, as the sheet does
            const QString secret = args.value(QStringLiteral("new-password"));
            const QString destination = pdfOutput::availableOutputPath(outDir, name, QStringLiteral("protected"));
            // The new password is used twice: the writer encrypts with it, and writeOutput passes
            // it on so that the encrypted result can be opened and checked. --password, by
            // contrast, belongs to the input.
            written.append(writeOutput(
                args, destination, source.pageCount(),
                [&](const QString& temporary) { writePasswordProtectedPDF(std::move(source), secret, temporary); },
                secret));
        } else if (verb == QLatin1String("unlock")) {
            PdfDocument source = openPDF(inputs.first(), password);
            const QString destination = pdfOutput::availableOutputPath(outDir, name, QStringLiteral("unlocked"));
            // No password is given for the check, because the output is expected to open without
            // one.
            written.append(writeOutput(args, destination, source.pageCount(), [&](const QString& temporary) {
                writeUnlockedPDF(std::move(source), temporary);
            }));
        } else {
            // Takes the same way out as a failed job, so an unknown verb ends with exit code 1 and
            // not with the usage text and 2. A verb whose branch is compiled out of a smaller
            // build would end here too.
            throw VaraVadidEdodError::unknown(QStringLiteral("Unknown verb ") + verb);
        }
    });
    if (!outcome) {
        // An outcome that maps to no error is reported as a cancellation, which still counts as
        // exit code 1.
        const auto error = errorForFailure(outcome.error());
        complain(error ? QStringLiteral("failed: %1 (%2)").arg(error->message(), error->reportDetail())
                       : QStringLiteral("failed: cancelled"));
        return 1;
    }
    // Prints a path, a tab and the page count per output. If no count came with the output, the
    // file is counted with --new-password, since it may be encrypted; -1 marks one that could not
    // be counted.
    for (const auto& [path, pages] : written)
        say(QStringLiteral("%1\t%2 pages")
                .arg(path)
                .arg(pages ? *pages : countPdfPages(path, args.value(QStringLiteral("new-password"))).value_or(-1)));
    return 0;
}

} // namespace

#ifndef TOLVANE_DEV_PAGE_JOBS
// Left out of the page-job tool together with the sample builders it calls. It writes two sets
// into the same folder and stops at the first set that fails.
TOLVANE_DEV_FIXTURES(
    "pdf", "PDFs: many pages, page sizes, rotation, crop box, encrypted (--password P), damaged",
    [](const QString& dir, const dev::DevArgs& args) {
        QString password = args.value(QStringLiteral("password"));
        // Without --password, the first eight hex digits of a fresh UUID serve as one. It differs
        // from run to run, which is why it is printed at the end.
        if (password.isEmpty())
            password = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        const auto written = pdfSamples::writeFixtureSet(dir, password);
        if (!written) {
            complain(QStringLiteral("could not write the PDF fixtures into %1: %2").arg(dir, written.error()));
            return 1;
        }
        // The builders return bare file names; they are joined to the folder so each printed line
        // is a usable path.
        for (const QString& name : *written)
            say(QDir(dir).filePath(name));
        // When this second set fails, the first one has already been written and listed, and the
        // exit code is still 1.
        const auto structured = pdfSamples::writeStructureFixtures(
            dir); // form, bookmarks, damaged trailer, names, odd /Info
        if (!structured) {
            complain(QStringLiteral("could not write the PDF fixtures into %1: %2").arg(dir, structured.error()));
            return 1;
        }
        for (const QString& name : *structured)
            say(QDir(dir).filePath(name));
        say(QStringLiteral("encrypted.pdf password: ") + password);
        return 0;
    });
#endif

// Outside the guards, so each build registers the probe; which verbs it knows depends on the
// branches compiled in.
TOLVANE_DEV_PROBE("pdf", "pdf VERB INPUT… OUTDIR [--pages R] [--password P]: runs one PDF tool", runPdfProbe);
