/*
 * Compares page renders with those of a single-worker renderer: a pool under load, and workers
 * whose requests were cancelled, must produce equal images. Further tests cover batch renders
 * handed back in list order, the scales at which large pages still fit an image, and the files
 * left by a compression process killed midway. The documents are built in code, so expected sizes
 * follow from page size, rotation and scale.
 */
#include "fixtures/PdfSampleBuilder.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/PdfPageRenderer.h"

#include "PdfTestSupport.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <signal.h>
#include <thread>

using namespace tolvane;

namespace {

// The tests look pages up by index and expect sizes by position, so the order here matters: 0
// plain, 1 turned by 90, 2 with an inner rectangle, 3 small and turned by 270.
PdfDocument mixedDocument()
{
    using pdfSamples::PageSpec;
    return pdfSamples::buildDocument({PageSpec{}, PageSpec{{612, 792}, 90, {}, QStringLiteral("Turned")},
                                      PageSpec{{612, 792}, 0, QRectF(100, 100, 300, 400), QStringLiteral("Cropped")},
                                      PageSpec{{400, 300}, 270, {}, QStringLiteral("Small")}});
}

} // namespace

TEST(PageRenderer, ManyThreadsAtOnceDrawWhatOneThreadDraws)
{
    const PdfDocument document = mixedDocument();
    const PdfPageRenderer single(document, 1);
    const PdfPageRenderer pool(document, 4);
    ASSERT_TRUE(single.isReady());
    ASSERT_EQ(pool.workerCount(), 4);
    std::vector<QImage> expected;
    for (int page = 0; page < document.pageCount(); ++page) {
        const std::optional<QImage> image = single.render(page, 1.5);
        ASSERT_TRUE(image);
        expected.push_back(*image);
    }
    // Displayed orientation, whole media box, opaque white.
    EXPECT_EQ(expected[1].size(), QSize(1188, 918));
    // The 300 × 400 rectangle does not shrink the image: 612 × 1.5 = 918 and 792 × 1.5 = 1188.
    EXPECT_EQ(expected[2].size(), QSize(918, 1188));
    // The turn by 270 swaps 400 × 300 to 300 × 400, which at 1.5 gives 450 × 600.
    EXPECT_EQ(expected[3].size(), QSize(450, 600));
    EXPECT_EQ(expected[0].format(), QImage::Format_RGB32);
    // This pixel lies outside the page's rectangle, whose left edge is at 100 × 1.5 = 150 pixels.
    EXPECT_EQ(expected[2].pixelColor(5, 5), QColor(Qt::white));
    // Opaque in memory as well: every pixel's fourth byte is 0xff, as QImage::Format_RGB32 requires.
    for (const QImage& image : expected)
        for (int y = 0; y < image.height(); ++y) {
            // Rows are read raw because pixelColor() reports an RGB32 pixel as opaque whatever its
            // fourth byte holds.
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            ASSERT_TRUE(std::all_of(row, row + image.width(), [](QRgb pixel) { return qAlpha(pixel) == 0xff; }))
                << "row " << y;
        }

    std::atomic_int ready{0};
    // Sized before the threads start and not resized after, so each thread can write its own slot
    // without a lock.
    std::vector<std::optional<QImage>> drawn(12);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < drawn.size(); ++i)
        threads.emplace_back([&, i] {
            // A starting gate: the threads spin until all twelve have arrived, so their calls
            // compete for the four workers instead of running one after another.
            ++ready;
            while (ready.load() < static_cast<int>(drawn.size()))
                std::this_thread::yield();
            drawn[i] = pool.render(static_cast<int>(i % expected.size()), 1.5);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < drawn.size(); ++i) {
        ASSERT_TRUE(drawn[i]) << i;
        EXPECT_TRUE(*drawn[i] == expected[i % expected.size()]) << "render " << i << " differs";
    }
}

