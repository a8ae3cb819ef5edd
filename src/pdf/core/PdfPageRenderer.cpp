/*
 * Draws PDF pages on worker threads. The constructor writes the wanted pages into one in-memory
 * PDF, and the workers read only that copy, each with its own Poppler document and output device.
 * Requests wait in one queue under the pool's mutex, and a worker hands its result to the
 * request's callback on the worker's own thread. A shared pixel budget limits how much is drawn at
 * once. OrderedPageRenders, built on these requests, works a fixed window ahead and gives results
 * in page order, while NextRenderSlice prepares the renderer for a following run of pages in the
 * background.
 */
#include "pdf/core/PdfPageRenderer.h"

#include "image/codec/ImageCodec.h"

#include <QFileInfo>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
// Poppler's own engine (not its Qt wrapper): a worker keeps one output device, and with it the font
// engine and glyph caches, for all the pages it draws.
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <splash/SplashBitmap.h>
#include <thread>

namespace tolvane {

namespace {

// 0 means that no default is set and the number of cores decides. It is read when a renderer is
// built, so a change leaves existing renderers as they are.
std::atomic_int g_defaultWorkers{0};

// Pixels one render pass draws at most: larger pages are drawn in bands of rows into one image, so the
// renderer's own bitmap and its copy never double a huge page.
constexpr qint64 kBandPixels = qint64(1) << 24;

// The box drawn for a page: the media box, or the crop box clipped to it (the media box when they do
// not meet).
QRectF drawnBox(const PdfPageGeometry& g, RenderBox box)
{
    if (box == RenderBox::media)
        return g.mediaBox;
    const QRectF visible = g.cropBox.intersected(g.mediaBox);
    // Boxes that only touch along an edge count as empty too, so the drawn box keeps a width and
    // height whenever the media box has them.
    return visible.isEmpty() ? g.mediaBox : visible;
}

// Appends what qpdf writes to one QByteArray, looking at `cancel` each time bytes come.
class CancellableByteArrayPipeline final : public Pipeline {
public:
    // There is no next pipeline: this one ends the chain. `out` is held by reference and must
    // outlive the writer.
    CancellableByteArrayPipeline(QByteArray& out, const CancelToken& cancel)
        : Pipeline("render copy", nullptr), m_out(out), m_cancel(cancel)
    {}
    void write(unsigned char const* data, size_t length) override
    {
        // Throwing here unwinds out of QPDFWriter::write, which is what ends a long write early.
        throwIfCancelled(m_cancel);
        m_out.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
    }
    void finish() override {}

private:
    QByteArray& m_out;
    CancelToken m_cancel;
};

// Pages `first` … `first + count - 1` of `document` alone, copied into a new model whose crop boxes are the
// drawn boxes (Poppler draws the crop box), written into memory without encryption and without decoding a
// stream. Throws OperationCancelled when `cancel` is seen (before each page and while the copy is written).
QByteArray renderCopy(const PdfDocument& document, RenderBox box, int first, int count, const CancelToken& cancel,
                      std::vector<PdfPageGeometry>& geometry, std::vector<QSizeF>& displayedSize)
{
    // Holds its own handles to the source's pages, so the loop below does not depend on the list
    // inside the source's model.
    std::vector<QPDFObjectHandle> slice;
    int total = 0;
    {
        const std::vector<QPDFObjectHandle>& all = document.qpdf().getAllPages();
        total = static_cast<int>(all.size());
        // An empty result tells the constructor to build no pool.
        if (first < 0 || count < 1 || first >= total)
            return {};
        // Subtracting first keeps this from overflowing when `count` is the largest int, which the
        // constructor for whole documents passes.
        count = std::min(count, total - first);
        slice.assign(all.begin() + first, all.begin() + first + count);
    }
    auto copy = QPDF::create();
    copy->setSuppressWarnings(true);
    copy->emptyPDF();
    QPDFPageDocumentHelper pages(*copy);
    geometry.reserve(static_cast<size_t>(count));
    displayedSize.reserve(static_cast<size_t>(count));
    for (const QPDFObjectHandle& page : slice) {
        throwIfCancelled(cancel);
        const PdfPageGeometry g = pageGeometryOf(page);
        const QRectF drawn = drawnBox(g, box);
        geometry.push_back(g);
        // The size as seen after rotation: a box of 612 × 792 points with a rotation of 90 gives
        // 792 × 612, with 180 it stays 612 × 792.
        displayedSize.push_back(g.rotation % 180 == 0 ? drawn.size() : drawn.size().transposed());
        // The page belongs to another model, so qpdf adds a copy of it at the end. `page` still
        // points into the source, so the changes below must go through `added`, taken from the end
        // of the new list.
        pages.addPage(QPDFPageObjectHelper(page), false);
        QPDFObjectHandle added = copy->getAllPages().back();
        // Box and rotation are set on the page itself, so Poppler draws exactly the area and
        // orientation that the recorded geometry and pixel sizes are worked out from.
        added.replaceKey("/MediaBox", pdfRectangle(g.mediaBox));
        added.replaceKey("/CropBox", pdfRectangle(drawn));
        added.replaceKey("/Rotate", QPDFObjectHandle::newInteger(g.rotation));
    }
    QByteArray bytes;
    // About the source's share of these pages: growing the buffer step by step would copy it over and over.
    if (const qint64 size = document.sourcePath().isEmpty() ? 0 : QFileInfo(document.sourcePath()).size(); size > 0) {
        // Dividing before multiplying keeps large sizes from overflowing, and the second term adds
        // back what the division dropped. For 1000 bytes, 3 pages and a count of 2: 333 * 2 + 1 *
        // 2 / 3 = 666. The reserve then adds an eighth and 64 KiB as headroom; it is only an
        // estimate, and the array still grows when needed.
        const qint64 share = size / total * count + size % total * count / total;
        bytes.reserve(share + share / 8 + 64 * 1024);
    }
    CancellableByteArrayPipeline output(bytes, cancel);
    QPDFWriter writer(*copy);
    writer.setOutputPipeline(&output);
    // With these three settings stream data passes through as it is stored, so making the copy
    // costs no decompressing or recompressing.
    writer.setStreamDataMode(qpdf_s_preserve);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.write();
    return bytes;
}

// Poppler calls this while it draws; `data` is the job's cancel flag, handed over in
// PageEngine::draw. True stops the drawing.
bool abortRequested(void* data)
{
    const auto* flag = static_cast<const std::atomic_bool*>(data);
    return flag && flag->load();
}

void ignorePopplerMessage(ErrorCategory, Goffset, const char*) {}

// Poppler's process-wide settings (font lookup, encodings), set up on first use, shared with any other
// Poppler user in the process and kept until the process ends (a renderer may outlive static objects).
void ensurePopplerGlobals()
{
    // Several workers may arrive here at once: the language runs the initialisation of a local
    // static once and makes the others wait for it.
    [[maybe_unused]] static const GlobalParamsIniter* const globals = new GlobalParamsIniter(ignorePopplerMessage);
}

// One worker's document and output device. The device draws opaque pages on white paper, antialiased,
// in the byte order of QImage::Format_RGB32, and is kept from page to page (with its font engine and
// glyph caches) unless a drawing is cancelled midway: the next page then starts on a new device.
struct PageEngine {
    // Declared before the device so that it is destroyed after it: the device was given this
    // document in startDoc.
    std::unique_ptr<PDFDoc> document;
    std::unique_ptr<SplashOutputDev> device;

