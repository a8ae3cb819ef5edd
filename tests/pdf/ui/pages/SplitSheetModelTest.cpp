/*
 * Takes the split sheet's model from loading a PDF through editing the plan to the written parts.
 * The plan is a set of boundaries, where boundary b lies between zero-based pages b − 1 and b, so
 * {2, 4} on five pages gives pages 1–2, 3–4 and 5. Split buttons, typed ranges, the every-N step
 * and divider drags all edit that one set. Group names and chip numbers follow from it, and the
 * names also depend on what is already in the output folder. Loading and splitting end
 * asynchronously, so the helpers open and finished poll the model before a test reads results.
 */
#include "pdf/ui/pages/SplitSheetModel.h"
#include "fixtures/PdfSampleBuilder.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/pages/FMWMergeSplitRun.h"
#include "platform/JobService.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

QStringList names(const QList<FMWSplitGroup>& groups)
{
    QStringList list;
    for (const FMWSplitGroup& group : groups)
        list.append(group.proposedFileName);
    return list;
}

// Inputs, outputs and history get a folder each, so a listing of the output folder shows nothing
// but what a run, or the test itself, put there.
class SplitSheetModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = test::makeTempFolder(u"SplitInputs"_s);
        output = test::makeTempFolder(u"SplitOutput"_s);
        support = test::makeTempFolder(u"SplitHistory"_s);
        // The callback reads the member support when it is called, so the fixture has to outlive
        // the store.
        history = std::make_unique<VaraVadidEdodHistoryStore>([this] { return support; });
        jobs = std::make_unique<JobService>();
        model = std::make_unique<SplitSheetModel>(*history, *jobs, nullptr, output);
    }
    // The model goes first, then the wait lets running jobs drain, so that they do not outlive the
    // job service and the history store. A test may already have dropped the model; resetting an
    // empty pointer does nothing.
    void TearDown() override
    {
        model.reset();
        test::waitFor([this] { return jobs->runsInFlight() == 0; }, 30000);
    }

    QString write(const QString& name, int pages, const QString& password = {})
    {
        const QString path = folder + u'/' + name;
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so do
        // not compile in a function that returns a string.
        EXPECT_TRUE(pdfSamples::writeDocument(pdfSamples::numberedDocument(pages), path, password));
        return path;
    }
    // True as soon as the loader has stopped opening, which includes a file still waiting for its
    // password. A test that needs the pages of such a file has to wait for hasDocument.
    bool open(const QString& path)
    {
        model->loadFile(QUrl::fromLocalFile(path));
        return test::waitFor([&] { return !model->loader().isOpening(); }, 20000);
    }
    // True in any phase but Running: success, failure, cancellation, or a run that never began.
    // Callers check the phase next to tell these apart.
    bool finished()
    {
        return test::waitFor([&] { return !std::holds_alternative<VaraVadidEdodPhase::Running>(model->phase().value); },
                             60000);
    }
    // Hidden files are listed too, so a leftover temporary file with a leading dot would also fail
    // the checks for an empty folder.
    QStringList outputs() const { return QDir(output).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    std::set<int> plan() const { return model->separators(); }

    // Members are destroyed in reverse order: the model, then the jobs and the history it was
    // given, and last the strings, one of which the history callback reads.
    QString folder, output, support;
    std::unique_ptr<VaraVadidEdodHistoryStore> history;
    std::unique_ptr<JobService> jobs;
    std::unique_ptr<SplitSheetModel> model;
};