TEST(PageRenderer, WorkersDrawCorrectlyAfterRendersCancelledMidway)
{
    for (const PdfDocument& document : {pdfSamples::scannedDocument(4, 300), mixedDocument()}) {
        // Kept for all 30 rounds and the comparison below, so state a cancelled render left in a
        // worker would show up in later images.
        const PdfPageRenderer renderer(document, 3);
        const int pages = document.pageCount();
        std::atomic_int finished{0};
        int requested = 0;
        for (int round = 0; round < 30; ++round) {
            const PdfPageRenderer::Ticket ticket = renderer.request(round % pages, 1.0, RenderPriority::visible,
                                                                    [&](RenderedPage) { ++finished; });
            ++requested;
            // The delay moves between 0 and 12 ms so cancels land at different stages: round 1
            // waits 3779 µs, round 4 waits 15116 % 12000 = 3116 µs.
            std::this_thread::sleep_for(std::chrono::microseconds((round * 3779) % 12000));
            ticket.cancel();
        }
        // Cancelled requests must call back too, or the count would stay short of 30. The wait
        // also matters for lifetime: the callbacks hold a reference to finished, which is
        // destroyed before the renderer.
        ASSERT_TRUE(test::waitFor([&] { return finished.load() == requested; }, 60000));

        const PdfPageRenderer fresh(document, 1);
        for (int page = 0; page < pages; ++page) {
            const std::optional<QImage> again = renderer.render(page, 1.0);
            const std::optional<QImage> expected = fresh.render(page, 1.0);
            ASSERT_TRUE(again && expected) << page;
            EXPECT_TRUE(*again == *expected) << "page " << page << " differs after cancelled renders";
        }
    }
}

TEST(PageRenderer, HandsResultsBackInListOrderAndStopsOnCancel)
{
    const PdfDocument document = pdfSamples::numberedDocument(24);
    const PdfPageRenderer renderer(document, 3);
    QList<int> order;
    // Gives 23, 21, … 1: descending and with gaps, so neither page order nor a plain counter could
    // pass for list order.
    for (int i = 23; i >= 0; i -= 2)
        order.append(i);
    OrderedPageRenders renders(renderer, order, 0.5, [](const QImage& image) {
        return QByteArray::number(image.width()) + 'x' + QByteArray::number(image.height());
    });
    QList<int> seen;
    while (!renders.atEnd()) {
        const OrderedPageRenders::Result result = renders.next();
        ASSERT_FALSE(result.failed);
        EXPECT_EQ(result.bytes, QByteArray("306x396"));
        // The index is the page number from the list, not the position in it; otherwise seen would
        // be 0 to 11.
        seen.append(result.index);
    }
    EXPECT_EQ(seen, order);

    const CancelToken token = CancelToken::make();
    OrderedPageRenders cancelled(renderer, order, 0.5, [](const QImage&) { return QByteArray("x"); });
    // Cancelled before the first next(), which must then end in OperationCancelled rather than
    // hand out a result.
    token.cancel();
    EXPECT_TRUE(test::cancels([&] { cancelled.next(token); }));
}