    // The drawn rows y … y + height of page `index` at `dpi`, or a null image when drawing failed or
    // was cancelled.
    QImage draw(int index, double dpi, int y, int width, int height, std::atomic_bool* cancelled)
    {
        if (!device) {
            SplashColor paper;
            std::fill(std::begin(paper), std::end(paper), 0xff);
            // Four bytes a pixel with rows aligned to four bytes, which is the layout the QImage
            // below is told to expect.
            device = std::make_unique<SplashOutputDev>(splashModeXBGR8, 4, false, paper);
            device->setFontAntialias(true);
            device->setVectorAntialias(true);
            device->setFreeTypeHinting(false, false);
            device->startDoc(document.get());
        }
        // Poppler counts pages from 1. The flags choose the crop box, which renderCopy set to the
        // drawn box, and no extra rotation, since the page's own applies. `y`, `width` and
        // `height` are pixels of the page at this `dpi`.
        document->displayPageSlice(device.get(), index + 1, dpi, dpi, 0, false, true, false, 0, y, width, height,
                                   abortRequested, cancelled);
        // An aborted drawing can stop at any point of the page, so the device is dropped with
        // whatever state it was left in.
        if (cancelled->load()) {
            device.reset();
            return {};
        }
        // takeBitmap passes ownership on: a rejected bitmap is deleted here, an accepted one by
        // the QImage's cleanup function once its last user is gone. The pixels are not copied.
        SplashBitmap* bitmap = device->takeBitmap();
        if (!bitmap || !bitmap->getDataPtr() || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0
            || bitmap->getRowSize() < bitmap->getWidth() * 4) {
            delete bitmap;
            return {};
        }
        return QImage(
            bitmap->getDataPtr(), bitmap->getWidth(), bitmap->getHeight(), bitmap->getRowSize(), QImage::Format_RGB32,
            [](void* owned) { delete static_cast<SplashBitmap*>(owned); }, bitmap);
    }
};

// Whole dots per inch, rounded down; below 1, one significant decimal (0.118 reads "0.1", never "0").
QString dpiText(double dpi)
{
    // The small addend keeps a value that floating point left just under a whole number, such as
    // 149.9999999999, from reading one lower. Zero, negative values and NaN read "0".
    if (!(dpi > 0) || dpi >= 1 - 1e-9)
        return QString::number(std::floor(std::max(dpi, 0.0) + 1e-9), 'f', 0);
    // Places up to the first digit that is not zero. For 0.0456 the logarithm is about -1.34, its
    // floor -2, so there are 2 decimals and a step of 0.01; 4.56 steps round down to 4 and the
    // text is "0.04".
    const int decimals = int(-std::floor(std::log10(dpi) + 1e-9));
    const double step = std::pow(10.0, -decimals);
    return QString::number(std::floor(dpi / step + 1e-9) * step, 'f', decimals);
}

} // namespace

QString describeLoweredPages(const QList<LoweredResolution>& pages)
{
    QStringList lines;
    for (const LoweredResolution& page : pages)
        lines.append(QStringLiteral("Page %1 was rendered at %2 dpi instead of %3 dpi, the largest size an image can "
                                    "have.")
                         .arg(page.index + 1)
                         .arg(dpiText(page.dotsPerInch), dpiText(page.requestedDotsPerInch)));
    return lines.join(QLatin1Char('\n'));
}

void PdfPageRenderer::Ticket::cancel() const
{
    // A ticket without a flag belongs to no request, and cancelling it does nothing.
    if (m_flag)
        m_flag->store(true);
}

bool PdfPageRenderer::Ticket::isCancelled() const { return m_flag && m_flag->load(); }

// The queue, the workers and the budget they share. `mutex` guards the queue, `sequence`,
// `stopping` and `pixelsInUse`; `bytes` and the owner's page sizes are only read once the workers
// run.
struct PdfPageRenderer::Pool {
    struct Job {
        int index = 0;
        double scale = 0;
        RenderPriority priority = RenderPriority::batch;
        quint64 sequence = 0;
        // Shared with the Ticket, so the caller can set it while the job waits or is drawn.
        // `token` is looked at only before drawing starts.
        std::shared_ptr<std::atomic_bool> cancelled;
        std::function<void(RenderedPage)> done;
        CancelToken token;
    };

