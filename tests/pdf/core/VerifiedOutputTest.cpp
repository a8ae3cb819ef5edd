/*
 * Checks the two functions that put finished PDFs in place, one for a single output and one for a
 * split. Both hand a temporary path to a writer callback, check what it wrote, and only then give
 * the file its final name. The tests steer the callback to succeed, write nothing, write the wrong
 * thing, throw, cancel or take the destination's name meanwhile. After a failure they list the
 * folder, since a refused run may leave neither output nor partial file and must not touch a file
 * it does not own.
 */
#include "pdf/core/VerifiedOutput.h"
#include "fixtures/PdfSampleBuilder.h"
#include "pdf/core/OutputFolder.h"
#include "pdf/core/PdfCompression.h"
#include "platform/Files.h"

#include "PdfTestSupport.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolvane;

namespace {

// The error tests compare whole sentences, so a change of wording must be made here too.
const QString kIncomplete = QStringLiteral("The output writer did not create a complete file.");
const QString kUnverified = QStringLiteral("The generated PDF could not be verified before saving.");

// The page count is captured by value, so the returned function stays valid after this call ends.
std::function<void(const QString&)> pdfWriter(int pages)
{
    return [pages](const QString& path) {
        // A failed ASSERT leaves only this lambda: the test is marked as failed, but the function
        // under test carries on with whatever was written.
        ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::numberedDocument(pages), path));
    };
}

} // namespace

