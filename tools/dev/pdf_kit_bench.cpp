// tolvane-dev verbs behind bench/pdf/thumbnails_side_by_side.sh: `fixtures pdf-grid-bench DIR` writes the
// 500-page text and mixed PDFs; `probe pdf-grid-bench FILE` shows the real page grid at 1100 × 760 and
// measures the first thumbnails, a scroll from the first page to the last and one large preview render.
#include "dev/DevRegistry.h"
#include "dev/PdfToolDriver.h"

#include "fixtures/PdfSampleBuilder.h"
#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/VaraVadidEdodLoadedPDF.h"
#include "pdf/ui/home/FMWPageThumbnails.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScrollBar>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {

// Returns 1 at the first PDF that can't be written, so a failed second write still leaves
// text-500.pdf in the folder. Both files come from the same 500 page specs, but the mixed one uses
// only the first 400 and fills the rest with scans.
int writeGridBenchFixtures(const QString& folder, const DevArgs&)
{
    using pdfSamples::PageSpec;
    QList<PageSpec> text;
    for (int i = 0; i < 500; ++i)
        text << PageSpec{{612, 792}, 0, std::nullopt, u"Page %1 — quarterly figures, tables and notes"_s.arg(i + 1)};
    const PdfDocument plain = pdfSamples::buildDocument(text);
    if (!pdfSamples::writeDocument(plain, folder + u"/text-500.pdf"_s))
        return 1;
    // Every fifth page a scan: 400 text pages and 100 scans interleaved.
    const PdfDocument merged = mergeDocuments(
        {pdfSamples::buildDocument(text.mid(0, 400)), pdfSamples::scannedDocument(100, 150)});
    // Maps each final position to a page of `merged`, where 0–399 are text and 400–499 scans.
    // Position 4 takes 400 + 0 = 400, the first scan; position 5 takes 5 - 1 = 4, the next unused
    // text page; position 499 takes 400 + 99 = 499. Each merged page is used exactly once.
    QList<int> order;
    for (int i = 0; i < 500; ++i)
        order << (i % 5 == 4 ? 400 + i / 5 : i - i / 5);
    if (!pdfSamples::writeDocument(extractPages(merged, order), folder + u"/mixed-500.pdf"_s))
        return 1;
    out() << "wrote text-500.pdf and mixed-500.pdf to " << folder << Qt::endl;
    return 0;
}

// Nearest-rank percentile for `p` from 0 to 1. The list comes by value, so sorting leaves the
// caller's order alone. With four values and p = 0.5 the index is 0.5 × 3 + 0.5 = 2, the third
// smallest. An empty list gives 0, which also keeps the size - 1 arithmetic from going negative.
qint64 percentile(QList<qint64> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(p * double(values.size() - 1) + 0.5)));
}