TEST_F(SplitSheetModelTest, SetUpMakesEveryPageAFileAndAnotherFileResetsThePlan)
{
    EXPECT_TRUE(model->proposedGroups().isEmpty());
    EXPECT_FALSE(model->canSplit());
    ASSERT_TRUE(open(write(u"base.pdf"_s, 5)));
    // Five pages have the inner boundaries 1 to 4, and loading turns all of them on.
    EXPECT_EQ(plan(), (std::set<int>{1, 2, 3, 4}));
    EXPECT_EQ(names(model->proposedGroups()),
              (QStringList{u"base-page-1.pdf"_s, u"base-page-2.pdf"_s, u"base-page-3.pdf"_s, u"base-page-4.pdf"_s,
                           u"base-page-5.pdf"_s}));
    EXPECT_EQ(model->proposedFilesText(), u"5 proposed files"_s);
    EXPECT_TRUE(model->canSplit());
    model->removeAllSplitPoints();
    EXPECT_EQ(names(model->proposedGroups()), QStringList{u"base-pages-1-5.pdf"_s});
    EXPECT_EQ(model->proposedFilesText(), u"1 proposed file"_s);

    // These three settings are moved off their defaults so that the next load can be seen to put
    // them back.
    model->selectPage(3);
    model->setCustomRangeText(u"1-2; 3-4"_s);
    model->setPagesPerFile(2);
    ASSERT_TRUE(open(write(u"other.pdf"_s, 3)));
    EXPECT_EQ(plan(), (std::set<int>{1, 2}));
    EXPECT_EQ(model->selectedPage(), 0);
    EXPECT_EQ(model->pagesPerFile(), 1);
    EXPECT_TRUE(model->customRangeText().isEmpty());
    EXPECT_EQ(model->configuredFileURL(), QUrl::fromLocalFile(folder + u"/other.pdf"_s));
    EXPECT_EQ(model->proposedGroups().first().proposedFileName, u"other-page-1.pdf"_s);

    model->clearFile();
    EXPECT_TRUE(plan().empty());
    EXPECT_TRUE(model->proposedGroups().isEmpty());
    EXPECT_FALSE(model->loader().fileURL().isValid());
}

TEST_F(SplitSheetModelTest, SplitBeforeAndAfterOnlyInsertAndEveryNReplacesThePlan)
{
    ASSERT_TRUE(open(write(u"base.pdf"_s, 5)));
    model->removeAllSplitPoints();
    model->selectPage(2); // page 3
    // Page index 2 has boundary 2 in front of it and boundary 3 behind it. The second splitBefore
    // finds 2 already there and leaves it, where toggleSeparator would take it out.
    model->splitBefore();
    EXPECT_EQ(plan(), std::set<int>{2});
    model->splitBefore();
    EXPECT_EQ(plan(), std::set<int>{2});
    model->splitAfter();
    EXPECT_EQ(plan(), (std::set<int>{2, 3}));
    // The first page has no boundary before it and the last, index 4, none after it. The calls are
    // made although the buttons would be off, and they must leave the plan alone.
    model->selectPage(0);
    EXPECT_FALSE(model->canSplitBefore());
    model->splitBefore();
    model->selectPage(4);
    EXPECT_FALSE(model->canSplitAfter());
    model->splitAfter();
    EXPECT_EQ(plan(), (std::set<int>{2, 3}));

    model->setPagesPerFile(2); // the stepper alone changes nothing
    EXPECT_EQ(plan(), (std::set<int>{2, 3}));
    // The new plan is the multiples of 2 below the page count 5, so 2 and 4; the old boundary 3 is
    // dropped, not merged in.
    model->applyEveryNPages();
    EXPECT_EQ(plan(), (std::set<int>{2, 4}));
    EXPECT_EQ(names(model->proposedGroups()),
              (QStringList{u"base-pages-1-2.pdf"_s, u"base-pages-3-4.pdf"_s, u"base-page-5.pdf"_s}));
    // The first multiple of 5 is the end of the document, which is no boundary, so the plan
    // becomes empty and means a single file.
    model->setPagesPerFile(5);
    model->applyEveryNPages();
    EXPECT_TRUE(plan().empty());
    model->setPagesPerFile(99); // beyond the page count: one output
    model->applyEveryNPages();
    EXPECT_EQ(model->proposedGroups().size(), 1);
    EXPECT_EQ(SplitSheetModel::everyNPagesText(1), u"Every 1 page"_s);
    EXPECT_EQ(SplitSheetModel::everyNPagesText(3), u"Every 3 pages"_s);
}

