/*
 * Drives the image page as a user would, with clicks, drops and keys, and checks what it shows,
 * what its controller holds and what reaches the preferences, the history and the desktop
 * handlers. The fixture gives each test fresh folders, stores and a page whose controller runs a
 * scripted engine in place of the real one. Rows and results arrive some time after the call that
 * caused them, so the tests poll for a state before they check it. A test that closes the engine's
 * gate can look at the page mid-run; the gate must be opened again for the run to end.
 */
#include "image/ui/DazurAdazoView.h"

#include "TestSupport.h"
#include "image/DazurAdazoController.h"
#include "image/DazurAdazoHistoryStore.h"
#include "image/ui/DazurAdazoHistoryCard.h"
#include "image/ui/ImageKit.h"
#include "kit/Cards.h"
#include "kit/KitLabel.h"
#include "platform/Choosers.h"
#include "platform/Files.h"
#include "platform/JobService.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using Kind = DazurAdazoItemStatus::Kind;
using Output = DazurAdazoEncoder::Output;

// The engine stood in: items named "bad…" fail; each image waits for the gate while `gated` is set.
struct ScriptedEngine {
    // Holds one permit for each image allowed through; a test releases them from its own thread
    // while the engine waits on another.
    QSemaphore gate;
    std::atomic<bool> gated{false};
    // Counts every image that has entered the engine since the fixture was made, finished ones
    // included, so a second run goes on from the first run's number.
    std::atomic<int> started{0};

    DazurAdazoController::Processor processor()
    {
        // The returned function keeps a pointer to this engine, so the engine must outlive every
        // job that may still call it.
        return [this](const DazurAdazoItem& item, const DazurAdazoRunOptions&) -> Expected<Output, DazurAdazoError> {
            // Counted before the gate: once a test sees the number rise, that image is in work
            // and, with the gate closed, stays there.
            ++started;
            if (gated)
                gate.acquire();
            if (item.displayName.startsWith(QStringLiteral("bad")))
                return Unexpected(DazurAdazoError::unknownWith(QStringLiteral("decoder gave up")));
            // The bytes are plain text and the size is made up, since the page only needs
            // something to write and report. An export's content can thus be traced to its file
            // name.
            return Output{QByteArray("exported ") + item.displayName.toUtf8(), QSize(4, 3), std::nullopt};
        };
    }
};

class DazurAdazoViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        inputs = test::makeTempFolder(QStringLiteral("inputs"));
        outputs = test::makeTempFolder(QStringLiteral("outputs"));
        historyFolder = test::makeTempFolder(QStringLiteral("history"));
        history = std::make_unique<DazurAdazoHistoryStore>(historyFolder);
        preferences = std::make_unique<Preferences>(test::makeTempFolder(QStringLiteral("prefs"))
                                                    + QStringLiteral("/preferences.json"));
        // The page takes references to the history and the preferences, so both have to exist by
        // now.
        page = makePage();
        // Opening and revealing are recorded in lists instead of reaching the desktop. The
        // handlers replaced here are kept, because they are shared beyond this fixture and
        // TearDown has to put them back.
        previousHandlers = workspace::setHandlers({[this](const QUrl& url) {
                                                       opened << url;
                                                       return true;
                                                   },
                                                   [this](const QString& path) { revealed << path; }});
    }
    void TearDown() override
    {
        // A test may have deleted the page itself and set the pointer to null, in which case this
        // does nothing.
        delete page;
        workspace::setHandlers(previousHandlers);
        // The flag goes first, so images that start from now on do not stop at the gate; the
        // permits then wake those already waiting there. A job left waiting could never finish.
        engine.gated = false;
        engine.gate.release(100);
        // Runs of pages that were let go finish before the stores go.
        test::waitFor([] { return false; }, 50);
    }
    // The caller owns the page. It is shown at once because isVisible, which the tests rely on, is
    // false for everything inside a hidden window.
    DazurAdazoView* makePage()
    {
        auto* made = new DazurAdazoView(*history, jobs, *preferences, chooser);
        made->controller().setOutputFolder(outputs);
        made->controller().setProcessor(engine.processor());
        made->resize(980, 900);
        made->show();
        return made;
    }
    // Real PNG files.
    QStringList images(const QStringList& names)
    {
        QStringList paths;
        for (const QString& name : names) {
            QImage image(32, 24, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            const QString path = inputs + QLatin1Char('/') + name;
            EXPECT_TRUE(image.save(path, "PNG"));
            paths << path;
        }
        return paths;
    }
    // Adds the files and waits until their rows are on the page.
    void add(const QStringList& names)
    {
        // Rows are counted from what is already there, so add can be called repeatedly; with two
        // rows present and one name given, it waits for three.
        const int before = int(page->controller().items().size());
        page->controller().addFiles(images(names));
        ASSERT_TRUE(test::waitFor([&] { return page->rows().size() == before + names.size(); }));
    }
    void runAll()
    {
        page->processButton()->click();
        // All three conditions are needed: the controller may be done before the page has caught
        // up, and the hidden Cancel button shows that it has.
        ASSERT_TRUE(test::waitFor([&] {
            return !page->controller().hasRunInProgress() && !page->controller().isRunning()
                && !page->cancelButton()->isVisible();
        }));
    }
    void settle()
    {
        // The condition never holds, so this waits its full time and gives pending updates a
        // chance to reach the page.
        test::waitFor([] { return false; }, 10);
    }
    // True only if the piece and everything around it is showing, so a piece inside a hidden group
    // counts as hidden.
    bool shown(const char* piece) const { return page->optionPiece(QString::fromLatin1(piece))->isVisible(); }

    QString inputs;
    QString outputs;
    QString historyFolder;
    // Members are destroyed in reverse order, so the stores, declared before the job service,
    // outlive it as the engine does.
    std::unique_ptr<DazurAdazoHistoryStore> history;
    std::unique_ptr<Preferences> preferences;
    ScriptedFileChooser chooser;
    ScriptedEngine engine;
    JobService jobs; // ends before the engine its jobs call
    DazurAdazoView* page = nullptr;
    workspace::Handlers previousHandlers;
    QList<QUrl> opened;
    QStringList revealed;
};

// Readouts cut off and never round up: 0.759 reads 75%, not 76%, and 199.99 reads 199%. With no
// images the button's title leaves out the number instead of saying 0.
TEST(DazurAdazoViewTexts, ProcessTitleFilesSubtitleAndTruncatedReadouts)
{
    EXPECT_EQ(DazurAdazoView::processTitle(0), QStringLiteral("Process Images"));
    EXPECT_EQ(DazurAdazoView::processTitle(1), QStringLiteral("Process 1 Image"));
    EXPECT_EQ(DazurAdazoView::processTitle(3), QStringLiteral("Process 3 Images"));
    EXPECT_EQ(DazurAdazoView::filesSubtitle(1), QStringLiteral("1 image added."));
    EXPECT_EQ(DazurAdazoView::filesSubtitle(4), QStringLiteral("4 images added."));
    EXPECT_EQ(DazurAdazoView::qualityReadout(0.75), QStringLiteral("75%"));
    EXPECT_EQ(DazurAdazoView::qualityReadout(0.759), QStringLiteral("75%"));
    EXPECT_EQ(DazurAdazoView::qualityReadout(0.1), QStringLiteral("10%"));
    EXPECT_EQ(DazurAdazoView::percentageReadout(50.0), QStringLiteral("50%"));
    EXPECT_EQ(DazurAdazoView::percentageReadout(199.99), QStringLiteral("199%"));
}

