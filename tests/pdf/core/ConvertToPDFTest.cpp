/*
 * Runs convertToPDF from a source file to a finished PDF, with a scripted conversion layer in
 * place of a real one. The fixture makes a folder holding a small text source and installs a
 * backend whose renderer and check call back into the running test. A test can therefore inspect
 * the folder, cancel or throw in the middle of a conversion, and afterwards look at the output and
 * at what was left beside it. The backend's closures point at the fixture's script, so it has to
 * be uninstalled before the script is destroyed.
 */
#include "pdf/core/ConvertToPDF.h"

#include "pdf/core/PdfPageOperations.h"
#include "platform/Files.h"

#include "PdfTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <stdexcept>
#include <sys/stat.h>

using namespace tolvane;
using namespace tolvane::test;

namespace {

using Kind = VaraVadidEdodError::Kind;

// A scripted conversion layer: the text renderer writes a real one-page PDF and asks for a sample; the
// check measures with qpdf and records what it was asked. Hooks let a test fail or cancel at each step.
struct ScriptedBackend {
    // Called once the temporary holds a complete PDF, so a hook can examine the file on disk. An
    // exception thrown here leaves the renderer as a renderer's own failure would.
    std::function<void(const QString& temporary)> duringRender;
    std::function<void()> duringCheck;
    // Stays empty when the check is handed no sample, which is how the image test tells that there
    // was no text to look for.
    std::optional<QString> checkedSample;
    // Gets one entry for each run of the renderer, so an empty list shows that a conversion was
    // refused before rendering began.
    QStringList seenTemporaries;

    // Both closures keep a bare pointer to this object, so it must neither move nor die while the
    // backend is installed. They read the hooks when they run, which lets a test set a hook after
    // SetUp has installed the backend. Plain text is the one type given a renderer; markdown has
    // none, and a later test relies on that.
    std::shared_ptr<DocumentConversionBackend> make()
    {
        auto backend = std::make_shared<DocumentConversionBackend>();
        backend->renderers.insert(PDFConversionType::plainText,
                                  [this](const PDFConversionInput&, const QString& temporary, const CancelToken&) {
                                      seenTemporaries.append(temporary);
                                      EXPECT_TRUE(
                                          pdfSamples::writeDocument(pdfSamples::numberedDocument(1), temporary));
                                      if (duringRender)
                                          duringRender(temporary);
                                      return std::optional<QString>(QStringLiteral("Page 1"));
                                  });
        backend->validateGeneratedPDF = [this](const QString& path, const std::optional<QString>& sample) {
            checkedSample = sample;
            if (duringCheck)
                duringCheck();
            // A file whose pages cannot be counted is reported as 0 pages, so the check itself
            // does not fail on it.
            return GeneratedPDFMeasure{countPdfPages(path).value_or(0), QFileInfo(path).size()};
        };
        return backend;
    }
};

class ConvertToPDFTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = makeTempFolder(QStringLiteral("Convert"));
        source = folder + QStringLiteral("/notes.txt");
        writeBytes(source, "Some notes");
        output = folder + QStringLiteral("/notes.pdf");
        setDocumentConversionBackend(script.make());
    }
    // Runs while the members still exist, so the closures are uninstalled before the script they
    // point at goes away.
    void TearDown() override { setDocumentConversionBackend(nullptr); }

    PDFConversionInput input() const
    {
        return PDFConversionInput{QUrl::fromLocalFile(source), PDFConversionType::plainText, {}};
    }
    // Anything in the folder but the source and the chosen output.
    QStringList leftovers() const
    {
        QStringList names = entriesOf(folder);
        names.removeAll(QStringLiteral("notes.txt"));
        names.removeAll(QStringLiteral("notes.pdf"));
        return names;
    }

    ScriptedBackend script;
    QString folder, source, output;
};

} // namespace

