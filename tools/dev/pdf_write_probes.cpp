// tolvane-dev verbs of the PDF writers that draw on pages: `probe pdf watermark`, `probe pdf sign`,
// `probe convert` and `shot pdf-page` (a page as the renderer draws it).

#include "dev/DevRegistry.h"
#include "pdf/conversion/DocumentConversion.h"
#include "pdf/core/ConvertToPDF.h"
#include "pdf/core/OutputFolder.h"
#include "pdf/core/PageRanges.h"
#include "pdf/core/PdfPageGeometryMapping.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/PdfPageRenderer.h"
#include "pdf/core/PdfSignatures.h"
#include "pdf/core/PdfWatermark.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QThread>
#include <cstdio>
#include <sys/stat.h>

using namespace tolvane;

namespace {

// The text is passed as an argument and not as the format, so a percent sign in a path prints as
// it is.
void say(const QString& line) { std::fprintf(stdout, "%s\n", qPrintable(line)); }
void complain(const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); }

// "x,y,w,h" (several separated by ';'); throws `unknown` naming the option for anything else.
QList<QRectF> rectsOption(const dev::DevArgs& args)
{
    QList<QRectF> rects;
    // Empty parts are skipped, so a missing option or a trailing ';' yields no rectangle instead
    // of an error.
    for (const QString& one : args.value(QStringLiteral("rect")).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = one.split(QLatin1Char(','));
        // The count is checked first, so parts is indexed only when there are four.
        // "10,20,100,50;0,0,30,30" gives two rectangles; "10,20,100" throws, and so does a part
        // that is not a number.
        bool ok = parts.size() == 4;
        double v[4] = {};
        for (int i = 0; ok && i < 4; ++i)
            v[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok)
            throw VaraVadidEdodError::unknown(QStringLiteral("--rect is x,y,w,h in points (y up)"));
        // QRectF just stores the numbers. With y up, its top() is the lower edge on the page and
        // bottom() the upper one.
        rects.append(QRectF(v[0], v[1], v[2], v[3]));
    }
    return rects;
}

// The fallback stands in for a missing option only; one that is given but does not parse throws.
// Callers therefore run inside captureFailure.
double numberOption(const dev::DevArgs& args, const QString& name, double fallback)
{
    if (!args.has(name))
        return fallback;
    bool ok = false;
    const double value = args.value(name).toDouble(&ok);
    if (!ok)
        throw VaraVadidEdodError::unknown(QStringLiteral("--%1 is a number").arg(name));
    return value;
}

// Call it only with a failed outcome, since it reads error() at once. No error from
// errorForFailure means the work was cancelled. The result is always 1, so a verb can return it
// directly as its exit code.
int reportFailure(const Expected<Ok, PdfOperationFailure>& outcome)
{
    const auto error = errorForFailure(outcome.error());
    complain(error ? QStringLiteral("failed: %1 (%2)").arg(error->message(), error->reportDetail())
                   : QStringLiteral("failed: cancelled"));
    return 1;
}

