#pragma once

#include "pdf/core/PdfOperationSupport.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace tolvane {

// One opened PDF: the file and the password that unlocks it (empty when none was given). The same
// file with another password is another source.
struct FMWThumbnailSource {
    QUrl url;
    QString password;
    bool operator==(const FMWThumbnailSource&) const = default;
};
size_t qHash(const FMWThumbnailSource& source, size_t seed = 0);

// The page box a thumbnail shows.
enum class FMWThumbnailDisplayBox { cropBox = 0, mediaBox = 1 };
std::optional<FMWThumbnailDisplayBox> thumbnailDisplayBoxFromRaw(int raw);

// One cached image: a page of a source at a pixel size, showing one box.
struct FMWThumbnailKey {
    FMWThumbnailSource source;
    int pageIndex = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    FMWThumbnailDisplayBox displayBox = FMWThumbnailDisplayBox::cropBox;
    bool operator==(const FMWThumbnailKey&) const = default;
    // Width × height × 4 bytes.
    qint64 cost() const { return qint64(pixelWidth) * pixelHeight * 4; }
};
size_t qHash(const FMWThumbnailKey& key, size_t seed = 0);

// The largest thumbnail drawn; a key beyond it (or not positive) fails without allocating.
inline constexpr int kLargestThumbnailSide = 8192;
inline constexpr qint64 kLargestThumbnailPixels = qint64(1) << 25;
bool isDrawableThumbnailSize(int pixelWidth, int pixelHeight);

// Draws page thumbnails for every store of the application. Each source is opened once (qpdf, with its
// password) and kept open until a store releases it; its pages are drawn by a pool of Poppler workers
// (PdfPageRenderer) from an in-memory copy of the document, one copy per box shown, so a protected PDF is
// never decrypted onto disk. The newest request is drawn first. Thread-safe; opening and releasing
// documents happen one after another on the renderer's own thread.
class FMWThumbnailRenderer {
public:
    // `workersPerDocument` 0: up to four, not more than the machine's cores.
    explicit FMWThumbnailRenderer(int workersPerDocument = 0);
    // Stops the renderer's thread and every pool; requests not drawn yet end without an image.
    ~FMWThumbnailRenderer();
    FMWThumbnailRenderer(const FMWThumbnailRenderer&) = delete;
    FMWThumbnailRenderer& operator=(const FMWThumbnailRenderer&) = delete;

    // The page fitted into the key's size, centred on white (RGB32, exactly that size); a null image when
    // the document does not open or unlock, has no such page, the size is not drawable, or `cancel` was
    // cancelled before the page was drawn. The future always finishes with a result.
    QFuture<QImage> render(const FMWThumbnailKey& key, const CancelToken& cancel = {});
    // Closes the source's document for every store; a later render opens it again.
    void releaseDocument(const FMWThumbnailSource& source);
    // How many documents are open now (for tests and probes); waits for earlier opens and releases.
    int openDocumentCount();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The page thumbnails of one sheet, cached by key within an estimated 96 MiB: when a new image would pass
// the bound, every cached image is dropped at once. Each key is absent, in flight, cached or failed; a
// failed key is not tried again until its source is evicted or the store reset. Views redraw when
// `revision` changes. GUI thread only; renders run on the shared renderer.
class FMWThumbnailStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    static constexpr qint64 byteLimit = 100'663'296; // 96 MiB

    explicit FMWThumbnailStore(FMWThumbnailRenderer& renderer, QObject* parent = nullptr);
    ~FMWThumbnailStore() override; // cancels every render in flight

    int revision() const { return m_revision; }
    std::optional<QImage> image(const FMWThumbnailKey& key) const;
    bool isFailed(const FMWThumbnailKey& key) const { return m_failures.contains(key); }
    bool isInFlight(const FMWThumbnailKey& key) const { return m_tasks.contains(key); }
    qint64 approximateBytes() const { return m_approximateBytes; }
    int cachedCount() const { return static_cast<int>(m_images.size()); }
    bool hasSource(const FMWThumbnailSource& source) const { return m_sources.contains(source); }

    // Starts rendering the key unless it is cached, failed or in flight.
    void request(const FMWThumbnailKey& key);
    // Forgets everything of one source (URL and password) and closes its document.
    void evict(const FMWThumbnailSource& source);
    // Forgets everything and closes every document this store asked for.
    void reset();
    // Stores a finished image under the memory rule (cost from the key).
    void insert(const QImage& image, const FMWThumbnailKey& key);

signals:
    void revisionChanged();

private:
    void bumpRevision();
    void finish(const FMWThumbnailKey& key, const QImage& image);

    FMWThumbnailRenderer& m_renderer;
    int m_revision = 0;
    QHash<FMWThumbnailKey, QImage> m_images;
    QSet<FMWThumbnailKey> m_failures;
    QHash<FMWThumbnailKey, CancelToken> m_tasks;
    QSet<FMWThumbnailSource> m_sources;
    qint64 m_approximateBytes = 0;
};

} // namespace tolvane
