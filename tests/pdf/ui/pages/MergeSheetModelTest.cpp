/*
 * Tests the sheet that joins several PDFs into one, from adding files to the merged result. Added
 * files become cards at once and load in the background, and the card order, changed by moves or
 * drops, is the order of the merged pages. Readiness gives the reason why a merge can't start and
 * is empty when it can. A run works from the files on disk, so it can fail after every card has
 * loaded. The history and the job service outlive the model, which lets the tests close it during
 * loads and runs and then check what was left behind.
 */
#include "pdf/ui/pages/MergeSheetModel.h"
#include "fixtures/PdfSampleBuilder.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/pages/FMWMergeSplitRun.h"
#include "platform/Choosers.h"
#include "platform/JobService.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

using Target = FMWMergeInsertionTarget;

// Letter pages whose text reads "<tag> <n>" (pdftotext shows the order).
void writeTagged(const QString& path, const QString& tag, int pages)
{
    // Each page carries its tag and its number within the file, so the text of a merged PDF shows
    // both which file a page came from and where it stood there.
    QList<pdfSamples::PageSpec> specs;
    for (int i = 1; i <= pages; ++i)
        specs.append({QSizeF(612, 792), 0, std::nullopt, u"%1 %2"_s.arg(tag).arg(i)});
    ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::buildDocument(specs), path));
}

// Returns an empty string when pdftotext fails or is missing. Otherwise line breaks, page breaks
// and runs of spaces shrink to single spaces, so the text of several pages compares as one line.
QString pdfText(const QString& path)
{
    QByteArray out;
    if (test::runCommand(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s}, &out) != 0)
        return {};
    return QString::fromUtf8(out).simplified();
}

// Hidden files are listed too, so an unfinished output counts even when its name starts with a
// dot.
QStringList partials(const QString& folder)
{
    return QDir(folder).entryList({u"*.partial"_s}, QDir::Files | QDir::Hidden);
}

// Inputs, outputs and history each get a folder of their own, so a listing of the output folder
// shows nothing but what merging wrote.
class MergeSheetModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = test::makeTempFolder(u"MergeInputs"_s);
        output = test::makeTempFolder(u"MergeOutput"_s);
        support = test::makeTempFolder(u"MergeHistory"_s);
        history = std::make_unique<VaraVadidEdodHistoryStore>([this] { return support; });
        jobs = std::make_unique<JobService>();
        // The model is given the history and the job service by reference, so both are created
        // before it.
        model = std::make_unique<MergeSheetModel>(*history, *jobs, nullptr, output);
        FileChooser::setShared(&chooser);
    }
    // The shared chooser points into this fixture and is unset before the fixture goes. The model
    // is closed next, and the wait then lets its loads and runs end while the history, the job
    // service and the folders still exist.
    void TearDown() override
    {
        FileChooser::setShared(nullptr);
        model.reset();
        test::waitFor([this] { return jobs->runsInFlight() == 0; }, 30000);
    }

    QUrl file(const QString& name) const { return QUrl::fromLocalFile(folder + u'/' + name); }
    QUrl tagged(const QString& name, const QString& tag, int pages)
    {
        writeTagged(folder + u'/' + name, tag, pages);
        return file(name);
    }
    // A load that fails also stops being pending, so this returns true with locked or damaged
    // cards present. Tests look at each card's error to tell the difference.
    bool loaded()
    {
        return test::waitFor([&] { return model->pendingLoadCount() == 0; }, 20000);
    }
    QStringList order() const
    {
        QStringList names;
        for (const auto& item : model->documents())
            names.append(item.fileName());
        return names;
    }
    // Gives a null id when no card has the name. With two cards of the same name, the first one
    // counts.
    QUuid idOf(const QString& name) const
    {
        for (const auto& item : model->documents())
            if (item.fileName() == name)
                return item.id;
        return {};
    }
    // True for a success and for a failure alike, so callers still have to check which phase was
    // reached.
    bool finished()
    {
        return test::waitFor([&] { return !std::holds_alternative<VaraVadidEdodPhase::Running>(model->phase().value); },
                             60000);
    }

    QString folder, output, support;
    std::unique_ptr<VaraVadidEdodHistoryStore> history;
    std::unique_ptr<JobService> jobs;
    std::unique_ptr<MergeSheetModel> model;
    ScriptedFileChooser chooser;
};

