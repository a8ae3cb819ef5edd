// The link information fetch of the queue controller, and the engine re-check a successful answer triggers.
#include "download/engine/DownloadQueueController.h"

#include "download/engine/DownloadFolders.h"
#include "download/engine/DriverProtocol.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace tolvane {

// Reads the cookie preference at each call, so a changed cookie source applies from the next fetch
// on.
QJsonObject DownloadQueueController::fetchRequest(const QString& link) const
{
    return driver::fetchInfoRequest(link, m_options.temporaryFolder,
                                    downloads::cookieArguments(*m_options.preferences));
}

void DownloadQueueController::fetchVideo()
{
    // A call during a running fetch or the rate limit cooldown is dropped, not kept for later.
    if (m_isFetching || m_retryCooldownActive)
        return;
    const CheckedLink link = checkLink(m_urlInput);
    if (link.check == LinkCheck::localOrPrivate) {
        setFetchError(DownloaderError(DownloaderError::Kind::localOrPrivateNetwork));
        return;
    }
    if (link.check == LinkCheck::invalid) {
        setFetchError(DownloaderError(DownloaderError::Kind::unsupported));
        return;
    }
    const QString domain = linkDomain(link.link);
    DownloaderEngineManager::appendLog(u"fetchVideo: requesting info for domain="_s + domain);

    // A driver can still be running here although `m_isFetching` is false, because
    // handleFetchEvent clears that flag at the first event, before the process has ended.
    if (m_fetchHandle && m_fetchHandle->isRunning())
        m_fetchHandle->terminate();
    m_fetchHandle.reset();

    setFetchedInfo(std::nullopt);
    setFetchError(std::nullopt);
    setIsFetching(true);
    const qint64 startedMs = m_options.now().toMSecsSinceEpoch();

    // Each fetch carries a tag: events and the end of a superseded run change nothing.
    const quint64 tag = m_nextTag++;
    // Stored before the launch, so that a callback arriving while runDriver is still working
    // already matches.
    m_fetchTag = tag;
    QPointer<DownloadQueueController> self(this);
    auto onEvent = [self, tag, startedMs, domain](const DriverEvent& event) {
        if (self)
            self->handleFetchEvent(tag, event, startedMs, domain);
    };
    auto onFinished = [self, tag](int) {
        if (self)
            self->handleFetchFinished(tag);
    };
    auto launched = m_options.runDriver(u"fetch_info"_s, fetchRequest(link.link), onEvent, onFinished, this);
    // After a successful launch `m_isFetching` stays set; the first event clears it, or
    // handleFetchFinished if none came.
    if (launched) {
        m_fetchHandle = *launched;
        return;
    }
    // This path leaves no run behind to report an end, so the tag and the flags are put back here.
    m_fetchTag = 0;
    const DriverLaunchError& failure = launched.error();
    DownloaderEngineManager::appendLog(u"fetchVideo: FAILED to launch driver — "_s + failure.description());
    setIsFetching(false);
    m_engine->setRetryingAfterEngineUpdate(false);
    // Only a failure that carries a downloader error has a category. For a bare description the
    // last category stays as it was.
    if (failure.error) {
        setFetchError(*failure.error);
        setLastErrorCategory(failure.error->category());
    } else {
        setFetchError(DownloaderError::unknown(failure.description()));
    }
}

// Whatever its kind, an event with the current tag ends the fetching state. The tag itself stays
// until handleFetchFinished, which then finds `m_isFetching` false and adds no second error.
void DownloadQueueController::handleFetchEvent(quint64 tag, const DriverEvent& event, qint64 startedMs,
                                               const QString& domain)
{
    if (tag != m_fetchTag)
        return;
    setIsFetching(false);
    m_engine->setRetryingAfterEngineUpdate(false);
    const double elapsedMs = static_cast<double>(m_options.now().toMSecsSinceEpoch() - startedMs);
    const QString elapsed = QString::asprintf("%.0fms", elapsedMs);

    if (const auto* info = event.as<DriverEvent::Info>()) {
        DownloaderEngineManager::appendLog(u"fetchVideo: succeeded in "_s + elapsed + u" — \""_s + info->info.title
                                           + u"\""_s);
        setFetchedInfo(info->info);
        setLastErrorCategory(std::nullopt);
        // An answer came although the engine was marked as outdated, so the mark may no longer
        // hold and the engine is asked again.
        recheckEngineIfUpdateRequired();
        return;
    }
    if (const auto* error = event.as<DriverEvent::Error>()) {
        // Links are redacted before the text is cut to 300 characters; cutting first could leave
        // half a link that the redaction no longer recognises.
        DownloaderEngineManager::appendLog(u"fetchVideo: FAILED in "_s + elapsed + u" — "_s
                                           + DownloaderEngineManager::redactURLs(error->error.description()) + u" ("_s
                                           + DownloaderEngineManager::redactURLs(error->raw).left(300) + u")"_s);
        setFetchError(error->error);
        setLastErrorCategory(error->error.category());
        setLastErrorDomain(domain);
        // Returns before the re-check below: its result would set the status to ready and wipe out
        // the mark just made.
        if (error->error.kind() == DownloaderError::Kind::engineNeedsUpdate) {
            m_engine->markUpdateRequired();
            return;
        }
        recheckEngineIfUpdateRequired();
        if (error->error.kind() == DownloaderError::Kind::rateLimited) {
            // While this is set fetchVideo does nothing; the timer started next is what opens it
            // again.
            setRetryCooldownActive(true);
            m_options.startTimer(retryCooldown, this, [self = QPointer<DownloadQueueController>(this)] {
                if (self)
                    self->setRetryCooldownActive(false);
            });
        }
    }
}

// After an event this only forgets the tag and the handle. The end of a superseded run must not
// get that far, or it would drop the handle of the newer one.
void DownloadQueueController::handleFetchFinished(quint64 tag)
{
    if (tag != m_fetchTag)
        return;
    m_fetchTag = 0;
    m_fetchHandle.reset();
    if (!m_isFetching)
        return;
    // The driver ended cleanly without saying anything: the fetch must not spin forever.
    DownloaderEngineManager::appendLog(u"fetchVideo: FAILED — "_s + QLatin1String(driverEndedWithoutResult));
    setIsFetching(false);
    m_engine->setRetryingAfterEngineUpdate(false);
    setFetchError(DownloaderError::unknown(QLatin1String(driverEndedWithoutResult)));
}

// Asks only when an update is marked as required, so ordinary fetches cost no engine check. The
// call does not wait; the status changes once the check has answered.
void DownloadQueueController::recheckEngineIfUpdateRequired()
{
    if (m_engine->engineStatus().kind == DownloaderEngineStatus::Kind::updateRequired)
        m_engine->refreshEngineStatus();
}

} // namespace tolvane