    const PdfPageRenderer& owner;
    // Must outlive every worker's document, which reads it in place.
    QByteArray bytes;
    std::mutex mutex;
    std::condition_variable wake;
    // Apart from `wake`, so that freed budget wakes workers waiting to draw and not those waiting
    // for a job.
    std::condition_variable budgetFreed;
    std::vector<Job> queue;
    quint64 sequence = 0;
    bool stopping = false;
    qint64 pixelsInUse = 0;
    std::vector<std::thread> threads;

    Pool(const PdfPageRenderer& renderer, QByteArray copy, int workers) : owner(renderer), bytes(std::move(copy))
    {
        // Runs in the body, when all members exist: a worker uses the mutex and the queue at once.
        for (int i = 0; i < workers; ++i)
            threads.emplace_back([this] { work(); });
    }

    ~Pool()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            // Queued jobs are marked, not removed: workers still take each one and call its `done`
            // with a null image, so whoever counts on a callback gets it. A job already being
            // drawn runs to its end.
            for (Job& job : queue)
                job.cancelled->store(true);
        }
        wake.notify_all();
        // Joined before the members go, since the workers use all of them.
        for (std::thread& thread : threads)
            thread.join();
    }

    // Visible requests first, the newest of them first; batch requests in their order.
    Job takeBest()
    {
        auto best = queue.begin();
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            if (it->priority != best->priority) {
                if (it->priority == RenderPriority::visible)
                    best = it;
                continue;
            }
            if (it->priority == RenderPriority::visible ? it->sequence > best->sequence : it->sequence < best->sequence)
                best = it;
        }
        Job job = std::move(*best);
        queue.erase(best);
        return job;
    }

    void work()
    {
        // Each worker parses the shared copy in place: nothing of the document is copied per worker.
        std::unique_ptr<PageEngine> engine;
        // Set even when loading fails, so a copy Poppler cannot read is tried once per worker and
        // later jobs just get a null image. Loading waits for the first job that is not cancelled,
        // so idle workers cost little.
        bool loaded = false;
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                // A stopping pool leaves only once the queue is empty, which is what gets the
                // remaining callbacks called.
                wake.wait(lock, [&] { return stopping || !queue.empty(); });
                if (queue.empty())
                    return;
                job = takeBest();
            }
            RenderedPage page;
            page.index = job.index;
            page.requestedScale = job.scale;
            page.scale = owner.fittingScale(job.index, job.scale);
            if (!job.cancelled->load() && !job.token.isCancelled()) {
                if (!loaded) {
                    engine = load();
                    loaded = true;
                }
                if (engine)
                    page.image = render(*engine, job, page.scale);
            }
            try {
                // Called without the mutex, so a callback may put in further requests. Cancelled
                // and failed pages come through here too, with a null image.
                job.done(std::move(page));
            } catch (...) {
                // A completion never takes a worker down.
            }
        }
    }

    std::unique_ptr<PageEngine> load() const
    {
        ensurePopplerGlobals();
        auto engine = std::make_unique<PageEngine>();
        // MemStream does not take over the bytes, and constData keeps the array from being copied.
        engine->document = std::make_unique<PDFDoc>(new MemStream(bytes.constData(), 0, bytes.size(), Object(objNull)));
        // A different page count would mean that an index could stand for another page than the
        // one whose size was recorded.
        if (!engine->document->isOk() || engine->document->getNumPages() != owner.pageCount())
            return nullptr;
        return engine;
    }

    // Waits until `pixels` fit the shared budget (a page alone may always take all of it).
    qint64 reserve(qint64 pixels)
    {
        pixels = std::min(pixels, image::largestPixelCount);
        std::unique_lock lock(mutex);
        // Without the first condition, a page as large as the whole budget could wait for room
        // that smaller pages keep taking.
        budgetFreed.wait(lock, [&] { return pixelsInUse == 0 || pixelsInUse + pixels <= image::largestPixelCount; });
        pixelsInUse += pixels;
        return pixels;
    }

    void release(qint64 pixels)
    {
        {
            std::lock_guard lock(mutex);
            pixelsInUse -= pixels;
        }
        // Waiters need different amounts, so all are woken: a single one might still not fit while
        // another would.
        budgetFreed.notify_all();
    }

    QImage render(PageEngine& engine, const Job& job, double scale)
    {
        const std::optional<QSize> size = owner.pixelSize(job.index, scale);
        if (!size)
            return {};
        // The budget covers the drawing only. It is given back before `done` runs, so images that
        // callbacks hold are not counted.
        const qint64 reserved = reserve(qint64(size->width()) * size->height());
        // A scale of 1 is one pixel a point, which is 72 dpi.
        QImage result = renderBands(engine, job.index, *size, scale * 72.0, job.cancelled.get());
        release(reserved);
        return result;
    }

    static QImage renderBands(PageEngine& engine, int index, QSize size, double dpi, std::atomic_bool* cancelled)
    {
        // A page 5000 pixels wide gets 16777216 / 5000 = 3355 rows a band, so 7000 rows are drawn
        // as 3355, 3355 and 290. The lower bound of one row keeps the loop moving on very wide
        // pages.
        const int rows = static_cast<int>(std::clamp<qint64>(kBandPixels / size.width(), 1, size.height()));
        QImage canvas;
        for (int y = 0; y < size.height(); y += rows) {
            const int h = std::min(rows, size.height() - y);
            QImage band = engine.draw(index, dpi, y, size.width(), h, cancelled);
            if (band.isNull() || cancelled->load())
                return {};
            const bool exact = band.size() == QSize(size.width(), h);
            // The usual page fits one band and is returned as drawn, without a second image.
            if (exact && h == size.height())
                return band;
            if (canvas.isNull()) {
                canvas = QImage(size, QImage::Format_RGB32);
                if (canvas.isNull())
                    return {};
                // White like the paper, so pixels a smaller band does not reach look like empty
                // page.
                canvas.fill(Qt::white);
            }
            QPainter painter(&canvas);
            painter.drawImage(QPoint(0, y), band, QRect(0, 0, std::min(band.width(), size.width()), h));
        }
        return canvas;
    }
};

