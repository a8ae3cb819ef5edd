#pragma once

#include "pdf/core/PdfDocument.h"
#include "pdf/core/PdfOperationSupport.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace tolvane {

// How a render request waits: batch requests are served in the order they were made; visible ones (a
// page on screen) before any batch work, the newest first.
enum class RenderPriority { batch, visible };

// The page box a renderer draws: the whole media box, or the crop box clipped to the media box (the
// media box when they do not meet), the part of the page a viewer shows.
enum class RenderBox { media, crop };

// One rendered page.
struct RenderedPage {
    int index = -1;
    QImage image; // RGB32, opaque; null when the page could not be rendered (or the request was cancelled)
    double requestedScale = 0;
    double scale = 0; // the scale drawn at: lower than requested when the page would be too large
    bool isLowered() const { return scale < requestedScale; }
};

// A page drawn at a lower resolution than asked, because at that resolution it would be larger than an
// image can be.
struct LoweredResolution {
    int index = 0;
    double requestedDotsPerInch = 0;
    double dotsPerInch = 0;
    bool operator==(const LoweredResolution&) const = default;
};
// "Page 3 was rendered at 55 dpi instead of 150 dpi, the largest size an image can have." (one line each)
QString describeLoweredPages(const QList<LoweredResolution>& pages);

// Renders pages of a document the way they are displayed (their /Rotate applied), over the whole
// media box (or the visible crop box), on opaque white, with text and vector antialiasing. The document
// is copied once, in memory, as its page tree with crop boxes set to the drawn box (never written to
// disk, so a protected document is never left decrypted anywhere); a pool of worker threads (one per core unless told)
// each loads its own model from that copy and renders requests concurrently. Pages drawn at once share one pixel
// budget, so a few huge pages wait for each other instead of multiplying memory.
class PdfPageRenderer {
public:
    // `workers` 0: the default (one per core, or what setDefaultWorkerCount chose).
    explicit PdfPageRenderer(const PdfDocument& document, int workers = 0, RenderBox box = RenderBox::media);
    // Renders only the `count` pages from page `first` on (index 0 is page `first`; fewer at the end of the
    // document): each worker's model keeps the pages it has drawn, so a long document is drawn a slice at a
    // time. Throws OperationCancelled when `cancel` is seen while the slice is copied.
    PdfPageRenderer(const PdfDocument& document, int first, int count, const CancelToken& cancel, int workers = 0,
                    RenderBox box = RenderBox::media);
    // Cancels queued requests (their completions still run, with no image) and waits for running ones.
    ~PdfPageRenderer();
    PdfPageRenderer(const PdfPageRenderer&) = delete;
    PdfPageRenderer& operator=(const PdfPageRenderer&) = delete;

    bool isReady() const;
    int pageCount() const { return static_cast<int>(m_geometry.size()); }
    int workerCount() const;
    const PdfPageGeometry& geometry(int index) const { return m_geometry.at(static_cast<size_t>(index)); }
    RenderBox box() const { return m_box; }
    // The drawn box's size in points as displayed (width and height exchanged for 90 and 270).
    QSizeF displayedSize(int index) const { return m_displayedSize.at(static_cast<size_t>(index)); }

    // Pixel size for a page at `scale` (points × scale, truncated, at least 1); nothing when it is not
    // a finite size within what an image can hold (image::largestPixelCount, image::largestSide).
    std::optional<QSize> pixelSize(int index, double scale) const;
    // `scale`, or the largest lower scale at which the page fits within an image's limits.
    double fittingScale(int index, double scale) const;

    // Renders one page on the pool and waits for it; callable from any thread. The page is drawn at
    // fittingScale(index, scale); nothing when it could not be rendered.
    std::optional<QImage> render(int index, double scale) const;

    // A queued render. Cancelling drops it from the queue or stops it between bands.
    class Ticket {
    public:
        void cancel() const;
        bool isCancelled() const;

    private:
        friend class PdfPageRenderer;
        std::shared_ptr<std::atomic_bool> m_flag;
    };
    // Queues a render; `done` runs on a worker thread exactly once, also for a cancelled request or a
    // renderer destroyed first. A request whose `cancel` is cancelled before a worker takes it is not drawn.
    Ticket request(int index, double scale, RenderPriority priority, std::function<void(RenderedPage)> done,
                   const CancelToken& cancel = {}) const;

    // The worker count renderers made with `workers` 0 use from now on; 0 restores one per core.
    static void setDefaultWorkerCount(int workers);

private:
    struct Pool;
    std::vector<PdfPageGeometry> m_geometry;
    std::vector<QSizeF> m_displayedSize;
    RenderBox m_box = RenderBox::media;
    std::unique_ptr<Pool> m_pool;
};

// How many pages one renderer of a long document draws (see the slice constructor): at most 2,048, and about
// 64 MB of the source's bytes (photo pages come in fewer to a slice), as a worker's model keeps every page it
// has drawn. `count`: the pages to draw.
int pagesPerRenderSlice(const PdfDocument& document, int count);
// Sets the most pages a slice holds from now on (tests draw small documents in several slices); 0 restores
// the default.
void setRenderSlicePages(int pages);

// The renderer of the next slice, copied on a helper thread while the current one draws. Leaving early stops
// the copy between pages. `document` must outlive it.
class NextRenderSlice {
public:
    NextRenderSlice() = default;
    NextRenderSlice(const NextRenderSlice&) = delete;
    NextRenderSlice& operator=(const NextRenderSlice&) = delete;
    ~NextRenderSlice();

    void start(const PdfDocument& document, int first, int count);
    // The renderer started last, waiting for its copy.
    std::unique_ptr<PdfPageRenderer> take();

private:
    CancelToken m_stop = CancelToken::make();
    std::future<std::unique_ptr<PdfPageRenderer>> m_next;
};

// Renders a list of pages across a renderer's pool and hands the results back in list order, with at
// most `window` pages in flight, so memory is bounded by the pool and not by the document. `transform`
// runs on the worker right after a page is drawn (encode it there) and its bytes are what next() returns.
class OrderedPageRenders {
public:
    struct Result {
        int index = -1;
        QByteArray bytes;
        QSize pixels;
        double requestedScale = 0;
        double scale = 0;
        bool failed = true;
    };
    using Transform = std::function<QByteArray(const QImage&)>;

    // `window` 0: twice the renderer's workers.
    OrderedPageRenders(const PdfPageRenderer& renderer, QList<int> indices, double scale, Transform transform,
                       int window = 0);
    // Cancels what was not handed back and waits for renders in progress.
    ~OrderedPageRenders();
    OrderedPageRenders(const OrderedPageRenders&) = delete;
    OrderedPageRenders& operator=(const OrderedPageRenders&) = delete;

    bool atEnd() const;
    // The next page's result, waiting for it; throws OperationCancelled as soon as `cancel` is seen.
    Result next(const CancelToken& cancel = {});

private:
    void submitUpTo(int position);
    struct State;
    const PdfPageRenderer& m_renderer;
    QList<int> m_indices;
    double m_scale;
    Transform m_transform;
    int m_window;
    int m_nextSubmit = 0;
    int m_nextTake = 0;
    std::vector<PdfPageRenderer::Ticket> m_tickets;
    std::shared_ptr<State> m_state;
};

} // namespace tolvane