TEST(VerifiedWrite, WritesThroughAPartialFileNamedOnlyOnceChecked)
{
    const QString dir = test::makeTempFolder(QStringLiteral("verified"));
    QString seenTemporary;
    QStringList seenWhileWriting;
    const QString result = writeVerifiedPDF(dir + "/report-merged.pdf", 2, [&](const QString& temporary) {
        seenTemporary = temporary;
        pdfWriter(2)(temporary);
        // Listed after the PDF is written but before it is checked, the moment when a file under
        // its final name would be premature.
        seenWhileWriting = test::entriesOf(dir);
    });
    EXPECT_EQ(result, dir + "/report-merged.pdf");
    // An unnamed file has no directory entry, so the folder looks empty while it is being written.
    if (files::isUnnamedPartialPath(seenTemporary)) {
        EXPECT_TRUE(seenWhileWriting.isEmpty()) << seenWhileWriting.join(' ').toStdString();
    } else {
        // A file system without unnamed files: a hidden partial beside the output, naming its writer.
        static const QRegularExpression pattern(
            QStringLiteral("^\\.report-merged\\.pdf\\.%1-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"
                           "\\.partial$")
                .arg(::getpid()));
        EXPECT_TRUE(pattern.match(QFileInfo(seenTemporary).fileName()).hasMatch()) << seenTemporary.toStdString();
        EXPECT_EQ(QFileInfo(seenTemporary).absolutePath(), dir);
    }
    EXPECT_EQ(test::entriesOf(dir), QStringList{QStringLiteral("report-merged.pdf")});
    // Readable as any new file under the umask, not only by its owner as while it was written.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(result).constData(), &info), 0);
    // With a umask of 022 this expects 0644. The mask can only be read by setting another, hence
    // the two umask calls above, the second of which restores it.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(VerifiedWrite, RefusesAndCleansUpEveryFailure)
{
    // The cases share one destination. That works only because each failure leaves the folder
    // empty; a leftover would disturb the next case.
    const QString dir = test::makeTempFolder(QStringLiteral("verified"));
    const QString destination = dir + "/out.pdf";
    struct Case {
        const char* name;
        std::optional<int> expected;
        std::function<void(const QString&)> writer;
        QString sentence;
    };
    // A missing or zero-byte file counts as incomplete. Once there are bytes, the failure is one
    // of verification: not a PDF, or a page count other than expected, such as 3 pages where 4
    // were due.
    const std::vector<Case> cases{
        {"no file", 1, [](const QString&) {}, kIncomplete},
        {"empty file", 1, [](const QString& p) { test::writeBytes(p, {}); }, kIncomplete},
        {"expected zero", 0, pdfWriter(1), kUnverified},
        {"three of four", 4, pdfWriter(3), kUnverified},
        {"not a pdf", 1, [](const QString& p) { test::writeBytes(p, "hello"); }, kUnverified},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(test::failsWith([&] { writeVerifiedPDF(destination, c.expected, c.writer); },
                                    VaraVadidEdodError::unknown(c.sentence)))
            << c.name;
        EXPECT_TRUE(test::entriesOf(dir).isEmpty()) << c.name;
    }
    // A writer's own error passes on and its partial file is removed.
    EXPECT_TRUE(test::failsWith(
        [&] {
            // Bytes are written before the throw, so there is a partial file to clean up. The
            // error must arrive unchanged, not replaced by the sentence for an incomplete file.
            writeVerifiedPDF(destination, 1, [](const QString& p) {
                test::writeBytes(p, "partial");
                throw VaraVadidEdodError::unknown(QStringLiteral("Could not save the merged PDF."));
            });
        },
        VaraVadidEdodError::unknown(QStringLiteral("Could not save the merged PDF."))));
    EXPECT_TRUE(test::entriesOf(dir).isEmpty());
}

TEST(VerifiedWrite, MakesTheDefaultOutputFolderAndRefusesAMissingChosenOne)
{
    // A home without its Documents folder: the first output makes it, for one output and for a split.
    const QString documents = pdfOutput::defaultOutputFolderPath();
    // This deletes the whole default output folder with its contents, so the test needs a home
    // folder of its own.
    QDir(documents).removeRecursively();
    ASSERT_FALSE(QFileInfo::exists(documents));
    writeVerifiedPDF(documents + "/report-merged.pdf", 2, pdfWriter(2));
    EXPECT_EQ(countPdfPages(documents + "/report-merged.pdf"), 2);
    // Removed a second time so that the split, too, starts without the folder and has to make it.
    QDir(documents).removeRecursively();
    writeVerifiedSplitOutputs({documents + "/a.pdf", documents + "/b.pdf"}, QList<int>{1, 1},
                              [](int, const QString& path) { pdfWriter(1)(path); });
    EXPECT_EQ(test::entriesOf(documents), (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}));

    // A chosen folder that is gone is not made again; every writer says so, compression too.
    const QString gone = test::makeTempFolder(QStringLiteral("verified")) + "/gone";
    const VaraVadidEdodError folderMissing = VaraVadidEdodError::conversionBlocked(
        QStringLiteral("Choose an existing output folder and try again."));
    EXPECT_EQ(folderMissing.message(), QStringLiteral("Choose an existing output folder and try again."));
    const PdfDocument source = pdfSamples::numberedDocument(2);
    // The functions capture the local paths and the document by reference, so they must run within
    // this test.
    const std::vector<std::pair<const char*, std::function<void()>>> runs{
        {"save", [&] { writeVerifiedPDF(gone + "/merged.pdf", 2, pdfWriter(2)); }},
        {"compress",
         [&] {
             // Compression runs as the writer callback inside the verified write, so the missing
             // folder must surface as the same error as for a plain save.
             writeVerifiedPDF(gone + "/compressed.pdf", 2,
                              [&](const QString& path) { compressPDF(source, CompressionLevel::light, path); });
         }},
        {"split",
         [&] {
             writeVerifiedSplitOutputs({gone + "/a.pdf"}, QList<int>{2},
                                       [](int, const QString& p) { pdfWriter(2)(p); });
         }},
    };
    for (const auto& [name, run] : runs) {
        EXPECT_TRUE(test::failsWith(run, folderMissing)) << name;
        EXPECT_FALSE(QFileInfo::exists(gone)) << name;
    }
}

TEST(VerifiedWrite, NeverReplacesADestination)
{
    const QString dir = test::makeTempFolder(QStringLiteral("verified"));
    const QString destination = dir + "/out.pdf";
    test::writeBytes(destination, "mine");
    bool writerRan = false;
    // An existing destination is refused before any work is done, which the untouched flag
    // confirms.
    EXPECT_TRUE(test::failsWithFileExists(
        [&] { writeVerifiedPDF(destination, 1, [&](const QString&) { writerRan = true; }); }));
    EXPECT_FALSE(writerRan);
    EXPECT_EQ(test::entriesOf(dir), QStringList{QStringLiteral("out.pdf")});

    // Someone else creates the destination while the writer runs: theirs stays, ours is removed.
    const QString other = dir + "/other.pdf";
    EXPECT_TRUE(test::failsWithFileExists([&] {
        // The temporary PDF is complete and valid before the other file appears, so verification
        // passes and only the last step, taking the name, can fail. That step must refuse an
        // existing file itself; a check made before writing is not enough.
        writeVerifiedPDF(other, 1, [&](const QString& temporary) {
            pdfWriter(1)(temporary);
            test::writeBytes(other, "theirs");
        });
    }));
    QFile theirs(other);
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), "theirs");
    // The two files are out.pdf and other.pdf; a third would be a leftover partial.
    EXPECT_EQ(test::entriesOf(dir).size(), 2);
}

