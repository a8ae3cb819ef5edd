/*
 * Drives the PDF intake widgets with real Qt events and clicks, then checks what they show and
 * what they report to their callbacks. A scripted chooser is installed as the shared file chooser
 * and answers from a queue, so a test enqueues the answer before the click that asks for it. The
 * picker tests load sample files through a loader that opens them in the background, and they wait
 * for it to settle before judging the outcome. What the picker shows is compared as a
 * five-character string, with one fixed position for each piece.
 */
#include "fixtures/PdfSampleBuilder.h"
#include "kit/Buttons.h"
#include "kit/KitLabel.h"
#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/ui/home/FMWIntake.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/FMWSinglePDFPicker.h"
#include "pdf/ui/home/PdfChoosers.h"
#include "platform/Choosers.h"
#include "platform/JobService.h"

#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMimeData>
#include <QSemaphore>
#include <QTest>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {
using Look = FMWSinglePDFPickerSection::Look;

class PdfIntakeTest : public ::testing::Test {
protected:
    // The chooser has to be shared before a test presses a browse or change button, because the
    // widgets are handed no chooser of their own.
    void SetUp() override
    {
        folder = test::makeTempFolder(u"PdfIntake"_s);
        FileChooser::setShared(&chooser);
    }
    // The chooser is a member of the fixture and dies with it, so the shared pointer is cleared
    // first; otherwise the next user would reach a destroyed object.
    void TearDown() override { FileChooser::setShared(nullptr); }

    QUrl url(const QString& name) const { return QUrl::fromLocalFile(folder + u'/' + name); }
    // The second argument is the password of the locked sample: the picker test types the same two
    // letters to open encrypted.pdf.
    void writeFixtures() { ASSERT_TRUE(pdfSamples::writeFixtureSet(folder, u"pw"_s)); }

    QString folder;
    ScriptedFileChooser chooser;
    // Loaders are locals of the test bodies, so they are destroyed before this service, which
    // belongs to the fixture.
    JobService jobs;
};

// Sends a drag over `zone` and drops it there; returns whether the zone took the drag.
bool dropOnto(QWidget* zone, QMimeData* data)
{
    const QPointF at(10, 10);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &enter);
    // Qt delivers a drop only to a widget that accepted the drag on entry. Events sent by hand
    // skip that rule, so it is applied here, and a refused drag never turns into a drop.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &drop);
    // Runs whatever the drop handler queued, so that callers can check the result straight away.
    QCoreApplication::processEvents();
    return true;
}

// Settled means finished, not opened: a damaged or locked file also ends the opening. Callers
// check hasDocument() or the picker's look afterwards. The result is false if the wait runs out.
bool settled(const VaraVadidEdodLoadedPDF& loader)
{
    return test::waitFor([&] { return !loader.isOpening(); });
}

// Which of the picker's pieces show: drop zone, file row, password field, error, Unlock.
QString shown(const FMWSinglePDFPickerSection& picker)
{
    // isVisibleTo() asks whether a piece would show if the picker did, so the string is also right
    // for a picker that was never shown. A locked file reads "-FP-U": file row, password field and
    // Unlock, without drop zone or error.
    QString pieces;
    pieces += picker.dropZone()->isVisibleTo(&picker) ? u'D' : u'-';
    pieces += picker.fileRow()->isVisibleTo(&picker) ? u'F' : u'-';
    pieces += picker.passwordField()->isVisibleTo(&picker) ? u'P' : u'-';
    pieces += picker.errorLabel()->isVisibleTo(&picker) ? u'E' : u'-';
    pieces += picker.unlockButton()->isVisibleTo(&picker) ? u'U' : u'-';
    return pieces;
}
} // namespace