TEST_F(DazurAdazoViewTest, TheActionRowAndFilesCardFollowTheList)
{
    // Empty: no Files card, a disabled "Process Images", no "Clear All".
    EXPECT_FALSE(page->filesCard()->isVisible());
    EXPECT_FALSE(page->clearAllButton()->isVisible());
    EXPECT_TRUE(page->processButton()->isUnavailable());
    EXPECT_EQ(page->processButton()->text(), QStringLiteral("Process Images"));

    add({QStringLiteral("one.png")});
    EXPECT_TRUE(page->filesCard()->isVisible());
    EXPECT_EQ(page->filesCard()->subtitleLabel()->text(), QStringLiteral("1 image added."));
    EXPECT_EQ(page->processButton()->text(), QStringLiteral("Process 1 Image"));
    EXPECT_FALSE(page->processButton()->isUnavailable());
    EXPECT_TRUE(page->clearAllButton()->isVisible());

    // All completed: "Process Images", disabled; "Clear All" stays.
    runAll();
    EXPECT_EQ(page->processButton()->text(), QStringLiteral("Process Images"));
    EXPECT_TRUE(page->processButton()->isUnavailable());
    EXPECT_TRUE(page->clearAllButton()->isVisible());

    // One completed, one failed, one pending: the failed one still counts.
    add({QStringLiteral("bad.png")});
    runAll();
    add({QStringLiteral("three.png")});
    EXPECT_EQ(page->filesCard()->subtitleLabel()->text(), QStringLiteral("3 images added."));
    EXPECT_EQ(page->processButton()->text(), QStringLiteral("Process 2 Images"));
}

// One page goes through all the cases in turn, so a piece shown for one case also has to disappear
// for the next.
TEST_F(DazurAdazoViewTest, ConditionalOptionPiecesComeAndGoWithTheirState)
{
    using F = DazurAdazoOutputFormat;
    using C = DazurAdazoCompressionLevel;
    using R = DazurAdazoResizeMode;
    using M = DazurAdazoMetadataOption;
    using T = DazurAdazoTargetSizeOption;
    struct Case {
        F format;
        C level;
        R resize;
        bool aspect;
        M metadata;
        T target;
        // Listed in the same order as in pieces, because the result is gathered by walking that
        // list and the two are compared as ordered lists.
        QStringList visible;
    };
    const QStringList pieces{"qualityRow",       "pngNote",       "widthField", "heightField", "aspectFromWidth",
                             "aspectFromHeight", "percentageRow", "webpNote",   "kbRow",       "targetNote"};
    // The rows come in pairs that change one thing. In width mode, for example, keeping the aspect
    // ratio shows only the width field; letting it go adds the height field, while aspectFromWidth
    // stays. The WebP note appears for preserved metadata and not for removed, and the KB row for
    // a custom target but not for a preset one.
    const Case cases[] = {
        {F::jpg, C::balanced, R::original, true, M::remove, T::none, {}},
        {F::png, C::custom, R::original, true, M::remove, T::none, {"qualityRow", "pngNote"}},
        {F::jpg, C::custom, R::width, true, M::remove, T::none, {"qualityRow", "widthField", "aspectFromWidth"}},
        {F::jpg, C::light, R::width, false, M::remove, T::none, {"widthField", "heightField", "aspectFromWidth"}},
        {F::jpg, C::light, R::height, true, M::remove, T::none, {"heightField", "aspectFromHeight"}},
        {F::jpg, C::light, R::height, false, M::remove, T::none, {"widthField", "heightField", "aspectFromHeight"}},
        {F::jpg, C::light, R::percentage, true, M::preserve, T::under500KB, {"percentageRow", "targetNote"}},
        {F::webp, C::light, R::original, true, M::preserve, T::custom, {"webpNote", "kbRow", "targetNote"}},
        {F::webp, C::light, R::original, true, M::remove, T::none, {}},
    };
    for (const Case& c : cases) {
        DazurAdazoRunOptions o;
        o.outputFormat = c.format;
        o.compressionLevel = c.level;
        o.resizeMode = c.resize;
        o.preserveAspectRatio = c.aspect;
        o.metadataOption = c.metadata;
        o.targetSizeOption = c.target;
        // Replaces all options at once, so nothing set for the previous case carries over.
        page->controller().setOptions(o);
        settle();
        QStringList visible;
        for (const QString& piece : pieces) {
            if (shown(piece.toLatin1().constData()))
                visible << piece;
        }
        EXPECT_EQ(visible, c.visible) << rawValue(c.format).toStdString() << " " << rawValue(c.resize).toStdString();
    }
}

