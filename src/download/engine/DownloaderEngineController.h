#pragma once

#include "download/engine/DownloadModels.h"
#include "download/engine/DownloaderEngineManager.h"
#include "platform/Expected.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace tolvane {

// The engine state of the download queue and the engine actions behind its notices and the Settings rows:
// the start-up and manual checks, "Update Downloader" (with the re-fetch of the current link) and "Reset
// Downloader". The queue controller owns one as its `engine` part and reads `engineStatus` for
// `DownloaderNotice::resolve`. GUI thread only.
class DownloaderEngineController : public QObject {
    Q_OBJECT
    Q_PROPERTY(tolvane::DownloaderEngineStatus engineStatus READ engineStatus NOTIFY engineStatusChanged)
    Q_PROPERTY(QString enginePackagePath READ enginePackagePath NOTIFY enginePackagePathChanged)
    Q_PROPERTY(bool isRetryingAfterEngineUpdate READ isRetryingAfterEngineUpdate WRITE setRetryingAfterEngineUpdate
                   NOTIFY isRetryingAfterEngineUpdateChanged)

public:
    // The engine operations, replaceable in tests.
    struct Operations {
        std::function<QCoro::Task<std::optional<DownloaderEngineManager::EngineInfo>>()> check;
        std::function<QCoro::Task<Expected<QString, EngineUpdateError>>()> update;
        std::function<QCoro::Task<Expected<Ok, QString>>()> reset;
        // DownloaderEngineManager's, with the approved release; their file work runs as jobs of `jobs`.
        static Operations real(JobService& jobs);
    };

    explicit DownloaderEngineController(Operations operations, QObject* parent = nullptr);

    DownloaderEngineStatus engineStatus() const { return m_engineStatus; }
    // "unknown" until a check answered.
    QString enginePackagePath() const { return m_enginePackagePath; }
    // Set when a successful update re-fetches the link; the fetch clears it when it ends.
    bool isRetryingAfterEngineUpdate() const { return m_isRetryingAfterEngineUpdate; }
    void setRetryingAfterEngineUpdate(bool retrying);
    // A fetch or download reported `engineNeedsUpdate`.
    void markUpdateRequired();

    // The start-up check: applies an answer only while the status is still `unknown`.
    QCoro::Task<> checkAtStartup();
    // The manual check: applies an answer whatever the status; no answer changes nothing.
    QCoro::Task<> refreshEngineStatus();

    // "Update Downloader": refused while `updating`. `hasLinkToRetry` says whether the link field holds a link
    // that passes the queue's link check now; after a success `retryFetchRequested` asks the queue to fetch it.
    void updateDownloaderEngine(bool hasLinkToRetry);
    // "Update Downloader" from a notice or the Settings rows: asks `setLinkToRetry`'s answer now (none: no link).
    void updateDownloaderEngine();
    // Whether the link field holds a link to fetch again after an update (the queue answers).
    void setLinkToRetry(std::function<bool()> hasLinkToRetry);
    // "Reset Downloader": removes the engine override, then checks the engine again.
    void resetDownloaderOverride();

    // The sentence shown for an update failure.
    static QString updateFailedMessage(const EngineUpdateError& error);

signals:
    void engineStatusChanged();
    void enginePackagePathChanged();
    void isRetryingAfterEngineUpdateChanged();
    // After a successful update with a link noted: the queue calls its fetch (isRetryingAfterEngineUpdate is set).
    void retryFetchRequested();
    // The end of an update or a reset (tests and probes wait for it).
    void updateFinished();
    void resetFinished();

private:
    QCoro::Task<> runUpdate(bool hasLinkToRetry);
    QCoro::Task<> runReset();
    void setEngineStatus(const DownloaderEngineStatus& status);
    void applyEngineInfo(const DownloaderEngineManager::EngineInfo& info);
    // After an update or a reset: an answer sets `ready`; none leaves `unknown` where `updating` still stands.
    void applyCheckAfterChange(const std::optional<DownloaderEngineManager::EngineInfo>& info,
                               const QString& operation);

    Operations m_operations;
    std::function<bool()> m_hasLinkToRetry;
    DownloaderEngineStatus m_engineStatus;
    QString m_enginePackagePath = QStringLiteral("unknown");
    bool m_isRetryingAfterEngineUpdate = false;
};

} // namespace tolvane
