#pragma once

#include "download/engine/DownloadLinkCheck.h"
#include "download/engine/DownloadModels.h"
#include "download/engine/DownloaderError.h"
#include "download/engine/DownloaderService.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <deque>
#include <memory>
#include <optional>

namespace tolvane {

class DownloadQueueController;

// The link field and what it asks the driver: the typed text, the information fetch with its preview or error,
// the pause after a rate-limited answer and the batch of pasted links. A part of DownloadQueueController; GUI
// thread only.
class DownloadLinkInput : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString urlInput READ urlInput WRITE setUrlInput NOTIFY urlInputChanged)
    Q_PROPERTY(bool isFetching READ isFetching NOTIFY isFetchingChanged)
    Q_PROPERTY(bool retryCooldownActive READ retryCooldownActive NOTIFY retryCooldownActiveChanged)

public:
    explicit DownloadLinkInput(DownloadQueueController& controller);
    ~DownloadLinkInput() override;

    const QString& urlInput() const { return m_urlInput; }
    void setUrlInput(const QString& value);
    bool isFetching() const { return m_isFetching; }
    const std::optional<FetchedVideoInfo>& fetchedInfo() const { return m_fetchedInfo; }
    const std::optional<DownloaderError>& fetchError() const { return m_fetchError; }
    bool retryCooldownActive() const { return m_retryCooldownActive; }

    // The link check under the queue's link policy.
    CheckedLink checkLink(const QString& text) const;

    void fetchVideo();
    void pasteLinksFromClipboard();
    void openCurrentLinkInBrowser();

    // Empties the field, the preview and the error once their link is queued.
    void clearQueuedLink();
    void processNextBatchLink();
    // Pasted links not yet fetched, and whether one is being fetched.
    const std::deque<QString>& batchQueue() const { return m_batchQueue; }
    bool isProcessingBatch() const { return m_isProcessingBatch; }

signals:
    void urlInputChanged();
    void isFetchingChanged();
    void fetchedInfoChanged();
    void fetchErrorChanged();
    void retryCooldownActiveChanged();

private:
    void setIsFetching(bool value);
    void setFetchedInfo(std::optional<FetchedVideoInfo> value);
    void setFetchError(std::optional<DownloaderError> value);
    void setRetryCooldownActive(bool value);

    void handleFetchEvent(quint64 tag, const DriverEvent& event, qint64 startedMs, const QString& domain);
    void handleFetchFinished(quint64 tag);
    // When the engine status says an update is required, asks the engine again.
    void recheckEngineIfUpdateRequired();
    void fetchBatchLink(const QString& link);
    void endBatchStep(quint64 tag);
    QJsonObject fetchRequest(const QString& link) const;

    DownloadQueueController& m_controller;

    QString m_urlInput;
    bool m_isFetching = false;
    std::optional<FetchedVideoInfo> m_fetchedInfo;
    std::optional<DownloaderError> m_fetchError;
    bool m_retryCooldownActive = false;

    quint64 m_nextTag = 1;
    std::shared_ptr<DownloaderTaskHandle> m_fetchHandle;
    quint64 m_fetchTag = 0;
    std::deque<QString> m_batchQueue;
    bool m_isProcessingBatch = false;
    quint64 m_batchTag = 0;
};

} // namespace tolvane