TEST_F(MergeSheetModelTest, IntakeAddsPdfsInOrderCountsOtherFilesAndSkipsDuplicates)
{
    const QUrl a = tagged(u"A.pdf"_s, u"A"_s, 1);
    // The upper-case extension checks that PDFs are recognised whatever the case of their suffix.
    const QUrl b = tagged(u"B.PDF"_s, u"B"_s, 2);
    QFile(folder + u"/notes.txt"_s).open(QIODevice::WriteOnly);
    model->addDocuments({a, b, file(u"notes.txt"_s)});
    EXPECT_EQ(order(), (QStringList{u"A.pdf"_s, u"B.PDF"_s}));
    // The first file added to an empty sheet becomes the selected one, with no call to select it.
    EXPECT_EQ(model->selectedID(), model->documents().first().id);
    EXPECT_EQ(model->validationMessage(), u"Only PDF files can be added; 1 other file was skipped."_s);
    // Cards are there before their contents are known. Order and selection can therefore be
    // checked without waiting, but page counts can't.
    EXPECT_TRUE(model->documents().first().isLoading);

    // The same file, through a symbolic link and again by its path: nothing added, the singular sentence.
    ASSERT_TRUE(QFile::link(folder + u"/A.pdf"_s, folder + u"/link.pdf"_s));
    model->addDocuments({file(u"link.pdf"_s)});
    EXPECT_EQ(model->documents().size(), 2);
    EXPECT_EQ(model->validationMessage(), u"Duplicate PDF skipped: link.pdf."_s);

    // Five duplicates name three; both kinds: duplicates first, one space, then the other files.
    model->addDocuments({a, a, b, a, file(u"link.pdf"_s), file(u"x.doc"_s), file(u"y"_s)});
    EXPECT_EQ(model->validationMessage(),
              u"Duplicate PDFs skipped: A.pdf, A.pdf, B.PDF. Only PDF files can be "
              u"added; 2 other files were skipped."_s);

    // A duplicate inside one call is caught too.
    const QUrl c = tagged(u"C.pdf"_s, u"C"_s, 1);
    // The first of the two is added and the second is measured against it, so the sheet grows from
    // two cards to three.
    model->addDocuments({c, c});
    EXPECT_EQ(order().size(), 3);
    EXPECT_EQ(model->validationMessage(), u"Duplicate PDF skipped: C.pdf."_s);

    // A cancelled browse is an empty intake: it clears the message.
    chooser.enqueue({});
    model->browseForDocuments();
    EXPECT_FALSE(model->validationMessage());
    ASSERT_TRUE(loaded());
    // A has 1 page, B has 2 and C has 1. The skipped duplicates add nothing to the 4.
    EXPECT_EQ(model->totalPageCount(), 4);
    EXPECT_TRUE(model->canMerge());
}