TEST_F(ConvertToPDFTest, WritesThroughTheCheckAndReplacesTheChosenFile)
{
    writeBytes(output, "an older PDF");
    // Owner-only permissions differ from the 0644 a new file commonly gets, so the later
    // comparison shows whether the old file's mode was carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(output).constData(), 0600), 0);
    // While it is written, the file is private and has no name in the folder (or a partial one where the
    // file system cannot leave it unnamed), and the chosen file is still the old one.
    QStringList seenDuringRender;
    // Starts at a value the final comparison rejects, so a hook that did not run cannot pass for a
    // private file.
    mode_t modeDuringRender = 0777;
    script.duringRender = [&](const QString& temporary) {
        seenDuringRender = leftovers();
        struct stat written {};
        ASSERT_EQ(::stat(QFile::encodeName(temporary).constData(), &written), 0);
        modeDuringRender = written.st_mode & 0777;
        EXPECT_EQ(readBytes(output), "an older PDF");
    };
    const PDFConversionResult result = convertToPDF(input(), output);
    EXPECT_EQ(result.pageCount, 1);
    EXPECT_EQ(result.byteCount, QFileInfo(output).size());
    EXPECT_EQ(result.outputURL, QUrl::fromLocalFile(output));
    EXPECT_EQ(result.inputType, PDFConversionType::plainText);
    EXPECT_GE(result.durationSeconds, 0);
    // The text returned by the renderer has travelled through convertToPDF into the check.
    EXPECT_EQ(script.checkedSample, QStringLiteral("Page 1"));
    EXPECT_EQ(countPdfPages(output), 1);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(output).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u); // the replaced file's permissions, not wider
    EXPECT_TRUE(leftovers().isEmpty());
    ASSERT_EQ(script.seenTemporaries.size(), 1);
    const QString temporary = script.seenTemporaries.first();
    if (files::isUnnamedPartialPath(temporary)) {
        EXPECT_TRUE(seenDuringRender.isEmpty()) << seenDuringRender.join(u' ').toStdString();
    } else {
        EXPECT_EQ(seenDuringRender, QStringList{QFileInfo(temporary).fileName()});
        EXPECT_TRUE(files::isPartialFileName(QFileInfo(temporary).fileName()));
    }
    EXPECT_EQ(modeDuringRender, 0600u);
}

TEST_F(ConvertToPDFTest, RefusesBlockedInputsAndOutputsThatAreTheSource)
{
    PDFConversionInput blocked = input();
    blocked.unavailableReason = QStringLiteral("This document holds pictures.");
    EXPECT_TRUE(failsWith([&] { convertToPDF(blocked, output); },
                          VaraVadidEdodError::conversionBlocked(QStringLiteral("This document holds pictures."))));

    const auto sameFile = VaraVadidEdodError::conversionFailed(
        QStringLiteral("The PDF output must not overwrite the source file."));
    const QString linkedFolder = folder + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(folder, linkedFolder));
    const QString symlink = folder + QStringLiteral("/alias.pdf");
    ASSERT_TRUE(QFile::link(source, symlink));
    const QString hardLink = folder + QStringLiteral("/hard.pdf");
    ASSERT_EQ(::link(QFile::encodeName(source).constData(), QFile::encodeName(hardLink).constData()), 0);
    // Five ways to name one file: its own path, a path with a "." step, a path through a linked
    // folder, a symbolic link and a hard link. The hard link is an ordinary name with no link to
    // resolve, so comparing paths would not reveal it; the identity of the file has to be
    // compared.
    for (const QString& same : {source, folder + QStringLiteral("/./notes.txt"),
                                linkedFolder + QStringLiteral("/notes.txt"), symlink, hardLink})
        EXPECT_TRUE(failsWith([&] { convertToPDF(input(), same); }, sameFile)) << qPrintable(same);
    QFile original(source);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), QByteArray("Some notes"));
    // None of the refusals above got as far as the renderer.
    EXPECT_TRUE(script.seenTemporaries.isEmpty());

    EXPECT_TRUE(failsWith(
        [&] { convertToPDF(input(), folder + QStringLiteral("/gone/out.pdf")); },
        VaraVadidEdodError::conversionFailed(QStringLiteral("Choose an existing output folder and try again."))));
}

