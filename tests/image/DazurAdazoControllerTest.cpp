/*
 * Drives the image controller as its page would: files or clipboard contents go in, a run is
 * started, and item statuses, output files and history records are checked afterwards. Adding and
 * processing happen away from the test's thread, so the fixture polls the controller's state
 * before it looks at results. Tests of ordering, cancelling and shutdown swap the real encoder for
 * a gated processor, which lets them stop a run at a known point and act while an image is in
 * work. The fixture's temporary folders, history store, preferences and job service are shared by
 * the controllers that a test creates.
 */
#include "ImageTestSupport.h"

#include "TestSupport.h"
#include "image/DazurAdazoController.h"
#include "platform/Files.h"
#include "platform/JobService.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QSemaphore>

#include <atomic>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

using Kind = DazurAdazoItemStatus::Kind;
using Output = DazurAdazoEncoder::Output;

// The bytes reach the disk when the local QFile is destroyed on return, before a caller hands the
// path on. An existing file of that name is truncated, so writing one name twice leaves one file
// and yields the same path twice. The open check is an EXPECT because the ASSERT macros need a
// function that returns void.
QString writeFile(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// A processor that holds each image until the test lets it go, and counts images in work at once.
struct GatedProcessor {
    // Gets one permit per call, before the call blocks, so a test can wait for the next image to
    // be in work.
    QSemaphore started;
    // Permits stay until they are taken: releasing one lets one image through, and releasing
    // several in advance lets a whole run pass without stopping.
    QSemaphore gate;
    // Atomic because the processor runs on another thread while the test reads the counts.
    std::atomic<int> inWork{0};
    std::atomic<int> mostInWork{0};
    std::atomic<int> calls{0};

    // The returned function keeps a pointer to this object, so the object must outlive the images
    // that are processed through it.
    DazurAdazoController::Processor processor()
    {
        return [this](const DazurAdazoItem& item, const DazurAdazoRunOptions&) -> Expected<Output, DazurAdazoError> {
            const int now = ++inWork;
            mostInWork = std::max(mostInWork.load(), now);
            // Counted before the started permit is given, so a test that has come back from
            // waitStarted() already sees this call in the count.
            ++calls;
            started.release();
            gate.acquire();
            --inWork;
            // The result depends on the name alone: "bad.jpg" fails as damaged after passing the
            // gate, other names succeed.
            if (item.displayName.startsWith(QStringLiteral("bad")))
                return Unexpected(DazurAdazoError::of(DazurAdazoError::Kind::damagedFile));
            // These bytes are plain text rather than an image, so tests using this processor look
            // at names, statuses and records, not at pixels.
            return Output{QByteArray("output of ") + item.displayName.toUtf8(), QSize(1, 1), std::nullopt};
        };
    }
    // Takes one permit, so a second call waits for a second image. It polls with tryAcquire
    // instead of blocking in acquire, because the next image starts only after the end of the
    // previous one has been handled on the main thread.
    bool waitStarted()
    {
        return test::waitFor([&] { return started.tryAcquire(); }, 5000);
    }
};

class DazurAdazoControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        inputs = test::makeTempFolder(QStringLiteral("inputs"));
        outputs = test::makeTempFolder(QStringLiteral("outputs"));
        history = std::make_unique<DazurAdazoHistoryStore>(test::makeTempFolder(QStringLiteral("history")));
        preferences = std::make_unique<Preferences>(test::makeTempFolder(QStringLiteral("prefs"))
                                                    + QStringLiteral("/preferences.json"));
        // The history store and the preferences are dereferenced here, so both must be built
        // first.
        controller = DazurAdazoController::create(*history, jobs, *preferences);
        // A new controller takes its folder from the preferences or the downloads folder. Setting
        // it here keeps test output in the temporary folder, and does not touch the stored
        // preference.
        controller->setOutputFolder(outputs);
        jpeg = image::test::encode(image::test::twoColourImage(64, 48), ".jpg");
    }
    // Writes the same JPEG under each name. A repeated name gives the same path twice, which is
    // how a test adds one file as two items.
    QStringList addImages(const QStringList& names)
    {
        QStringList paths;
        for (const QString& name : names)
            paths << writeFile(inputs, name, jpeg);
        addFiles(paths);
        return paths;
    }
    // Adding reads and previews off the main thread; wait for the items to arrive.
    void addFiles(const QStringList& paths)
    {
        controller->addFiles(paths);
        ASSERT_TRUE(test::waitFor([&] { return !controller->isAdding(); }, 10000));
    }
    void paste()
    {
        controller->pasteFromClipboard();
        ASSERT_TRUE(test::waitFor([&] { return !controller->isAdding(); }, 10000));
    }
    // Statuses in list order, so one comparison covers the whole list.
    QList<Kind> kinds() const
    {
        QList<Kind> result;
        for (const auto& item : controller->items())
            result << item.status.kind;
        return result;
    }
    // Waits on hasRunInProgress() and not on isRunning(): after a cancel isRunning() is false at
    // once, while the image in work has still to finish and report.
    bool waitIdle()
    {
        return test::waitFor([&] { return !controller->hasRunInProgress(); }, 20000);
    }

    QString inputs, outputs;
    std::unique_ptr<DazurAdazoHistoryStore> history;
    std::unique_ptr<Preferences> preferences;
    JobService jobs;
    // Shared because a run holds a reference of its own. Members are destroyed in reverse order,
    // so the fixture lets go of the controller before the job service, preferences and history.
    std::shared_ptr<DazurAdazoController> controller;
    QByteArray jpeg;
};