TEST_F(DazurAdazoViewTest, ControlsWriteTheOptionsAndReadoutsTruncate)
{
    // The lookup returns a plain widget, and the cast is unchecked: the piece of this name has to
    // stay a choice row. Its third chip stands for WebP.
    auto* formats = static_cast<IMGChoiceRowBase*>(page->optionPiece(QStringLiteral("formatChoice")));
    formats->chips()[2]->click();
    EXPECT_EQ(page->controller().options().outputFormat, DazurAdazoOutputFormat::webp);

    DazurAdazoRunOptions o = page->controller().options();
    o.compressionLevel = DazurAdazoCompressionLevel::custom;
    o.customQuality = 0.759;
    o.resizeMode = DazurAdazoResizeMode::width;
    page->controller().setOptions(o);
    settle();
    EXPECT_EQ(page->optionPiece(QStringLiteral("qualityRow"))->findChild<QLabel*>(QStringLiteral("readout"))->text(),
              QStringLiteral("75%"));

    // Pixel and KB fields take the locale's numbers on every edit.
    auto* width = page->optionPiece(QStringLiteral("widthField"))->findChild<QLineEdit*>();
    // Compared through the field's own locale, since 1920 may be written with a separator, as in
    // 1,920.
    EXPECT_EQ(width->text(), width->locale().toString(1920));
    width->setText(QStringLiteral("800"));
    // setText does not emit textEdited, which Qt keeps for typing, so the test sends the signal
    // itself.
    emit width->textEdited(QStringLiteral("800"));
    EXPECT_EQ(page->controller().options().resizeWidth, 800);
    auto* slider = page->optionPiece(QStringLiteral("qualityRow"))->findChild<QSlider*>();
    // The top of the slider has to arrive as exactly full quality, 1.0, also when coming from an
    // uneven value such as 0.759.
    slider->setValue(1000);
    EXPECT_DOUBLE_EQ(page->controller().options().customQuality, 1.0);
}

TEST_F(DazurAdazoViewTest, RowsUpdateInPlaceAndACompletedRowDroppedBackIsQueuedAgain)
{
    add({QStringLiteral("harbour.png")});
    // QPointer turns null when its widget is deleted. The check after the run therefore fails if
    // the page rebuilt the row instead of updating it.
    QPointer<IMGFileRow> row = page->rows().first();
    runAll();
    ASSERT_TRUE(row); // the same row, updated
    EXPECT_EQ(row->item().status.kind, Kind::completed);
    EXPECT_EQ(row->statusBadge()->text(), QStringLiteral("Done"));

    // dragData hands over a new object, which the test has to free; drop only reads it.
    std::unique_ptr<QMimeData> dragged(IMGFileRow::dragData(row->item()));
    page->dropZone()->drop(*dragged);
    settle();
    EXPECT_EQ(page->controller().items().first().status.kind, Kind::pending);
    EXPECT_EQ(row->statusBadge()->text(), QStringLiteral("Pending"));
    EXPECT_EQ(page->processButton()->text(), QStringLiteral("Process 1 Image"));

    // Dropped files go to the controller like chosen ones.
    QMimeData files;
    // images writes the file first, so the dropped address points to a real PNG.
    files.setUrls({QUrl::fromLocalFile(images({QStringLiteral("market.png")}).first())});
    page->dropZone()->drop(files);
    EXPECT_TRUE(test::waitFor([&] { return page->rows().size() == 2; }));
}

