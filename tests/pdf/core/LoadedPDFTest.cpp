#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "platform/JobService.h"

#include "PdfTestSupport.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <stdexcept>

using namespace tolvane;

namespace {
const QString kDamaged = QStringLiteral("This PDF appears to be damaged.");
const QString kWrong = QStringLiteral("That password did not unlock the PDF.");

// Waits until the model's open on the worker has been published.
bool settled(const VaraVadidEdodLoadedPDF& model)
{
    return test::waitFor([&] { return !model.isOpening(); });
}

class LoadedPDFTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = test::makeTempFolder(QStringLiteral("loaded"));
        ASSERT_TRUE(pdfSamples::writeFixtureSet(dir, QStringLiteral("pw")));
    }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(dir + "/" + name); }

    QString dir;
    JobService jobs;
};

// Opens through the real opener, but each open waits until the test lets it go, and records its thread.
struct HeldOpener {
    explicit HeldOpener(JobService& jobs) : jobs(jobs) {}
    JobService& jobs;
    QSemaphore released;
    std::atomic<int> started{0};
    std::atomic<Qt::HANDLE> thread{nullptr};

    // A superseded open may reach its wait only after the test has let every open go and ended: it is
    // waited for here, while the semaphore it takes its turn from still exists.
    ~HeldOpener() { jobs.pool(JobService::Lane::loads)->waitForDone(); }

    VaraVadidEdodLoadedPDF::Opener opener()
    {
        return [this](const QString& path, const QString& password) {
            thread = QThread::currentThreadId();
            ++started;
            released.acquire();
            return VaraVadidEdodLoadedPDF::openFile(path, password);
        };
    }
};
} // namespace

TEST_F(LoadedPDFTest, FollowsTheStateTable)
{
    VaraVadidEdodLoadedPDF model(jobs);
    EXPECT_FALSE(model.hasDocument());
    EXPECT_FALSE(model.isLocked());
    EXPECT_FALSE(model.isOpening());
    model.unlock(); // nothing loaded: nothing happens
    EXPECT_FALSE(model.isOpening());
    EXPECT_TRUE(model.fileURL().isEmpty());

    model.load(url(QStringLiteral("damaged.pdf")));
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(model.unlockError(), kDamaged);
    EXPECT_FALSE(model.hasDocument());
    EXPECT_FALSE(model.isLocked());

    QStringList order;
    QObject::connect(&model, &VaraVadidEdodLoadedPDF::unlockErrorChanged,
                     [&] { order << "error:" + model.unlockError(); });
    QObject::connect(&model, &VaraVadidEdodLoadedPDF::documentChanged, [&] { order << QStringLiteral("document"); });
    model.load(url(QStringLiteral("sizes.pdf")));
    EXPECT_EQ(order.first(), QStringLiteral("error:")); // the damaged message goes before opening
    EXPECT_TRUE(model.isOpening());
    ASSERT_TRUE(settled(model));
    EXPECT_TRUE(model.hasDocument());
    EXPECT_EQ(model.document()->pageCount(), 3);
    // The loader keeps each page's geometry, not the model: a run opens the file itself.
    EXPECT_FALSE(model.document()->isValid());
    EXPECT_FALSE(model.document()->isEncrypted());
    const PdfDocument opened = VaraVadidEdodLoadedPDF::openFile(dir + "/sizes.pdf", {}).value();
    const QList<PdfPageGeometry> kept = model.document()->pageGeometries();
    const QList<PdfPageGeometry> read = opened.pageGeometries();
    ASSERT_EQ(kept.size(), 3);
    ASSERT_EQ(read.size(), 3);
    for (int i = 0; i < 3; ++i) {
        for (const PdfPageGeometry& geometry : {model.document()->pageGeometry(i), kept[i], read[i]}) {
            EXPECT_EQ(geometry.mediaBox, opened.pageGeometry(i).mediaBox) << i;
            EXPECT_EQ(geometry.cropBox, opened.pageGeometry(i).cropBox) << i;
            EXPECT_EQ(geometry.rotation, opened.pageGeometry(i).rotation) << i;
        }
    }

    model.load(url(QStringLiteral("encrypted.pdf")));
    ASSERT_TRUE(settled(model));
    EXPECT_TRUE(model.isLocked());
    EXPECT_FALSE(model.hasDocument());
    model.setPassword(QStringLiteral("wrong"));
    model.unlock();
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(model.unlockError(), kWrong);
    EXPECT_TRUE(model.isLocked());
    model.setPassword(QString()); // an empty password is tried too, and fails the same way
    model.unlock();
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(model.unlockError(), kWrong);
    model.setPassword(QStringLiteral("pw"));
    model.unlock();
    ASSERT_TRUE(settled(model));
    EXPECT_TRUE(model.unlockError().isEmpty());
    EXPECT_FALSE(model.isLocked());
    ASSERT_TRUE(model.hasDocument());
    EXPECT_TRUE(model.document()->isEncrypted());
    EXPECT_EQ(model.documentPassword(), QStringLiteral("pw"));
    EXPECT_EQ(model.password(), QStringLiteral("pw"));

    // Loading again empties the password field.
    model.load(url(QStringLiteral("encrypted.pdf")));
    EXPECT_TRUE(model.password().isEmpty());
    ASSERT_TRUE(settled(model));

    model.load(url(QStringLiteral("zero-pages.pdf")));
    ASSERT_TRUE(settled(model));
    EXPECT_TRUE(model.hasDocument());
    EXPECT_EQ(model.document()->pageCount(), 0);

    QFile::copy(dir + "/sizes.pdf", dir + "/upper.PDF");
    model.loadFirstPDF({url(QStringLiteral("notes.txt")), url(QStringLiteral("upper.PDF"))});
    EXPECT_EQ(model.fileURL(), url(QStringLiteral("upper.PDF")));
    ASSERT_TRUE(settled(model));
    model.loadFirstPDF({url(QStringLiteral("notes.txt"))});
    EXPECT_FALSE(model.isOpening());
    EXPECT_EQ(model.fileURL(), url(QStringLiteral("upper.PDF")));

    model.reset();
    EXPECT_TRUE(model.fileURL().isEmpty());
    EXPECT_FALSE(model.hasDocument());
    EXPECT_FALSE(model.isLocked());
    EXPECT_TRUE(model.unlockError().isEmpty());
}