namespace {

// Limits of one slice: pages, and bytes of the source file. `g_slicePages` replaces the page limit
// when above 0.
constexpr int kSlicePages = 2048;
constexpr qint64 kSliceBytes = qint64(64) << 20;
std::atomic_int g_slicePages{0};

} // namespace

int pagesPerRenderSlice(const PdfDocument& document, int count)
{
    const int most = std::min(count, g_slicePages.load() > 0 ? g_slicePages.load() : kSlicePages);
    const qint64 size = document.sourcePath().isEmpty() ? 0 : QFileInfo(document.sourcePath()).size();
    if (size <= kSliceBytes)
        return std::max(1, most);
    // Pages whose average share of the file comes to 64 MiB: with 256 MiB and 1000 pages that is
    // 250. At least one page is given, so a caller stepping through a document always advances.
    return static_cast<int>(std::clamp<qint64>(kSliceBytes * count / size, 1, std::max(1, most)));
}

// Zero or a negative number brings back the built-in limit.
void setRenderSlicePages(int pages) { g_slicePages.store(std::max(0, pages)); }

NextRenderSlice::~NextRenderSlice()
{
    // Cancelling first makes the wait short. The wait is needed because the task reads the
    // caller's document through a reference.
    m_stop.cancel();
    if (m_next.valid())
        m_next.wait();
}

