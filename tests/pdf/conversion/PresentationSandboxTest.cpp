/*
 * Runs shell scripts in place of the office program inside a real bubblewrap sandbox and checks
 * how the conversion deals with what they do. A script leaves its result at /work/out/input.pdf;
 * renderPresentation then opens that file, checks its slides and writes the output, or fails with
 * a fixed sentence. The fixture supplies the folder, a valid deck and the options, and skips the
 * tests where no sandbox can start. The last test uses the real office program and looks for
 * traces of it reaching outside.
 */
#include "fixtures/DocumentFixtures.h"
#include "pdf/conversion/DocumentReaders.h"
#include "pdf/conversion/PresentationRenderer.h"

#include "ConversionTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <thread>

using namespace tolvane;
using namespace tolvane::test;
namespace dr = tolvane::pdfConversionDocumentRenderer;
namespace fx = tolvane::documentFixtures;

namespace {

// The first sentence covers a missing or failing sandbox and a missing office program; the third,
// a run that ends without a result file.
const QString kUnavailable = QStringLiteral(
    "This computer can't preview PowerPoint files, so Tolvane can't convert them.");
const QString kTooLong = QStringLiteral("The presentation took too long to convert.");
const QString kUnreadable = QStringLiteral(
    "This PowerPoint presentation couldn't be read for conversion. It may be damaged or use unsupported content.");

// Stand-in office programs (shell scripts) run inside the real sandbox; their folder is visible there,
// read-only.
class PresentationSandbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the members set below may stay
        // empty.
        if (!haveProgram(QStringLiteral("bwrap")) || !dr::officeSandboxWorks())
            GTEST_SKIP() << "bubblewrap cannot start a sandbox here";
        folder = makeTempFolder(QStringLiteral("Sandbox"));
        slides = folder + QStringLiteral("/slides.pptx");
        ASSERT_TRUE(fx::writeZip(slides, fx::pptxEntries(2)));
        marker = folder + QStringLiteral("/ran-outside-the-sandbox");
    }

    QString script(const QString& name, const QByteArray& body)
    {
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // An office program stand-in. Touching the marker only works outside the sandbox, where the folder is
    // writable.
    QString standIn(const QString& name, const QByteArray& body)
    {
        // In the read-only folder touch fails; its message is dropped and the script goes on,
        // since sh does not stop at a failed command.
        return script(name, "touch '" + QFile::encodeName(marker) + "' 2>/dev/null\n" + body);
    }

    dr::OfficeSandboxOptions options(const QString& office, double timeout = 20)
    {
        dr::OfficeSandboxOptions o;
        o.office = office;
        o.timeoutSeconds = timeout;
        // Without this the scripts, and the prepared PDFs they copy, could not be seen from inside
        // the sandbox.
        o.extraReadOnlyFolders = {folder};
        return o;
    }

    QStringList workingFolders() const
    {
        return QDir(QDir::tempPath()).entryList({QStringLiteral("TolvanePresentation-*")}, QDir::Dirs);
    }

    QString folder;
    QString slides;
    QString marker;
};

TEST_F(PresentationSandbox, RefusedWithoutAWorkingSandboxAndNeverRunsOutside)
{
    const QString office = standIn(QStringLiteral("office.sh"), "exit 0");
    const QString output = folder + QStringLiteral("/out.pdf");
    auto missing = options(office);
    missing.bubblewrap = folder + QStringLiteral("/no-bwrap");
    expectConversionFailed([&] { dr::renderPresentation(slides, output, {}, missing); }, kUnavailable);
    auto failing = options(office);
    // This launcher starts but fails, unlike the missing one above. In both cases the conversion
    // has to give up and not run the office program directly.
    failing.bubblewrap = script(QStringLiteral("bwrap.sh"), "exit 1");
    QFile::remove(marker);
    expectConversionFailed([&] { dr::renderPresentation(slides, output, {}, failing); }, kUnavailable);
    auto noOffice = options(folder + QStringLiteral("/no-office"));
    expectConversionFailed([&] { dr::renderPresentation(slides, output, {}, noOffice); }, kUnavailable);
    EXPECT_FALSE(QFile::exists(marker)) << "the stand-in office program never ran";
    EXPECT_FALSE(QFile::exists(output));
}

