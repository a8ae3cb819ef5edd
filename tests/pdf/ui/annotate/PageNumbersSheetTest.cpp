/*
 * Checks the page numbers sheet from loading a PDF to the written file, first through its model
 * and at the end through its widget. A test loads a sample, sets the options, starts a run and
 * waits until the phase is no longer `running`; then it reads the outcome held in the phase, the
 * output file and the history record. The run is a job that can outlive the model, so closing the
 * sheet and shutting the service down in the middle of a run have tests of their own.
 */
#include "pdf/core/PdfDocument.h"
#include "pdf/ui/annotate/FMWPageNumbersSheetModel.h"
#include "platform/Workspace.h"

#include "AnnotateTestSupport.h"

#include <QFileInfo>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

class PageNumbersSheetTest : public annotateTest::SheetFixture {
protected:
    // True for every phase but `running`, a failure and the untouched form included. Call it after
    // addPageNumbers(), and check afterwards which outcome the phase holds.
    bool finished(FMWPageNumbersSheetModel& model)
    {
        return test::waitFor([&] { return !std::holds_alternative<VaraVadidEdodPhase::Running>(model.phase().value); },
                             20000);
    }
};

TEST_F(PageNumbersSheetTest, NeedsAnOpenDocumentAndKeepsTheStartInRange)
{
    FMWPageNumbersSheetModel model(*history, *jobs, outputs);
    EXPECT_FALSE(model.canRun());
    model.addPageNumbers(); // nothing happens without a document
    EXPECT_TRUE(std::holds_alternative<VaraVadidEdodPhase::Configuring>(model.phase().value));

    // A locked file counts as no open document: load() gives false and the sheet cannot run.
    const QString locked = writePdf(u"Locked.pdf"_s, {pdfSamples::PageSpec{}}, u"pw"_s);
    EXPECT_FALSE(load(model.loader(), locked));
    EXPECT_TRUE(model.loader().isLocked());
    EXPECT_FALSE(model.canRun());

    // The start is held between 1 and 9999: 0 and -5 become 1, 10000 becomes 9999, and 42 stays as
    // it is.
    for (auto [written, kept] : {std::pair{0, 1}, {-5, 1}, {10000, 9999}, {42, 42}}) {
        model.setStartAt(written);
        EXPECT_EQ(model.startAt(), kept) << written;
    }
    EXPECT_EQ(FMWPageNumbersSheetModel::startLabel(12), u"Start at page: 12"_s);
    EXPECT_EQ(FMWPageNumbersSheetModel::cornerLabel(VaraVadidEdodCorner::bottomCenter), u"Bottom Center"_s);
    EXPECT_EQ(FMWPageNumbersSheetModel::cornerLabel(VaraVadidEdodCorner::topRight), u"Top Right"_s);
}