// Builds the settings from the options and throws on a bad one. pageCount is needed to read
// --pages against the opened document, so the source has to be open first.
FMWWatermarkConfiguration watermarkConfiguration(const dev::DevArgs& args, int pageCount)
{
    FMWWatermarkConfiguration c;
    // When both --image and --text are given, the image wins.
    if (args.has(QStringLiteral("image")))
        c.content = FMWWatermarkContent::makeImage(QUrl::fromLocalFile(args.value(QStringLiteral("image"))));
    else
        c.content = FMWWatermarkContent::makeText(args.value(QStringLiteral("text")));
    const QString mode = args.value(QStringLiteral("mode"), QStringLiteral("single"));
    if (mode == QLatin1String("single"))
        c.mode = FMWWatermarkMode::single;
    else if (mode == QLatin1String("fullPage"))
        c.mode = FMWWatermarkMode::fullPage;
    else if (mode == QLatin1String("tiled"))
        c.mode = FMWWatermarkMode::tiled;
    else
        throw VaraVadidEdodError::unknown(QStringLiteral("--mode is single, fullPage or tiled"));
    if (args.has(QStringLiteral("font")))
        c.fontName = args.value(QStringLiteral("font"));
    c.fontWeight = args.has(QStringLiteral("bold")) ? FMWWatermarkFontWeight::bold : FMWWatermarkFontWeight::semibold;
    c.fontSize = numberOption(args, QStringLiteral("font-size"), 48);
    c.color = FMWRGBAColor{0.85, 0.1, 0.1, 1};
    c.opacity = numberOption(args, QStringLiteral("opacity"), 0.35);
    c.rotationDegrees = numberOption(args, QStringLiteral("rotation"), 0);
    // Without --pages the set keeps its default. The set also means that a page named twice counts
    // once.
    if (args.has(QStringLiteral("pages"))) {
        const auto pages = parsePageRanges(args.value(QStringLiteral("pages")), pageCount);
        if (!pages)
            throw VaraVadidEdodError(VaraVadidEdodError::Kind::invalidPageRange);
        c.affectedPageIndices = QSet<int>(pages->begin(), pages->end());
    }
    // The option may hold several rectangles, but a watermark uses the first; with none, the
    // configuration's own default placement stays.
    const QList<QRectF> rects = rectsOption(args);
    if (!rects.isEmpty())
        c.defaultPlacement = FMWWatermarkPlacement{rects.first(), std::nullopt};
    c.horizontalSpacing = c.verticalSpacing = numberOption(args, QStringLiteral("spacing"), 24);
    // The cast cuts off the fraction: --across 2.9 gives 2.
    c.horizontalRepetitions = static_cast<int>(numberOption(args, QStringLiteral("across"), 3));
    c.verticalRepetitions = static_cast<int>(numberOption(args, QStringLiteral("up"), 4));
    return c;
}

// Exit codes: 2 for wrong usage, 1 for a failed run, 0 when the file is written.
int watermarkVerb(const dev::DevArgs& args)
{
    // The verb itself is the first word, so three words are the verb, IN and OUTDIR.
    const QStringList words = args.positional();
    if (words.size() != 3 || (!args.has(QStringLiteral("text")) && !args.has(QStringLiteral("image")))) {
        complain(QStringLiteral(
            "usage: probe pdf watermark IN OUTDIR (--text T | --image F) [--mode single|fullPage|tiled]\n"
            "       [--pages R] [--opacity O] [--rotation D] [--rect x,y,w,h] [--font NAME] [--font-size S]\n"
            "       [--bold] [--across N] [--up N] [--spacing S] [--password P]"));
        return 2;
    }
    QString written;
    // Option parsing sits inside the closure with the file work, so that a bad option and a failed
    // write both reach reportFailure. The path is declared outside because it is printed
    // afterwards.
    const auto outcome = captureFailure([&] {
        const PdfDocument source = openPDF(words[1], args.value(QStringLiteral("password")));
        const FMWWatermarkConfiguration configuration = watermarkConfiguration(args, source.pageCount());
        // completeBaseName cuts only the last suffix: "report.final.pdf" gives "report.final".
        written = pdfOutput::availableOutputPath(words[2], QFileInfo(words[1]).completeBaseName(),
                                                 QStringLiteral("watermarked"));
        writeWatermarkedPDF(source, configuration, written);
    });
    if (!outcome)
        return reportFailure(outcome);
    // The pages are counted in the file just written, not in the source, so the number also tests
    // the output; -1 means it could not be counted.
    say(QStringLiteral("%1\t%2 pages").arg(written).arg(countPdfPages(written).value_or(-1)));
    return 0;
}