TEST_F(SplitSheetModelTest, ExhaustiveRangesAreNormalisedAndCheckedInOrder)
{
    const QString format = u"Use ranges such as 1-3; 4-7; 8-10."_s;
    const QString bounds = u"Every range must use page numbers from 1 through 10."_s;
    const QString cover = u"Ranges must cover every page once, in order, without gaps or overlaps."_s;
    // expected holds the boundaries for a text that is accepted, or the exact message for one that
    // is refused; which of the two it holds picks the branch in the loop below.
    struct Case {
        QString text;
        std::variant<std::set<int>, QString> expected;
    };
    // Each range but the last gives its end as a boundary, so 1-3; 4-7; 8-10 becomes {3, 7}.
    // Semicolon, comma and line break all separate, and en and em dashes count as hyphens. Form is
    // judged before bounds, and bounds before cover: 0-3; fails on its empty entry although page 0
    // is out of bounds too. A reversed range such as 4-1 is a bounds error. 9223372036854775807
    // still fits in 64 bits, so it is read as a number and refused as too large a page.
    const QList<Case> cases{
        {u"1-3; 4-7; 8-10"_s, std::set<int>{3, 7}},
        {u"1-3,4-7,8-10"_s, std::set<int>{3, 7}},
        {u"1\u20133\n4\u201410"_s, std::set<int>{3}},
        {u"1;2;3-10"_s, std::set<int>{1, 2}},
        {u" +1 - 10 "_s, std::set<int>{}},
        {u""_s, format},
        {u"1-3;"_s, format},
        {u"0-3;"_s, format}, // the empty entry is found before the range
        {u"1-2-3"_s, format},
        {u"a-3"_s, format},
        {u"1 0"_s, format},
        {u"-3; 4-10"_s, format},
        {u"99999999999999999999-1"_s, format}, // beyond 64 bits
        {u"0-3; 4-10"_s, bounds},
        {u"1-3; 4-11"_s, bounds},
        {u"4-1; 5-10"_s, bounds},
        {u"1-9223372036854775807"_s, bounds},
        {u"1-3; 5-10"_s, cover},
        {u"1-5; 4-10"_s, cover},
        {u"4-10; 1-3"_s, cover},
    };
    for (const Case& c : cases) {
        const auto parsed = parseExhaustiveRanges(c.text, 10);
        if (const auto* expected = std::get_if<std::set<int>>(&c.expected)) {
            // The streamed text is evaluated only when the assertion fails, so error() is not
            // called on a result that holds a value.
            ASSERT_TRUE(parsed) << c.text.toStdString() << ": " << parsed.error().toStdString();
            EXPECT_EQ(*parsed, *expected) << c.text.toStdString();
        } else {
            ASSERT_FALSE(parsed) << c.text.toStdString();
            EXPECT_EQ(parsed.error(), std::get<QString>(c.expected)) << c.text.toStdString();
        }
    }

    // Through the sheet: a refused entry keeps the plan and shows the message; other plan changes clear it.
    ASSERT_TRUE(open(write(u"ten.pdf"_s, 10)));
    model->setCustomRangeText(u"1-3; 4-11"_s);
    EXPECT_FALSE(model->applyCustomRanges());
    EXPECT_EQ(model->customRangeError(), bounds);
    // These are still the 9 boundaries that loading ten pages set.
    EXPECT_EQ(plan().size(), 9u);
    model->selectPage(4); // a page click leaves the message
    EXPECT_TRUE(model->customRangeError());
    // Boundary 5 was on, so this takes it out. That changes the plan, and the message goes with
    // it.
    model->toggleSeparator(5);
    EXPECT_FALSE(model->customRangeError());
    model->setCustomRangeText(u"1-3; 4-10"_s);
    EXPECT_TRUE(model->applyCustomRanges());
    EXPECT_EQ(plan(), std::set<int>{3});
    EXPECT_EQ(model->customRangeText(), u"1-3; 4-10"_s);
    EXPECT_FALSE(model->customRangeError());
}