// Tab goes from the drop zone through the queued files' remove buttons, named after their files, row after row
// in the order shown, also for rows added later.
TEST_F(DazurAdazoViewTest, TabReachesEachRowsRemoveButtonInTheOrderShown)
{
    add({QStringLiteral("beach-3000x2000.png"), QStringLiteral("harbour.png")});
    add({QStringLiteral("cliffs.png")});
    // A row joins the Tab order once it is shown.
    ASSERT_TRUE(test::waitFor([&] {
        for (IMGFileRow* row : page->rows())
            if (!row->removeButton()->isVisibleTo(page))
                return false;
        return true;
    }));
    // Key focus exists only in the active window; without this step focusWidget could be null and
    // the key presses would have no target.
    QApplication::setActiveWindow(page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(page));
    page->dropZone()->setFocus(Qt::TabFocusReason);
    auto inDropZone = [&] {
        QWidget* focus = QApplication::focusWidget();
        return focus == page->dropZone() || page->dropZone()->isAncestorOf(focus);
    };
    // The limit of ten keeps the test from hanging if focus never leaves the drop zone; the
    // comparison below then fails instead.
    for (int i = 0; i < 10 && inDropZone(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // past the drop zone's own buttons
    // Focus is now on the first widget after the drop zone, which should be the first row's
    // button. Two more Tabs reach the other two of the three rows.
    QStringList visited{QApplication::focusWidget()->accessibleName()};
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->accessibleName();
    }
    QStringList expected;
    for (IMGFileRow* row : page->rows())
        expected << QStringLiteral("Remove ") + row->item().displayName;
    EXPECT_EQ(visited, expected);
    // Both lists above come from the page, so this fixed name makes sure that the first file added
    // is also the first one reached.
    EXPECT_EQ(expected.value(0), QStringLiteral("Remove beach-3000x2000.png"));
}

TEST_F(DazurAdazoViewTest, FailedRowsCopyTheirReportAndRevealFallsBackToTheFolder)
{
    add({QStringLiteral("bad-scan.png"), QStringLiteral("good.png")});
    runAll();
    // Rows keep the order in which the files were added, so the failing file is row 0 and the good
    // one row 1.
    IMGFileRow* failed = page->rows()[0];
    // Each outcome is announced: the file's name and what became of it.
    QAccessibleInterface* failure = QAccessible::queryAccessibleInterface(failed->statusBadge());
    EXPECT_EQ(failure->role(), QAccessible::AlertMessage);
    EXPECT_EQ(failure->text(QAccessible::Name),
              QStringLiteral("bad-scan.png: ") + failed->item().status.error.message());
    QAccessibleInterface* success = QAccessible::queryAccessibleInterface(page->rows()[1]->statusBadge());
    EXPECT_EQ(success->role(), QAccessible::AlertMessage);
    EXPECT_EQ(success->text(QAccessible::Name), QStringLiteral("good.png: Done"));
    failed->copyReportButton()->click();
    const QString report = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(report.startsWith(QStringLiteral("Tolvane — Dazur Adazo error report"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("File: bad-scan.png")));
    EXPECT_TRUE(report.contains(QStringLiteral("Detail: decoder gave up")));

    IMGFileRow* done = page->rows()[1];
    // Taken from the finished item, as the controller chose the export's name and place.
    const QString written = done->item().status.outputURL.toLocalFile();
    done->revealButton()->click();
    EXPECT_EQ(revealed, QStringList({written}));
    // Deleted since: the folder opens instead.
    ASSERT_TRUE(QFile::remove(written));
    done->revealButton()->click();
    // Still one from the first click: with the file gone, the second click must not try to reveal
    // it.
    EXPECT_EQ(revealed.size(), 1);
    EXPECT_EQ(opened, QList<QUrl>({QUrl::fromLocalFile(QFileInfo(written).absolutePath())}));
}

TEST_F(DazurAdazoViewTest, ClearAllMidRunEmptiesTheListAndKeepsTheHistory)
{
    add({QStringLiteral("first.png")});
    runAll();
    ASSERT_EQ(history->records().size(), 1);
    // Closed only after the first run, which would otherwise wait at the gate for good.
    engine.gated = true;
    add({QStringLiteral("second.png"), QStringLiteral("third.png")});
    page->processButton()->click();
    // The first image already counted as 1, so 2 means that the new run's first image is held at
    // the gate while the other still waits its turn.
    ASSERT_TRUE(test::waitFor([&] { return engine.started == 2; }));
    settle();
    EXPECT_TRUE(page->cancelButton()->isVisible());
    EXPECT_FALSE(page->processButton()->isVisible());
    EXPECT_TRUE(page->clearAllButton()->isVisible());

    page->clearAllButton()->click();
    // The image in work is still held here: the page has to empty itself at once and not when the
    // run ends.
    settle();
    EXPECT_TRUE(page->rows().isEmpty());
    EXPECT_FALSE(page->filesCard()->isVisible());
    EXPECT_FALSE(page->clearAllButton()->isVisible());
    EXPECT_TRUE(page->processButton()->isVisible());
    EXPECT_TRUE(page->processButton()->isUnavailable());
    EXPECT_EQ(page->processButton()->text(), QStringLiteral("Process Images"));
    // One permit is enough only if the cleared third image never starts. If it did, it would stop
    // at the closed gate and the wait below would fail.
    engine.gate.release();
    ASSERT_TRUE(test::waitFor([&] { return !page->controller().hasRunInProgress(); }));
    EXPECT_EQ(history->records().size(), 1); // the removed image in work records nothing; the history stays
}

TEST_F(DazurAdazoViewTest, APageDiscardedMidRunLetsTheRunFinishAndTheNextPageListsItsExport)
{
    engine.gated = true;
    add({QStringLiteral("holiday.png")});
    page->processButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return engine.started == 1; }));
    // A weak pointer lets the test watch the controller without keeping it alive. It has to
    // outlast the page until the run is over and then go away by itself.
    std::weak_ptr<DazurAdazoController> controller = page->controller().shared_from_this();
    delete page;
    // Keeps TearDown from deleting the page a second time if a check below ends the test early.
    page = nullptr;
    engine.gate.release();
    // The record can only come from the run that the deleted page had started, as nothing else
    // adds one in this test.
    ASSERT_TRUE(test::waitFor([&] { return history->records().size() == 1; }));
    EXPECT_TRUE(test::waitFor([&] { return controller.expired(); }));

    page = makePage();
    // The list of files belongs to the controller and is gone, but the history store is the
    // fixture's, so the new page finds the export there.
    ASSERT_EQ(page->historyCard()->rows().size(), 1);
    EXPECT_TRUE(page->historyCard()->rows().first()->property("fileExists").toBool());
    EXPECT_TRUE(page->rows().isEmpty()); // a new controller with an empty list
}