TEST_F(DazurAdazoControllerTest, AddingFilesFiltersByExtensionAndReportsProblems)
{
    const QString text = writeFile(inputs, QStringLiteral("notes.txt"), "hello");
    // The upper-case extension is accepted, and the text file beside it is dropped without an
    // error because something else was taken.
    addFiles({writeFile(inputs, QStringLiteral("Photo.JPG"), jpeg), text});
    ASSERT_EQ(controller->items().size(), 1);
    EXPECT_FALSE(controller->addError());
    EXPECT_EQ(controller->items()[0].displayName, QStringLiteral("Photo.JPG"));
    EXPECT_EQ(controller->items()[0].originalSizeBytes, jpeg.size());
    EXPECT_TRUE(controller->items()[0].thumbnailData);

    // With nothing acceptable in the list, the same text file now does set the error.
    addFiles({text});
    EXPECT_EQ(controller->items().size(), 1);
    EXPECT_EQ(controller->addError(), QStringLiteral("This image format is not supported yet."));

    // Both names pass the extension filter. The missing file cannot be read, so it sets the error
    // and adds no item.
    addFiles({inputs + QStringLiteral("/missing.png"), writeFile(inputs, QStringLiteral("fake.png"), "not an image")});
    EXPECT_EQ(controller->addError(), QStringLiteral("This image appears to be damaged."));
    ASSERT_EQ(controller->items().size(), 2); // the fake PNG is admitted, without a preview
    EXPECT_FALSE(controller->items()[1].thumbnailData);

    // An empty list is no new attempt, so it does not clear the earlier error.
    addFiles({});
    EXPECT_EQ(controller->addError(), QStringLiteral("This image appears to be damaged.")); // kept
}

TEST_F(DazurAdazoControllerTest, StoredOutputFolderFallsBackToDownloads)
{
    const QString key = QString(prefkeys::imageOutputFolderPath);
    const QString downloads = files::downloadsFolder();

    EXPECT_EQ(controller->defaultOutputFolder(), downloads);
    const QString chosen = test::makeTempFolder(QStringLiteral("chosen"));
    preferences->setString(key, chosen);
    // The default is worked out at each call from the preference and the disk, which is why the
    // later removal of the folder shows up without a new controller.
    EXPECT_EQ(controller->defaultOutputFolder(), chosen);
    // A second controller on the same preferences picks the stored folder up when it is created.
    EXPECT_EQ(DazurAdazoController::create(*history, jobs, *preferences)->outputFolder(), chosen);
    QDir(chosen).removeRecursively();
    EXPECT_EQ(controller->defaultOutputFolder(), downloads);
    // A plain file where the folder was.
    QFile plain(chosen);
    // Opening for writing creates the file, so the stored path exists again but is not a folder.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(controller->defaultOutputFolder(), downloads);
    EXPECT_EQ(preferences->stringValue(key), chosen); // the preference is left alone
}

TEST_F(DazurAdazoControllerTest, AChosenFolderIsStoredAndUsed)
{
    const QString picked = test::makeTempFolder(QStringLiteral("picked"));
    // Unlike setOutputFolder(), this also writes the preference, so a controller created later
    // starts with the same folder.
    controller->useOutputFolder(picked);
    EXPECT_EQ(controller->outputFolder(), picked);
    EXPECT_EQ(preferences->stringValue(QString(prefkeys::imageOutputFolderPath)), picked);
    EXPECT_EQ(DazurAdazoController::create(*history, jobs, *preferences)->outputFolder(), picked);
}