TEST_F(SplitSheetModelTest, NamesAvoidFilesOnDiskAndFollowTheFolder)
{
    ASSERT_TRUE(open(write(u"base.pdf"_s, 3)));
    // An empty file is enough to occupy the name. Only the part that clashes gets a number; its
    // neighbours keep theirs plain.
    QFile(output + u"/base-page-2.pdf"_s).open(QIODevice::WriteOnly);
    model->refreshGroups(); // the window came back: the disk is read again
    EXPECT_EQ(names(model->proposedGroups()),
              (QStringList{u"base-page-1.pdf"_s, u"base-page-2 2.pdf"_s, u"base-page-3.pdf"_s}));
    const QString elsewhere = test::makeTempFolder(u"SplitElsewhere"_s);
    // No refreshGroups is needed here: a new folder has the names worked out again, and as it is
    // empty the " 2" disappears.
    model->setOutputFolder(elsewhere);
    EXPECT_EQ(model->proposedGroups()[1].proposedFileName, u"base-page-2.pdf"_s);

    // A file name of spaces leaves nothing usable in front of the extension, so "document" takes
    // its place.
    ASSERT_TRUE(open(write(u"   .pdf"_s, 2)));
    EXPECT_EQ(names(model->proposedGroups()), (QStringList{u"document-page-1.pdf"_s, u"document-page-2.pdf"_s}));
    // Only the last extension is cut off, so the inner dot stays. A single page has no boundary
    // but still gets its page number.
    ASSERT_TRUE(open(write(u"Report.final.pdf"_s, 1)));
    EXPECT_EQ(names(model->proposedGroups()), QStringList{u"Report.final-page-1.pdf"_s});

    // The arguments are the first and last zero-based index, both included, and the text counts
    // from 1: 9 and 11 give pages 10 to 12.
    EXPECT_EQ(splitPartName(0, 0), u"page-1"_s);
    EXPECT_EQ(splitPartName(9, 11), u"pages-10-12"_s);
    FMWSplitGroup group;
    group.pageIndices = {0, 1, 2};
    EXPECT_EQ(splitGroupDescription(group), u"Pages 1–3"_s);
    group.pageIndices = {4};
    EXPECT_EQ(splitGroupDescription(group), u"Page 5"_s);
    // Indices 1 and 3 skip 2, so they cannot be written as a range.
    group.pageIndices = {1, 3};
    EXPECT_EQ(splitGroupDescription(group), u"Custom pages"_s);
}