TEST_F(DazurAdazoViewTest, ChoosersAskTheGivenChooserAndACancelChangesNothing)
{
    // No such file is written; the refused path leaves an error on the page, which the cancelled
    // choosers must not clear.
    page->controller().addFiles({inputs + QStringLiteral("/notes.txt")});
    settle();
    const std::optional<QString> error = page->controller().addError();
    ASSERT_TRUE(error);
    EXPECT_TRUE(page->addErrorNote()->isVisible());
    const QString folder = page->folderLabel()->text();

    page->dropZone()->chooseButton()->click(); // the chooser answers "cancelled"
    // The folder button is found by its text. Nothing has been queued in the chooser, so this
    // request is cancelled too.
    for (kit::Button* button : page->findChildren<kit::Button*>()) {
        if (button->text() == QStringLiteral("Choose Folder"))
            button->click();
    }
    settle();
    // Both clicks must have reached the chooser, or the unchanged state below would prove nothing.
    // The first request is for images, the second for the folder.
    ASSERT_EQ(chooser.requests().size(), 2u);
    EXPECT_TRUE(chooser.requests()[0].nameFilters.value(0).contains(QStringLiteral("*.HEIC")));
    EXPECT_EQ(chooser.requests()[1].startFolder, files::downloadsFolder()); // nothing stored yet
    EXPECT_EQ(page->controller().addError(), error);
    EXPECT_TRUE(page->controller().items().isEmpty());
    EXPECT_EQ(page->folderLabel()->text(), folder);
    EXPECT_FALSE(preferences->stringValue(QString(prefkeys::imageOutputFolderPath)));

    // Queued before the click, because the chooser takes its answer from the queue when it is
    // asked.
    chooser.enqueue({outputs + QStringLiteral("/chosen")});
    QDir().mkpath(outputs + QStringLiteral("/chosen"));
    for (kit::Button* button : page->findChildren<kit::Button*>()) {
        if (button->text() == QStringLiteral("Choose Folder"))
            button->click();
    }
    settle();
    EXPECT_EQ(page->folderLabel()->text(), outputs + QStringLiteral("/chosen"));
    // The choice is stored as well as shown, whereas the cancelled one above left the preference
    // unset.
    EXPECT_EQ(preferences->stringValue(QString(prefkeys::imageOutputFolderPath)), outputs + QStringLiteral("/chosen"));

    chooser.enqueue(images({QStringLiteral("a.png"), QStringLiteral("b.png")}));
    page->dropZone()->chooseButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return page->rows().size() == 2; }));
}

