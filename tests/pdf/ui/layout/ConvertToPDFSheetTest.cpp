/*
 * Tests the model that turns one file into a PDF, with a small backend put in place of the real
 * document converters. A file is first checked asynchronously, and it is accepted, blocked with a
 * reason, or refused with a message. Starting a run asks the queued chooser for a destination,
 * converts in the background and validates the result. Only a success stores the destination's
 * folder and adds a history record. Both the backend and the preferences are shared by the whole
 * process, so the fixture has to install and remove the backend around each test.
 */
#include "pdf/core/ConvertToPDF.h"
#include "pdf/core/OutputFolder.h"
#include "pdf/ui/layout/ConvertToPDFSheetModel.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include "LayoutTestSupport.h"

#include <QFile>
#include <atomic>

using namespace tolvane;

namespace {

// A stand-in for the document conversion layer: plain text becomes a three-page PDF (or waits for its
// cancellation while `hold` is set); the check counts the pages.
struct StandInBackend {
    // Both flags are atomic because the test thread sets or reads them while the renderer runs on
    // a job's thread.
    std::atomic_bool hold{false};
    std::atomic_bool started{false};

    void install()
    {
        // The renderer captures this object by address, so the object must outlive every run that
        // may still call it.
        auto backend = std::make_shared<DocumentConversionBackend>();
        backend->renderers.insert(
            PDFConversionType::plainText,
            [this](const PDFConversionInput&, const QString& temporaryPath, const CancelToken& cancel) {
                started = true;
                while (hold && !cancel.isCancelled())
                    QThread::msleep(5);
                // Placed before the write, so a run cancelled while held leaves no file behind.
                throwIfCancelled(cancel);
                if (!pdfSamples::writeDocument(pdfSamples::numberedDocument(3), temporaryPath))
                    throw VaraVadidEdodError::conversionFailed(QStringLiteral("write"));
                return std::optional<QString>();
            });
        // Counting the pages serves as the check: a file that cannot be counted fails the
        // conversion, and the count ends up in the success message.
        backend->validateGeneratedPDF = [](const QString& path, const std::optional<QString>&) {
            const std::optional<int> pages = countPdfPages(path);
            if (!pages)
                throw VaraVadidEdodError::conversionFailed(QStringLiteral("not a PDF"));
            return GeneratedPDFMeasure{*pages, QFileInfo(path).size()};
        };
        setDocumentConversionBackend(backend);
    }
};

class ConvertToPDFSheetTest : public test::LayoutSheetTest {
protected:
    void SetUp() override
    {
        LayoutSheetTest::SetUp();
        backend.install();
        // Answers yes for any archive entry, so a .docx consisting of four header bytes already
        // counts as holding pictures.
        setArchiveEntryCheck([](const QByteArray&, const QString&) { return true; });
        model = std::make_unique<ConvertToPDFSheetModel>(*history, *jobs);
        test::writeBytes(path(QStringLiteral("notes.txt")), "Shopping\nMilk\n");
    }
    void TearDown() override
    {
        // The model goes first, which cancels its run, and the backend is removed last, after the
        // base class has cleaned up. A renderer still at work would otherwise use a backend that
        // is gone.
        model.reset();
        LayoutSheetTest::TearDown();
        setDocumentConversionBackend(nullptr);
    }
    // Returns whether the check came to an end, not whether the file was taken; callers look at
    // input() for that.
    bool accept(const QString& name)
    {
        model->acceptFile(url(name));
        return test::waitFor([&] { return !model->isCheckingInput(); });
    }

