/*
 * Tests the sheet that copies selected pages of one PDF into a new file. Loading a file creates
 * the editor state with every page selected, the selection decides the hint and whether a run may
 * start, and a run reads the source from disk again and writes under a free name. A success adds
 * one history record, while a failure or a cancelled run leaves neither file nor record. Going
 * back with Try Again keeps the file and the selection, and Run Again drops them.
 */
#include "PageToolTestSupport.h"

#include "pdf/core/FMWEditorOperationController.h"
#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/ui/pages/ExtractPagesSheetModel.h"
#include "platform/Workspace.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace tolvane;
using namespace tolvane::test;
using namespace Qt::StringLiterals;

namespace {

class ExtractPages : public PageToolTest {
protected:
    // Each model shares the fixture's history, job service and renderer, so these must outlive it,
    // and writes to the test's own folder.
    std::unique_ptr<ExtractPagesSheetModel> make()
    {
        auto model = std::make_unique<ExtractPagesSheetModel>(*history, *jobs, renderer);
        model->setOutputFolder(out);
        return model;
    }
};

} // namespace

TEST_F(ExtractPages, NewFileSelectsEveryPageAndTheHintFollowsTheSelection)
{
    auto model = make();
    // There is no editor until a document is loaded, so everything that depends on one is checked
    // after the load.
    EXPECT_FALSE(model->hasEditor());
    EXPECT_FALSE(model->canRun());
    ASSERT_TRUE(load(model->loader(), numbered(12, u"report.pdf"_s)));
    ASSERT_TRUE(model->hasEditor());
    EXPECT_EQ(model->chipText(), u"12 of 12 pages"_s);
    EXPECT_EQ(model->hintText(), u"Selected pages: 1–12"_s);
    EXPECT_FALSE(model->hintIsWarning());
    EXPECT_TRUE(model->canRun());

    model->selection().setSelected({});
    EXPECT_EQ(model->chipText(), u"0 of 12 pages"_s);
    EXPECT_EQ(model->hintText(), u"Select at least one page to export."_s);
    EXPECT_TRUE(model->hintIsWarning());
    EXPECT_FALSE(model->canRun());
    // The call is guarded by the model itself and not just by a disabled button, so the phase
    // stays at configuring.
    model->startRun(); // does nothing
    EXPECT_TRUE(model->isConfiguring());
}

TEST_F(ExtractPages, SameFileKeepsTheSetUpAnotherFileStartsAfresh)
{
    auto model = make();
    const QString report = numbered(12, u"report.pdf"_s);
    ASSERT_TRUE(load(model->loader(), report));
    // A click without modifiers replaces the selection, so the twelve pages selected on loading
    // shrink to index 4 alone.
    model->selection().click(4, 0);
    model->setRangeText(u"1-2"_s);
    model->setPreviewZoom(2.0);

    ASSERT_TRUE(load(model->loader(), report)); // "Change PDF" with the same file
    EXPECT_EQ(model->selection().selected(), QSet<int>{4});
    EXPECT_EQ(model->previewZoom(), 2.0);

    ASSERT_TRUE(load(model->loader(), numbered(5, u"other.pdf"_s)));
    // Had the old set-up been kept, only index 4 would be selected here. A different file selects
    // all its five pages again and also resets the range text and the zoom.
    EXPECT_EQ(model->selection().selected().size(), 5);
    EXPECT_EQ(model->rangeText(), QString());
    EXPECT_EQ(model->previewZoom(), 1.0);

    // The zoom keeps to 0.5 … 3.0.
    model->setPreviewZoom(9);
    EXPECT_EQ(model->previewZoom(), 3.0);
    model->setPreviewZoom(0.1);
    EXPECT_EQ(model->previewZoom(), 0.5);

    model->clearFile();
    EXPECT_FALSE(model->hasEditor());
    EXPECT_EQ(model->selection().pageCount(), 0);
    EXPECT_TRUE(model->loader().fileURL().isEmpty());
}