TEST_F(DazurAdazoControllerTest, RunsWriteFilesStatusesAndHistory)
{
    addImages({QStringLiteral("a.jpg"), QStringLiteral("a.jpg")});
    // No processor has been set, so this run goes through the real encoder.
    controller->processAll();
    // The running state is set before processAll() returns, without waiting for the first image to
    // start.
    EXPECT_TRUE(controller->isRunning());
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(controller->isRunning());
    ASSERT_EQ(kinds(), (QList<Kind>{Kind::completed, Kind::completed}));
    // Same file twice: the second output takes the next number.
    EXPECT_EQ(QFileInfo(controller->items()[0].status.outputURL.toLocalFile()).fileName(),
              QStringLiteral("a-compressed.jpg"));
    EXPECT_EQ(QFileInfo(controller->items()[1].status.outputURL.toLocalFile()).fileName(),
              QStringLiteral("a-compressed 2.jpg"));
    ASSERT_EQ(history->records().size(), 2);
    // Records are listed newest first, so the first one belongs to the second item.
    const DazurAdazoHistoryRecord& newest = history->records().first();
    EXPECT_EQ(newest.outputURL, controller->items()[1].status.outputURL);
    EXPECT_EQ(newest.outputFormat, QStringLiteral("JPG"));
    EXPECT_EQ(newest.originalSizeBytes, jpeg.size());
    EXPECT_EQ(newest.resultSizeBytes, QFileInfo(newest.outputURL.toLocalFile()).size());

    // Everything completed: nothing to do. A requeued item is taken again.
    controller->processAll();
    EXPECT_FALSE(controller->isRunning());
    controller->requeueItem(controller->items()[0].id);
    controller->processAll();
    ASSERT_TRUE(waitIdle());
    // Processing an item again adds a record instead of replacing its earlier one: two from the
    // first run plus one.
    EXPECT_EQ(history->records().size(), 3);
}

TEST_F(DazurAdazoControllerTest, FailuresStayUntilTheNextRunAndReportFiveLines)
{
    addImages({QStringLiteral("good.jpg"), QStringLiteral("bad.jpg")});
    GatedProcessor gated;
    controller->setProcessor(gated.processor());
    // Opens the gate in advance. The three runs below make five calls (two, one, then two), so
    // none of them blocks.
    gated.gate.release(10);
    controller->processAll();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(kinds(), (QList<Kind>{Kind::completed, Kind::failed}));

    DazurAdazoRunOptions options = controller->options();
    // Changed after the run has failed: the report names the format from the controller's present
    // options, not the one the run used.
    options.outputFormat = DazurAdazoOutputFormat::webp;
    controller->setOptions(options);
    const DazurAdazoItem failed = controller->items()[1];
    EXPECT_EQ(controller->errorReport(failed),
              QStringLiteral("Tolvane — Dazur Adazo error report\nFile: bad.jpg\nOutput format: WEBP\n"
                             "Message: This image appears to be damaged.\nDetail: none"));
    EXPECT_TRUE(controller->errorReport(controller->items()[0]).isEmpty());
    controller->copyErrorReport(failed);
    EXPECT_EQ(clipboard::text(), controller->errorReport(failed));

    // A write failure: unknown, with the reason on the Detail line.
    controller->setOutputFolder(QStringLiteral("/proc/no-such-place"));
    controller->processAll(); // takes only the failed item
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(gated.calls.load(), 3);
    const DazurAdazoItem writeFailed = controller->items()[1];
    ASSERT_EQ(writeFailed.status.kind, Kind::failed);
    // The processor fails before there is anything to write, so the bad folder plays no part in
    // this item's error.
    EXPECT_EQ(writeFailed.status.error.kind, DazurAdazoError::Kind::damagedFile);
    // The good image passes the processor again, so this time the write itself is what fails.
    controller->requeueItem(controller->items()[0].id);
    controller->processAll();
    ASSERT_TRUE(waitIdle());
    const DazurAdazoItem unwritable = controller->items()[0];
    ASSERT_EQ(unwritable.status.kind, Kind::failed);
    EXPECT_EQ(unwritable.status.error.kind, DazurAdazoError::Kind::unknown);
    const QStringList lines = controller->errorReport(unwritable).split(QLatin1Char('\n'));
    // Five lines also means that the system's reason adds no line break of its own.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[3], QStringLiteral("Message: Dazur Adazo failed. Copy error report."));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("Detail: ")) && lines[4] != QStringLiteral("Detail: none"));
}