TEST_F(MergeSheetModelTest, ReadinessFollowsItsOrderWithLockedAndDamagedCards)
{
    ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::numberedDocument(2), folder + u"/locked.pdf"_s, u"pw"_s));
    ASSERT_TRUE(pdfSamples::writeDamagedFile(folder + u"/damaged.pdf"_s));
    ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::buildDocument({}), folder + u"/empty.pdf"_s));

    // Having a reason not to merge and being able to merge must exclude each other, and an empty
    // sheet does have a reason.
    EXPECT_FALSE(model->readiness().has_value() && model->canMerge());
    EXPECT_EQ(model->readiness()->text, u"Add at least two PDFs to merge."_s);
    model->addDocuments({tagged(u"one.pdf"_s, u"O"_s, 3)});
    EXPECT_EQ(model->documentCountText(), u"1 document"_s);
    // The card may still be loading here, but too few documents comes before the wait message.
    EXPECT_EQ(model->readiness()->text, u"Add at least two PDFs to merge."_s);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(model->documents().first().pageCount, 3);
    EXPECT_TRUE(model->documents().first().fileSizeBytes.has_value());

    model->addDocuments({file(u"locked.pdf"_s)});
    // While loading (and nothing failed yet) the wait message shows, not an error.
    if (model->pendingLoadCount() > 0) {
        EXPECT_EQ(model->readiness()->text, u"Wait for every PDF preview to finish loading."_s);
        EXPECT_FALSE(model->readiness()->isError);
    }
    ASSERT_TRUE(loaded());
    // The sheet doesn't ask for a password: a locked file turns into a card with an error and has
    // to be removed.
    EXPECT_EQ(model->documents()[1].error, VaraVadidEdodError(VaraVadidEdodError::Kind::passwordRequired));
    // There are two cards now, so the count rule is met and the next obstacle shows, this time
    // marked as an error.
    EXPECT_EQ(model->readiness()->text, u"Remove PDFs that could not be opened before merging."_s);
    EXPECT_TRUE(model->readiness()->isError);
    EXPECT_FALSE(model->canMerge());

    model->addDocuments({file(u"damaged.pdf"_s), file(u"empty.pdf"_s), tagged(u"two.pdf"_s, u"T"_s, 2)});
    ASSERT_TRUE(loaded());
    EXPECT_EQ(model->documents()[2].error, VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF));
    // A PDF that opens but has no pages is treated like a damaged one, as there is nothing to
    // merge from it.
    EXPECT_EQ(model->documents()[3].error, VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF));
    // Only readable cards count: 3 pages from one.pdf and 2 from two.pdf.
    EXPECT_EQ(model->totalPagesText(), u"5 total pages"_s);

    for (const QString& name : {u"locked.pdf"_s, u"damaged.pdf"_s, u"empty.pdf"_s})
        model->removeDocument(idOf(name));
    // With the three failed cards gone, no reason is left, and an empty readiness is what allows
    // the merge.
    EXPECT_FALSE(model->readiness().has_value());
    EXPECT_TRUE(model->canMerge());
    EXPECT_EQ(model->documentCountText(), u"2 documents"_s);
}

TEST_F(MergeSheetModelTest, RemovingAndMovingFollowTheSelectionAndEndRules)
{
    model->addDocuments({tagged(u"A.pdf"_s, u"A"_s, 1), tagged(u"B.pdf"_s, u"B"_s, 1), tagged(u"C.pdf"_s, u"C"_s, 1),
                         tagged(u"D.pdf"_s, u"D"_s, 1)});
    model->selectDocument(idOf(u"B.pdf"_s));
    model->setPreviewPageIndex(3);
    // Removing B from A, B, C, D leaves A, C, D. The selection stays at the same position, which
    // now holds C, and the preview goes back to the first page.
    model->removeDocument(idOf(u"B.pdf"_s));
    EXPECT_EQ(model->selectedItem()->fileName(), u"C.pdf"_s); // the card that moved into its place
    EXPECT_EQ(model->previewPageIndex(), 0);
    model->selectDocument(idOf(u"D.pdf"_s));
    // D was last, so no card moves into its place and the selection falls back to C, the last of A
    // and C.
    model->removeDocument(idOf(u"D.pdf"_s));
    EXPECT_EQ(model->selectedItem()->fileName(), u"C.pdf"_s); // the new last card
    model->removeDocument(idOf(u"A.pdf"_s)); // not selected: the selection stays
    EXPECT_EQ(model->selectedItem()->fileName(), u"C.pdf"_s);

    // A and B were removed earlier, so they no longer count as duplicates and join at the end.
    model->addDocuments({file(u"A.pdf"_s), file(u"B.pdf"_s)}); // C, A, B
    const QUuid c = idOf(u"C.pdf"_s);
    model->moveDocument(c, -1); // first: nothing
    EXPECT_EQ(order(), (QStringList{u"C.pdf"_s, u"A.pdf"_s, u"B.pdf"_s}));
    // The second argument is a distance, not a position. C is at 0 and would land on 5, so it
    // stops at 2, the last place.
    model->moveDocument(c, 5); // clamped to the end
    EXPECT_EQ(order(), (QStringList{u"A.pdf"_s, u"B.pdf"_s, u"C.pdf"_s}));
    model->moveDocument(c, 1); // last: nothing
    model->moveDocument(c, -9); // clamped to the start
    EXPECT_EQ(order(), (QStringList{u"C.pdf"_s, u"A.pdf"_s, u"B.pdf"_s}));
    model->moveDocument(idOf(u"B.pdf"_s), -1);
    EXPECT_EQ(order(), (QStringList{u"C.pdf"_s, u"B.pdf"_s, u"A.pdf"_s}));
    EXPECT_EQ(model->selectedItem()->fileName(), u"C.pdf"_s); // moving never changes the selection

    // The selected card is among those removed, so the selection passes on until no card is left
    // to take it.
    while (!model->documents().isEmpty())
        model->removeDocument(model->documents().first().id);
    // With no cards the selected id is empty and the selected item is a null pointer, so callers
    // must check before using either.
    EXPECT_FALSE(model->selectedID());
    EXPECT_EQ(model->selectedItem(), nullptr);
}

