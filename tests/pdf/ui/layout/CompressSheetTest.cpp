/*
 * Checks the compress sheet's model against real files: it loads a PDF, starts a run, waits for it
 * to settle, then inspects the phase, the output folder and the history. A run needs an unlocked
 * document and an existing output folder, and a record is added only when a copy was written.
 * Unlike a conversion, a run that has begun is not cancelled when its model goes away.
 */
#include "pdf/core/PdfDocument.h"
#include "pdf/ui/layout/CompressSheetModel.h"

#include "LayoutTestSupport.h"

#include <QFile>

using namespace tolvane;

namespace {

class CompressSheetTest : public test::LayoutSheetTest {
protected:
    // A failed load is reported without stopping the test, so the model returned may hold no
    // document. For a locked file that is the expected state.
    std::unique_ptr<CompressSheetModel> loaded(const QString& file)
    {
        auto model = std::make_unique<CompressSheetModel>(*history, *jobs);
        model->setOutputFolder(output);
        EXPECT_TRUE(load(model->loader(), file));
        return model;
    }
};

TEST_F(CompressSheetTest, WritesAFreeNameReportsSizesAndRecordsTheBaseName)
{
    const QString source = writePdf(QStringLiteral("Annual Report.pdf"), pdfSamples::scannedDocument(2, 150));
    QDir().mkpath(output + QStringLiteral("/Annual Report-compressed.pdf")); // a folder takes the name too
    auto model = loaded(source);
    EXPECT_EQ(model->level(), CompressionLevel::balanced);
    ASSERT_TRUE(model->canRun());

    model->startRun();
    // The phase changes inside startRun itself, so it can be read before the event loop has
    // delivered any result.
    EXPECT_EQ(model->phase(), VaraVadidEdodPhase::running(0.3, QStringLiteral("Compressing PDF…")));
    ASSERT_TRUE(settle(*model));
    const VaraVadidEdodSuccess* done = success(*model);
    ASSERT_TRUE(done);
    const QString written = output + QStringLiteral("/Annual Report-compressed 2.pdf");
    EXPECT_EQ(done->outputURLs, QList<QUrl>{QUrl::fromLocalFile(written)});
    EXPECT_EQ(done->message, QStringLiteral("Compressed using the Balanced setting."));
    EXPECT_EQ(done->originalSizeBytes, QFileInfo(source).size());
    EXPECT_EQ(done->resultSizeBytes, QFileInfo(written).size());
    EXPECT_EQ(countPdfPages(written), 2);
    ASSERT_EQ(history->records().size(), 1);
    EXPECT_EQ(history->records().first().inputNames, QStringList{QStringLiteral("Annual Report")});
    EXPECT_EQ(history->records().first().toolRawValue, QStringLiteral("compress"));

    // Run Again empties the picker and keeps the level and the folder.
    model->setLevel(CompressionLevel::strong);
    model->runAgain();
    EXPECT_TRUE(model->isConfiguring());
    EXPECT_FALSE(model->loader().hasDocument());
    EXPECT_EQ(model->level(), CompressionLevel::strong);
    EXPECT_EQ(model->outputFolder(), output);
}

TEST_F(CompressSheetTest, NamesFromTheLastExtensionOnlyAndBlankNamesBecomeDocument)
{
    // Only the last extension is cut, so "a.b.pdf" keeps "a.b". The second name leaves nothing but
    // spaces once .pdf is gone, and "document" takes its place.
    for (const auto& [name, expected] :
         {std::pair{QStringLiteral("a.b.pdf"), QStringLiteral("a.b-compressed.pdf")},
          std::pair{QStringLiteral("  .pdf"), QStringLiteral("document-compressed.pdf")}}) {
        auto model = loaded(writePdf(name, pdfSamples::numberedDocument(1)));
        model->setLevel(CompressionLevel::strong);
        model->startRun();
        ASSERT_TRUE(settle(*model));
        ASSERT_TRUE(success(*model)) << name.toStdString();
        EXPECT_EQ(QFileInfo(success(*model)->outputURLs.first().toLocalFile()).fileName(), expected);
    }
}

TEST_F(CompressSheetTest, AFailedRunLeavesNothingAndRecordsNothing)
{
    auto model = loaded(writePdf(QStringLiteral("report.pdf"), pdfSamples::numberedDocument(2)));
    // This folder is never created, so the run fails on its destination and not on the document.
    model->setOutputFolder(output + QStringLiteral("/gone"));
    model->startRun();
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(model->failureError());
    // The folder's sentence, not advice about the compression level.
    EXPECT_EQ(model->failureError()->message(), QStringLiteral("Choose an existing output folder and try again."));
    EXPECT_TRUE(history->records().isEmpty());
    EXPECT_TRUE(outputs().isEmpty());
    // Trying again keeps the loaded document, whereas runAgain empties the picker.
    model->tryAgain();
    EXPECT_TRUE(model->isConfiguring());
    EXPECT_TRUE(model->loader().hasDocument());
}

TEST_F(CompressSheetTest, ALockedFileWaitsForItsPasswordAndTheCopyOpensWithoutIt)
{
    auto model = loaded(writePdf(QStringLiteral("locked.pdf"), pdfSamples::numberedDocument(2), QStringLiteral("pw")));
    EXPECT_TRUE(model->loader().isLocked());
    EXPECT_FALSE(model->canRun());
    // Starting while locked has no effect: the phase stays at configuring and no failure is shown.
    model->startRun();
    EXPECT_TRUE(model->isConfiguring());
    model->loader().setPassword(QStringLiteral("pw"));
    model->loader().unlock();
    // Unlocking happens asynchronously, so the document has to be awaited before the run can
    // start.
    ASSERT_TRUE(test::waitFor([&] { return model->loader().hasDocument(); }, 15000));
    model->startRun();
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(success(*model));
    // The pages are counted without giving a password, so getting 2 proves that the copy needs
    // none.
    EXPECT_EQ(countPdfPages(success(*model)->outputURLs.first().toLocalFile()), 2);
}

TEST_F(CompressSheetTest, ClosingDuringTheRunStillWritesAndRecordsTheCopy)
{
    auto model = loaded(writePdf(QStringLiteral("scan.pdf"), pdfSamples::scannedDocument(3, 150)));
    model->startRun();
    // With the model gone there is no phase to watch; the history record is the sign that the run
    // has finished.
    model.reset();
    ASSERT_TRUE(test::waitFor([&] { return history->records().size() == 1; }, 60000));
    EXPECT_EQ(outputs(), QStringList{QStringLiteral("scan-compressed.pdf")});
}

TEST(LayoutRuns, FileSizesThatCannotBeReadAreUnknown)
{
    EXPECT_EQ(layoutRuns::fileSize(QStringLiteral("/nonexistent/file.pdf")), std::nullopt);
    // A folder is treated like a missing file: its size is unknown, not zero.
    EXPECT_EQ(layoutRuns::fileSize(QDir::tempPath()), std::nullopt);
}

} // namespace