int signVerb(const dev::DevArgs& args)
{
    const QStringList words = args.positional();
    // The image and the rectangle have no fallback here, and the third word is the output file
    // itself, not a folder as for the watermark.
    if (words.size() != 3 || !args.has(QStringLiteral("image")) || !args.has(QStringLiteral("rect"))) {
        complain(QStringLiteral(
            "usage: probe pdf sign IN OUT.pdf --image F --page N|all --rect x,y,w,h[;x,y,w,h…] [--rotation D]\n"
            "       [--trim] [--remove-white L] [--password P]   (rectangles in the page's own space, y up)"));
        return 2;
    }
    const QString destination = words[2];
    const auto outcome = captureFailure([&] {
        const PdfDocument source = openPDF(words[1], args.value(QStringLiteral("password")));
        Expected<QImage, VaraVadidEdodError> loaded = loadSignatureImage(args.value(QStringLiteral("image")));
        // Rethrown so that a failed load ends the closure and is reported like the exceptions from
        // the other steps.
        if (!loaded)
            throw loaded.error();
        QImage image = std::move(loaded).value();
        // Trimming comes before the white is removed, so it works on the transparency of the
        // loaded image and not on what --remove-white adds.
        if (args.has(QStringLiteral("trim")))
            image = trimTransparentEdges(image);
        if (args.has(QStringLiteral("remove-white"))) {
            const auto cleared = removeWhiteBackground(image, numberOption(args, QStringLiteral("remove-white"), 0.16));
            if (!cleared)
                throw VaraVadidEdodError::unknown(QStringLiteral("Could not remove the white background."));
            image = *cleared;
        }
        QList<int> pages;
        // Pages count from 1 on the command line and from 0 in the code: --page 3 becomes index 2,
        // and "all" gives 0 up to the page count less one.
        const QString page = args.value(QStringLiteral("page"), QStringLiteral("1"));
        if (page == QLatin1String("all")) {
            for (int i = 0; i < source.pageCount(); ++i)
                pages.append(i);
        } else {
            pages.append(page.toInt() - 1);
        }
        SignatureStampList stamps;
        // Each rectangle is stamped on each chosen page: two rectangles on three pages make six
        // stamps. The image is the same in all of them, and QImage shares its pixels between
        // copies, so the list stays small.
        for (int index : pages) {
            for (const QRectF& rect : rectsOption(args)) {
                SignaturePlacement placement;
                placement.pageIndex = index;
                placement.pdfRect = rect;
                placement.rotationDegrees = numberOption(args, QStringLiteral("rotation"), 0);
                stamps.append({placement, image});
            }
        }
        // All stamps go into a single write, so the destination is produced once however many
        // pages are signed.
        writeSignedPDF(source, stamps, destination);
    });
    if (!outcome)
        return reportFailure(outcome);
    struct stat info {};
    // encodeName turns the path into the bytes the file system expects. The result is kept because
    // the mode means nothing when stat fails; "?" is printed then.
    const bool found = ::stat(QFile::encodeName(destination).constData(), &info) == 0;
    // The mask drops the file type and leaves the permission bits, printed in octal: 0100600 shows
    // as 600.
    say(QStringLiteral("%1\t%2 pages\tmode %3")
            .arg(destination)
            .arg(countPdfPages(destination).value_or(-1))
            .arg(found ? QString::number(info.st_mode & 07777, 8) : QStringLiteral("?")));
    return 0;
}

} // namespace

namespace tolvane::dev {

// The `probe pdf` verbs of this file; -1 for a verb it does not know.
int runPdfWriteVerb(const QString& verb, const DevArgs& args)
{
    // The verbs return 0, 1 or 2, so -1 cannot be mistaken for one of their exit codes.
    if (verb == QLatin1String("watermark"))
        return watermarkVerb(args);
    if (verb == QLatin1String("sign"))
        return signVerb(args);
    return -1;
}

} // namespace tolvane::dev

TOLVANE_DEV_PROBE("convert", "convert IN OUT.pdf: Convert to PDF (pages, bytes, seconds, or the sentence)",
                  [](const dev::DevArgs& args) {
                      // No verb word comes first here, unlike in the `probe pdf` verbs: IN is
                      // words[0] and OUT.pdf is words[1].
                      const QStringList words = args.positional();
                      if (words.size() != 2) {
                          complain(QStringLiteral("usage: probe convert IN OUT.pdf"));
                          return 2;
                      }
                      installDocumentConversion();
                      PDFConversionResult result;
                      // Off the GUI thread, as the tool sheet runs it: the HTML renderer works on this one.
                      std::optional<Expected<Ok, PdfOperationFailure>> ended;
                      // The closure writes result and ended by reference, and both are read right
                      // below. That holds only as long as this call returns after the work has
                      // ended.
                      dev::runOffGuiThread([&] {
                          ended = captureFailure([&] {
                              // An input that can't be used is thrown, so it ends up in the same
                              // outcome as a failed conversion.
                              const auto input = PDFConversionInput::make(QUrl::fromLocalFile(words[0]));
                              if (!input)
                                  throw input.error();
                              result = convertToPDF(*input, words[1]);
                          });
                      });
                      const auto& outcome = *ended;
                      if (!outcome) {
                          // The failure sentence is part of what this probe reports, so it goes to
                          // standard output, not through reportFailure to standard error; the exit
                          // code still tells the two apart.
                          const auto error = errorForFailure(outcome.error());
                          say(error ? QStringLiteral("%1\ndetail: %2").arg(error->message(), error->reportDetail())
                                    : QStringLiteral("cancelled"));
                          return 1;
                      }
                      // Seconds are printed with three decimals: 1.23456 becomes 1.235.
                      say(QStringLiteral("%1 pages, %2 bytes, %3 s")
                              .arg(result.pageCount)
                              .arg(result.byteCount)
                              .arg(result.durationSeconds, 0, 'f', 3));
                      return 0;
                  });

