/*
 * Loads and paints one thumbnail picture. A new address goes through load, which takes the picture
 * from the shared cache or, if the policy admits the address, starts a network request. Then
 * finish checks the answer and has the bytes decoded in a job, and showDecoded puts the result on
 * screen. The views share one network manager and one cache, while m_reply marks the request a
 * view still waits for. Results of a replaced request or address are recognised by comparison with
 * m_reply or m_url and not shown.
 */
#include "download/ui/ThumbnailView.h"

#include "download/ui/ZIVKit.h"
#include "image/codec/ImageCodec.h"
#include "kit/Icons.h"
#include "kit/KitColors.h"
#include "kit/KitPaint.h"
#include "platform/JobService.h"

#include <QCache>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace tolvane {

using namespace kit::colors;

namespace {

QNetworkAccessManager& network()
{
    static auto* manager = new QNetworkAccessManager;
    return *manager;
}

QCache<QString, QImage>& cache()
{
    // Each insert uses the default cost of 1, so the limit of 48 counts pictures, not bytes; the
    // least recently used go first.
    static QCache<QString, QImage> images(48);
    return images;
}

// The picture in the bytes, reduced to at most 480 points wide; a null image when they hold none we decode.
QImage decodeThumbnail(const QByteArray& bytes)
{
    image::DecodeOptions options;
    options.applyOrientation = true;
    options.maxPixels = qint64(8000) * 8000;
    options.plannedSize = [](QSize size) -> std::optional<QSize> {
        if (size.width() <= 480)
            return std::nullopt;
        // A 1280 × 720 picture is planned as 480 × 270. The product is taken in 64 bits so that a
        // great height can't overflow, and a very flat picture keeps one row: 2000 × 1 would
        // otherwise get height 0.
        return QSize(480, std::max(1, int(qint64(size.height()) * 480 / size.width())));
    };
    const auto decoded = image::decode(bytes, options);
    if (!decoded)
        return {};
    const auto pixels = image::rgbaPixels(decoded->image);
    if (!pixels)
        return {};
    // This QImage only borrows the pixel buffer, which ends with the function; copy() gives the
    // result memory of its own.
    return QImage(reinterpret_cast<const uchar*>(pixels->bytes.constData()), pixels->width, pixels->height,
                  pixels->width * 4, QImage::Format_RGBA8888)
        .copy();
}

} // namespace

ThumbnailView::ThumbnailView(JobService& jobs, std::optional<QUrl> url, bool isAudio, qreal cornerRadius,
                             DownloadLinkPolicy policy, QWidget* parent)
    : QWidget(parent), m_jobs(jobs), m_url(std::move(url)), m_isAudio(isAudio), m_radius(cornerRadius), m_policy(policy)
{
    setAccessibleName(u"Thumbnail"_s);
    load();
}

ThumbnailView::~ThumbnailView()
{
    if (m_reply)
        m_reply->abort();
}

bool ThumbnailView::isAllowed(const QUrl& url, DownloadLinkPolicy policy)
{
    return url.isValid() && checkLink(url.toString(QUrl::FullyEncoded), policy).check == LinkCheck::valid;
}

void ThumbnailView::cacheImage(const QUrl& url, const QImage& image)
{
    cache().insert(url.toString(), new QImage(image));
}

void ThumbnailView::setSource(std::optional<QUrl> url, bool isAudio)
{
    if (url == m_url && isAudio == m_isAudio)
        return;
    // Compared before m_url is overwritten. A change of mode alone keeps the picture and only
    // repaints.
    const bool newAddress = url != m_url;
    m_url = std::move(url);
    m_isAudio = isAudio;
    if (newAddress)
        load();
    update();
}