TEST_F(MergeSheetModelTest, DropDelegateReordersOnlyTheDraggedCard)
{
    model->addDocuments({tagged(u"A.pdf"_s, u"A"_s, 1), tagged(u"B.pdf"_s, u"B"_s, 1), tagged(u"C.pdf"_s, u"C"_s, 1),
                         tagged(u"D.pdf"_s, u"D"_s, 1)});
    const QStringList abcd{u"A.pdf"_s, u"B.pdf"_s, u"C.pdf"_s, u"D.pdf"_s};
    struct Case {
        QString dragged;
        std::optional<QString> onto; // nothing: the end target
        QStringList expected;
    };
    // A drop on a card inserts before that card. C on D changes nothing because C already stands
    // before D, and C on itself changes nothing either.
    const QList<Case> cases{
        {u"C.pdf"_s, u"A.pdf"_s, {u"C.pdf"_s, u"A.pdf"_s, u"B.pdf"_s, u"D.pdf"_s}},
        {u"C.pdf"_s, std::nullopt, {u"A.pdf"_s, u"B.pdf"_s, u"D.pdf"_s, u"C.pdf"_s}},
        {u"B.pdf"_s, u"D.pdf"_s, {u"A.pdf"_s, u"C.pdf"_s, u"B.pdf"_s, u"D.pdf"_s}},
        {u"C.pdf"_s, u"D.pdf"_s, abcd},
        {u"C.pdf"_s, u"C.pdf"_s, abcd},
    };
    // Each round first puts the cards back from left to right, moving each by its target index
    // minus its present one. From C, A, B, D, moving A by -1 gives A, C, B, D and moving B by -1
    // gives A, B, C, D. Cards already placed are not disturbed by later moves.
    for (const Case& c : cases) {
        // Back to A, B, C, D.
        for (int i = 0; i < abcd.size(); ++i)
            model->moveDocument(idOf(abcd[i]), i - static_cast<int>(order().indexOf(abcd[i])));
        ASSERT_EQ(order(), abcd);
        const QUuid dragged = idOf(c.dragged);
        // The payload is the card's id as upper-case text without braces.
        EXPECT_EQ(model->beginDrag(dragged), dragged.toString(QUuid::WithoutBraces).toUpper());
        const Target target = c.onto ? Target::before(idOf(*c.onto)) : Target::end();
        model->dropEntered(target);
        EXPECT_EQ(model->insertionTarget(), target);
        // A drop is reported as performed even when the order stays the same, as in the last two
        // cases. It also ends the drag and takes the insertion bar away.
        EXPECT_TRUE(model->performDrop(target));
        EXPECT_EQ(order(), c.expected) << c.dragged.toStdString();
        EXPECT_FALSE(model->draggedID());
        EXPECT_FALSE(model->insertionTarget());
    }

    // Moving from B to C: C's bar stays whichever of B's exit and C's entry comes first.
    const Target overB = Target::before(idOf(u"B.pdf"_s));
    // Targets hold a card's id and not its position, so they stay valid while cards are reordered.
    const Target overC = Target::before(idOf(u"C.pdf"_s));
    model->beginDrag(idOf(u"A.pdf"_s));
    model->dropEntered(overB);
    model->dropExited(overB);
    model->dropEntered(overC);
    EXPECT_EQ(model->insertionTarget(), overC);
    model->dropEntered(overB);
    model->dropEntered(overC);
    // This exit comes after C's entry. An exit clears the bar only if the bar still belongs to the
    // target being left, or this late one would wipe out C's bar.
    model->dropExited(overB);
    EXPECT_EQ(model->insertionTarget(), overC);
    EXPECT_NE(Target::end(), overC);
    EXPECT_EQ(Target::end(), Target::end());

    // Plain text from another program, with no card dragged since the last drop: refused, bar removed.
    model->performDrop(overC);
    // The drop just before this moved A in front of C and ended that drag. The order is taken only
    // now, as B, A, C, D, so that the refused drop is compared with the right one.
    const QStringList before = order();
    model->dropEntered(overB);
    EXPECT_FALSE(model->performDrop(overB));
    EXPECT_EQ(order(), before);
    EXPECT_FALSE(model->insertionTarget());
    // A dragged card that is gone by the drop.
    model->beginDrag(idOf(u"D.pdf"_s));
    model->removeDocument(idOf(u"D.pdf"_s));
    // The drag still names D, but the drop finds no such card. It is refused and the drag is
    // forgotten, so the stale id can't affect a later drop.
    EXPECT_FALSE(model->performDrop(Target::end()));
    EXPECT_FALSE(model->draggedID());
}