TEST_F(DazurAdazoViewTest, ToolCardsScrollToTheirGroupAndBatchExportNeedsTheFilesCard)
{
    // Smaller than makePage's 980 × 900, so the content is taller than the view and the page has
    // somewhere to scroll.
    page->resize(700, 500);
    settle();
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    auto card = [&](int index) { return page->toolCards()->cards()[index]; };
    card(4)->click(); // Batch Export without files: nothing
    settle();
    EXPECT_EQ(bar->value(), 0);

    card(2)->click(); // Resize
    QWidget* resize = page->anchor(QStringLiteral("resize"));
    // Measured within the scrolled content, so the value does not change while the page scrolls.
    const int top = resize->mapTo(page->scrollArea()->widget(), QPoint()).y();
    ASSERT_GT(top, 0);
    // The bar cannot pass its maximum: a group at 900 with a maximum of 700 ends at 700. The
    // position is polled, since it need not be reached when the click returns.
    EXPECT_TRUE(test::waitFor([&] { return bar->value() == std::min(top, bar->maximum()); }, 3000));

    add({QStringLiteral("one.png")});
    card(4)->click();
    EXPECT_TRUE(test::waitFor([&] { return bar->value() == std::min(page->filesCard()->y(), bar->maximum()); }, 3000));
}

// ---- the history card ----

class DazurAdazoHistoryCardTest : public DazurAdazoViewTest {
protected:
    // Without a file the record still names a path, which is how a deleted export looks to the
    // card. The two sizes are invented and have nothing to do with the four bytes written.
    DazurAdazoHistoryRecord record(int n, bool withFile)
    {
        const QString path = outputs + QStringLiteral("/export-%1.jpg").arg(n);
        if (withFile) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("jpeg");
        }
        return {QUuid::createUuid(),
                QStringLiteral("in-%1.jpg").arg(n),
                QUrl::fromLocalFile(path),
                QStringLiteral("JPG"),
                1000000,
                250000,
                QDateTime::currentDateTimeUtc()};
    }
    // Reads the names from the labels, top to bottom, so the tests see the order shown and not the
    // store's.
    QStringList names(DazurAdazoHistoryCard& card)
    {
        QStringList found;
        for (QWidget* row : card.rows())
            found << row->findChild<kit::KitLabel*>(QStringLiteral("name"))->text();
        return found;
    }
};

