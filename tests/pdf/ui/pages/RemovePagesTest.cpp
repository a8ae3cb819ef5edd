/*
 * Deletes marked pages from a PDF and checks the written file, the history and what happens to the
 * marks afterwards. Marks are zero-based page indexes that belong to the file in the model's
 * loader, so a file is loaded before any page is marked. A run compares the file on disk with what
 * was loaded, and a success leaves one new file and one history record. The failing runs here
 * leave neither.
 */
#include "PageToolTestSupport.h"

#include "pdf/ui/pages/RemovePagesSheetModel.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace tolvane;
using namespace tolvane::test;
using namespace Qt::StringLiterals;

namespace {

class RemovePages : public PageToolTest {
protected:
    std::unique_ptr<RemovePagesSheetModel> make()
    {
        auto model = std::make_unique<RemovePagesSheetModel>(*history, *jobs);
        model->setOutputFolder(out);
        return model;
    }
};

} // namespace

TEST_F(RemovePages, MarksAreClicksAndTheRunWritesTheOtherPages)
{
    auto model = make();
    ASSERT_TRUE(load(model->loader(), numbered(10, u"report.pdf"_s)));
    EXPECT_EQ(model->countText(), u"0 of 10 pages selected to delete"_s);
    EXPECT_FALSE(model->canRun());

    // Indexes 1 and 4 are pages 2 and 5, the two that are missing from the extracted text below.
    model->toggle(1);
    model->toggle(4);
    model->toggle(7);
    model->toggle(7); // unmarked again
    EXPECT_EQ(model->countText(), u"2 of 10 pages selected to delete"_s);
    model->startRun();
    ASSERT_TRUE(settle(*model));
    const QString written = model->outputURLs().value(0).toLocalFile();
    EXPECT_EQ(written, out + u"/report-pages-removed.pdf"_s);
    EXPECT_EQ(std::get<VaraVadidEdodSuccess>(model->phase().value).message, u"Removed 2 pages."_s);
    EXPECT_EQ(countPdfPages(written), 8);
    if (haveProgram(u"pdftotext"_s)) {
        EXPECT_EQ(texts(written).join(u' '), u"Page 1 Page 3 Page 4 Page 6 Page 7 Page 8 Page 9 Page 10"_s);
    }
    ASSERT_EQ(history->records().size(), 1);
    EXPECT_EQ(history->records().first().toolRawValue, u"removePages"_s);
    EXPECT_EQ(history->records().first().inputNames, QStringList{u"report"_s});

    // Try Again keeps file and marks; the rerun gets " 2".
    model->tryAgain();
    EXPECT_EQ(model->selected(), (QSet<int>{1, 4}));
    model->startRun();
    ASSERT_TRUE(settle(*model));
    // The first run's file is still in the folder, so the same name is counted up instead of being
    // overwritten.
    EXPECT_EQ(model->outputURLs().value(0).toLocalFile(), out + u"/report-pages-removed 2.pdf"_s);

    // Unlike tryAgain(), runAgain() starts over: both the marks and the loaded file are gone.
    model->runAgain();
    EXPECT_TRUE(model->selected().isEmpty());
    EXPECT_TRUE(model->loader().fileURL().isEmpty());
}

TEST_F(RemovePages, EveryPageMarkedOrAShortenedSourceFails)
{
    auto model = make();
    const QString report = numbered(3, u"report.pdf"_s);
    ASSERT_TRUE(load(model->loader(), report));
    // Marking all 3 pages would leave a PDF without pages. The run starts all the same and reports
    // it as a page number error.
    model->setSelected({0, 1, 2});
    model->startRun();
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(model->failureError());
    EXPECT_EQ(model->failureError()->message(), u"Check the page numbers and try again."_s);

    model->copyReport();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(u"Files: report.pdf"_s));

    // The file on disk lost a page since it was loaded: the marks would hit other pages.
    model->tryAgain();
    // Index 0 exists in the shortened file too, so the failure below comes from the changed page
    // count and not from a mark out of range.
    model->setSelected({0});
    // Overwrites the same path without loading it again, so the loader still knows 3 pages while
    // the disk has 2.
    ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::numberedDocument(2), report));
    model->startRun();
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(model->failureError());
    EXPECT_EQ(model->failureError()->kind(), VaraVadidEdodError::Kind::invalidPageRange);
    // Covers both failed runs above: neither left a file, not even a hidden one.
    EXPECT_TRUE(outputs().isEmpty());
    EXPECT_TRUE(history->records().isEmpty());
}

TEST_F(RemovePages, MarksBelongToOneFile)
{
    auto model = make();
    const QString report = numbered(10, u"report.pdf"_s);
    ASSERT_TRUE(load(model->loader(), report));
    model->setSelected({8, 9});
    ASSERT_TRUE(load(model->loader(), report)); // the same file again
    EXPECT_EQ(model->selected(), (QSet<int>{8, 9}));
    // This file has 10 pages as well, so marks 8 and 9 would still fit. They are dropped because
    // the file is another one.
    ASSERT_TRUE(load(model->loader(), numbered(10, u"other.pdf"_s)));
    EXPECT_TRUE(model->selected().isEmpty());
    model->setSelected({3});
    model->loader().reset(); // the picker's remove button
    EXPECT_TRUE(model->selected().isEmpty());
}

TEST_F(RemovePages, UnlockedSourceAndARunThatOutlivesItsSheet)
{
    auto model = make();
    ASSERT_TRUE(load(model->loader(), input(u"encrypted.pdf"_s), kFixturePassword));
    model->setSelected({0});
    model->startRun();
    // The password was typed into the loader, which goes away with the model, so the run has to
    // carry all it needs by now.
    model.reset(); // closed: the run goes on, writes and records
    ASSERT_TRUE(waitFor([this] { return jobs->runsInFlight() == 0; }, 30000));
    EXPECT_EQ(outputs(), QStringList{u"encrypted-pages-removed.pdf"_s});
    // One of 3 pages is gone, and the count works without a password: the written copy is not
    // encrypted.
    EXPECT_EQ(countPdfPages(out + u"/encrypted-pages-removed.pdf"_s), 2);
    ASSERT_EQ(history->records().size(), 1);
    EXPECT_EQ(history->records().first().outputURL, QUrl::fromLocalFile(out + u"/encrypted-pages-removed.pdf"_s));
}

TEST_F(RemovePages, AnUnwritableFolderLeavesNothing)
{
    auto model = make();
    ASSERT_TRUE(load(model->loader(), numbered(4, u"report.pdf"_s)));
    const QString notAFolder = out + u"/plain-file"_s;
    // A regular file stands where the folder should be. This fails for root too, who could still
    // write to a folder marked read-only.
    QFile(notAFolder).open(QIODevice::WriteOnly);
    model->setOutputFolder(notAFolder);
    model->setSelected({0});
    model->startRun();
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(model->failureError());
    // The run names the folder as the cause before anything is written.
    EXPECT_EQ(model->failureError()->kind(), VaraVadidEdodError::Kind::conversionBlocked);
    EXPECT_EQ(outputs(), QStringList{u"plain-file"_s});
    EXPECT_TRUE(history->records().isEmpty());
}