TEST_F(PresentationSandbox, StandInsThatMisbehaveNeverSucceed)
{
    const QString output = folder + QStringLiteral("/out.pdf");
    // Folders of other runs may already exist, so the list is compared before and after instead of
    // being expected empty.
    const QStringList before = workingFolders();
    // Silent: nothing written.
    expectConversionFailed(
        [&] { dr::renderPresentation(slides, output, {}, options(standIn(QStringLiteral("silent.sh"), "exit 0"))); },
        kUnreadable);
    // Something that is not a PDF.
    const QString junk = standIn(QStringLiteral("junk.sh"), "echo junk > /work/out/input.pdf");
    // A file was produced, so the sentence differs from the silent case: the failure comes from
    // opening the result.
    expectConversionFailed([&] { dr::renderPresentation(slides, output, {}, options(junk)); },
                           "This presentation could not be opened for conversion.");
    // A file larger than the sandbox allows: cut off by the file-size cap.
    auto capped = options(standIn(QStringLiteral("big.sh"), "head -c 3000000 /dev/zero > /work/out/input.pdf"));
    // The script tries to write 3,000,000 bytes against a cap of 1,000,000, so at best a cut-off
    // file of zeros remains, which is no PDF.
    capped.fileSizeBytes = 1'000'000;
    expectConversionFailed([&] { dr::renderPresentation(slides, output, {}, capped); },
                           "This presentation could not be opened for conversion.");
    // Sleeping, and ignoring the terminate signal: the time-out sentence, the group killed.
    for (const QByteArray& body :
         {QByteArray("exec sleep 31.4159"), QByteArray("trap '' TERM\nsleep 31.4159\nsleep 31.4159")}) {
        // The first script replaces itself with sleep. The second ignores the terminate signal,
        // and its child sleeps inherit that, so only a kill ends them. Both get a time-out of 1
        // second; the bound of 8 seconds leaves room for the kill.
        QElapsedTimer clock;
        clock.start();
        expectConversionFailed(
            [&] { dr::renderPresentation(slides, output, {}, options(standIn(QStringLiteral("slow.sh"), body), 1)); },
            kTooLong);
        EXPECT_LT(clock.elapsed(), 8000);
    }
    QByteArray sleepers;
    // -f matches whole command lines and the anchors admit just this sleep; the odd duration keeps
    // unrelated sleeps out.
    runCommand(QStringLiteral("pgrep"), {QStringLiteral("-f"), QStringLiteral("^sleep 31.4159$")}, &sleepers);
    EXPECT_TRUE(sleepers.trimmed().isEmpty()) << "no sleeper survives: " << sleepers.toStdString();
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_EQ(workingFolders(), before) << "no working folder survives";
}