TEST_F(PageNumbersSheetTest, NumbersEveryPageUnderAFreeNameAndRecordsTheRun)
{
    const QString source = writePdf(u"Report.pdf"_s, 3);
    // With the plain name and the one ending in 2 both taken, the run has to move on to
    // `Report-numbered 3.pdf` and leave these two files alone.
    for (const QString& taken : {u"Report-numbered.pdf"_s, u"Report-numbered 2.pdf"_s}) {
        QFile file(outputs + u'/' + taken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    FMWPageNumbersSheetModel model(*history, *jobs, outputs);
    ASSERT_TRUE(load(model.loader(), source));
    model.setStartAt(5);
    model.setPosition(VaraVadidEdodCorner::topRight);
    model.addPageNumbers();
    // The phase changes before addPageNumbers() returns; otherwise finished() would take the form
    // itself for the end of the run.
    ASSERT_TRUE(std::holds_alternative<VaraVadidEdodPhase::Running>(model.phase().value));
    ASSERT_TRUE(finished(model));
    // Points into the model's own phase, so it is read before runAgain() below replaces that
    // phase.
    const auto* success = std::get_if<VaraVadidEdodSuccess>(&model.phase().value);
    ASSERT_TRUE(success);
    const QString output = outputs + u"/Report-numbered 3.pdf"_s;
    EXPECT_EQ(success->outputURLs, QList<QUrl>{QUrl::fromLocalFile(output)});
    EXPECT_EQ(success->message, u"Added page numbers."_s);
    EXPECT_TRUE(qpdfCheck(output));
    const QString text = pdfText(output);
    // Three pages counted from 5 carry 5, 6 and 7.
    for (const QString& number : {u"5"_s, u"6"_s, u"7"_s})
        EXPECT_TRUE(text.contains(number)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"\n8\n"_s));
    ASSERT_EQ(history->records().size(), 1);
    EXPECT_EQ(history->records().first().inputNames, QStringList{u"Report"_s});
    EXPECT_EQ(history->records().first().outputURL, QUrl::fromLocalFile(output));
    // No partial file is left beside the output.
    EXPECT_EQ(outputFiles().size(), 3);

    // Run Again lets go of the document but keeps the start number and the corner for the next
    // one.
    model.runAgain();
    EXPECT_FALSE(model.loader().hasDocument());
    EXPECT_EQ(model.startAt(), 5);
    EXPECT_EQ(model.position(), VaraVadidEdodCorner::topRight);
}

TEST_F(PageNumbersSheetTest, ABlankNameBecomesDocumentAndAFailureKeepsTheSheet)
{
    // The base name is three blanks, which would leave nothing to name the output after. The model
    // falls back to `document`, and the output becomes `document-numbered.pdf`.
    const QString source = writePdf(u"   .pdf"_s, 1);
    FMWPageNumbersSheetModel model(*history, *jobs, outputs);
    ASSERT_TRUE(load(model.loader(), source));
    EXPECT_EQ(model.baseName(), u"document"_s);
    model.addPageNumbers();
    ASSERT_TRUE(finished(model));
    EXPECT_TRUE(QFileInfo::exists(outputs + u"/document-numbered.pdf"_s));

    // A folder that is gone ends on the failure card; the report names the file with its extension.
    const QString report = writePdf(u"Report.pdf"_s, 2);
    ASSERT_TRUE(load(model.loader(), report));
    // Set before tryAgain() and read again after the failure, to show that going back to the form
    // does not reset it.
    model.setStartAt(3);
    model.tryAgain();
    model.setOutputFolder(folder + u"/gone"_s);
    model.addPageNumbers();
    ASSERT_TRUE(finished(model));
    const auto* failure = std::get_if<VaraVadidEdodPhase::Failure>(&model.phase().value);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error.message(), u"Choose an existing output folder and try again."_s);
    // This is still the record of the first run; the failed one adds none.
    EXPECT_EQ(history->records().size(), 1);
    model.copyReport();
    EXPECT_TRUE(clipboard::text().contains(u"Files: Report.pdf"_s)) << clipboard::text().toStdString();
    EXPECT_TRUE(clipboard::text().contains(u"Tool: Page Numbers"_s));
    model.tryAgain();
    EXPECT_TRUE(model.loader().hasDocument());
    EXPECT_EQ(model.startAt(), 3);
}

// The sheet holds no model of its document: each run, a second one after Try Again too, reads the file as it is
// then, also when it has changed since it was added.
TEST_F(PageNumbersSheetTest, EachRunReadsTheFileAsItIsThen)
{
    const QString source = writePdf(u"Report.pdf"_s, 2);
    FMWPageNumbersSheetModel model(*history, *jobs, outputs);
    ASSERT_TRUE(load(model.loader(), source));
    model.setOutputFolder(folder + u"/gone"_s);
    model.addPageNumbers();
    EXPECT_TRUE(model.loader().hasDocument());
    ASSERT_TRUE(finished(model));
    ASSERT_TRUE(std::holds_alternative<VaraVadidEdodPhase::Failure>(model.phase().value));
    model.tryAgain();
    model.setOutputFolder(outputs);
    model.addPageNumbers();
    ASSERT_TRUE(finished(model));
    ASSERT_TRUE(std::holds_alternative<VaraVadidEdodSuccess>(model.phase().value));
    EXPECT_EQ(countPdfPages(outputs + u"/Report-numbered.pdf"_s, {}), 2);

    // The file gets two more pages while the sheet shows it: the run numbers all four.
    const QString changing = writePdf(u"Changing.pdf"_s, 2);
    FMWPageNumbersSheetModel second(*history, *jobs, outputs);
    ASSERT_TRUE(load(second.loader(), changing));
    // Overwrites the same path after the loader has opened the two-page file. A run that relied on
    // what was loaded would write 2 pages, so the 4 counted below show that it read the file anew.
    ASSERT_EQ(writePdf(u"Changing.pdf"_s, 4), changing);
    second.addPageNumbers();
    ASSERT_TRUE(finished(second));
    ASSERT_TRUE(std::holds_alternative<VaraVadidEdodSuccess>(second.phase().value));
    EXPECT_EQ(countPdfPages(outputs + u"/Changing-numbered.pdf"_s, {}), 4);
}