TEST_F(ExtractPages, ExportsInAscendingOrderAndRecordsTheRun)
{
    auto model = make();
    ASSERT_TRUE(load(model->loader(), numbered(6, u"report.pdf"_s)));
    model->selection().setSelected({});
    // The command modifier adds each page to the selection instead of replacing it. The clicks go
    // 5, 1, 3 so that click order and page order differ.
    for (int page : {4, 0, 2}) // pages 5, 1 and 3, in that order
        model->selection().click(page, kEditorCommandModifier);
    model->startRun();
    EXPECT_TRUE(model->isRunning());
    ASSERT_TRUE(settle(*model));
    ASSERT_EQ(model->outputURLs().size(), 1);
    const QString written = model->outputURLs().first().toLocalFile();
    EXPECT_EQ(written, out + u"/report-extracted.pdf"_s);
    EXPECT_EQ(std::get<VaraVadidEdodSuccess>(model->phase().value).message, u"Saved 3 pages to a new PDF."_s);
    EXPECT_EQ(countPdfPages(written), 3);
    // The page order can be read only where pdftotext is installed. Without it the test still
    // checks the name, the message and the page count.
    if (haveProgram(u"pdftotext"_s)) {
        EXPECT_EQ(texts(written), (QStringList{u"Page 1"_s, u"Page 3"_s, u"Page 5"_s}));
    }

    ASSERT_EQ(history->records().size(), 1);
    const VaraVadidEdodHistoryRecord& record = history->records().first();
    EXPECT_EQ(record.toolRawValue, u"extractPages"_s);
    EXPECT_EQ(record.toolTitle, u"Extract Pages"_s);
    // The record holds the input's name without its extension, whereas the failure report further
    // down names the file in full.
    EXPECT_EQ(record.inputNames, QStringList{u"report"_s});
    EXPECT_EQ(record.outputURL, QUrl::fromLocalFile(written));

    // Try Again keeps everything; Run Again drops the file.
    model->tryAgain();
    EXPECT_EQ(model->selection().selected(), (QSet<int>{0, 2, 4}));
    model->selection().setSelected({1});
    model->startRun();
    ASSERT_TRUE(settle(*model));
    // The earlier output still exists, so the second run takes the next free name. Asking for
    // value(0) gives an empty URL on an empty list, where first() would not be allowed.
    EXPECT_EQ(model->outputURLs().value(0).toLocalFile(), out + u"/report-extracted 2.pdf"_s);
    EXPECT_EQ(std::get<VaraVadidEdodSuccess>(model->phase().value).message, u"Saved 1 pages to a new PDF."_s);
    model->runAgain();
    EXPECT_TRUE(model->isConfiguring());
    EXPECT_FALSE(model->hasEditor());
}

TEST_F(ExtractPages, NamesGoAroundTakenFilesAndFoldersAndBlankBases)
{
    auto model = make();
    // The base name is two spaces, which counts as blank, so "document" stands in for it in both
    // the output name and the record.
    ASSERT_TRUE(load(model->loader(), numbered(2, u"  .pdf"_s)));
    QFile(out + u"/document-extracted.pdf"_s).open(QIODevice::WriteOnly);
    // A folder blocks a name just as a file does. With the plain name and number 2 taken, the run
    // has to settle on 3.
    QDir(out).mkdir(u"document-extracted 2.pdf"_s);
    model->startRun();
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(model->outputURLs().value(0).toLocalFile(), out + u"/document-extracted 3.pdf"_s);
    EXPECT_EQ(history->records().first().inputNames, QStringList{u"document"_s});
}

TEST_F(ExtractPages, LockedFileIsOpenedAgainWithItsPassword)
{
    auto model = make();
    ASSERT_TRUE(load(model->loader(), input(u"encrypted.pdf"_s), kFixturePassword));
    EXPECT_EQ(model->selection().selected().size(), 3);
    // The password stays with the thumbnail source because the file is opened again after loading,
    // for previews as well as for the run.
    EXPECT_EQ(model->thumbnailSource().password, kFixturePassword);
    model->startRun();
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(countPdfPages(model->outputURLs().value(0).toLocalFile()), 3); // written without a password
}