// Times four phases in turn: first thumbnails, scroll, settling and one preview. Each starts from
// the state the one before left, so their order matters. Returns 2 for a missing FILE, 1 if the
// document has no pages or won't open, otherwise 0, even when the preview failed.
int runGridBench(const DevArgs& args)
{
    if (args.positional().isEmpty()) {
        QTextStream(stderr) << "usage: pdf-grid-bench FILE [--step PX] [--scan-every N]" << Qt::endl;
        return 2;
    }
    const QString path = QFileInfo(args.positional().first()).absoluteFilePath();
    const int scanEvery = args.number(u"scan-every"_s) ? int(*args.number(u"scan-every"_s)) : 0;
    const int step = args.number(u"step"_s) ? int(*args.number(u"step"_s)) : 40;
    // The worker holds its own copy of the path and reports a failed open as -1, so the single
    // `pageCount <= 0` test below covers both failure and an empty document.
    auto counting = QtConcurrent::run([path] {
        const auto opened = VaraVadidEdodLoadedPDF::openFile(path, {});
        return opened ? opened->pageCount() : -1;
    });
    waitUntil([&] { return counting.isFinished(); }, 60000);
    const int pageCount = counting.result();
    if (pageCount <= 0) {
        QTextStream(stderr) << "could not open " << path << Qt::endl;
        return 1;
    }
    const FMWThumbnailSource source{QUrl::fromLocalFile(path), {}};
    FMWThumbnailStore store(devThumbnailRenderer());
    FMWPageSelectionState selection(pageCount);
    // Built with no pages, so no thumbnail work can begin before the clock runs; the real count is
    // handed over by setSource. The store and the selection are declared first because the grid
    // refers to them and must be destroyed before they are.
    FMWVisualPageGrid grid(store, selection, source, 0);
    grid.resize(1100, 760);
    grid.show();
    // The condition never holds, so this just lets 200 ms of showing and layout pass outside the
    // measured time.
    waitUntil([] { return false; }, 200);

    // Page indexes are 0-based: with --scan-every 5, pages 4, 9 and 14 are scans, the same places
    // as in mixed-500.pdf. With 0 the first test fails before the modulo could divide by zero.
    const auto isScan = [scanEvery](int page) { return scanEvery > 0 && page % scanEvery == scanEvery - 1; };
    // With `scans` false, scan pages are skipped and only text pages have to be ready. The empty
    // check is needed because all_of is true for an empty list, which would end the wait before
    // anything was painted.
    const auto visibleDone = [&](bool scans) {
        const QList<int> painted = grid.paintedPages();
        return !painted.isEmpty() && std::all_of(painted.begin(), painted.end(), [&](int page) {
            return (isScan(page) && !scans)
                || thumbnailLook(&store, grid.cellAt(page).thumbnailKey()) != FMWThumbnailLook::pending;
        });
    };
    QElapsedTimer clock;
    clock.start();
    grid.setSource(source, pageCount); // the file is handed over
    waitUntil([&] { return visibleDone(false); }, 600000);
    // Both readings come from the one clock, so first_all_ms includes first_text_ms and is never
    // smaller.
    const qint64 firstText = clock.elapsed();
    waitUntil([&] { return visibleDone(true); }, 600000);
    const qint64 firstAll = clock.elapsed();
    const QList<int> firstVisible = grid.paintedPages();

    // Scroll from the first page to the last, one step every 16 ms; the gaps between the timer's ticks are
    // the GUI thread's frame intervals.
    int rendered = 0;
    QObject::connect(&store, &FMWThumbnailStore::revisionChanged, [&] { ++rendered; });
    QList<qint64> intervals;
    QElapsedTimer frame;
    QTimer scroller;
    scroller.setTimerType(Qt::PreciseTimer);
    scroller.setInterval(16);
    bool finished = false;
    QObject::connect(&scroller, &QTimer::timeout, [&] {
        // The first tick only starts the timer, so n ticks give n - 1 intervals.
        if (frame.isValid())
            intervals << frame.restart();
        else
            frame.start();
        QScrollBar* bar = grid.verticalScrollBar();
        bar->setValue(bar->value() + step);
        // Paints at once instead of queuing an update, so the cost of drawing falls inside this
        // tick and shows up in the next interval.
        grid.viewport()->repaint();
        // The scroll bar clamps its value, so overshooting still ends the run: at 980 of 1000 a
        // step of 40 lands on 1000. A document that needs no scrolling finishes on the first tick
        // with no intervals.
        if (bar->value() >= bar->maximum()) {
            scroller.stop();
            finished = true;
        }
    });
    rendered = 0;
    QElapsedTimer scrolling;
    scrolling.start();
    scroller.start();
    waitUntil([&] { return finished; }, 3600000);
    const qint64 scrollMs = scrolling.elapsed();
    // Copied before the settling wait, during which the connected counter keeps rising.
    const int renderedWhileScrolling = rendered;
    QElapsedTimer settle;
    settle.start();
    waitUntil([&] { return visibleDone(true); }, 600000);
    const qint64 settleMs = settle.elapsed();
    const QList<int> lastVisible = grid.paintedPages();

    // One large preview render.
    FMWThumbnailStore previewStore(devThumbnailRenderer());
    const FMWThumbnailKey large = thumbnailKeyFor(source, 0, QSizeF(1600, 2000), FMWThumbnailDisplayBox::cropBox);
    QElapsedTimer preview;
    preview.start();
    previewStore.request(large);
    // Leaving flight says only that the request is over, not that it worked, so the report checks
    // for an image before it prints the time without "(failed)".
    waitUntil([&] { return !previewStore.isInFlight(large); }, 600000);
    const qint64 previewMs = preview.elapsed();

    // Turns 0-based pages into a 1-based first and last, whatever their order: 3, 0, 5 gives "1
    // 6". "0 0" can't be mistaken for a real range.
    const auto range = [](const QList<int>& pages) {
        if (pages.isEmpty())
            return u"0 0"_s;
        const auto [lo, hi] = std::minmax_element(pages.begin(), pages.end());
        return u"%1 %2"_s.arg(*lo + 1).arg(*hi + 1);
    };
    out() << "pages " << pageCount << Qt::endl;
    out() << "first_visible_pages " << range(firstVisible) << Qt::endl;
    out() << "first_text_ms " << firstText << Qt::endl;
    out() << "first_all_ms " << firstAll << Qt::endl;
    out() << "scroll_ms " << scrollMs << Qt::endl;
    out() << "frame_p50_ms " << percentile(intervals, 0.5) << Qt::endl;
    out() << "frame_p99_ms " << percentile(intervals, 0.99) << Qt::endl;
    out() << "frame_max_ms " << (intervals.isEmpty() ? 0 : *std::max_element(intervals.begin(), intervals.end()))
          << Qt::endl;
    out() << "stalls_over_33ms " << std::count_if(intervals.begin(), intervals.end(), [](qint64 v) { return v > 33; })
          << Qt::endl;
    // Counts the store's revision signals during the scroll: 150 of them in 5000 ms give 30 per
    // second.
    out() << "thumbnails_per_s " << (scrollMs > 0 ? renderedWhileScrolling * 1000.0 / scrollMs : 0) << Qt::endl;
    out() << "last_visible_pages " << range(lastVisible) << Qt::endl;
    out() << "settle_ms " << settleMs << Qt::endl;
    out() << "preview_ms " << previewMs << (previewStore.image(large) ? "" : " (failed)") << Qt::endl;
    return 0;
}

} // namespace

TOLVANE_DEV_FIXTURES("pdf-grid-bench", "500-page text and mixed (every fifth page a scan) PDFs",
                     writeGridBenchFixtures);
// Use --scan-every 5 with mixed-500.pdf and leave it out for text-500.pdf; without it no page
// counts as a scan, and the first two timings nearly coincide.
TOLVANE_DEV_PROBE("pdf-grid-bench",
                  "pdf-grid-bench FILE [--step PX] [--scan-every N]: the page grid at 1100×760: first thumbnails, "
                  "a scroll to the last page (frame intervals, thumbnails/s), settling, one 1600×2000 preview",
                  runGridBench);