TEST_F(LoadedPDFTest, OpensOffTheMainThreadAndTheNewestRequestWins)
{
    HeldOpener held(jobs);
    VaraVadidEdodLoadedPDF model(jobs, held.opener());
    int published = 0;
    QObject::connect(&model, &VaraVadidEdodLoadedPDF::opened, [&] { ++published; });

    // A load answered after reset publishes nothing.
    model.load(url(QStringLiteral("sizes.pdf")));
    ASSERT_TRUE(test::waitFor([&] { return held.started == 1; }));
    EXPECT_NE(held.thread.load(), QThread::currentThreadId());
    model.reset();
    EXPECT_FALSE(model.isOpening());
    held.released.release();
    QThread::msleep(50);
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.fileURL().isEmpty());
    EXPECT_FALSE(model.hasDocument());
    EXPECT_EQ(published, 0);

    // Two loads: the damaged file's answer comes last but belongs to the older request.
    model.load(url(QStringLiteral("damaged.pdf")));
    ASSERT_TRUE(test::waitFor([&] { return held.started == 2; }));
    model.load(url(QStringLiteral("encrypted.pdf")));
    ASSERT_TRUE(test::waitFor([&] { return held.started == 3; }));
    held.released.release(2);
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(model.fileURL(), url(QStringLiteral("encrypted.pdf")));
    EXPECT_TRUE(model.isLocked());
    EXPECT_TRUE(model.unlockError().isEmpty());

    // An unlock answered after a new load is dropped; the load's own answer stands.
    model.setPassword(QStringLiteral("pw"));
    model.unlock();
    ASSERT_TRUE(test::waitFor([&] { return held.started == 4; }));
    model.load(url(QStringLiteral("damaged.pdf")));
    ASSERT_TRUE(test::waitFor([&] { return held.started == 5; }));
    held.released.release(2);
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(model.unlockError(), kDamaged);
    EXPECT_FALSE(model.isLocked());
    EXPECT_FALSE(model.hasDocument());
}

TEST_F(LoadedPDFTest, AResultAfterTheModelIsGoneTouchesNothing)
{
    HeldOpener held(jobs);
    auto model = std::make_unique<VaraVadidEdodLoadedPDF>(jobs, held.opener());
    model->load(url(QStringLiteral("sizes.pdf")));
    ASSERT_TRUE(test::waitFor([&] { return held.started == 1; }));
    model.reset();
    held.released.release();
    jobs.pool(JobService::Lane::loads)->waitForDone(5000);
    QCoreApplication::processEvents(); // nothing left to deliver into the gone model
    SUCCEED();
}

// Opens are loads of the handed-in job service: an opener that throws reads as a file that did not open, and
// once the application quits an open that ends hands nothing back.
TEST_F(LoadedPDFTest, OpensAsLoadsOfTheJobService)
{
    HeldOpener held(jobs);
    VaraVadidEdodLoadedPDF model(jobs, held.opener());
    int published = 0;
    QObject::connect(&model, &VaraVadidEdodLoadedPDF::opened, [&] { ++published; });
    model.load(url(QStringLiteral("sizes.pdf")));
    ASSERT_TRUE(test::waitFor([&] { return held.started == 1; }));
    EXPECT_EQ(jobs.runsInFlight(), 1);
    held.released.release();
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(model.hasDocument());
    EXPECT_EQ(jobs.runsInFlight(), 0);

    VaraVadidEdodLoadedPDF throwing(jobs, [](const QString&, const QString&) -> Expected<PdfDocument, PdfOpenFailure> {
        throw std::runtime_error("an opener that failed without saying so");
    });
    throwing.load(url(QStringLiteral("sizes.pdf")));
    ASSERT_TRUE(settled(throwing));
    EXPECT_FALSE(throwing.hasDocument());
    EXPECT_FALSE(throwing.isLocked());
    EXPECT_EQ(throwing.unlockError(), kDamaged);

    model.load(url(QStringLiteral("encrypted.pdf")));
    ASSERT_TRUE(test::waitFor([&] { return held.started == 2; }));
    held.released.release();
    jobs.shutDown(); // waits for the open, which is not handed back
    ASSERT_TRUE(test::waitFor([&] { return jobs.runsInFlight() == 0; }));
    EXPECT_EQ(published, 1);
    EXPECT_FALSE(model.isLocked());
}
