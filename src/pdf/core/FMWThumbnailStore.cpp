/*
 * Turns thumbnail requests into images on background threads and keeps the results for the views.
 * A request marks its key as in flight and queues a job on the renderer's single thread, which
 * opens the document if needed and passes the page to that document's pool. The image returns
 * through a future that a coroutine awaits, and the store then files the key as cached or failed.
 * Cancel tokens tie the two halves together: evicting, resetting or destroying the store cancels
 * them, and a result with a cancelled token is discarded.
 */
#include "pdf/core/FMWThumbnailStore.h"

#include "pdf/core/PdfDocument.h"
#include "pdf/core/PdfPageRenderer.h"

#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <thread>

namespace tolvane {

size_t qHash(const FMWThumbnailSource& source, size_t seed) { return qHashMulti(seed, source.url, source.password); }

std::optional<FMWThumbnailDisplayBox> thumbnailDisplayBoxFromRaw(int raw)
{
    switch (raw) {
    case 0:
        return FMWThumbnailDisplayBox::cropBox;
    case 1:
        return FMWThumbnailDisplayBox::mediaBox;
    default:
        return std::nullopt;
    }
}

size_t qHash(const FMWThumbnailKey& key, size_t seed)
{
    return qHashMulti(seed, key.source.url, key.source.password, key.pageIndex, key.pixelWidth, key.pixelHeight,
                      static_cast<int>(key.displayBox));
}

// Both sides and the area are limited: 8192 × 4096 is exactly the pixel limit and passes, while
// 8192 × 8192 fails although each side is allowed. The product is widened first so that it cannot
// overflow an int.
bool isDrawableThumbnailSize(int pixelWidth, int pixelHeight)
{
    return pixelWidth > 0 && pixelHeight > 0 && pixelWidth <= kLargestThumbnailSide
        && pixelHeight <= kLargestThumbnailSide && qint64(pixelWidth) * pixelHeight <= kLargestThumbnailPixels;
}

// ---- Renderer ---------------------------------------------------------------------------------------

namespace {

// A render's one result: whoever holds it last without having answered answers "no image", so the
// future finishes on every path (a request dropped at shutdown included).
class PendingThumbnail {
public:
    PendingThumbnail() { m_promise.start(); }
    ~PendingThumbnail() { finish({}); }
    PendingThumbnail(const PendingThumbnail&) = delete;
    PendingThumbnail& operator=(const PendingThumbnail&) = delete;
    QFuture<QImage> future() { return m_promise.future(); }
    void finish(const QImage& image)
    {
        // The first answer wins. The exchange is atomic because the callback and the last owner's
        // destructor may run on different threads, and the destructor calls this even after a real
        // image was delivered.
        if (m_finished.exchange(true))
            return;
        m_promise.addResult(image);
        m_promise.finish();
    }

private:
    QPromise<QImage> m_promise;
    std::atomic_bool m_finished{false};
};

// The rendered page centred on a white canvas of exactly the asked size.
QImage centredOnWhite(const QImage& page, QSize size)
{
    if (page.size() == size)
        return page;
    QImage canvas(size, QImage::Format_RGB32);
    // A canvas that could not be allocated is null and ends up as "no image".
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // Integer division puts an odd spare pixel on the right or bottom: a page 141 wide on a canvas
    // of 200 starts at x = 29 and leaves 30 on the right.
    painter.drawImage(QPoint((size.width() - page.width()) / 2, (size.height() - page.height()) / 2), page);
    return canvas;
}

} // namespace

struct FMWThumbnailRenderer::State {
    struct Document {
        PdfDocument document;
        // Index 0 draws the crop box, index 1 the media box; each is created when first asked for.
        std::unique_ptr<PdfPageRenderer> renderers[2];
    };

