#pragma once

#include "pdf/core/PdfOperationSupport.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QUrl>
#include <optional>

class QThreadPool;

namespace tolvane {

// Small previews of image files the user chose, with each image's true pixel size, cached within an
// estimated 128 MiB (every preview is dropped at once when a new one would pass the bound). Each file is
// absent, in flight, cached or failed; a failed file is not decoded again until removed or reset. Views
// redraw when `revision` changes. GUI thread only; decodes run in parallel on a thread pool.
class FMWImagePreviewStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    static constexpr qint64 byteLimit = 134'217'728; // 128 MiB
    static constexpr int previewSide = 1200; // the longest side of a preview
    static constexpr qint64 largestFileBytes = qint64(256) << 20; // larger files are not read

    struct Record {
        QImage image; // upright, its longer side at most previewSide pixels
        QSizeF pixelSize; // the full image's pixels, upright
        qint64 approximateBytes = 0; // the preview's width × height × 4
    };

    // Decodes run on `pool` (the job service's loads pool), which outlives the store.
    explicit FMWImagePreviewStore(QThreadPool& pool, QObject* parent = nullptr);
    ~FMWImagePreviewStore() override; // cancels every decode in flight

    int revision() const { return m_revision; }
    std::optional<Record> record(const QUrl& url) const;
    bool isFailed(const QUrl& url) const { return m_failures.contains(url); }
    bool isInFlight(const QUrl& url) const { return m_tasks.contains(url); }
    qint64 approximateBytes() const { return m_approximateBytes; }

    // Starts decoding unless the file is cached, failed or in flight.
    void request(const QUrl& url);
    void remove(const QUrl& url);
    void reset();
    // Stores a record under the memory rule; the caller raises `revision`.
    void insert(const Record& record, const QUrl& url);

    // The decode itself (any thread): only the sniffed loaders of the image layer, refusing pictures
    // beyond its pixel cap before decoding them, orientation applied, JPEGs reduced while they decode.
    // Nothing for a file that is not a readable image or was cancelled before it began.
    static std::optional<Record> decodePreview(const QString& path, const CancelToken& cancel = {});

signals:
    void revisionChanged();

private:
    void finish(const QUrl& url, const std::optional<Record>& record);

    QThreadPool& m_pool;
    int m_revision = 0;
    QHash<QUrl, Record> m_records;
    QSet<QUrl> m_failures;
    QHash<QUrl, CancelToken> m_tasks;
    qint64 m_approximateBytes = 0;
};

} // namespace tolvane
