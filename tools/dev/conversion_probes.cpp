// Document conversion verbs: the sample documents, the ZIP and RTF inspections, and every sample converted
// against its expected outcome.
#include "dev/DevRegistry.h"
#include "fixtures/DocumentFixtures.h"
#include "pdf/conversion/DocumentConversion.h"
#include "pdf/conversion/RtfSafety.h"
#include "pdf/conversion/ZipInspection.h"
#include "pdf/core/ConvertToPDF.h"
#include "pdf/core/VaraVadidEdodModels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

using namespace tolvane;
namespace dr = tolvane::pdfConversionDocumentRenderer;

namespace {

// The temporary stream flushes when it is destroyed at the end of the statement, so each line is
// written out before the next step starts.
void say(const QString& line) { QTextStream(stdout) << line << "\n"; }

// Returns 2, so a caller can tell a wrong command line from the 1 that the probes here return for
// a mismatch or a refusal.
int usage(const char* text)
{
    QTextStream(stderr) << "usage: " << text << "\n";
    return 2;
}

// Converts one file as Convert to PDF does: "converts" with its pages, or the sentence that refused it.
QString convertOne(const QString& input, const QString& output)
{
    installDocumentConversion();
    PDFConversionResult result;
    // Off the GUI thread, as the tool sheet runs it: the HTML renderer works on this one.
    std::optional<Expected<Ok, PdfOperationFailure>> ended;
    // The work fills result and ended by reference, so both must outlive this call, and ended may
    // be read only once the work has finished. An exception thrown inside captureFailure comes
    // back as a failure value instead of leaving the work function.
    dev::runOffGuiThread([&] {
        ended = captureFailure([&] {
            const auto made = PDFConversionInput::make(QUrl::fromLocalFile(input));
            if (!made)
                throw made.error();
            const PDFConversionInput& source = *made;
            // An input that carries an unavailable reason is refused before convertToPDF runs. The
            // reported text is this fixed sentence, not the reason itself.
            if (source.unavailableReason)
                throw VaraVadidEdodError::conversionBlocked(QStringLiteral("embedded images are refused"));
            result = convertToPDF(source, output);
        });
    });
    const auto& outcome = *ended;
    if (outcome)
        return QStringLiteral("converts\t%1 pages").arg(result.pageCount);
    // A failure that maps to no error is reported as a cancellation, so error may be dereferenced
    // only after this check.
    const auto error = errorForFailure(outcome.error());
    if (!error)
        return QStringLiteral("cancelled");
    // Blocked and failed conversions are reported by the text they carry, which is what cases.tsv
    // is compared with. The other kinds have their general message printed.
    return error->kind() == VaraVadidEdodError::Kind::conversionBlocked ? error->text()
        : error->kind() == VaraVadidEdodError::Kind::conversionFailed   ? error->text()
                                                                        : error->message();
}

} // namespace

TOLVANE_DEV_FIXTURES("documents",
                     "documents to convert into DIR/documents, with cases.tsv of their outcomes "
                     "[--remote URL] [--canary FILE]",
                     [](const QString& dir, const dev::DevArgs& args) {
                         const QString folder = dir + QStringLiteral("/documents");
                         QString canary = args.value(QStringLiteral("canary"));
                         // Without --canary a small HTML file with a recognisable text and colour
                         // is written next to the samples. QFile does not create folders, so the
                         // folder has to be made before the file is opened.
                         if (canary.isEmpty()) {
                             QDir().mkpath(folder);
                             canary = folder + QStringLiteral("/canary.html");
                             QFile file(canary);
                             if (file.open(QIODevice::WriteOnly))
                                 file.write("<p style=\"color:#13579b\">CANARY-7f3e9a</p>\n");
                         }
                         // The default link points at the loopback address, so a request for it
                         // stays on this machine unless --remote names another target.
                         const QString remote = args.value(QStringLiteral("remote"),
                                                           QStringLiteral("http://127.0.0.1:9/remote.png"));
                         // The samples receive both the link and the canary path, so the canary
                         // has to be settled before this call. The returned count also decides the
                         // exit code: no files written gives 1.
                         const int written = documentFixtures::writeAll(folder, remote, canary);
                         say(QStringLiteral("%1 files in %2").arg(written).arg(folder));
                         return written > 0 ? 0 : 1;
                     });

TOLVANE_DEV_FIXTURES("documents-bench", "benchmark documents into DIR/documents-bench (50 pages of each kind)",
                     [](const QString& dir, const dev::DevArgs&) {
                         const int written = documentFixtures::writeBenchSet(dir + QStringLiteral("/documents-bench"));
                         say(QStringLiteral("%1 files").arg(written));
                         // Fewer than six files counts as a failed run, so this limit has to
                         // follow any change in the number of files the bench set writes.
                         return written >= 6 ? 0 : 1;
                     });