    int workers = 1;
    // Guards `jobs` and `stopping`.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::thread thread;
    // Touched on `thread` only (and by the destructor once it has stopped).
    QHash<FMWThumbnailSource, std::shared_ptr<Document>> documents;

    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !jobs.empty(); });
                // Stopping takes precedence over queued jobs; the destructor drops those after the
                // join.
                if (stopping)
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // Runs without the lock, so a slow document open does not block callers that post more
            // jobs.
            job();
        }
    }

    // The open document of a source, opened now if need be; null when it does not open, stays locked
    // with the password, or has no pages (nothing is kept then, so the next call tries again).
    Document* documentFor(const FMWThumbnailSource& source)
    {
        if (const auto found = documents.constFind(source); found != documents.constEnd())
            return found->get();
        if (!source.url.isLocalFile())
            return nullptr;
        const QString path = source.url.toLocalFile();
        auto model = openPdfModel(path, source.password);
        if (!model)
            return nullptr;
        PdfDocument document = PdfDocument::wrap(*model, path, source.password);
        if (document.pageCount() <= 0)
            return nullptr;
        auto entry = std::make_shared<Document>();
        entry->document = std::move(document);
        documents.insert(source, entry);
        // The pointer stays valid for the rest of the job, because entries are removed only by
        // other jobs on this thread or after it has ended.
        return entry.get();
    }

    // Queues one page on the document's pool. An early return gives no answer itself: it lets go
    // of `pending`, whose last owner then answers "no image".
    void render(const FMWThumbnailKey& key, const CancelToken& cancel, const std::shared_ptr<PendingThumbnail>& pending)
    {
        if (cancel.isCancelled() || !isDrawableThumbnailSize(key.pixelWidth, key.pixelHeight))
            return;
        Document* document = documentFor(key.source);
        // Opening can take long, so cancellation is checked again; a document opened meanwhile
        // stays open for later requests.
        if (!document || cancel.isCancelled())
            return;
        if (key.pageIndex < 0 || key.pageIndex >= document->document.pageCount())
            return;
        const bool media = key.displayBox == FMWThumbnailDisplayBox::mediaBox;
        std::unique_ptr<PdfPageRenderer>& renderer = document->renderers[media ? 1 : 0];
        if (!renderer)
            renderer = std::make_unique<PdfPageRenderer>(document->document, workers,
                                                         media ? RenderBox::media : RenderBox::crop);
        if (!renderer->isReady() || key.pageIndex >= renderer->pageCount())
            return;
        const QSizeF points = renderer->displayedSize(key.pageIndex);
        // Written as a negated comparison so that NaN is rejected too.
        if (!(points.width() > 0) || !(points.height() > 0))
            return;
        const QSize size(key.pixelWidth, key.pixelHeight);
        // The smaller ratio makes the whole page fit: 595 × 842 points into 200 × 200 pixels gives
        // min(0.336, 0.238), a page of about 141 × 200.
        const double scale = std::min(size.width() / points.width(), size.height() / points.height());
        // The callback shares ownership of `pending`, so a request that is dropped, or that yields
        // a null image, still finishes the future when the callback is destroyed.
        auto done = [pending, size](RenderedPage page) {
            if (!page.image.isNull())
                pending->finish(centredOnWhite(page.image, size));
        };
        renderer->request(key.pageIndex, scale, RenderPriority::visible, done, cancel);
    }
};

FMWThumbnailRenderer::FMWThumbnailRenderer(int workersPerDocument) : m_state(std::make_unique<State>())
{
    // Zero or a negative count picks the default: 2 workers on two cores, 4 on sixteen.
    m_state->workers = workersPerDocument > 0 ? workersPerDocument : std::clamp(QThread::idealThreadCount(), 1, 4);
    // Started last, once `workers` is set. The raw state pointer holds because the destructor
    // joins the thread before the state is freed.
    m_state->thread = std::thread([state = m_state.get()] { state->run(); });
}

