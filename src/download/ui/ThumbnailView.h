#pragma once

#include "download/engine/DownloadLinkCheck.h"

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <optional>

class QNetworkReply;

namespace tolvane {

class JobService;

// The picture of a link or a download: the loaded thumbnail scaled to fill (the caller's clip cuts the overflow),
// else a placeholder (headphones for audio, a photo symbol otherwise), on the light fill. Thumbnail addresses come
// from the video site, so only public http(s) hosts are asked (loopback too when the policy admits it), for at
// most 5 MB within 10 seconds, and the bytes are decoded by the application's own image layer as a job of `jobs`;
// anything else shows the placeholder. Loaded pictures are kept in a small in-memory cache shared by every view.
class ThumbnailView : public QWidget {
    Q_OBJECT
public:
    ThumbnailView(JobService& jobs, std::optional<QUrl> url, bool isAudio, qreal cornerRadius,
                  DownloadLinkPolicy policy = DownloadLinkPolicy::publicHostsOnly, QWidget* parent = nullptr);
    ~ThumbnailView() override;

    static constexpr qint64 maxBytes = 5 * 1024 * 1024;
    static constexpr int timeoutMs = 10000;

    // Shows another address (a new load) or mode; the same ones change nothing.
    void setSource(std::optional<QUrl> url, bool isAudio);
    std::optional<QUrl> url() const { return m_url; }
    bool isAudio() const { return m_isAudio; }
    bool hasImage() const { return !m_image.isNull(); }
    // Whether `url` may be asked for at all under `policy`.
    static bool isAllowed(const QUrl& url, DownloadLinkPolicy policy);
    // Puts a picture in the shared cache (renderings that have no network).
    static void cacheImage(const QUrl& url, const QImage& image);

signals:
    // The load of the current address ended (a picture or the placeholder).
    void loadFinished(bool loaded);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void finish(QNetworkReply* reply);
    void showDecoded(const QString& key, const QImage& picture);

    JobService& m_jobs;
    std::optional<QUrl> m_url;
    bool m_isAudio;
    qreal m_radius;
    DownloadLinkPolicy m_policy;
    QImage m_image;
    QPointer<QNetworkReply> m_reply;
};

} // namespace tolvane