TEST_F(DazurAdazoHistoryCardTest, ListsTheTenNewestAndRemovingOneBringsTheEleventh)
{
    QList<QUrl> revealedUrls;
    // A card of its own next to the page's, on the same store. The list it reports to is declared
    // first and so outlives it.
    DazurAdazoHistoryCard card(*history, [&](const QUrl& url) { revealedUrls << url; });
    // The card itself has not been shown, so visibility is asked relative to it; isVisible would
    // be false for all its parts.
    EXPECT_TRUE(card.emptyText()->isVisibleTo(&card));
    EXPECT_FALSE(card.clearButton()->isVisibleTo(&card));
    // Sizes use decimal units: 1000000 bytes make exactly 1 MB.
    EXPECT_EQ(DazurAdazoHistoryCard::sizeLine(1000000, 250000), QStringLiteral("1 MB → 250 KB"));

    // The last one added is the newest: of records 1 to 12 the card shows 12 down to 3.
    for (int n = 1; n <= 12; ++n)
        history->add(record(n, n != 12)); // the newest one's file is gone
    ASSERT_TRUE(test::waitFor([&] { return card.rows().size() == 10; }));
    EXPECT_FALSE(card.emptyText()->isVisibleTo(&card));
    EXPECT_TRUE(card.clearButton()->isVisibleTo(&card));
    EXPECT_EQ(names(card).first(), QStringLiteral("export-12.jpg"));
    EXPECT_EQ(names(card).last(), QStringLiteral("export-3.jpg"));

    // The missing file: a warning symbol, no reveal, still removable.
    QWidget* missing = card.rows().first();
    EXPECT_FALSE(missing->property("fileExists").toBool());
    EXPECT_EQ(missing->findChild<QWidget*>(QStringLiteral("reveal")), nullptr);
    QWidget* present = card.rows()[1];
    ASSERT_NE(present->findChild<kit::Button*>(QStringLiteral("reveal")), nullptr);
    present->findChild<kit::Button*>(QStringLiteral("reveal"))->click();
    EXPECT_EQ(revealedUrls, QList<QUrl>({QUrl::fromLocalFile(outputs + QStringLiteral("/export-11.jpg"))}));

    // Kept to compare the widgets themselves later. The first of them goes away with its record,
    // so these pointers are only compared, not used.
    const QList<QWidget*> before = card.rows();
    missing->findChild<QAbstractButton*>(QStringLiteral("remove"))->click();
    // The number of rows is ten before and after, so only the first name tells that the change has
    // arrived.
    ASSERT_TRUE(test::waitFor([&] { return names(card).first() == QStringLiteral("export-11.jpg"); }));
    ASSERT_EQ(card.rows().size(), 10);
    EXPECT_EQ(names(card).first(), QStringLiteral("export-11.jpg"));
    EXPECT_EQ(names(card).last(), QStringLiteral("export-2.jpg"));
    // A change makes only the rows of records that came: the others stay as they were, in order.
    EXPECT_EQ(card.rows().mid(0, 9), before.mid(1, 9));
    EXPECT_TRUE(QFile::exists(outputs + QStringLiteral("/export-11.jpg")));

    // A file deleted since is noticed when the card is shown again.
    QFile::remove(outputs + QStringLiteral("/export-11.jpg"));
    card.hide();
    card.show();
    // Checked right after show, without waiting, so the card has to look for the files while it is
    // being shown.
    EXPECT_FALSE(card.rows().first()->property("fileExists").toBool());

    card.clearButton()->click();
    EXPECT_TRUE(test::waitFor([&] { return card.rows().isEmpty(); }));
    EXPECT_TRUE(card.emptyText()->isVisibleTo(&card));
    // The store saves in the background; reading sooner could find the list from before it was
    // cleared.
    files::waitForBackgroundWrites();
    QFile file(historyFolder + QStringLiteral("/history.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonDocument saved = QJsonDocument::fromJson(file.readAll());
    // Needed next to the check for emptiness: a file that cannot be parsed gives a null document,
    // whose array is empty too.
    EXPECT_TRUE(saved.isArray());
    EXPECT_TRUE(saved.array().isEmpty());
    EXPECT_TRUE(QFile::exists(outputs + QStringLiteral("/export-10.jpg"))); // exports stay on disk
}

} // namespace
} // namespace tolvane