FMWThumbnailRenderer::~FMWThumbnailRenderer()
{
    {
        std::lock_guard lock(m_state->mutex);
        // Set under the lock so that the thread cannot miss the change between testing its
        // condition and going to sleep.
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    // Waits for the job in progress; afterwards `jobs` and `documents` can be cleared without a
    // lock.
    m_state->thread.join();
    m_state->jobs.clear(); // their results answer "no image"
    m_state->documents.clear(); // each pool finishes its queue without drawing, then stops
}

QFuture<QImage> FMWThumbnailRenderer::render(const FMWThumbnailKey& key, const CancelToken& cancel)
{
    auto pending = std::make_shared<PendingThumbnail>();
    QFuture<QImage> future = pending->future();
    m_state->post([state = m_state.get(), key, cancel, pending] { state->render(key, cancel, pending); });
    return future;
}

// Queued like a render, so renders posted earlier reach the document before it is dropped.
void FMWThumbnailRenderer::releaseDocument(const FMWThumbnailSource& source)
{
    m_state->post([state = m_state.get(), source] { state->documents.remove(source); });
}

// Blocks the caller until the queue reaches this job; counting there keeps `documents` on its one
// thread.
int FMWThumbnailRenderer::openDocumentCount()
{
    std::promise<int> count;
    std::future<int> answer = count.get_future();
    m_state->post([state = m_state.get(), &count] { count.set_value(static_cast<int>(state->documents.size())); });
    return answer.get();
}

// ---- Store ------------------------------------------------------------------------------------------

namespace {

// Parameters are taken by value because the coroutine outlives the call that started it.
QCoro::Task<> awaitThumbnail(QPointer<FMWThumbnailStore> store, QFuture<QImage> future, FMWThumbnailKey key,
                             CancelToken token, std::function<void(const FMWThumbnailKey&, const QImage&)> finish)
{
    const QImage image = co_await future;
    // Must come before `finish`, which holds a plain pointer to the store. The token also protects
    // a repeated request: if a key is evicted and requested again, the old result must not clear
    // the new task entry.
    if (token.isCancelled() || !store)
        co_return; // evicted, reset or gone: nothing is recorded
    finish(key, image);
}

} // namespace

FMWThumbnailStore::FMWThumbnailStore(FMWThumbnailRenderer& renderer, QObject* parent)
    : QObject(parent), m_renderer(renderer)
{}

FMWThumbnailStore::~FMWThumbnailStore()
{
    for (const CancelToken& token : std::as_const(m_tasks))
        token.cancel();
}

std::optional<QImage> FMWThumbnailStore::image(const FMWThumbnailKey& key) const
{
    const auto found = m_images.constFind(key);
    return found == m_images.constEnd() ? std::nullopt : std::optional(*found);
}

void FMWThumbnailStore::bumpRevision()
{
    ++m_revision;
    emit revisionChanged();
}

void FMWThumbnailStore::request(const FMWThumbnailKey& key)
{
    if (m_images.contains(key) || m_failures.contains(key) || m_tasks.contains(key))
        return;
    m_sources.insert(key.source);
    const CancelToken token = CancelToken::make();
    // Entered before the await starts: the coroutine runs at once, and with a finished future it
    // could reach `finish` straight away, which has to find the entry to remove.
    m_tasks.insert(key, token);
    auto finished = [this](const FMWThumbnailKey& k, const QImage& image) { finish(k, image); };
    awaitThumbnail(QPointer(this), m_renderer.render(key, token), key, token, finished);
}

void FMWThumbnailStore::finish(const FMWThumbnailKey& key, const QImage& image)
{
    m_tasks.remove(key);
    if (image.isNull()) {
        // Remembering the failure stops each redraw from starting the same render again.
        m_failures.insert(key);
        bumpRevision();
        return;
    }
    insert(image, key);
}

// With keys of 1000 × 1000, costing 4,000,000 bytes each, 25 images fit; the 26th empties the
// cache and is then stored alone. An image that costs more than the whole limit is stored as well,
// after the others are dropped.
void FMWThumbnailStore::insert(const QImage& image, const FMWThumbnailKey& key)
{
    const qint64 cost = key.cost();
    if (m_approximateBytes + cost > byteLimit) {
        m_images.clear();
        m_approximateBytes = 0;
    }
    // A replaced image gives back its cost first, so one key is not counted twice.
    if (const auto old = m_images.constFind(key); old != m_images.constEnd())
        m_approximateBytes -= old.key().cost();
    m_images.insert(key, image);
    m_approximateBytes += cost;
    bumpRevision();
}

void FMWThumbnailStore::evict(const FMWThumbnailSource& source)
{
    for (auto it = m_tasks.begin(); it != m_tasks.end();) {
        if (it.key().source == source) {
            // Cancelled before the entry goes, since the waiting coroutine keeps its own copy of
            // the token and learns of the eviction only through it.
            it.value().cancel();
            it = m_tasks.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_images.begin(); it != m_images.end();) {
        if (it.key().source == source) {
            m_approximateBytes -= it.key().cost();
            it = m_images.erase(it);
        } else {
            ++it;
        }
    }
    m_failures.removeIf([&](const FMWThumbnailKey& key) { return key.source == source; });
    m_sources.remove(source);
    bumpRevision();
    // The renderer is shared, so this closes the document for other stores too; their next render
    // opens it again.
    m_renderer.releaseDocument(source);
}

void FMWThumbnailStore::reset()
{
    for (const CancelToken& token : std::as_const(m_tasks))
        token.cancel();
    m_tasks.clear();
    m_images.clear();
    m_failures.clear();
    m_approximateBytes = 0;
    bumpRevision();
    // Emptied in the same step, so sources requested from here on are recorded afresh.
    const QSet<FMWThumbnailSource> sources = std::exchange(m_sources, {});
    for (const FMWThumbnailSource& source : sources)
        m_renderer.releaseDocument(source);
}

} // namespace tolvane