TEST_F(PageNumbersSheetTest, ClosingTheSheetDuringARunStillWritesAndRecords)
{
    const QString source = writePdf(u"Brief.pdf"_s, 2);
    auto model = std::make_unique<FMWPageNumbersSheetModel>(*history, *jobs, outputs);
    ASSERT_TRUE(load(model->loader(), source));
    model->addPageNumbers();
    model.reset();
    // With the model gone there is no phase to wait for, so the record in the history marks the
    // end of the run.
    ASSERT_TRUE(test::waitFor([&] { return history->records().size() == 1; }, 20000));
    EXPECT_TRUE(QFileInfo::exists(outputs + u"/Brief-numbered.pdf"_s));
}

TEST_F(PageNumbersSheetTest, QuittingDuringARunWaitsForItAndHandsNothingBack)
{
    // 300 pages make it likely that the run is still at work when shutDown() comes; the checks
    // below hold in either case.
    const QString source = writePdf(u"Long.pdf"_s, 300);
    FMWPageNumbersSheetModel model(*history, *jobs, outputs);
    ASSERT_TRUE(load(model.loader(), source));
    model.addPageNumbers();
    jobs->shutDown(); // what quitting runs
    // No thread is active any more, so shutDown() waits for the run and does not merely ask it to
    // stop.
    EXPECT_EQ(jobs->pool()->activeThreadCount(), 0);
    // The run has ended (cancelled, or done if it was quicker): no temporary file is left beside the outputs.
    for (const QString& name : outputFiles())
        EXPECT_EQ(name, u"Long-numbered.pdf"_s);
    // The condition is never true, so this waits out its whole limit and gives a result still on
    // its way the time to arrive. None may: the phase stays `running` and the history empty.
    test::waitFor([] { return false; }, 200);
    EXPECT_TRUE(std::holds_alternative<VaraVadidEdodPhase::Running>(model.phase().value));
    EXPECT_TRUE(history->records().isEmpty());
}

} // namespace

#include "pdf/ui/annotate/FMWPageNumbersSheet.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/FMWSheetContainer.h"

#include <QSpinBox>

namespace {

TEST_F(PageNumbersSheetTest, TheSheetShowsItsOptionsOnlyForAnOpenDocument)
{
    bool dismissed = false;
    FMWPageNumbersSheet sheet([&] { dismissed = true; }, *history, *jobs, outputs);
    // isVisible() is true only when the parents are shown as well, so without this the options
    // would count as invisible even with a document.
    sheet.show();
    EXPECT_FALSE(sheet.options()->isVisible());
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    ASSERT_TRUE(load(sheet.model().loader(), writePdf(u"Three.pdf"_s, 3)));
    EXPECT_TRUE(sheet.options()->isVisible());
    EXPECT_TRUE(sheet.addButton()->isEnabled());
    ASSERT_EQ(sheet.cornerRows().size(), 3);
    sheet.cornerRows()[1]->click();
    EXPECT_EQ(sheet.model().position(), VaraVadidEdodCorner::bottomRight);
    EXPECT_TRUE(sheet.cornerRows()[1]->isSelected());
    EXPECT_FALSE(sheet.cornerRows()[0]->isSelected());
    // The stepper is held to the same upper limit as the model, so 12000 ends up as 9999.
    sheet.startStepper()->setValue(12000);
    EXPECT_EQ(sheet.model().startAt(), 9999);
    sheet.addButton()->click();
    ASSERT_TRUE(finished(sheet.model()));
    EXPECT_TRUE(std::holds_alternative<VaraVadidEdodSuccess>(sheet.container()->phase().value));
    // Only the start is limited, not the numbers that follow: the third page carries 9999 + 2 =
    // 10001.
    EXPECT_TRUE(pdfText(outputs + u"/Three-numbered.pdf"_s).contains(u"10001"_s));
}

} // namespace