TEST_F(MergeSheetModelTest, MergeWritesBesideTakenNamesInCardOrderAndRecordsIt)
{
    model->addDocuments({tagged(u"base.pdf"_s, u"Alpha"_s, 2), tagged(u"second.pdf"_s, u"Beta"_s, 3)});
    // The two moves cancel out, so the first card is base.pdf again. That card gives the output
    // its name, and both moves may happen while the files are still loading.
    model->moveDocument(idOf(u"second.pdf"_s), -1); // second, base
    model->moveDocument(idOf(u"base.pdf"_s), -1); // base, second
    ASSERT_TRUE(loaded());
    for (const QString& taken : {u"base-merged.pdf"_s, u"base-merged 2.pdf"_s})
        QFile(output + u'/' + taken).open(QIODevice::WriteOnly);

    // With the plain name and number 2 taken by empty files, the merge has to choose number 3 and
    // leave those two alone.
    model->startMerge();
    // The pointer looks into the model's current phase, so it is read before waiting, as the next
    // phase replaces what it points to.
    const auto* running = std::get_if<VaraVadidEdodPhase::Running>(&model->phase().value);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->message, u"Merging 2 PDFs…"_s);
    EXPECT_DOUBLE_EQ(running->progress, 0.25);
    ASSERT_TRUE(finished());
    const auto* success = std::get_if<VaraVadidEdodSuccess>(&model->phase().value);
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(success->message, u"Merged 2 PDFs into one file."_s);
    const QString merged = output + u"/base-merged 3.pdf"_s;
    EXPECT_EQ(success->outputURLs, QList<QUrl>{QUrl::fromLocalFile(merged)});
    // The 2 and 3 pages counted while loading must match the 5 in the written file.
    EXPECT_EQ(countPdfPages(merged), model->totalPageCount());
    EXPECT_EQ(pdfText(merged), u"Alpha 1 Alpha 2 Beta 1 Beta 2 Beta 3"_s);
    // qpdf exits with 0 only when its check finds neither errors nor warnings, so this tests the
    // structure of the file as well as its text.
    EXPECT_EQ(test::runCommand(u"qpdf"_s, {u"--check"_s, merged}), 0);
    ASSERT_EQ(history->records().size(), 1);
    EXPECT_EQ(history->records().first().toolRawValue, u"merge"_s);
    // Both inputs are recorded in card order, here with their extensions.
    EXPECT_EQ(history->records().first().inputNames, (QStringList{u"base.pdf"_s, u"second.pdf"_s}));
    EXPECT_EQ(history->records().first().outputURL, QUrl::fromLocalFile(merged));
    EXPECT_TRUE(partials(output).isEmpty());

    // Run Again empties the sheet and keeps the folder.
    model->startOver();
    EXPECT_TRUE(model->documents().isEmpty());
    EXPECT_EQ(model->outputFolder(), output);
    EXPECT_EQ(model->phase(), VaraVadidEdodPhase::configuring());
}