TEST(VerifiedWrite, CancellationAroundTheWriter)
{
    const QString dir = test::makeTempFolder(QStringLiteral("verified"));
    const CancelToken token = CancelToken::make();
    // Cancelled while saving: the save finishes, then the run fails and the temporary file goes.
    bool saved = false;
    const bool cancelled = test::cancels([&] {
        writeVerifiedPDF(
            dir + "/out.pdf", 1,
            [&](const QString& temporary) {
                // Cancelling first and saving afterwards shows that the writer is not interrupted:
                // the flag is still set, and the cancellation takes effect once the writer
                // returns.
                token.cancel();
                pdfWriter(1)(temporary);
                saved = true;
            },
            token);
    });
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(test::entriesOf(dir).isEmpty());
    // Cancelled before: the writer never runs.
    bool ran = false;
    // The token is still cancelled from the run above, so this block has to come second.
    EXPECT_TRUE(test::cancels([&] {
        writeVerifiedPDF(
            dir + "/out.pdf", 1, [&](const QString&) { ran = true; }, token);
    }));
    EXPECT_FALSE(ran);
}

TEST(VerifiedSplit, AllOrNothing)
{
    const QString dir = test::makeTempFolder(QStringLiteral("split"));
    const QStringList three{dir + "/a.pdf", dir + "/b.pdf", dir + "/c.pdf"};

    // The second part is empty: nothing is left.
    EXPECT_TRUE(test::failsWith(
        [&] {
            // Parts are numbered from 0, so the first one is already complete when the second
            // turns out empty, and it must go as well.
            writeVerifiedSplitOutputs(three, QList<int>{1, 1, 1}, [](int i, const QString& p) {
                if (i == 1)
                    test::writeBytes(p, {});
                else
                    pdfWriter(1)(p);
            });
        },
        VaraVadidEdodError::unknown(QStringLiteral("One split output was incomplete."))));
    EXPECT_TRUE(test::entriesOf(dir).isEmpty());

    // The third move fails (its name was taken meanwhile): the two moved outputs are removed again.
    EXPECT_TRUE(test::failsWithFileExists([&] {
        // The third name is taken only after that part's own temporary file is written. The
        // outputs already moved to a.pdf and b.pdf are taken back, while the foreign c.pdf stays.
        writeVerifiedSplitOutputs(three, QList<int>{1, 1, 1}, [&](int i, const QString& p) {
            pdfWriter(1)(p);
            if (i == 2)
                test::writeBytes(three[2], "someone else's");
        });
    }));
    EXPECT_EQ(test::entriesOf(dir), QStringList{QStringLiteral("c.pdf")});
    // The later checks expect an empty folder and use this name again.
    QFile::remove(three[2]);

    // The same destination twice collides with itself and is reported like an existing file.
    // Without a list of page counts, no particular count is asked of the parts.
    EXPECT_TRUE(test::failsWithFileExists([&] {
        writeVerifiedSplitOutputs({dir + "/x.pdf", dir + "/x.pdf"}, std::nullopt,
                                  [](int, const QString& p) { pdfWriter(1)(p); });
    }));
    const auto invalid = VaraVadidEdodError(VaraVadidEdodError::Kind::invalidPageRange);
    // Three destinations need three page counts; two are refused, as is an empty list of
    // destinations below.
    EXPECT_TRUE(test::failsWith(
        [&] {
            writeVerifiedSplitOutputs(three, QList<int>{1, 1}, [](int, const QString&) {});
        },
        invalid));
    EXPECT_TRUE(
        test::failsWith([&] { writeVerifiedSplitOutputs({}, std::nullopt, [](int, const QString&) {}); }, invalid));
    EXPECT_TRUE(test::entriesOf(dir).isEmpty());

    // Each part gets a different length, 1, 2 and 3 pages, so a part stored under another's name
    // would fail its page count.
    writeVerifiedSplitOutputs(three, QList<int>{1, 2, 3}, [](int i, const QString& p) { pdfWriter(i + 1)(p); });
    EXPECT_EQ(test::entriesOf(dir),
              (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QStringLiteral("c.pdf")}));
    EXPECT_EQ(countPdfPages(three[2]), 3);
}