TEST_F(SplitSheetModelTest, StripTogglesAndDragsOnlyActiveDividers)
{
    ASSERT_TRUE(open(write(u"five.pdf"_s, 5)));
    model->setCustomRangeText(u"1-2;3-4;5"_s);
    ASSERT_TRUE(model->applyCustomRanges());
    ASSERT_EQ(plan(), (std::set<int>{2, 4}));
    // A page's chip is 1 plus the number of boundaries at or below its index. With {2, 4}, index 1
    // has none and shows 1, index 2 has one and shows 2, index 4 has both and shows 3.
    QList<int> chips;
    for (int page = 0; page < 5; ++page)
        chips.append(model->outputNumber(page));
    EXPECT_EQ(chips, (QList<int>{1, 1, 2, 2, 3}));

    model->toggleSeparator(3);
    EXPECT_EQ(plan(), (std::set<int>{2, 3, 4}));
    model->toggleSeparator(3);
    EXPECT_EQ(plan(), (std::set<int>{2, 4}));

    struct Case {
        int dragged;
        int onto;
        std::set<int> expected;
        bool taken;
    };
    // The order matters, since each case starts from the plan the one before left. Dragging 2 onto
    // 3 turns {2, 4} into {3, 4}; 3 onto 4 merges the two into {4}; 4 onto itself is taken without
    // a change; and 2, no longer in the plan, is refused.
    const QList<Case> cases{{2, 3, {3, 4}, true}, {3, 4, {4}, true}, {4, 4, {4}, true}, {2, 3, {4}, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(model->beginSeparatorDrag(c.dragged), u"split-boundary-%1"_s.arg(c.dragged));
        // This holds for the last case too: a drag from an inactive boundary begins and highlights
        // its target, and only the drop turns it down.
        EXPECT_TRUE(model->separatorDropAllowed());
        model->separatorDropEntered(c.onto);
        EXPECT_EQ(model->targetedSeparator(), c.onto);
        EXPECT_EQ(model->performSeparatorDrop(c.onto), c.taken);
        EXPECT_EQ(plan(), c.expected);
        // The drag state is cleared whether the drop was taken or not, so a refused drop leaves
        // nothing behind for the next drag.
        EXPECT_FALSE(model->draggedSeparator());
        EXPECT_FALSE(model->targetedSeparator());
    }
    // Plain text from another program: no divider drag, so no gap highlights and no drop is taken.
    EXPECT_FALSE(model->separatorDropAllowed());
    model->separatorDropEntered(2);
    EXPECT_FALSE(model->targetedSeparator());
    EXPECT_FALSE(model->performSeparatorDrop(2));
    // Leaving a gap clears only its own highlight.
    model->beginSeparatorDrag(4);
    model->separatorDropEntered(1);
    model->separatorDropExited(2);
    EXPECT_EQ(model->targetedSeparator(), 1);
    model->separatorDropExited(1);
    EXPECT_FALSE(model->targetedSeparator());

    // Boundaries outside 1…pageCount − 1 take no part in the plan or the chips.
    model->toggleSeparator(0);
    model->toggleSeparator(5);
    model->toggleSeparator(9);
    // Boundary 4 is left from the drags, so the groups are pages 1–4 and page 5. If boundary 0
    // counted, index 3 would show 2 and index 4 would show 3.
    EXPECT_EQ(model->proposedGroups().size(), 2);
    EXPECT_EQ(model->outputNumber(4), 2);
    EXPECT_EQ(model->outputNumber(3), 1);
}

TEST_F(SplitSheetModelTest, SplitWritesVerifiedPartsAndRecordsTheFirst)
{
    ASSERT_TRUE(open(write(u"report.pdf"_s, 5)));
    model->setCustomRangeText(u"1-2; 3; 4-5"_s);
    ASSERT_TRUE(model->applyCustomRanges());
    QFile(output + u"/report-page-3.pdf"_s).open(QIODevice::WriteOnly); // created after the proposals
    model->runSplit();
    // The phase is already Running when runSplit returns. This pointer looks into the phase's
    // variant and is of no use once the run ends, so the success is fetched anew below.
    const auto* running = std::get_if<VaraVadidEdodPhase::Running>(&model->phase().value);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->message, u"Splitting PDF…"_s);
    ASSERT_TRUE(finished());
    const auto* success = std::get_if<VaraVadidEdodSuccess>(&model->phase().value);
    ASSERT_NE(success, nullptr) << model->phase().value.index();
    EXPECT_EQ(success->message, u"Split into 3 files."_s);
    // The middle part carries " 2" although the proposals were made before that file appeared: the
    // run looks at the disk itself and does not overwrite.
    const QStringList expected{u"report-pages-1-2.pdf"_s, u"report-page-3 2.pdf"_s, u"report-pages-4-5.pdf"_s};
    ASSERT_EQ(success->outputURLs.size(), 3);
    const QList<int> counts{2, 1, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(success->outputURLs[i], QUrl::fromLocalFile(output + u'/' + expected[i]));
        EXPECT_EQ(countPdfPages(success->outputURLs[i].toLocalFile()), counts[i]);
    }
    // Three files make one history entry, which points at the first part and names the input with
    // its extension.
    ASSERT_EQ(history->records().size(), 1);
    EXPECT_EQ(history->records().first().toolRawValue, u"split"_s);
    EXPECT_EQ(history->records().first().inputNames, QStringList{u"report.pdf"_s});
    EXPECT_EQ(history->records().first().outputURL, success->outputURLs.first());

    // runAgain lets go of the source file, whereas tryAgain, used after a failure, keeps the file
    // and its plan.
    model->runAgain();
    EXPECT_FALSE(model->loader().fileURL().isValid());
    EXPECT_EQ(model->phase(), VaraVadidEdodPhase::configuring());
}

