/*
 * Decodes previews of image files on a thread pool and keeps them in a byte-bounded cache. A
 * request notes a CancelToken for the url and starts decodePreview on a worker; awaitPreview picks
 * up the result and passes it to finish, which turns the url from in flight into cached or failed
 * and raises the revision. Workers receive only a path and a token, so the maps need no lock.
 * Removing a url or resetting cancels the token, and a late result is then dropped.
 */
#include "pdf/core/FMWImagePreviewStore.h"

#include "image/codec/ImageCodec.h"

#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace tolvane {

namespace {

// The preview size for an upright picture: its longer side brought down to the preview side, never up.
QSize previewSizeFor(QSize upright)
{
    const int longer = std::max(upright.width(), upright.height());
    if (longer <= FMWImagePreviewStore::previewSide)
        return upright;
    // 4000 × 3000 gives 0.3 and so 1200 × 900.
    const double scale = double(FMWImagePreviewStore::previewSide) / longer;
    // At least one pixel: 6000 × 2 scales to a height of 0.4, which would round to an empty side.
    return QSize(std::max(1, int(std::lround(upright.width() * scale))),
                 std::max(1, int(std::lround(upright.height() * scale))));
}

using Decoded = std::optional<FMWImagePreviewStore::Record>;

// The parameters are taken by value because they must live in the coroutine across the wait.
QCoro::Task<> awaitPreview(QPointer<FMWImagePreviewStore> store, QFuture<Decoded> future, QUrl url, CancelToken token,
                           std::function<void(const QUrl&, const Decoded&)> finish)
{
    const Decoded record = co_await future;
    // The token is checked as well as the store, so a late result cannot end a newer request for
    // the same url.
    if (token.isCancelled() || !store)
        co_return; // removed, reset or gone: the result is not used
    finish(url, record);
}

} // namespace

FMWImagePreviewStore::FMWImagePreviewStore(QThreadPool& pool, QObject* parent) : QObject(parent), m_pool(pool) {}

FMWImagePreviewStore::~FMWImagePreviewStore()
{
    for (const CancelToken& token : std::as_const(m_tasks))
        token.cancel();
}

std::optional<FMWImagePreviewStore::Record> FMWImagePreviewStore::record(const QUrl& url) const
{
    const auto found = m_records.constFind(url);
    return found == m_records.constEnd() ? std::nullopt : std::optional(*found);
}

std::optional<FMWImagePreviewStore::Record> FMWImagePreviewStore::decodePreview(const QString& path,
                                                                                const CancelToken& cancel)
{
    if (cancel.isCancelled())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestFileBytes)
        return std::nullopt;
    // The cap holds even if the file grew after the size check.
    const QByteArray bytes = file.read(largestFileBytes);
    file.close();
    // The last look at the token; a decode once begun runs to its end.
    if (cancel.isCancelled())
        return std::nullopt;
    image::DecodeOptions options;
    options.applyOrientation = true;
    options.reduceToPlannedSize = true;
    // The same target as the final scaling below, so a picture fully reduced by the decoder is not
    // scaled again.
    options.plannedSize = [](QSize upright) -> std::optional<QSize> { return previewSizeFor(upright); };
    const auto decoded = image::decode(bytes, options);
    image::releaseThreadMemory();
    if (!decoded || decoded->sourceWidth <= 0 || decoded->sourceHeight <= 0)
        return std::nullopt;
    QImage preview = image::toQImage(*decoded);
    if (preview.isNull())
        return std::nullopt;
    // A format reduced only part of the way (or not at all) while decoding gets its last step here.
    const QSize target = previewSizeFor(preview.size());
    if (target != preview.size())
        preview = preview.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Orientations 5 to 8 swap the axes: a stored 4000 × 3000 picture is 3000 × 4000 upright.
    const bool quarterTurn = decoded->sourceOrientation >= 5 && decoded->sourceOrientation <= 8;
    Record record;
    record.pixelSize = quarterTurn ? QSizeF(decoded->sourceHeight, decoded->sourceWidth)
                                   : QSizeF(decoded->sourceWidth, decoded->sourceHeight);
    record.approximateBytes = qint64(preview.width()) * preview.height() * 4;
    record.image = std::move(preview);
    return record;
}

void FMWImagePreviewStore::request(const QUrl& url)
{
    if (m_records.contains(url) || m_failures.contains(url) || m_tasks.contains(url))
        return;
    const CancelToken token = CancelToken::make();
    // Entered before the decode starts, so a second request sees the url in flight.
    m_tasks.insert(url, token);
    // Does not capture the store, which may be gone while a worker still runs.
    auto decode = [path = url.toLocalFile(), token]() -> Decoded {
        // An exception passed on through the future would end awaitPreview before finish, leaving
        // the url in flight.
        try {
            return decodePreview(path, token);
        } catch (...) {
            return std::nullopt;
        }
    };
    auto finished = [this](const QUrl& u, const Decoded& record) { finish(u, record); };
    // The returned task is not kept: a QCoro::Task starts at once and runs on without its handle.
    awaitPreview(QPointer(this), QtConcurrent::run(&m_pool, decode), url, token, finished);
}

void FMWImagePreviewStore::finish(const QUrl& url, const std::optional<Record>& record)
{
    m_tasks.remove(url);
    if (record)
        insert(*record, url);
    else
        m_failures.insert(url);
    // Raised for a failure too, since the url is no longer in flight.
    ++m_revision;
    emit revisionChanged();
}

void FMWImagePreviewStore::insert(const Record& record, const QUrl& url)
{
    // With 134,000,000 bytes held, a preview of 1,000,000 passes the limit, so all go and the
    // count restarts from this one.
    if (m_approximateBytes + record.approximateBytes > byteLimit) {
        m_records.clear();
        m_approximateBytes = 0;
    }
    // Takes off the share of a record about to be replaced, or it would be counted twice.
    if (const auto old = m_records.constFind(url); old != m_records.constEnd())
        m_approximateBytes -= old->approximateBytes;
    m_records.insert(url, record);
    m_approximateBytes += record.approximateBytes;
}

void FMWImagePreviewStore::remove(const QUrl& url)
{
    if (const auto task = m_tasks.constFind(url); task != m_tasks.constEnd()) {
        task->cancel();
        m_tasks.erase(task);
    }
    if (const auto found = m_records.constFind(url); found != m_records.constEnd()) {
        m_approximateBytes = std::max<qint64>(0, m_approximateBytes - found->approximateBytes);
        m_records.erase(found);
    }
    // Lets a failed file be requested again.
    m_failures.remove(url);
    ++m_revision;
    emit revisionChanged();
}

void FMWImagePreviewStore::reset()
{
    for (const CancelToken& token : std::as_const(m_tasks))
        token.cancel();
    m_tasks.clear();
    m_records.clear();
    m_failures.clear();
    m_approximateBytes = 0;
    ++m_revision;
    emit revisionChanged();
}

} // namespace tolvane