void ThumbnailView::load()
{
    if (m_reply) {
        // abort() emits finished at once, so m_reply is cleared first: the handler then sees that
        // this reply is no longer the current one and doesn't pass it to finish.
        QNetworkReply* old = m_reply;
        m_reply = nullptr;
        old->abort();
    }
    m_image = {};
    if (!m_url)
        return;
    // Asked before the policy check, so a picture stored by cacheImage shows without a request.
    // The object stays the cache's and a later insert may evict it, hence the copy.
    if (const QImage* cached = cache().object(m_url->toString())) {
        m_image = *cached;
        return;
    }
    if (!isAllowed(*m_url, m_policy))
        return;
    QNetworkRequest request(*m_url);
    request.setTransferTimeout(timeoutMs);
    // Each redirect is checked again: a public address must not lead to a local one.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply* reply = network().get(request);
    m_reply = reply;
    const DownloadLinkPolicy policy = m_policy;
    connect(reply, &QNetworkReply::redirected, reply, [reply, policy](const QUrl& target) {
        if (isAllowed(target, policy))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    // An answer that declares more than maxBytes is dropped early; the progress handler below
    // catches one that declares no length or too small a one.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maxBytes)
            reply->abort();
    });
    // The reply lives on without the view only until it finishes; a view gone by then is never touched.
    QPointer<ThumbnailView> self(this);
    connect(reply, &QNetworkReply::finished, reply, [self, reply] {
        reply->deleteLater();
        if (self && self->m_reply == reply)
            self->finish(reply);
    });
}

void ThumbnailView::finish(QNetworkReply* reply)
{
    m_reply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        emit loadFinished(false);
        return;
    }
    // Reading one byte past the limit tells too long from exactly full: 5242880 bytes pass,
    // 5242881 don't.
    const QByteArray bytes = reply->read(maxBytes + 1);
    if (bytes.isEmpty() || bytes.size() > maxBytes) {
        emit loadFinished(false);
        return;
    }
    // The key is fixed now, since setSource may change m_url during the decoding; the picture is
    // then still cached under the address it came from.
    const QString key = m_url ? m_url->toString() : QString();
    // A view gone meanwhile, or the application quitting, is handed nothing.
    auto decoded = [](ThumbnailView* view, QString key, QCoro::Task<std::optional<QImage>> job) -> QCoro::Task<> {
        const std::optional<QImage> picture = co_await job;
        if (!picture)
            co_return;
        // Bytes that don't decode aren't cached, so a later load of the address asks again;
        // showDecoded still gets the null picture and reports the failure.
        if (!picture->isNull())
            cache().insert(key, new QImage(*picture));
        view->showDecoded(key, *picture);
    };
    auto decode = [bytes](const CancelToken&) { return decodeThumbnail(bytes); };
    decoded(this, key, m_jobs.run(this, decode, CancelToken::make(), JobService::Lane::loads));
}

void ThumbnailView::showDecoded(const QString& key, const QImage& picture)
{
    // The address changed meanwhile: that load shows its own picture.
    if (!m_url || m_url->toString() != key)
        return;
    m_image = picture;
    update();
    emit loadFinished(!picture.isNull());
}

void ThumbnailView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    painter.setClipPath(kit::continuousRect(bounds, m_radius));
    painter.fillRect(bounds, lightFill());
    if (!m_image.isNull()) {
        // Fill the frame, ratio kept; the clip cuts the overflow.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
        // A 480 × 360 picture in a 96 × 54 frame is scaled to 96 × 72 and centred, so 9 points are
        // cut at the top and 9 at the bottom.
        const QRectF target(bounds.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        painter.drawImage(target, m_image);
        return;
    }
    if (m_isAudio) {
        const QRectF tile(bounds.center() - QPointF(10, 10), QSizeF(20, 20));
        TolvaneIconImage::paint(painter, tile, u"AudioFormatIcon"_s, u"headphones"_s, ink());
    } else {
        const qreal side = std::min<qreal>(18, std::min(bounds.width(), bounds.height()) - 4);
        const QRectF symbol(bounds.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        TolvaneIconImage::paint(painter, symbol, std::nullopt, u"photo"_s, muted());
    }
}

} // namespace tolvane