TEST_F(ExtractPages, SourceShortenedOnDiskFailsAndTheReportNamesTheFile)
{
    auto model = make();
    const QString report = numbered(6, u"report.pdf"_s);
    ASSERT_TRUE(load(model->loader(), report));
    model->selection().setSelected({5});
    // The model has already loaded six pages and still has index 5 selected. The run opens the
    // file as it is now, with indices 0 to 2 only, so the selection no longer fits.
    ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::numberedDocument(3), report)); // replaced, shorter
    model->startRun();
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(model->failureError());
    EXPECT_EQ(model->failureError()->kind(), VaraVadidEdodError::Kind::invalidPageRange);
    EXPECT_TRUE(outputs().isEmpty());
    EXPECT_TRUE(history->records().isEmpty());

    // The report goes to the clipboard, so the test reads it back from there. It must be copied
    // before Try Again, which leaves the failed phase.
    model->copyReport();
    const QString report_ = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(report_.contains(u"Tool: Extract Pages"_s)) << report_.toStdString();
    EXPECT_TRUE(report_.contains(u"Files: report.pdf"_s)) << report_.toStdString();
    EXPECT_TRUE(report_.contains(u"Message: Check the page numbers and try again."_s)) << report_.toStdString();

    // Try Again keeps the file and the selection.
    model->tryAgain();
    EXPECT_TRUE(model->isConfiguring());
    EXPECT_EQ(model->selection().selected(), QSet<int>{5});

    QFile::remove(report); // now gone
    model->startRun();
    ASSERT_TRUE(settle(*model));
    // A source that has disappeared gives the same error kind as one that can't be read as a PDF.
    EXPECT_EQ(model->failureError()->kind(), VaraVadidEdodError::Kind::damagedPDF);
}

TEST_F(ExtractPages, CancelAndCloseLeaveNothingBehind)
{
    // A large input makes it likely that the cancel arrives while the run is still working.
    // Neither block relies on that, and both accept a run that finished first.
    const QString big = input(u"numbered-120.pdf"_s);
    {
        auto model = make();
        ASSERT_TRUE(load(model->loader(), big));
        model->startRun();
        model->operation().cancel();
        ASSERT_TRUE(settle(*model));
        if (model->failureError()) { // the run may have finished before the cancel reached it
            EXPECT_EQ(model->failureError()->kind(), VaraVadidEdodError::Kind::unknown);
            EXPECT_EQ(model->failureError()->text(), u"The operation was cancelled."_s);
            EXPECT_TRUE(outputs().isEmpty());
            EXPECT_TRUE(history->records().isEmpty());
        }
    }
    // If the first run won the race, its file and record are still there. Both are removed so that
    // the count at the end covers the second run alone.
    for (const QString& name : outputs())
        QFile::remove(out + QLatin1Char('/') + name);
    history->clear();
    {
        auto model = make();
        ASSERT_TRUE(load(model->loader(), big));
        model->startRun();
        model->cancelWork();
        model.reset(); // the sheet closed during the run
    }
    // The model is gone, so its phase can't be watched any more. The job service outlives it and
    // tells when the run has let go of its files.
    ASSERT_TRUE(waitFor([this] { return jobs->runsInFlight() == 0; }, 30000));
    // Either the run was stopped (nothing written) or it had already finished (its file is recorded).
    for (const QString& name : outputs())
        EXPECT_FALSE(name.endsWith(u".partial"_s)) << name.toStdString();
    // Files and records must agree: none of either after a cancel, one of each after a finished
    // run.
    EXPECT_EQ(outputs().size(), history->records().size());
}

TEST_F(ExtractPages, RevealShowsTheOutput)
{
    QString revealed;
    // The handlers are shared by the whole program and this one captures a local variable, so the
    // previous ones are put back before the test returns.
    const auto previous = workspace::setHandlers({{}, [&](const QString& path) { revealed = path; }});
    auto model = make();
    model->revealOutput(QUrl::fromLocalFile(out + u"/x.pdf"_s));
    EXPECT_EQ(revealed, out + u"/x.pdf"_s);
    workspace::setHandlers(previous);
}