TOLVANE_DEV_PROBE(
    "convert-cases", "convert-cases DIR: converts every sample of DIR/cases.tsv into DIR/out and compares outcomes",
    [](const dev::DevArgs& args) {
        const QStringList words = args.positional();
        if (words.size() != 1)
            return usage("probe convert-cases DIR");
        // The sample, list and output paths are all built from this absolute folder, so none of
        // them depends on the current directory afterwards.
        const QString folder = QFileInfo(words.first()).absoluteFilePath();
        QFile list(folder + QStringLiteral("/cases.tsv"));
        if (!list.open(QIODevice::ReadOnly))
            return usage("probe convert-cases DIR (DIR/cases.tsv from fixtures documents)");
        QDir().mkpath(folder + QStringLiteral("/out"));
        int mismatches = 0;
        // Each line holds a sample name, a tab and the expected outcome. Lines without exactly two
        // fields, or with an empty outcome, are skipped, which also covers the empty piece after
        // the final line break.
        for (const QByteArray& line : list.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() != 2 || fields[1].isEmpty())
                continue;
            const QString name = QString::fromUtf8(fields[0]);
            const QString expected = QString::fromUtf8(fields[1]);
            // Slashes become underscores so that every PDF lands directly in DIR/out without
            // subfolders: "web/a.html" becomes "web_a.html.pdf". The sample's own extension stays,
            // so a.html and a.rtf get separate outputs. The copy is needed because replace changes
            // the string in place and name is still used below.
            const QString output = folder + QStringLiteral("/out/") + QString(name).replace(u'/', u'_')
                + QStringLiteral(".pdf");
            const QString got = convertOne(folder + QLatin1Char('/') + name, output);
            // Outcomes are compared by their beginning. If the first word expected is "converts",
            // the result only has to start with that word: an expected "converts 3 pages" accepts
            // "converts", a tab and "5 pages", so page counts are not compared. Any other expected
            // sentence must appear in full at the start of the result, which may go on after it.
            const bool ok = got.startsWith(expected.section(u' ', 0, 0) == u"converts" ? QStringLiteral("converts")
                                                                                       : expected);
            mismatches += ok ? 0 : 1;
            say(QStringLiteral("%1\t%2\t%3").arg(ok ? QStringLiteral("ok  ") : QStringLiteral("FAIL"), name, got));
        }
        // One mismatch does not stop the run: every sample is converted and listed first, and the
        // exit code sums them up.
        return mismatches == 0 ? 0 : 1;
    });

TOLVANE_DEV_PROBE("zip-inspect", "zip-inspect FILE ENTRY: the package inspection's verdict",
                  [](const dev::DevArgs& args) {
                      const QStringList words = args.positional();
                      if (words.size() != 2)
                          return usage("probe zip-inspect FILE ENTRY");
                      // The verdict is only printed; the exit code is 0 for every status, so
                      // scripts have to read the output.
                      say(dr::zipPackageStatusName(dr::inspectZipPackage(words[0], words[1].toUtf8())));
                      return 0;
                  });

TOLVANE_DEV_PROBE("zip-contains", "zip-contains FILE PREFIX: whether an entry starts with PREFIX (yes when unreadable)",
                  [](const dev::DevArgs& args) {
                      const QStringList words = args.positional();
                      if (words.size() != 2)
                          return usage("probe zip-contains FILE PREFIX");
                      // The call takes the prefix first and the archive second, the reverse of the
                      // command line. The exit code is 0 for both answers.
                      say(dr::zipArchiveContainsEntry(words[1].toUtf8(), words[0]) ? QStringLiteral("yes")
                                                                                   : QStringLiteral("no"));
                      return 0;
                  });

TOLVANE_DEV_PROBE("rtf-scan", "rtf-scan FILE [--rtfd]: the RTF safety scan and picture count, or the refusal",
                  [](const dev::DevArgs& args) {
                      const QStringList words = args.positional();
                      if (words.size() != 1)
                          return usage("probe rtf-scan FILE [--rtfd]");
                      QFile file(words.first());
                      if (!file.open(QIODevice::ReadOnly))
                          return usage("probe rtf-scan FILE (readable)");
                      const QByteArray bytes = file.readAll();
                      // The safety scan comes first, and if it throws, the picture step and the
                      // "passes" line are skipped. Exactly one verdict is printed: "passes" in
                      // here or "refused" below.
                      const auto outcome = captureFailure([&] {
                          dr::scanRTF(bytes, args.has(QStringLiteral("rtfd")));
                          // The call returns a pair, of which only the pictures are used; the
                          // rewritten document is dropped because this probe just counts.
                          const auto pictures = dr::replacePicturesWithPlaceholders(bytes).second;
                          say(QStringLiteral("passes\t%1 pictures").arg(pictures.size()));
                      });
                      if (!outcome) {
                          const auto error = errorForFailure(outcome.error());
                          // A failure that maps to no error has no detail to show, so a question
                          // mark stands in its place.
                          say(QStringLiteral("refused\t%1").arg(error ? error->reportDetail() : QStringLiteral("?")));
                          return 1;
                      }
                      return 0;
                  });