namespace {

// The page's crop box (clipped to the media box) outlined in dashes on its rendering, when it shows less.
void outlineCropBox(QImage& page, const PdfPageGeometry& geometry, double scale)
{
    // Nothing is drawn when the two boxes are equal, as the outline would just frame the whole
    // picture.
    const QRectF crop = pageBoxBounds(geometry, PdfDisplayBox::crop);
    if (crop == pageBoxBounds(geometry, PdfDisplayBox::media))
        return;
    // The transform takes the box from the page's own space to the page as displayed, so the
    // outline follows the page's rotation.
    const QRectF shown = geometry.displayTransform().mapRect(crop); // y up on the displayed page
    const double height = geometry.displayedMediaSize().height();
    QPainter painter(&page);
    painter.setPen(QPen(QColor(0x1f, 0x6f, 0xeb), 2, Qt::DashLine));
    // Image rows count downwards, so y is flipped: with a displayed height of 792, an upper crop
    // edge at 700 and a scale of 2, the outline starts at row (792 - 700) * 2 = 184.
    painter.drawRect(
        QRectF(shown.left() * scale, (height - shown.bottom()) * scale, shown.width() * scale, shown.height() * scale));
}

} // namespace

TOLVANE_DEV_SCENE("pdf-page",
                  "a PDF page as the renderer draws it (whole media box, the crop box dashed): --pdf F --page N "
                  "[--dpi 96] [--password P]",
                  [](const dev::DevArgs& args) -> QWidget* {
                      // The same label is returned on success and on failure, so a failed
                      // rendering gives a picture of the error text and not a null widget.
                      auto* label = new QLabel;
                      QImage page;
                      const auto outcome = captureFailure([&] {
                          const PdfDocument document = openPDF(args.value(QStringLiteral("pdf")),
                                                               args.value(QStringLiteral("password")));
                          // Text that is not a number reads as 0 and becomes -1, so the check
                          // below rejects it along with pages past the end.
                          const int index = args.value(QStringLiteral("page"), QStringLiteral("1")).toInt() - 1;
                          if (index < 0 || index >= document.pageCount())
                              throw VaraVadidEdodError(VaraVadidEdodError::Kind::invalidPageRange);
                          const PdfPageRenderer renderer(document, 1);
                          // PDF units are 1/72 inch, so 96 dpi is a scale of 1.333 and a page 612
                          // points wide comes out 816 pixels wide.
                          const double scale = numberOption(args, QStringLiteral("dpi"), 96) / 72;
                          // The scale for the outline, which can differ from the requested one.
                          // The dashes match the page only if this is the scale that render really
                          // uses, so the two calls must get the same index and scale.
                          const double drawn = renderer.fittingScale(index, scale);
                          // A rendering without a result becomes a null image and does not throw,
                          // which is why the check after the closure looks at both the outcome and
                          // the image.
                          page = renderer.render(index, scale).value_or(QImage());
                          if (!page.isNull())
                              outlineCropBox(page, document.pageGeometry(index), drawn);
                      });
                      if (!outcome || page.isNull()) {
                          // A message exists only for a real error. A null image after a normal
                          // end and a cancelled run both fall back to the general sentence.
                          const auto error = outcome ? std::nullopt : errorForFailure(outcome.error());
                          label->setText(error ? error->message() : QStringLiteral("The page could not be rendered."));
                          label->setMargin(24);
                          return label;
                      }
                      label->setPixmap(QPixmap::fromImage(page));
                      // Fixed to the image's size, so the shot shows the page pixel for pixel with
                      // no margin or cropping.
                      label->setFixedSize(page.size());
                      return label;
                  });