// The document must stay alive, and its qpdf model unused by other threads, until `take` returns
// or this object is destroyed: a qpdf model serves one thread at a time.
void NextRenderSlice::start(const PdfDocument& document, int first, int count)
{
    m_next = std::async(std::launch::async, [&document, first, count, stop = m_stop] {
        return std::make_unique<PdfPageRenderer>(document, first, count, stop);
    });
}

// Needs a `start` before it, and waits for the slice to be ready. An exception thrown while it was
// built comes out here.
std::unique_ptr<PdfPageRenderer> NextRenderSlice::take() { return m_next.get(); }

void PdfPageRenderer::setDefaultWorkerCount(int workers) { g_defaultWorkers.store(std::max(0, workers)); }

PdfPageRenderer::PdfPageRenderer(const PdfDocument& document, int workers, RenderBox box)
    : PdfPageRenderer(document, 0, std::numeric_limits<int>::max(), {}, workers, box)
{}

PdfPageRenderer::PdfPageRenderer(const PdfDocument& document, int first, int count, const CancelToken& cancel,
                                 int workers, RenderBox box)
    : m_box(box)
{
    // Each early return leaves the renderer without a pool: isReady is false and requests are
    // answered at once with a null image.
    if (!document.isValid())
        return;
    QByteArray copy;
    try {
        copy = renderCopy(document, box, first, count, cancel, m_geometry, m_displayedSize);
    } catch (const std::exception&) {
        // Both lists are filled page by page, so a failure midway leaves them partly filled.
        // Clearing them keeps sizes from being reported for pages that cannot be drawn.
        m_geometry.clear();
        m_displayedSize.clear();
        return;
    }
    if (copy.isEmpty() || m_geometry.empty())
        return;
    // The argument counts first, then the process default, then the cores.
    if (workers <= 0)
        workers = g_defaultWorkers.load();
    if (workers <= 0)
        workers = std::max(1, QThread::idealThreadCount());
    // Last, because workers start at once and read the page sizes through `*this`.
    m_pool = std::make_unique<Pool>(*this, std::move(copy), workers);
}

