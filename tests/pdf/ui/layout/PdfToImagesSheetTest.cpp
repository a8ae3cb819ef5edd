/*
 * Runs the sheet that exports PDF pages as image files, from loading a generated PDF to the files
 * and the history record it leaves. Each test loads a file, marks zero-based page indices, starts
 * a run and waits for the phase to leave running. Marks belong to the loaded file and go when it
 * does, while format and folder belong to the sheet. A run checks its pages before it writes and
 * goes on even when its model is destroyed.
 */
#include "pdf/ui/layout/PdfToImagesSheetModel.h"

#include "LayoutTestSupport.h"

#include <QImageReader>

using namespace tolvane;

namespace {

class PdfToImagesSheetTest : public test::LayoutSheetTest {
protected:
    // The output folder is set before anything can run, so images land in the test's own folder. A
    // failed load is reported with EXPECT because ASSERT can't be used in a function that returns
    // a value.
    std::unique_ptr<PdfToImagesSheetModel> loaded(const QString& file)
    {
        auto model = std::make_unique<PdfToImagesSheetModel>(*history, *jobs);
        model->setOutputFolder(output);
        EXPECT_TRUE(load(model->loader(), file));
        return model;
    }
};

TEST_F(PdfToImagesSheetTest, ExportsTheMarkedPagesInOrderAndNamesARerunApart)
{
    auto model = loaded(writePdf(QStringLiteral("Scan.pdf"), pdfSamples::numberedDocument(5)));
    EXPECT_EQ(model->countLine(), QStringLiteral("0 of 5 pages selected"));
    EXPECT_FALSE(model->canExport());
    // Marks are indices given in no order, so 2 and 0 come out as pages 1 and 3.
    model->setSelected({2, 0});
    model->setFormat(VaraVadidEdodImageFormat::jpg);
    EXPECT_EQ(model->countLine(), QStringLiteral("2 of 5 pages selected"));

    model->startRun();
    // The running phase is set inside startRun, so it can be compared before any waiting lets the
    // run report further.
    EXPECT_EQ(model->phase(), VaraVadidEdodPhase::running(0.3, QStringLiteral("Exporting pages…")));
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(success(*model));
    EXPECT_EQ(success(*model)->message, QStringLiteral("Exported 2 images."));
    EXPECT_EQ(outputs(), (QStringList{QStringLiteral("Scan-page-1.jpg"), QStringLiteral("Scan-page-3.jpg")}));
    // 150 dpi: a letter page is 1275 × 1650 pixels.
    EXPECT_EQ(QImageReader(output + QStringLiteral("/Scan-page-1.jpg")).size(), QSize(1275, 1650));
    // One run makes one record, however many images it wrote, and the record points at the first
    // of them.
    ASSERT_EQ(history->records().size(), 1);
    EXPECT_EQ(history->records().first().inputNames, QStringList{QStringLiteral("Scan")});
    EXPECT_EQ(history->records().first().outputURL, QUrl::fromLocalFile(output + QStringLiteral("/Scan-page-1.jpg")));

    model->tryAgain();
    model->startRun();
    ASSERT_TRUE(settle(*model));
    // The first run's files are kept: a taken name gets a number before the extension.
    EXPECT_TRUE(outputs().contains(QStringLiteral("Scan-page-1 2.jpg")));
    EXPECT_TRUE(outputs().contains(QStringLiteral("Scan-page-3 2.jpg")));

    // Run Again clears the file and the marks, keeps the format and the folder.
    model->runAgain();
    EXPECT_FALSE(model->loader().hasDocument());
    EXPECT_TRUE(model->selected().isEmpty());
    EXPECT_EQ(model->format(), VaraVadidEdodImageFormat::jpg);
}

TEST_F(PdfToImagesSheetTest, AnotherFileClearsTheMarksSoNoStrayPageFails)
{
    auto model = loaded(writePdf(QStringLiteral("ten.pdf"), pdfSamples::numberedDocument(10)));
    model->setSelected({0, 5, 9});
    model->loader().reset();
    EXPECT_TRUE(model->selected().isEmpty());
    // This mark is set with no file loaded, and index 1 would be valid in the next file. It still
    // has to go, so loading clears the marks instead of just dropping those out of range.
    model->setSelected({1});
    ASSERT_TRUE(load(model->loader(), writePdf(QStringLiteral("three.pdf"), pdfSamples::numberedDocument(3))));
    EXPECT_TRUE(model->selected().isEmpty());
    EXPECT_EQ(model->countLine(), QStringLiteral("0 of 3 pages selected"));
}

TEST_F(PdfToImagesSheetTest, APageOutsideTheDocumentFailsBeforeAnyImageIsWritten)
{
    auto model = loaded(writePdf(QStringLiteral("three.pdf"), pdfSamples::numberedDocument(3)));
    // The model takes index 7 for a three-page file without complaint, and the run is what rejects
    // it. Indices 0 and 1 are valid, yet they produce no image either.
    model->setSelected({0, 1, 7});
    model->startRun();
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(model->failureError());
    EXPECT_EQ(model->failureError()->kind(), VaraVadidEdodError::Kind::invalidPageRange);
    EXPECT_TRUE(outputs().isEmpty());
    EXPECT_TRUE(history->records().isEmpty());
    EXPECT_EQ(model->reportFileNames(), QStringList{QStringLiteral("three.pdf")});
}

TEST_F(PdfToImagesSheetTest, ClosingDuringTheRunStillWritesEveryImage)
{
    auto model = loaded(writePdf(QStringLiteral("doc.pdf"), pdfSamples::numberedDocument(4)));
    model->setSelected({0, 1, 2, 3});
    model->startRun();
    // The history and the job service belong to the fixture and outlive the model, so the run can
    // still finish and add its record.
    model.reset();
    ASSERT_TRUE(test::waitFor([&] { return history->records().size() == 1; }, 60000));
    // No further wait is needed, since the record is added only after the images are written.
    EXPECT_EQ(outputs().size(), 4);
}

} // namespace