    StandInBackend backend;
    std::unique_ptr<ConvertToPDFSheetModel> model;
};

TEST_F(ConvertToPDFSheetTest, IntakeTakesOneConvertibleFileAndSaysWhyOthersAreRefused)
{
    EXPECT_EQ(model->statusText(), QStringLiteral("1 file at a time"));
    model->dropFiles({url(QStringLiteral("notes.txt")), url(QStringLiteral("other.txt"))});
    EXPECT_FALSE(model->input());
    EXPECT_EQ(model->validationMessage(), QStringLiteral("Choose one file at a time."));
    // An empty drop gets the same message as two files, since anything other than exactly one is
    // refused.
    model->dropFiles({});
    EXPECT_EQ(model->validationMessage(), QStringLiteral("Choose one file at a time."));

    // The length is passed because the first byte is zero, and a plain C string would end there.
    test::writeBytes(path(QStringLiteral("data.xyz")), QByteArray("\x00\x01\x02\xff\xfe", 5));
    ASSERT_TRUE(accept(QStringLiteral("data.xyz")));
    EXPECT_FALSE(model->input());
    EXPECT_EQ(model->validationMessage(), QStringLiteral("This file type isn't supported yet."));

    ASSERT_TRUE(accept(QStringLiteral("notes.txt")));
    ASSERT_TRUE(model->input());
    EXPECT_FALSE(model->validationMessage());
    EXPECT_TRUE(model->isReady());
    EXPECT_EQ(model->statusText(), QStringLiteral("1 file ready"));

    // A document whose package holds pictures stays, blocked, with its reason.
    test::writeBytes(path(QStringLiteral("report.docx")), "PK\x03\x04");
    ASSERT_TRUE(accept(QStringLiteral("report.docx")));
    ASSERT_TRUE(model->input());
    EXPECT_TRUE(model->isBlocked());
    EXPECT_TRUE(model->input()->unavailableReason->contains(QStringLiteral("embedded images")));
    EXPECT_EQ(model->statusText(), QStringLiteral("File needs attention"));
    model->startRun();
    // A blocked file must not even open the save dialog.
    EXPECT_TRUE(chooser.requests().empty());

    model->clearFile();
    EXPECT_FALSE(model->input());
}

TEST_F(ConvertToPDFSheetTest, TheNewestFileWins)
{
    // The second file is accepted while the first may still be under check, so the first answer
    // can arrive late.
    model->acceptFile(url(QStringLiteral("missing.xyz")));
    model->acceptFile(url(QStringLiteral("notes.txt")));
    ASSERT_TRUE(test::waitFor([&] { return !model->isCheckingInput(); }));
    ASSERT_TRUE(model->input());
    EXPECT_EQ(model->input()->sourceURL, url(QStringLiteral("notes.txt")));
    // Lets any leftover check finish, then looks again: a late answer must not replace the newer
    // file.
    test::drainRuns(*jobs);
    EXPECT_EQ(model->input()->sourceURL, url(QStringLiteral("notes.txt")));
}

TEST_F(ConvertToPDFSheetTest, ConvertsWhereTheUserSavesStoresTheFolderAndRecordsTheFileName)
{
    // Points the stored folder at a place that does not exist, so the dialog has to fall back to
    // the default folder.
    Preferences::shared().setString(prefkeys::pdfOutputFolderPath, folder + QStringLiteral("/gone"));
    ASSERT_TRUE(accept(QStringLiteral("notes.txt")));
    const QString destination = output + QStringLiteral("/notes.pdf");
    // The answer is queued before the run starts, because startRun asks for the destination
    // straight away.
    chooser.enqueue({destination});
    model->startRun();
    ASSERT_EQ(chooser.requests().size(), 1u);
    const ChooserRequest& request = chooser.requests().front();
    EXPECT_EQ(request.suggestedName, QStringLiteral("notes.pdf"));
    EXPECT_EQ(request.defaultSuffix, QStringLiteral("pdf"));
    EXPECT_EQ(request.acceptLabel, QStringLiteral("Convert"));
    EXPECT_EQ(request.startFolder, pdfOutput::defaultOutputFolderPath()); // the stored folder is gone
    EXPECT_EQ(model->phase(), VaraVadidEdodPhase::running(0.28, QStringLiteral("Converting Plain text locally…")));
    ASSERT_TRUE(settle(*model));
    const VaraVadidEdodSuccess* done = success(*model);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->message, QStringLiteral("Converted notes.txt to a 3-page PDF."));
    EXPECT_EQ(done->resultSizeBytes, QFileInfo(destination).size());
    EXPECT_FALSE(done->originalSizeBytes);
    EXPECT_EQ(countPdfPages(destination), 3);
    // What is stored is the folder of the chosen file, and it replaces the missing one set at the
    // start.
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::pdfOutputFolderPath), output);
    ASSERT_EQ(history->records().size(), 1);
    EXPECT_EQ(history->records().first().inputNames, QStringList{QStringLiteral("notes.txt")});
}

TEST_F(ConvertToPDFSheetTest, TheSourceItselfIsNeverTheDestination)
{
    ASSERT_TRUE(accept(QStringLiteral("notes.txt")));
    // The extra "/./" makes the text differ from the source's path while naming the same file, so
    // comparing plain strings would miss it. It is caught before any run starts.
    chooser.enqueue({folder + QStringLiteral("/./notes.txt")});
    model->startRun();
    EXPECT_TRUE(model->isConfiguring());
    EXPECT_EQ(model->validationMessage(),
              QStringLiteral("Choose a different filename so the source file is never overwritten."));

    // Through a symbolic link the conversion refuses it.
    const QString link = output + QStringLiteral("/link.pdf");
    // The link's own path differs from the source, so the run does begin and then ends as a failed
    // conversion. The source is read back to prove that nothing was written through the link.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("notes.txt")), link));
    chooser.enqueue({link});
    model->startRun();
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(model->failureError());
    EXPECT_EQ(model->failureError()->kind(), VaraVadidEdodError::Kind::conversionFailed);
    QFile source(path(QStringLiteral("notes.txt")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(source.readAll(), QByteArray("Shopping\nMilk\n"));
    EXPECT_TRUE(history->records().isEmpty());
    EXPECT_FALSE(Preferences::shared().stringValue(prefkeys::pdfOutputFolderPath));
}

TEST_F(ConvertToPDFSheetTest, ACancelledConversionShowsStoresAndRecordsNothing)
{
    ASSERT_TRUE(accept(QStringLiteral("notes.txt")));
    backend.hold = true;
    chooser.enqueue({output + QStringLiteral("/notes.pdf")});
    model->startRun();
    // Waits until the renderer is inside its holding loop, so that the cancellation is sure to hit
    // a conversion under way.
    ASSERT_TRUE(test::waitFor([&] { return backend.started.load(); }));
    model.reset(); // closing the sheet cancels its run
    test::drainRuns(*jobs);
    EXPECT_TRUE(history->records().isEmpty());
    EXPECT_FALSE(Preferences::shared().stringValue(prefkeys::pdfOutputFolderPath));
    EXPECT_TRUE(outputs().isEmpty());
}

TEST_F(ConvertToPDFSheetTest, AnImageConvertsWithTheCoreWriter)
{
    ASSERT_TRUE(pdfSamples::writeSamplePng(path(QStringLiteral("photo.png")), 300, 200));
    ASSERT_TRUE(accept(QStringLiteral("photo.png")));
    // The test backend registers a renderer for plain text only, so this conversion takes a
    // different path. The sample picture gives one page, not the three that the backend writes.
    EXPECT_EQ(model->input()->type, PDFConversionType::image);
    chooser.enqueue({output + QStringLiteral("/photo.pdf")});
    model->startRun();
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(success(*model));
    EXPECT_EQ(success(*model)->message, QStringLiteral("Converted photo.png to a 1-page PDF."));
}

} // namespace