TEST_F(ConvertToPDFTest, CancellationAtEachCheckpointLeavesNothingAndKeepsTheOutput)
{
    writeBytes(output, "keep me");
    CancelToken token;
    // Before anything, while rendering, while checking.
    const std::vector<std::function<void()>> arrange{
        [&] { token.cancel(); },
        [&] { script.duringRender = [&](const QString&) { token.cancel(); }; },
        [&] { script.duringCheck = [&] { token.cancel(); }; },
    };
    for (size_t i = 0; i < arrange.size(); ++i) {
        // The previous round's token is already cancelled, so each round needs a new one. The
        // lambdas hold the variable by reference and therefore cancel the new token.
        token = CancelToken::make();
        // Hooks from the round before are cleared, so that round 2, for example, cancels during
        // the check and not already during rendering.
        script.duringRender = {};
        script.duringCheck = {};
        arrange[i]();
        EXPECT_TRUE(cancels([&] { convertToPDF(input(), output, token); })) << i;
        EXPECT_TRUE(leftovers().isEmpty()) << i;
        QFile kept(output);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("keep me")) << i;
    }
}

TEST_F(ConvertToPDFTest, ForeignErrorsAreWrappedAndTheConversionLayerDecidesTheTypes)
{
    // An exception from outside the program's own error type comes back as conversionFailed with
    // its what() text as the detail.
    script.duringRender = [](const QString&) { throw std::runtime_error("renderer exploded"); };
    EXPECT_TRUE(failsWith([&] { convertToPDF(input(), output); },
                          VaraVadidEdodError::conversionFailed(QStringLiteral("renderer exploded"))));
    // An error that already has the program's own type must arrive unchanged, not wrapped a second
    // time.
    script.duringRender = [](const QString&) {
        throw VaraVadidEdodError::conversionFailed(QStringLiteral("The document contains no printable content."));
    };
    EXPECT_TRUE(
        failsWith([&] { convertToPDF(input(), output); },
                  VaraVadidEdodError::conversionFailed(QStringLiteral("The document contains no printable content."))));
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(output));

    // A type without a renderer, and every type without an installed conversion layer.
    PDFConversionInput markdown = input();
    markdown.type = PDFConversionType::markdown;
    EXPECT_TRUE(failsWithKind([&] { convertToPDF(markdown, output); }, Kind::unsupportedConversionFileType));
    setDocumentConversionBackend(nullptr);
    script.duringRender = {};
    EXPECT_TRUE(failsWithKind([&] { convertToPDF(input(), output); }, Kind::unsupportedConversionFileType));
    EXPECT_EQ(VaraVadidEdodError(Kind::unsupportedConversionFileType).message(),
              QStringLiteral("This file type isn't supported yet."));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ConvertToPDFTest, ImagesBecomeOnePageOfTheImagesSize)
{
    const QString picture = folder + QStringLiteral("/photo.jpg");
    ASSERT_TRUE(pdfSamples::writeSampleJpeg(picture, 300, 200, 6)); // stored turned: shown 200 × 300
    const PDFConversionInput image{QUrl::fromLocalFile(picture), PDFConversionType::image, {}};
    // The scripted backend has no renderer for images, so success here shows that this type does
    // not depend on one being registered.
    const PDFConversionResult result = convertToPDF(image, output);
    EXPECT_EQ(result.pageCount, 1);
    EXPECT_FALSE(script.checkedSample); // no text to look for
    const PdfDocument written = openPDF(output);
    EXPECT_EQ(written.pageGeometry(0).displayedMediaSize(), QSizeF(200, 300));
    // The picture is the source this time, and leftovers() leaves out only the two notes files, so
    // it is expected in the list.
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("photo.jpg")});
}