TEST_F(PresentationSandbox, ExactEnvironmentCancellationAndSeparateFolders)
{
    const dr::OfficeSandboxSentences sentences{kUnavailable, QStringLiteral("no start"), kTooLong, kUnreadable};
    // /proc/$$/environ is the environment the shell was started with, split by zero bytes.
    // Variables the shell sets later do not appear there, so PWD must have been passed in.
    const QString printer = standIn(QStringLiteral("env.sh"),
                                    "tr '\\000' '\\n' < /proc/$$/environ > /work/out/input.pdf");
    QStringList environment;
    QString firstFolder;
    dr::convertInOfficeSandbox(
        slides, QStringLiteral("Presentation"), QStringLiteral("filter"), QStringLiteral("pdf"), sentences, {},
        [&](const QString& converted) {
            QFile file(converted);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            environment = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
            firstFolder = converted.section(u'/', 0, -3);
        },
        options(printer));
    // The order of variables is not fixed, so they are sorted to match the alphabetical list. The
    // comparison is exact: one more variable, such as one inherited from this test process, fails
    // it.
    environment.sort();
    EXPECT_EQ(
        environment,
        (QStringList{QStringLiteral("HOME=/work"), QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("PWD=/work")}))
        << environment.join(u' ').toStdString();

    // Two conversions at once use two folders.
    QString folders[2];
    // Each thread writes its own array element and both are read after the join, so no lock is
    // needed.
    std::thread other([&] {
        dr::convertInOfficeSandbox(
            slides, QStringLiteral("Presentation"), QStringLiteral("filter"), QStringLiteral("pdf"), sentences, {},
            [&](const QString& converted) { folders[1] = converted; }, options(printer));
    });
    dr::convertInOfficeSandbox(
        slides, QStringLiteral("Presentation"), QStringLiteral("filter"), QStringLiteral("pdf"), sentences, {},
        [&](const QString& converted) { folders[0] = converted; }, options(printer));
    other.join();
    // Cutting off the last two parts, out/input.pdf, leaves the path of the working folder.
    EXPECT_NE(folders[0].section(u'/', 0, -3), folders[1].section(u'/', 0, -3));
    EXPECT_TRUE(folders[0].section(u'/', -3, -3).startsWith(QStringLiteral("TolvanePresentation-")));

    // Cancelled while the program runs: ends within the grace, as a cancellation.
    const CancelToken cancel = CancelToken::make();
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        cancel.cancel();
    });
    QElapsedTimer clock;
    clock.start();
    // The script ignores the terminate signal and would run for 30 seconds, so the cancel has to
    // end in a kill. It must surface as OperationCancelled, not as a conversion failure.
    EXPECT_THROW(dr::renderPresentation(slides, folder + QStringLiteral("/out.pdf"), cancel,
                                        options(standIn(QStringLiteral("sleepy.sh"), "trap '' TERM\nsleep 30"))),
                 OperationCancelled);
    // Destroying a thread that is still joinable ends the process. EXPECT_THROW does not leave the
    // test when it fails, so the join is reached either way.
    canceller.join();
    // 5000 ms in all: 500 until the cancel and 4500 for ending the program.
    EXPECT_LT(clock.elapsed(), 500 + 3000 + 1500);
}

TEST_F(PresentationSandbox, SlidesAreCheckedAndBoxedToTheFirst)
{
    // A stand-in that "converts" by copying a prepared PDF: the slide checks decide.
    const auto slidesOf = [&](const QString& name, const QList<QSizeF>& sizes) {
        // Each size becomes the MediaBox of one empty page, so a case can choose the number and
        // the sizes of its slides freely.
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper pages(pdf);
        for (const QSizeF& size : sizes) {
            auto page = pdf.makeIndirectObject(
                QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 " + std::to_string(size.width()) + " "
                                        + std::to_string(size.height()) + "] /Resources << >> >>"));
            page.replaceKey("/Contents", pdf.makeIndirectObject(QPDFObjectHandle::newStream(&pdf, "")));
            pages.addPage(QPDFPageObjectHelper(page), false);
        }
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray writerName = QFile::encodeName(path); // the writer keeps the pointer
        QPDFWriter writer(pdf, writerName.constData());
        writer.write();
        return standIn(name + QStringLiteral(".sh"), "cp '" + QFile::encodeName(path) + "' /work/out/input.pdf");
    };
    const QString output = folder + QStringLiteral("/out.pdf");
    // The 6000 × 36 page lies exactly on both limits and passes; the return value is the number of
    // pages.
    EXPECT_EQ(
        dr::renderPresentation(slides, output, {},
                               options(slidesOf(QStringLiteral("mixed.pdf"), {{720, 540}, {300, 300}, {6000, 36}}))),
        3);
    EXPECT_EQ(pdfPageSize(output, 3), QSizeF(720, 540)) << "every page is boxed to the first";
    EXPECT_EQ(dr::renderPresentation(slides, output, {}, options(slidesOf(QStringLiteral("edges.pdf"), {{36, 6000}}))),
              1);
    // One point outside each limit: 35 is below 36 and 6001 is above 6000.
    for (const QSizeF size : {QSizeF(35, 300), QSizeF(300, 6001)})
        expectConversionFailed(
            [&] { dr::renderPresentation(slides, output, {}, options(slidesOf(QStringLiteral("odd.pdf"), {size}))); },
            "This presentation's slide size isn't supported.");
    expectConversionFailed(
        [&] {
            dr::renderPresentation(slides, output, {},
                                   options(slidesOf(QStringLiteral("many.pdf"), QList<QSizeF>(501, QSizeF(720, 540)))));
        },
        "This presentation has more than 500 slides, which is beyond the local conversion limit.");
    // This PDF opens without error but has no pages, which is reported by a sentence of its own.
    expectConversionFailed(
        [&] { dr::renderPresentation(slides, output, {}, options(slidesOf(QStringLiteral("none.pdf"), {}))); },
        "No slides were found in this presentation.");
}