PdfPageRenderer::~PdfPageRenderer() = default;

bool PdfPageRenderer::isReady() const { return static_cast<bool>(m_pool); }

int PdfPageRenderer::workerCount() const { return m_pool ? static_cast<int>(m_pool->threads.size()) : 0; }

std::optional<QSize> PdfPageRenderer::pixelSize(int index, double scale) const
{
    if (index < 0 || index >= pageCount())
        return std::nullopt;
    const QSizeF points = displayedSize(index);
    // Fractions of a pixel are cut off: 595.28 × 841.89 points at scale 2 give 1190 × 1683. The
    // limits are checked as doubles, so nothing overflows before the conversion to int.
    double w = std::trunc(points.width() * scale);
    double h = std::trunc(points.height() * scale);
    if (!std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    w = std::max(1.0, w);
    h = std::max(1.0, h);
    if (w > image::largestSide || h > image::largestSide || w * h > static_cast<double>(image::largestPixelCount))
        return std::nullopt;
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

double PdfPageRenderer::fittingScale(int index, double scale) const
{
    // A scale that fits comes back unchanged, and so does one that makes no sense, which pixelSize
    // may then refuse.
    if (index < 0 || index >= pageCount() || !std::isfinite(scale) || scale <= 0 || pixelSize(index, scale))
        return scale;
    const QSizeF points = displayedSize(index);
    const double w = points.width();
    const double h = points.height();
    // The pixel count grows with the square of the scale, hence the root. The next line applies
    // the limit on the longer side.
    double fitted = std::min(scale, std::sqrt(static_cast<double>(image::largestPixelCount) / (w * h)));
    fitted = std::min(fitted, image::largestSide / std::max(w, h));
    // Rounding can leave the result just over a limit; steps of 0.1 % bring it under, with a bound
    // so that the loop ends.
    for (int step = 0; step < 64 && !pixelSize(index, fitted); ++step)
        fitted *= 0.999;
    return fitted;
}

// Blocks until a worker has drawn the page, ahead of all waiting batch jobs. Calling it from a
// callback of a renderer with one worker would wait forever, as that worker is the one needed.
std::optional<QImage> PdfPageRenderer::render(int index, double scale) const
{
    if (!m_pool || index < 0 || index >= pageCount())
        return std::nullopt;
    std::mutex mutex;
    std::condition_variable finished;
    std::optional<RenderedPage> result;
    auto done = [&](RenderedPage page) {
        std::lock_guard lock(mutex);
        result = std::move(page);
        // Notified under the lock because both objects live on the waiting caller's stack: it
        // cannot return and destroy them before the lock is released.
        finished.notify_all();
    };
    request(index, scale, RenderPriority::visible, done);
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return result.has_value(); });
    if (result->image.isNull())
        return std::nullopt;
    return std::move(result->image);
}

PdfPageRenderer::Ticket PdfPageRenderer::request(int index, double scale, RenderPriority priority,
                                                 std::function<void(RenderedPage)> done,
                                                 const CancelToken& cancel) const
{
    Ticket ticket;
    ticket.m_flag = std::make_shared<std::atomic_bool>(false);
    if (!m_pool) {
        RenderedPage page;
        page.index = index;
        page.requestedScale = page.scale = scale;
        // Without a pool the callback runs here, on the caller's thread, before `request` returns.
        // Callers must not hold a lock that it takes.
        done(std::move(page));
        return ticket;
    }
    {
        std::lock_guard lock(m_pool->mutex);
        m_pool->queue.push_back(
            Pool::Job{index, scale, priority, ++m_pool->sequence, ticket.m_flag, std::move(done), cancel});
    }
    m_pool->wake.notify_one();
    return ticket;
}