TEST_F(SplitSheetModelTest, FailureAndCancelLeaveNoPartAndKeepThePlan)
{
    ASSERT_TRUE(open(write(u"doc.pdf"_s, 5)));
    // The throw comes part-way through five parts, so there are earlier parts on disk that the run
    // has to remove.
    model->setAfterPartWritten([](int index) {
        if (index == 2)
            throw VaraVadidEdodError::unknown(u"Could not save one of the split PDFs."_s);
    });
    model->runSplit();
    ASSERT_TRUE(finished());
    const auto* failure = std::get_if<VaraVadidEdodPhase::Failure>(&model->phase().value);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->error.kind(), VaraVadidEdodError::Kind::unknown);
    EXPECT_TRUE(outputs().isEmpty()) << outputs().join(u", "_s).toStdString();
    EXPECT_TRUE(history->records().isEmpty());
    model->tryAgain();
    EXPECT_EQ(plan(), (std::set<int>{1, 2, 3, 4}));

    // Cancelled while a part is written: all or nothing again, ending as the cancellation.
    QSemaphore entered, release;
    // Holds the worker at a known point: it signals entered, then blocks until the test releases
    // it. The semaphores are locals captured by reference, so the run must have ended before this
    // test returns.
    model->setAfterPartWritten([&](int index) {
        if (index == 1) {
            entered.release();
            release.acquire();
        }
    });
    model->runSplit();
    ASSERT_TRUE(test::waitFor([&] { return entered.available() > 0; }, 20000));
    // The stop has to come before the release. The other way round, the run could write its
    // remaining parts and succeed before the cancellation reached it.
    model->stopAllWork();
    release.release();
    ASSERT_TRUE(finished());
    failure = std::get_if<VaraVadidEdodPhase::Failure>(&model->phase().value);
    ASSERT_NE(failure, nullptr);
    // The whole error is compared, because the kind alone is also unknown for the failed save
    // above.
    EXPECT_EQ(failure->error, VaraVadidEdodError::unknown(fmwSheetRuns::cancellationDescription()));
    EXPECT_TRUE(outputs().isEmpty());

    // A source deleted after loading.
    model->setAfterPartWritten({});
    model->tryAgain();
    // The file goes only after the model has loaded it, so it is the run that meets the missing
    // source, and it reports that as a damaged PDF.
    QFile::remove(folder + u"/doc.pdf"_s);
    model->runSplit();
    ASSERT_TRUE(finished());
    failure = std::get_if<VaraVadidEdodPhase::Failure>(&model->phase().value);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->error.kind(), VaraVadidEdodError::Kind::damagedPDF);
}

TEST_F(SplitSheetModelTest, LockedFileSplitsWithItsPasswordIntoPlainParts)
{
    ASSERT_TRUE(open(write(u"locked.pdf"_s, 2, u"secret"_s)));
    EXPECT_TRUE(model->loader().isLocked());
    EXPECT_FALSE(model->hasDocument());
    model->loader().setPassword(u"secret"_s);
    model->loader().unlock();
    // Unlocking goes on after unlock returns, so the document is polled for. The plan exists only
    // from then on: two pages, one boundary.
    ASSERT_TRUE(test::waitFor([&] { return model->hasDocument(); }, 20000));
    EXPECT_EQ(plan(), std::set<int>{1});
    model->runSplit();
    ASSERT_TRUE(finished());
    const auto* success = std::get_if<VaraVadidEdodSuccess>(&model->phase().value);
    ASSERT_NE(success, nullptr);
    for (const QUrl& part : success->outputURLs)
        EXPECT_EQ(countPdfPages(part.toLocalFile()), 1); // opens without a password
}

TEST_F(SplitSheetModelTest, ZeroPagePdfProposesNothing)
{
    const QString path = folder + u"/empty.pdf"_s;
    ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::buildDocument({}), path));
    ASSERT_TRUE(open(path));
    // The file counts as a loaded document although it has no pages, so hasDocument alone does not
    // mean there is something to split.
    EXPECT_TRUE(model->hasDocument());
    EXPECT_TRUE(model->proposedGroups().isEmpty());
    EXPECT_EQ(model->proposedFilesText(), u"0 proposed files"_s);
    EXPECT_FALSE(model->canSplit());
    EXPECT_FALSE(model->canSplitBefore());
    EXPECT_FALSE(model->canSplitAfter());
    // No multiple lies below a page count of 0, so the plan stays empty.
    model->applyEveryNPages();
    EXPECT_TRUE(plan().empty());
    model->setCustomRangeText(u"1"_s);
    EXPECT_FALSE(model->applyCustomRanges());
    // With nothing to split the call returns without starting a run, and the phase does not leave
    // configuring.
    model->runSplit();
    EXPECT_EQ(model->phase(), VaraVadidEdodPhase::configuring());
}

TEST_F(SplitSheetModelTest, ClosingDuringARunWritesNothingIntoTheGoneSheet)
{
    // 120 pages make 120 parts, which gives the run enough work to be still going when the model
    // is destroyed.
    ASSERT_TRUE(open(write(u"long.pdf"_s, 120)));
    model->runSplit();
    model.reset();
    // With the model gone there is no phase to poll, so the job service tells when the run is
    // over. Only then do the empty history and folder prove anything.
    ASSERT_TRUE(test::waitFor([this] { return jobs->runsInFlight() == 0; }, 30000));
    EXPECT_TRUE(history->records().isEmpty());
    EXPECT_TRUE(outputs().isEmpty());
}

} // namespace