TEST_F(PdfIntakeTest, TheDropZoneKeepsLocalFilesInOrderAndCallsOncePerDrop)
{
    // One inner list per callback, so the outer size counts the calls and the inner lists keep the
    // order of the files.
    QList<QList<QUrl>> calls;
    FMWDropZone zone(u"Add a PDF"_s, u"Sub"_s, u"doc.fill"_s, u"Browse PDF…"_s, {},
                     [&](const QList<QUrl>& files) { calls << files; });
    zone.resize(400, 200);

    // Mixed: two local files around a web link.
    QMimeData mixed;
    mixed.setUrls({url(u"b.pdf"_s), QUrl(u"https://example.org/a.pdf"_s), url(u"a.txt"_s)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mixed, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&zone, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(zone.isTargeted());
    // Leaving without a drop must take the highlight away too. The drop below then starts from a
    // clean state with its own enter event.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&zone, &leave);
    EXPECT_FALSE(zone.isTargeted());
    ASSERT_TRUE(dropOnto(&zone, &mixed));
    EXPECT_FALSE(zone.isTargeted());
    ASSERT_EQ(calls.size(), 1);
    // The web link in the middle is left out, and the two local files arrive together in the order
    // of the drag, whatever their type. Choosing PDFs is left to the owner of the zone.
    EXPECT_EQ(calls[0], (QList<QUrl>{url(u"b.pdf"_s), url(u"a.txt"_s)}));

    // Only web links: taken, but nothing to hand over.
    QMimeData remote;
    remote.setUrls({QUrl(u"https://example.org/a.pdf"_s)});
    // Acceptance and hand-over are separate decisions: the zone accepts a drag with URLs, then
    // finds no local file and skips the callback.
    EXPECT_TRUE(dropOnto(&zone, &remote));
    // Plain text is not a file drag at all; an empty URL list is no drag either.
    QMimeData text;
    text.setText(u"/tmp/a.pdf"_s);
    EXPECT_FALSE(dropOnto(&zone, &text));
    QMimeData empty;
    empty.setUrls({});
    dropOnto(&zone, &empty);
    // Still the one call from the mixed drop: none of the three later drags had a local file to
    // pass on.
    EXPECT_EQ(calls.size(), 1);
}

TEST_F(PdfIntakeTest, ChangeStoresTheChosenFolderAndACancelChangesNothing)
{
    // The stored folder is read first because it is compared three times below: in the label,
    // after the cancel, and as the folder where the second request starts.
    const QString before = pdfChoosers::outputFolderPath();
    QStringList reported;
    FMWOutputFolderRow row(before, [&](const QString& path) { reported << path; });
    EXPECT_EQ(row.pathLabel()->text(), before);

    chooser.enqueue({}); // cancelled
    row.changeButton()->click();
    EXPECT_EQ(row.folderPath(), before);
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(pdfChoosers::outputFolderPath(), before);

    chooser.enqueue({folder});
    row.changeButton()->click();
    // The cancelled request counts as well, so back() is the second one.
    ASSERT_EQ(chooser.requests().size(), 2U);
    EXPECT_EQ(chooser.requests().back().startFolder, before);
    EXPECT_EQ(row.folderPath(), folder);
    EXPECT_EQ(row.pathLabel()->text(), folder); // the full path, not only the folder's name
    EXPECT_EQ(reported, QStringList{folder});
    // The row writes the choice to the stored setting as well as calling its callback; after the
    // cancel both were untouched.
    EXPECT_EQ(pdfChoosers::outputFolderPath(), folder); // the next sheet starts there
}

TEST_F(PdfIntakeTest, PickersGiveNothingOnCancelAndOnePathToASingleFilePicker)
{
    chooser.enqueue({});
    EXPECT_TRUE(pdfChoosers::choosePDFFiles(true).isEmpty());
    chooser.enqueue({u"/a.pdf"_s, u"/b.pdf"_s});
    // Two paths are queued on purpose: even when the chooser returns more than one, the
    // single-file form keeps the first.
    EXPECT_EQ(pdfChoosers::choosePDFFiles(false), QStringList{u"/a.pdf"_s});
    chooser.enqueue({});
    EXPECT_FALSE(pdfChoosers::chooseConversionInputFile());
    // The chooser records a request even when it is cancelled, which lets the name filters be read
    // here without choosing a file.
    const QString filter = chooser.requests().back().nameFilters.join(u' ');
    EXPECT_TRUE(filter.contains(u"*.docx"_s));
    EXPECT_TRUE(filter.contains(u"*.md"_s));
    EXPECT_FALSE(filter.contains(u"*.pdf"_s));
}

TEST(ElidedPath, KeepsTheStartAndTheLastPart)
{
    // Text widths depend on the fonts of the machine, so the limits below are measured with these
    // metrics and not written as fixed numbers.
    const QFontMetricsF metrics(QFont(u"Sans"_s, 12));
    const QString path = u"/home/someone/Projects/Quarterly reports/Documents"_s;
    const qreal full = metrics.horizontalAdvance(path);
    // A width of exactly the full text still fits: the limit itself is allowed, and nothing is
    // shortened.
    EXPECT_EQ(elidedPath(path, metrics, full), path);
    const QString half = elidedPath(path, metrics, full / 2);
    EXPECT_LE(metrics.horizontalAdvance(half), full / 2);
    EXPECT_TRUE(half.startsWith(u"/ho"_s)) << half.toStdString();
    EXPECT_TRUE(half.endsWith(u"…/Documents"_s)) << half.toStdString();
    // A last part wider than the room: shortened in its middle, both ends still there.
    const QString tight = elidedPath(path, metrics, metrics.horizontalAdvance(u"Documents"_s));
    EXPECT_TRUE(tight.startsWith(u'/') && tight.endsWith(u's') && tight.contains(u'…')) << tight.toStdString();
}

TEST_F(PdfIntakeTest, ANarrowRowShortensThePathInTheMiddleAndShowsItWholeOnHover)
{
    const QString path = u"/home/someone/Projects/Quarterly reports/2026/Final copies/Documents"_s;
    FMWOutputFolderRow row(path, {});
    // 260 pixels must be too little for this path, or the test proves nothing; the assertions
    // below stop it if the whole path fits.
    row.resize(260, row.sizeHint().height());
    row.show();
    QCoreApplication::processEvents();
    const QString shown = row.pathLabel()->displayedText();
    EXPECT_EQ(row.accessibleName(), u"Save to "_s + path);
    ASSERT_NE(shown, path) << "the row is too narrow for the whole path";
    ASSERT_TRUE(shown.contains(u'…'));
    // Splits the drawn text at its first ellipsis. Each side must be a true end of the path, which
    // shows that characters were cut from the middle and none were changed.
    const QString head = shown.section(u'…', 0, 0);
    const QString tail = shown.section(u'…', 1);
    EXPECT_GE(head.size(), 2);
    EXPECT_TRUE(path.startsWith(head)) << shown.toStdString();
    EXPECT_TRUE(path.endsWith(tail)) << shown.toStdString();
    EXPECT_TRUE(tail.endsWith(u"Documents"_s)) << "the folder's own name stays: " << shown.toStdString();
    EXPECT_EQ(row.pathLabel()->toolTip(), path);
    EXPECT_GE(row.pathLabel()->height(), row.pathLabel()->sizeHint().height()) << "not cut at the bottom";
}

TEST_F(PdfIntakeTest, TheEyeSwitchesTheEchoAndKeepsTheText)
{
    QStringList typed;
    // The last argument asks for the reveal button. The field built with false further down has
    // none, so revealButton() returns null there and must be checked before use.
    FMWPasswordPromptField field(
        u"Password"_s, {}, [&](const QString& text) { typed << text; }, true);
    field.show();
    QTest::keyClicks(field.entry(), u"se"_s);
    // The callback runs once per key and gets the whole text so far, not the new character.
    EXPECT_EQ(typed, (QStringList{u"s"_s, u"se"_s}));
    EXPECT_EQ(field.entry()->echoMode(), QLineEdit::Password);
    ASSERT_NE(field.revealButton(), nullptr);
    field.revealButton()->click();
    EXPECT_TRUE(field.isRevealed());
    EXPECT_EQ(field.entry()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field.password(), u"se"_s);
    field.revealButton()->click();
    EXPECT_EQ(field.entry()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field.password(), u"se"_s);
    // Setting the text from code must stay silent. An owner that passes its own value back in
    // would otherwise be told about it as if the user had typed it.
    field.setPassword(u"other"_s); // a value from the owner is shown, not reported back
    EXPECT_EQ(typed.size(), 2);
    QTest::keyClick(field.entry(), Qt::Key_Return); // Return does nothing beyond the text
    EXPECT_EQ(field.password(), u"other"_s);

    FMWPasswordPromptField plain(u"This PDF needs a password."_s, {}, {}, false);
    EXPECT_EQ(plain.revealButton(), nullptr);
    EXPECT_EQ(plain.entry()->echoMode(), QLineEdit::Password);
    // The placeholder does not follow the prompt: it stays "Password" although this field was
    // built with a longer sentence.
    EXPECT_EQ(plain.entry()->placeholderText(), u"Password"_s);
}

TEST_F(PdfIntakeTest, ALongFileNameKeepsItsExtension)
{
    int removed = 0;
    const QString name = u"Quarterly board meeting minutes with every appendix and signed resolution.pdf"_s;
    FMWFileListRow row(QUrl::fromLocalFile(u"/home/ana/"_s + name), u"doc.fill"_s, [&] { ++removed; });
    row.resize(260, row.sizeHint().height());
    row.show();
    QCoreApplication::processEvents();
    // displayedText() is the shortened text as drawn. The start tells similar files apart and the
    // extension tells the type, so the cut has to fall between them.
    const QString drawn = row.nameLabel()->displayedText();
    EXPECT_TRUE(drawn.contains(u'…')) << drawn.toStdString();
    EXPECT_TRUE(drawn.endsWith(u".pdf"_s)) << drawn.toStdString();
    EXPECT_TRUE(drawn.startsWith(u"Quarterly"_s)) << drawn.toStdString();
    row.removeButton()->click();
    EXPECT_EQ(removed, 1);
}

TEST_F(PdfIntakeTest, ThePickerFollowsTheLoadersStateTable)
{
    writeFixtures();
    VaraVadidEdodLoadedPDF loader(jobs);
    FMWSinglePDFPickerSection picker(loader, u"Add a PDF"_s, u"Choose the pages."_s, u"doc.fill"_s);
    picker.resize(480, 400);
    picker.show();
    EXPECT_EQ(picker.look(), Look::dropZone);
    EXPECT_EQ(shown(picker), u"D----"_s);
    EXPECT_EQ(picker.dropZone()->browseButton()->displayedTitle(), u"Browse PDF…"_s);

    // Browse: a cancel changes nothing; a choice loads the one PDF.
    chooser.enqueue({});
    // The answer is already queued, so the click returns with the choice made and the state can be
    // read on the next line.
    picker.dropZone()->browseButton()->click();
    EXPECT_EQ(picker.look(), Look::dropZone);
    chooser.enqueue({folder + u"/sizes.pdf"_s});
    picker.dropZone()->browseButton()->click();
    ASSERT_EQ(chooser.requests().size(), 2U);
    EXPECT_EQ(chooser.requests().back().nameFilters, QStringList{pdfChoosers::pdfNameFilter()});
    // Read before the event loop runs again, so the open cannot have reported yet and the picker
    // is still in its opening state.
    EXPECT_EQ(shown(picker), u"-F---"_s); // opening: the file row only
    ASSERT_TRUE(settled(loader));
    EXPECT_TRUE(loader.hasDocument());
    EXPECT_EQ(shown(picker), u"-F---"_s);
    EXPECT_EQ(picker.fileRow()->url(), url(u"sizes.pdf"_s));

    // Damaged: the row and the sentence, no password field; remove brings the zone back.
    loader.load(url(u"damaged.pdf"_s));
    ASSERT_TRUE(settled(loader));
    EXPECT_EQ(picker.look(), Look::fileWithError);
    EXPECT_EQ(shown(picker), u"-F-E-"_s);
    EXPECT_EQ(picker.errorLabel()->text(), u"This PDF appears to be damaged."_s);
    picker.fileRow()->removeButton()->click();
    EXPECT_EQ(shown(picker), u"D----"_s);

    // Locked: typing goes straight into the loader; a wrong password adds the sentence, the right one opens.
    loader.load(url(u"encrypted.pdf"_s));
    ASSERT_TRUE(settled(loader));
    EXPECT_EQ(shown(picker), u"-FP-U"_s);
    EXPECT_EQ(picker.passwordField()->revealButton(), nullptr);
    QTest::keyClicks(picker.passwordField()->entry(), u"nope"_s);
    EXPECT_EQ(loader.password(), u"nope"_s);
    picker.unlockButton()->click();
    // While the new attempt runs, the password field and Unlock disappear, so the same password
    // cannot be sent twice.
    EXPECT_EQ(shown(picker), u"-F---"_s);
    ASSERT_TRUE(settled(loader));
    EXPECT_EQ(picker.look(), Look::lockedWithError);
    EXPECT_EQ(shown(picker), u"-FPEU"_s);
    EXPECT_EQ(picker.errorLabel()->text(), u"That password did not unlock the PDF."_s);
    // Key clicks add to the text already in the field, so the rejected try is cleared before the
    // right password is typed.
    picker.passwordField()->entry()->clear();
    QTest::keyClicks(picker.passwordField()->entry(), u"pw"_s);
    picker.unlockButton()->click();
    ASSERT_TRUE(settled(loader));
    EXPECT_TRUE(loader.hasDocument());
    EXPECT_EQ(shown(picker), u"-F---"_s);

    // Removing while a password is half typed clears it too.
    loader.load(url(u"encrypted.pdf"_s));
    ASSERT_TRUE(settled(loader));
    QTest::keyClicks(picker.passwordField()->entry(), u"p"_s);
    picker.fileRow()->removeButton()->click();
    EXPECT_TRUE(loader.password().isEmpty());
    EXPECT_TRUE(picker.passwordField()->password().isEmpty());

    // Drops: a text file and a PDF load the PDF; only non-PDF files change nothing.
    QFile::copy(folder + u"/sizes.pdf"_s, folder + u"/Upper.PDF"_s);
    QMimeData both;
    both.setUrls({url(u"notes.txt"_s), url(u"Upper.PDF"_s)});
    ASSERT_TRUE(dropOnto(picker.dropZone(), &both));
    // The text file comes first in the drag, so the picker takes the first PDF and not the first
    // file. The URL is set at once, before the open has finished.
    EXPECT_EQ(loader.fileURL(), url(u"Upper.PDF"_s));
    ASSERT_TRUE(settled(loader));
    // Back to the empty state, because the next drop needs the drop zone to be showing.
    loader.reset();
    QMimeData text;
    text.setUrls({url(u"notes.txt"_s)});
    // The zone takes the drag since the file is local; it is the picker that finds no PDF and
    // starts no load.
    ASSERT_TRUE(dropOnto(picker.dropZone(), &text));
    EXPECT_EQ(shown(picker), u"D----"_s);
    EXPECT_FALSE(loader.isOpening());
}

TEST_F(PdfIntakeTest, ALateOpenAfterRemoveLeavesTheDropZone)
{
    writeFixtures();
    // Starts at zero, so the opener below blocks until the test releases it. That holds the load
    // open for as long as the test needs.
    QSemaphore released;
    // The opener waits first and then opens the file for real, so the late result is the true
    // failure of the damaged file.
    VaraVadidEdodLoadedPDF loader(jobs, [&](const QString& path, const QString& password) {
        released.acquire();
        return VaraVadidEdodLoadedPDF::openFile(path, password);
    });
    FMWSinglePDFPickerSection picker(loader, u"Add a PDF"_s, u"Sub"_s, u"doc.fill"_s);
    loader.load(url(u"damaged.pdf"_s));
    EXPECT_EQ(shown(picker), u"-F---"_s);
    picker.fileRow()->removeButton()->click();
    EXPECT_EQ(shown(picker), u"D----"_s);
    released.release();
    // Two steps are needed: the pool finishes the open on its own thread, and processEvents() then
    // delivers what it posted to this one. Without the second step the test could pass before the
    // late result arrived.
    jobs.pool(JobService::Lane::loads)->waitForDone(5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(picker), u"D----"_s);
    // The damaged file did fail, but its result belongs to a load that was removed, so no error
    // may appear.
    EXPECT_TRUE(loader.unlockError().isEmpty());
}