// Held by shared pointer by each callback as well: the last one may still be unlocking the mutex
// when the destructor has seen `outstanding` reach 0.
struct OrderedPageRenders::State {
    std::mutex mutex;
    std::condition_variable arrived;
    std::map<int, Result> results;
    int outstanding = 0;
};

// The renderer is kept by reference and must outlive this object. `transform` runs on the workers,
// several at a time, so it must bear concurrent calls. The positions and tickets have no lock and
// belong to the thread that calls `next`.
OrderedPageRenders::OrderedPageRenders(const PdfPageRenderer& renderer, QList<int> indices, double scale,
                                       Transform transform, int window)
    : m_renderer(renderer), m_indices(std::move(indices)), m_scale(scale), m_transform(std::move(transform)),
      m_window(window > 0 ? window : std::max(2, 2 * renderer.workerCount())), m_state(std::make_shared<State>())
{
    submitUpTo(m_window);
}

OrderedPageRenders::~OrderedPageRenders()
{
    for (const PdfPageRenderer::Ticket& ticket : m_tickets)
        ticket.cancel();
    std::unique_lock lock(m_state->mutex);
    // Cancelled jobs still call back, so the count does reach 0, and after that no transform runs.
    m_state->arrived.wait(lock, [&] { return m_state->outstanding == 0; });
}

bool OrderedPageRenders::atEnd() const { return m_nextTake >= m_indices.size(); }

void OrderedPageRenders::submitUpTo(int position)
{
    position = std::min<int>(position, static_cast<int>(m_indices.size()));
    for (; m_nextSubmit < position; ++m_nextSubmit) {
        const int slot = m_nextSubmit;
        {
            std::lock_guard lock(m_state->mutex);
            // Counted before the request, since the callback can run before `request` returns. The
            // lock is released first because that callback takes it too.
            ++m_state->outstanding;
        }
        auto done = [state = m_state, transform = m_transform, slot](RenderedPage page) {
            Result result;
            result.index = page.index;
            result.pixels = page.image.size();
            result.requestedScale = page.requestedScale;
            result.scale = page.scale;
            if (!page.image.isNull()) {
                try {
                    result.bytes = transform(page.image);
                } catch (...) {
                    result.bytes.clear();
                }
                // Set only for a page that was drawn but whose transform threw or gave nothing. A
                // page not drawn has empty bytes without this mark.
                result.failed = result.bytes.isEmpty();
            }
            page.image = QImage(); // the pixels go before the result waits for its turn
            std::lock_guard lock(state->mutex);
            // Stored by position in the list, not page index, so a page listed twice gets two
            // results.
            state->results.emplace(slot, std::move(result));
            --state->outstanding;
            state->arrived.notify_all();
        };
        m_tickets.push_back(m_renderer.request(m_indices[slot], m_scale, RenderPriority::batch, done));
    }
}

OrderedPageRenders::Result OrderedPageRenders::next(const CancelToken& cancel)
{
    if (atEnd())
        return {};
    const int slot = m_nextTake;
    Result result;
    {
        std::unique_lock lock(m_state->mutex);
        for (;;) {
            // Thrown before anything is taken, so the position stays and its result is still there
            // for a later call.
            if (cancel.isCancelled())
                throw OperationCancelled{};
            if (m_state->results.contains(slot))
                break;
            // Cancelling does not notify `arrived`, so the token is looked at again every 50 ms at
            // the latest.
            m_state->arrived.wait_for(lock, std::chrono::milliseconds(50));
        }
        result = std::move(m_state->results.at(slot));
        m_state->results.erase(slot);
    }
    ++m_nextTake;
    // Each result taken lets one more page in, which bounds the results held in memory. With a
    // window of 4, positions 0 to 3 are submitted at the start, and taking 0 submits 4.
    submitUpTo(m_nextTake + m_window);
    return result;
}

} // namespace tolvane