TEST_F(DazurAdazoControllerTest, CancelFinishesTheImageInWorkAndStartsNoOther)
{
    addImages({QStringLiteral("one.jpg"), QStringLiteral("two.jpg"), QStringLiteral("three.jpg")});
    GatedProcessor gated;
    controller->setProcessor(gated.processor());
    controller->processAll();
    ASSERT_TRUE(gated.waitStarted());
    // Images are taken one at a time, so the other two still wait.
    EXPECT_EQ(kinds(), (QList<Kind>{Kind::processing, Kind::pending, Kind::pending}));
    controller->requeueItem(controller->items()[0].id); // in work: unchanged
    EXPECT_EQ(kinds()[0], Kind::processing);

    controller->cancelProcessing();
    EXPECT_FALSE(controller->isRunning());
    // The image in work is shown as pending straight away, although its processor is still held at
    // the gate.
    EXPECT_EQ(kinds(), (QList<Kind>{Kind::pending, Kind::pending, Kind::pending}));
    // One permit is enough for the image in work. Had another image started, it would block at the
    // gate and the run would not become idle.
    gated.gate.release();
    ASSERT_TRUE(waitIdle());
    // The result of the image that was in work is still accepted: its status goes from pending to
    // completed and it gets its history record.
    EXPECT_EQ(kinds(), (QList<Kind>{Kind::completed, Kind::pending, Kind::pending}));
    EXPECT_EQ(history->records().size(), 1);
    EXPECT_EQ(gated.calls.load(), 1);
}

TEST_F(DazurAdazoControllerTest, NewRunWaitsForACancelledRunToFinish)
{
    addImages({QStringLiteral("one.jpg"), QStringLiteral("two.jpg")});
    GatedProcessor gated;
    controller->setProcessor(gated.processor());
    controller->processAll();
    ASSERT_TRUE(gated.waitStarted());
    controller->cancelProcessing();
    controller->processAll(); // asked again while "one" is still in work
    EXPECT_TRUE(controller->isRunning());
    // The new run counts as running but has not touched an image yet.
    EXPECT_EQ(gated.calls.load(), 1);

    gated.gate.release(); // "one" ends; its run ends; the new run starts with "two"
    ASSERT_TRUE(gated.waitStarted());
    EXPECT_TRUE(controller->isRunning()); // the ended run did not clear the new run's state
    EXPECT_EQ(kinds(), (QList<Kind>{Kind::completed, Kind::processing}));
    gated.gate.release();
    ASSERT_TRUE(test::waitFor([&] { return !controller->isRunning(); }, 5000));
    EXPECT_EQ(kinds(), (QList<Kind>{Kind::completed, Kind::completed}));
    EXPECT_EQ(gated.mostInWork.load(), 1);
    // "one" was pending when the second run was asked for, yet it is not processed twice: the new
    // run picks its images when it really starts, after "one" has completed.
    EXPECT_EQ(gated.calls.load(), 2);
}

TEST_F(DazurAdazoControllerTest, RemovedItemKeepsItsFileButGetsNoHistory)
{
    addImages({QStringLiteral("one.jpg")});
    GatedProcessor gated;
    controller->setProcessor(gated.processor());
    controller->processAll();
    ASSERT_TRUE(gated.waitStarted());
    // The run goes on with the image it already took. When it ends there is no item to update, so
    // no record is made, but the output is written.
    controller->removeItem(controller->items()[0].id);
    gated.gate.release();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(QFile::exists(outputs + QStringLiteral("/one-compressed.jpg")));
    EXPECT_TRUE(history->records().isEmpty());
    EXPECT_FALSE(controller->isRunning());
}