TEST_F(PresentationSandbox, RealOfficeProgramReachesNothingOutside)
{
    if (!haveProgram(QStringLiteral("soffice")))
        GTEST_SKIP() << "no office program";
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const QString canary = folder + QStringLiteral("/canary.png");
    QFile canaryFile(canary);
    ASSERT_TRUE(canaryFile.open(QIODevice::WriteOnly));
    canaryFile.write(fx::pngBytes(40, 40, 0x13579B));
    canaryFile.close();
    fx::OfficeOptions linked;
    // The deck points at two things outside: a picture on this listener and, by file address, a
    // local PNG of a known colour. Reaching the first would show as a connection, the second as
    // that colour in a page.
    linked.externalImage = QStringLiteral("http://127.0.0.1:%1/remote.png").arg(listener.serverPort());
    linked.canaryText = QUrl::fromLocalFile(canary).toString();
    const QString deck = folder + QStringLiteral("/linked.pptx");
    ASSERT_TRUE(fx::writeZip(deck, fx::pptxEntries(3, linked)));
    const QString output = folder + QStringLiteral("/deck.pdf");
    // No options are passed, so this test does not add its folder to what the sandbox can see.
    EXPECT_EQ(dr::renderPresentation(deck, output), 3);
    const QString text = pdfPageText(output);
    EXPECT_TRUE(text.contains(QStringLiteral("Slide 3 title")));
    EXPECT_TRUE(pdfPageSize(output, 2) == pdfPageSize(output, 1));

    // Word 97-2004 through the same sandbox, read by our OpenDocument reader.
    const QString word = folder + QStringLiteral("/linked.docx");
    ASSERT_TRUE(fx::writeZip(word, fx::docxEntries(linked)));
    QString doc = folder + QStringLiteral("/linked.doc");
    const dr::OfficeSandboxSentences sentences{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                               QStringLiteral("d")};
    // The result is copied inside the callback, because the working folder does not outlive the
    // conversion.
    dr::convertInOfficeSandbox(word, QStringLiteral("Fixture"), QStringLiteral("MS Word 2007 XML"),
                               QStringLiteral("doc"), sentences, {},
                               [&](const QString& converted) { QFile::copy(converted, doc); });
    const LoadedDocument loaded = dr::loadOfficeDocument(doc, PDFConversionType::doc);
    EXPECT_TRUE(loaded.text.string().contains(QStringLiteral("Quarterly Report")));

    // The condition is never true, so this waits out the 300 ms and gives a late connection time
    // to show up.
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(listener.hasPendingConnections()) << "the sandbox has no network";
    QByteArray pixels;
    // Without an output name pdftoppm writes to standard output, and its PPM holds uncompressed
    // RGB bytes, so a colour can be found by a byte search.
    runCommand(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-ppm"), output},
               &pixels);
    EXPECT_FALSE(pixels.contains(QByteArray("\x13\x57\x9B", 3))) << "the canary's colour is in no page";
}

} // namespace