TEST(PageRenderer, LowersTheResolutionOfPagesTooLargeForAnImage)
{
    using pdfSamples::PageSpec;
    const PdfDocument document = pdfSamples::buildDocument(
        {PageSpec{}, PageSpec{{14400, 14400}, 0, {}, {}}, PageSpec{{14400, 200}, 90, {}, {}}});
    const PdfPageRenderer renderer(document, 1);
    const double scale = 150.0 / 72.0;
    // A page that fits gets its scale back unchanged, hence the exact comparison of doubles.
    EXPECT_EQ(renderer.fittingScale(0, scale), scale);
    EXPECT_EQ(renderer.pixelSize(0, scale), QSize(1275, 1650));

    EXPECT_FALSE(renderer.pixelSize(1, scale)); // 30000 × 30000: past the pixel area of an image
    const double square = renderer.fittingScale(1, scale);
    const std::optional<QSize> squareSize = renderer.pixelSize(1, square);
    ASSERT_TRUE(squareSize);
    const qint64 area = qint64(squareSize->width()) * squareSize->height();
    // The limit of 2^28 pixels allows a square of 16384 a side, a scale of about 1.138 here. The
    // lower bound of 99 % catches a scale reduced further than needed.
    EXPECT_LE(area, qint64(1) << 28);
    EXPECT_GT(area, (qint64(1) << 28) * 99 / 100);

    const double strip = renderer.fittingScale(2, 10.0); // 2000 × 144000 pixels: past the longest side
    ASSERT_TRUE(renderer.pixelSize(2, strip));
    EXPECT_LE(renderer.pixelSize(2, strip)->height(), 65500);
    // The width is cut, not rounded: at 65500 / 14400 ≈ 4.549 it would be 909.7, so 909 pixels.
    EXPECT_EQ(renderer.pixelSize(2, strip)->width(), static_cast<int>(200 * strip));

    EXPECT_FALSE(renderer.pixelSize(0, std::nan("")));
    // Page indexes count from 0, the sentence from 1. The figure is cut rather than rounded, 78.6
    // to 78 and 0.96 below to 0.9, so it does not overstate the resolution.
    EXPECT_EQ(describeLoweredPages({LoweredResolution{1, 150, 78.6}}),
              QStringLiteral("Page 2 was rendered at 78 dpi instead of 150 dpi, the largest size an image can have."));
    // Below 1 dpi the sentence keeps one significant decimal rather than claiming 0 dpi.
    EXPECT_EQ(describeLoweredPages({LoweredResolution{0, 150, 0.118}, LoweredResolution{4, 300, 0.0042},
                                    LoweredResolution{5, 72, 1.0}, LoweredResolution{6, 72, 0.96}}),
              QStringLiteral("Page 1 was rendered at 0.1 dpi instead of 150 dpi, the largest size an image can have.\n"
                             "Page 5 was rendered at 0.004 dpi instead of 300 dpi, the largest size an image can "
                             "have.\nPage 6 was rendered at 1 dpi instead of 72 dpi, the largest size an image can "
                             "have.\nPage 7 was rendered at 0.9 dpi instead of 72 dpi, the largest size an image "
                             "can have."));
}

TEST(PageRenderer, KilledCompressionLeavesNoDecryptedCopy)
{
    const QString dir = test::makeTempFolder(QStringLiteral("killed"));
    const QString temporary = dir + "/tmp";
    QDir().mkpath(temporary);
    const QByteArray secret = "Quarterly ledger of Ostvik";
    // The run has to be still going after its third page; with few pages it could end before the
    // kill.
    QList<pdfSamples::PageSpec> pages(150, pdfSamples::PageSpec{{612, 792}, 0, {}, QString::fromLatin1(secret)});
    const PdfDocument plain = pdfSamples::buildDocument(pages);
    {
        // Streams left unfiltered, so a decrypted copy would carry the sentence as it stands.
        const QByteArray name = QFile::encodeName(dir + "/locked.pdf"); // the writer keeps the pointer
        QPDFWriter writer(plain.qpdf(), name.constData());
        writer.setCompressStreams(false);
        writer.setR6EncryptionParameters("pw", "owner-pw", true, true, true, true, true, true, qpdf_r3p_full, true);
        writer.write();
    }

    QProcess victim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Puts temporary files that honour TMPDIR inside dir, where the search at the end finds them.
    env.insert(QStringLiteral("TMPDIR"), temporary);
    victim.setProcessEnvironment(env);
    victim.start(QStringLiteral(TOLVANE_COMPRESS_VICTIM),
                 {dir + "/locked.pdf", QStringLiteral("pw"), dir + "/out.pdf"});
    ASSERT_TRUE(victim.waitForStarted());
    QByteArray said;
    // Output is gathered across reads because "page 3" may arrive in pieces. The loop also ends if
    // the child exits early, which the assertion after it reports.
    while (!said.contains("page 3") && victim.state() == QProcess::Running) {
        victim.waitForReadyRead(200);
        said += victim.readAllStandardOutput();
    }
    ASSERT_EQ(victim.state(), QProcess::Running) << "the compression ended before it could be killed";
    ::kill(static_cast<pid_t>(victim.processId()), SIGKILL);
    // SIGKILL cannot be caught, so none of the child's cleanup code runs. Once it has finished,
    // nothing more is written while the folder is searched.
    ASSERT_TRUE(victim.waitForFinished(10000));

    int files = 0;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == dir + "/locked.pdf")
            continue;
        // Counts whatever is there besides the input, so a partial out.pdf or an empty temporary
        // file fails the test even without the sentence in it.
        ++files;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
        EXPECT_FALSE(file.readAll().contains(secret)) << "decrypted text in " << qPrintable(path);
    }
    EXPECT_EQ(files, 0) << "the killed run left files behind";
}