TEST_F(DazurAdazoControllerTest, RunKeepsItsControllerAfterThePageLetsGo)
{
    addImages({QStringLiteral("one.jpg"), QStringLiteral("two.jpg")});
    GatedProcessor gated;
    controller->setProcessor(gated.processor());
    controller->processAll();
    ASSERT_TRUE(gated.waitStarted());
    // A QPointer does not own the object and turns null when it is destroyed, so it shows when the
    // run lets go of the last reference.
    QPointer<DazurAdazoController> watched(controller.get());
    controller.reset(); // the page closes mid-run
    // Two permits, because the run must get through both images without the page.
    gated.gate.release(2);
    ASSERT_TRUE(test::waitFor([&] { return watched.isNull(); }, 10000));
    EXPECT_EQ(history->records().size(), 2);
    EXPECT_TRUE(QFile::exists(outputs + QStringLiteral("/two-compressed.jpg")));
}

// Each image is a job of the handed-in service, its status set only once the job's end is back on the main
// thread; once the application quits an image that ends hands nothing back and no other starts.
TEST_F(DazurAdazoControllerTest, ImagesAreJobsOfTheHandedInService)
{
    addImages({QStringLiteral("one.jpg"), QStringLiteral("two.jpg"), QStringLiteral("three.jpg")});
    GatedProcessor gated;
    controller->setProcessor(gated.processor());
    controller->processAll();
    ASSERT_TRUE(gated.waitStarted());
    // One job for the image in work, not one for each of the three items.
    EXPECT_EQ(jobs.runsInFlight(), 1);
    gated.gate.release();
    ASSERT_TRUE(gated.waitStarted()); // "two" starts only after "one" has come back
    EXPECT_EQ(kinds(), (QList<Kind>{Kind::completed, Kind::processing, Kind::pending}));
    EXPECT_EQ(history->records().size(), 1);

    gated.gate.release();
    // The gate must be opened before this call: shutDown() blocks this thread until "two" ends, so
    // nothing could open it afterwards.
    jobs.shutDown(); // waits for "two", which is not handed back
    // The run still ends although the result of "two" never arrives.
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(gated.calls.load(), 2);
    EXPECT_EQ(history->records().size(), 1);
    EXPECT_EQ(kinds()[2], Kind::pending);
    EXPECT_EQ(jobs.runsInFlight(), 0);
}

TEST_F(DazurAdazoControllerTest, ClipboardTakesFileUrlsFirstThenImageData)
{
    const QString photo = writeFile(inputs, QStringLiteral("clip.png"),
                                    image::test::encode(image::test::twoColourImage(8, 8), ".png"));
    auto* mime = new QMimeData;
    // notes.txt is not written in this test: its extension rules it out, and the next URL is used.
    mime->setUrls({QUrl::fromLocalFile(inputs + QStringLiteral("/notes.txt")), QUrl::fromLocalFile(photo)});
    // The clipboard takes ownership of the mime data, so the test never deletes it and makes a new
    // object for each paste.
    QGuiApplication::clipboard()->setMimeData(mime);
    paste();
    ASSERT_EQ(controller->items().size(), 1);
    EXPECT_EQ(controller->items()[0].displayName, QStringLiteral("clip.png"));
    EXPECT_EQ(controller->items()[0].sourceURL, QUrl::fromLocalFile(photo));

    // An accepted URL that cannot be read falls back to the pixels.
    QImage pixels(5, 4, QImage::Format_ARGB32);
    pixels.fill(Qt::green);
    mime = new QMimeData;
    // gone.jpg has an accepted extension but does not exist. The readable clip.png after it is not
    // added either: the image data is used instead.
    mime->setUrls({QUrl::fromLocalFile(inputs + QStringLiteral("/gone.jpg")), QUrl::fromLocalFile(photo)});
    mime->setImageData(pixels);
    QGuiApplication::clipboard()->setMimeData(mime);
    paste();
    ASSERT_EQ(controller->items().size(), 2);
    const DazurAdazoItem pasted = controller->items()[1];
    EXPECT_EQ(pasted.displayName, QStringLiteral("Pasted Image.png"));
    EXPECT_TRUE(pasted.sourceURL.isEmpty());
    // Pasted pixels have no source file, so they are stored as PNG bytes in the item, at their own
    // size.
    EXPECT_EQ(QImage::fromData(pasted.originalData, "PNG").size(), QSize(5, 4));

    // Now there is no image data to fall back to, so the list stays as it is and the error is set.
    mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(inputs + QStringLiteral("/gone.jpg"))});
    QGuiApplication::clipboard()->setMimeData(mime);
    paste();
    EXPECT_EQ(controller->items().size(), 2);
    EXPECT_EQ(controller->addError(), QStringLiteral("Nothing in the clipboard looks like an image."));
}

} // namespace
} // namespace tolvane