TEST_F(MergeSheetModelTest, FailureKeepsTheCardsAndAddsNoRecord)
{
    model->addDocuments({tagged(u"a.pdf"_s, u"A"_s, 1), tagged(u"b.pdf"_s, u"B"_s, 1)});
    ASSERT_TRUE(loaded());
    // The card loaded without trouble and the sheet is ready to merge. The merge opens the file
    // again, so it is the run that fails.
    QFile::remove(folder + u"/b.pdf"_s); // vanished between loading and merging
    model->startMerge();
    ASSERT_TRUE(finished());
    const auto* failure = std::get_if<VaraVadidEdodPhase::Failure>(&model->phase().value);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->error.kind(), VaraVadidEdodError::Kind::damagedPDF);
    EXPECT_TRUE(history->records().isEmpty());
    // Hidden files are included, so a partly written output would show up here as well.
    EXPECT_EQ(QDir(output).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The cards stay, including the one whose file is gone, so the user can remove it and start
    // again.
    model->tryAgain();
    EXPECT_EQ(model->phase(), VaraVadidEdodPhase::configuring());
    EXPECT_EQ(model->documents().size(), 2);
}

// Closing during loads and during a run: nothing is written into the gone model (run under ASan), no
// record is added and no partial file stays.
TEST_F(MergeSheetModelTest, ClosingDuringLoadsAndRunTouchesNothing)
{
    // Twelve files of 40 pages give the loads enough work for some to be unfinished when the sheet
    // closes.
    QList<QUrl> many;
    for (int i = 0; i < 12; ++i)
        many.append(tagged(u"f%1.pdf"_s.arg(i), u"F"_s, 40));
    model->addDocuments(many);
    model.reset(); // closes while every load is queued or running
    // The loads must end by themselves once the model is gone, and only the job service can still
    // tell that they have.
    ASSERT_TRUE(test::waitFor([this] { return jobs->runsInFlight() == 0; }, 30000));

    // The new sheet uses the same job service, which shows that closing the first one didn't leave
    // it unusable.
    model = std::make_unique<MergeSheetModel>(*history, *jobs, nullptr, output);
    model->addDocuments(many);
    ASSERT_TRUE(loaded());
    model->startMerge();
    model.reset(); // closes while the merge runs
    ASSERT_TRUE(test::waitFor([this] { return jobs->runsInFlight() == 0; }, 30000));
    // Closing this sheet stops its merge, so there is no record and no finished file.
    EXPECT_TRUE(history->records().isEmpty());
    EXPECT_TRUE(partials(output).isEmpty());
    EXPECT_TRUE(QDir(output).entryList(QDir::Files).isEmpty());
}

TEST_F(MergeSheetModelTest, QuittingCancelsTheRunAndWaitsForItsCleanUp)
{
    // Eight files of 60 pages make 480 pages, enough for the merge to be under way when the
    // shutdown comes.
    QList<QUrl> many;
    for (int i = 0; i < 8; ++i)
        many.append(tagged(u"q%1.pdf"_s.arg(i), u"Q"_s, 60));
    model->addDocuments(many);
    ASSERT_TRUE(loaded());
    model->startMerge();
    // The call returns only after the run has cleaned up, so the folder and the thread count are
    // checked straight away without a wait.
    jobs->shutDown(); // what quitting runs
    EXPECT_TRUE(partials(output).isEmpty());
    EXPECT_EQ(jobs->pool()->activeThreadCount(), 0);
    EXPECT_TRUE(QDir(output).entryList(QDir::Files).isEmpty());
    // The application is going: the cancelled run hands the sheet nothing and records nothing.
    test::waitFor([] { return false; }, 200);
    // The wait before this has a condition that is never met, so it simply gives a late result 200
    // ms to arrive. The phase is still running because none did.
    EXPECT_TRUE(std::holds_alternative<VaraVadidEdodPhase::Running>(model->phase().value));
    EXPECT_TRUE(history->records().isEmpty());
}

} // namespace
