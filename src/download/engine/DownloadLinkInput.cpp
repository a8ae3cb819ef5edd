// The link field of the queue controller: the information fetch, the engine re-check a successful answer
// triggers, and pasted links with their batch.
#include "download/engine/DownloadLinkInput.h"

#include "download/engine/DownloadFolders.h"
#include "download/engine/DownloadQueueController.h"
#include "download/engine/DownloadReports.h"
#include "download/engine/DriverProtocol.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace tolvane {

// Keeps only a reference, so the controller must outlive this object; options, engine and queue
// are reached through it at each use.
DownloadLinkInput::DownloadLinkInput(DownloadQueueController& controller) : m_controller(controller) {}

DownloadLinkInput::~DownloadLinkInput() = default;

// ------------------------------------------------------------------------------------------- properties

void DownloadLinkInput::setUrlInput(const QString& value)
{
    // An unchanged value emits nothing, so a two-way binding settles instead of looping. The
    // setters below follow the same pattern and store the value before they emit, so that
    // listeners read the new one.
    if (m_urlInput == value)
        return;
    m_urlInput = value;
    emit urlInputChanged();
}

void DownloadLinkInput::setIsFetching(bool value)
{
    if (m_isFetching == value)
        return;
    m_isFetching = value;
    emit isFetchingChanged();
}

void DownloadLinkInput::setFetchedInfo(std::optional<FetchedVideoInfo> value)
{
    if (m_fetchedInfo == value)
        return;
    m_fetchedInfo = value;
    emit fetchedInfoChanged();
}

void DownloadLinkInput::setFetchError(std::optional<DownloaderError> value)
{
    if (m_fetchError == value)
        return;
    m_fetchError = value;
    emit fetchErrorChanged();
}

void DownloadLinkInput::setRetryCooldownActive(bool value)
{
    if (m_retryCooldownActive == value)
        return;
    m_retryCooldownActive = value;
    emit retryCooldownActiveChanged();
}

CheckedLink DownloadLinkInput::checkLink(const QString& text) const
{
    // The qualification is needed: unqualified, the name would find this one-argument member,
    // which hides the free function.
    return tolvane::checkLink(text, m_controller.options().linkPolicy);
}

void DownloadLinkInput::clearQueuedLink()
{
    // Touches only what the field shows; a running fetch is not stopped and a cooldown is not
    // ended here.
    setUrlInput(QString());
    setFetchedInfo(std::nullopt);
    setFetchError(std::nullopt);
}

void DownloadLinkInput::openCurrentLinkInBrowser()
{
    // Checked afresh because the text may have been edited since the last fetch; a refused link
    // opens nothing.
    const CheckedLink link = checkLink(m_urlInput);
    if (link.check == LinkCheck::valid)
        downloads::openLinkInBrowser(link.url);
}

// ------------------------------------------------------------------------------------------- the fetch

QJsonObject DownloadLinkInput::fetchRequest(const QString& link) const
{
    // Shared by the field's fetch and the batch. The cookie arguments are built anew for each run,
    // and the preferences pointer must not be null.
    return driver::fetchInfoRequest(link, m_controller.options().temporaryFolder,
                                    downloads::cookieArguments(*m_controller.options().preferences));
}

void DownloadLinkInput::fetchVideo()
{
    // One fetch at a time, and none during the pause after a rate-limited answer; the call is
    // dropped, not postponed.
    if (m_isFetching || m_retryCooldownActive)
        return;
    const CheckedLink link = checkLink(m_urlInput);
    // A refused link ends here with its error set, before any driver is started or an earlier one
    // is terminated.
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

    // isFetching goes false on the first event, while the driver process may still be running, so
    // an earlier run can be alive here and is stopped before its handle is dropped.
    if (m_fetchHandle && m_fetchHandle->isRunning())
        m_fetchHandle->terminate();
    m_fetchHandle.reset();

    // The old preview and error go before the start, so what is shown during the fetch belongs to
    // no earlier link.
    setFetchedInfo(std::nullopt);
    setFetchError(std::nullopt);
    setIsFetching(true);
    const qint64 startedMs = m_controller.options().now().toMSecsSinceEpoch();

    // Each fetch carries a tag: events and the end of a superseded run change nothing.
    const quint64 tag = m_nextTag++;
    // Set before runDriver, so that an event delivered during the launch already matches.
    m_fetchTag = tag;
    // The callbacks may outlive this object; the guarded pointer turns null on destruction and
    // they then do nothing.
    QPointer<DownloadLinkInput> self(this);
    auto onEvent = [self, tag, startedMs, domain](const DriverEvent& event) {
        if (self)
            self->handleFetchEvent(tag, event, startedMs, domain);
    };
    auto onFinished = [self, tag](int) {
        if (self)
            self->handleFetchFinished(tag);
    };
    auto launched = m_controller.options().runDriver(u"fetch_info"_s, fetchRequest(link.link), onEvent, onFinished,
                                                     this);
    if (launched) {
        m_fetchHandle = *launched;
        return;
    }
    // Tags start at 1, so 0 matches no run and a late callback of the failed launch is ignored.
    m_fetchTag = 0;
    const DriverLaunchError& failure = launched.error();
    DownloaderEngineManager::appendLog(u"fetchVideo: FAILED to launch driver — "_s + failure.description());
    setIsFetching(false);
    m_controller.engine().setRetryingAfterEngineUpdate(false);
    // A launch failure may carry a typed error, which also sets the category; without one its
    // description becomes an unknown error and the category stays as it was.
    if (failure.error) {
        setFetchError(*failure.error);
        m_controller.setLastErrorCategory(failure.error->category());
    } else {
        setFetchError(DownloaderError::unknown(failure.description()));
    }
}

void DownloadLinkInput::handleFetchEvent(quint64 tag, const DriverEvent& event, qint64 startedMs, const QString& domain)
{
    // If fetch 1 was replaced by fetch 2, m_fetchTag is 2 and an event still arriving with tag 1
    // stops here.
    if (tag != m_fetchTag)
        return;
    // Whatever its kind, an event of the current run ends the fetching state, which also tells
    // handleFetchFinished that the driver has spoken.
    setIsFetching(false);
    m_controller.engine().setRetryingAfterEngineUpdate(false);
    const double elapsedMs = static_cast<double>(m_controller.options().now().toMSecsSinceEpoch() - startedMs);
    const QString elapsed = QString::asprintf("%.0fms", elapsedMs);

    if (const auto* info = event.as<DriverEvent::Info>()) {
        DownloaderEngineManager::appendLog(u"fetchVideo: succeeded in "_s + elapsed + u" — \""_s + info->info.title
                                           + u"\""_s);
        setFetchedInfo(info->info);
        m_controller.setLastErrorCategory(std::nullopt);
        recheckEngineIfUpdateRequired();
        return;
    }
    if (const auto* error = event.as<DriverEvent::Error>()) {
        // URLs are redacted before the raw text is cut, so the 300 characters are counted on
        // redacted text and no link is split beforehand.
        DownloaderEngineManager::appendLog(u"fetchVideo: FAILED in "_s + elapsed + u" — "_s
                                           + DownloaderEngineManager::redactURLs(error->error.description()) + u" ("_s
                                           + DownloaderEngineManager::redactURLs(error->raw).left(300) + u")"_s);
        setFetchError(error->error);
        m_controller.setLastErrorCategory(error->error.category());
        m_controller.setLastErrorDomain(domain);
        if (error->error.kind() == DownloaderError::Kind::engineNeedsUpdate) {
            // Returning here keeps recheckEngineIfUpdateRequired from asking the engine again
            // right after the mark is set.
            m_controller.engine().markUpdateRequired();
            return;
        }
        recheckEngineIfUpdateRequired();
        if (error->error.kind() == DownloaderError::Kind::rateLimited) {
            // Until the timer clears the flag, fetchVideo returns at its first test. Batch fetches
            // do not look at it.
            setRetryCooldownActive(true);
            m_controller.options().startTimer(DownloadQueueController::retryCooldown, this,
                                              [self = QPointer<DownloadLinkInput>(this)] {
                                                  if (self)
                                                      self->setRetryCooldownActive(false);
                                              });
        }
    }
}

void DownloadLinkInput::handleFetchFinished(quint64 tag)
{
    if (tag != m_fetchTag)
        return;
    // The run is over, so its tag and handle are released even when an event has already given the
    // result.
    m_fetchTag = 0;
    m_fetchHandle.reset();
    if (!m_isFetching)
        return;
    // The driver ended cleanly without saying anything: the fetch must not spin forever.
    const QLatin1String endedWithoutResult(DownloadQueueController::driverEndedWithoutResult);
    DownloaderEngineManager::appendLog(u"fetchVideo: FAILED — "_s + endedWithoutResult);
    setIsFetching(false);
    m_controller.engine().setRetryingAfterEngineUpdate(false);
    setFetchError(DownloaderError::unknown(endedWithoutResult));
}

void DownloadLinkInput::recheckEngineIfUpdateRequired()
{
    DownloaderEngineController& engine = m_controller.engine();
    // With another status nothing is asked, so an ordinary fetch causes no extra engine check.
    if (engine.engineStatus().kind == DownloaderEngineStatus::Kind::updateRequired)
        engine.refreshEngineStatus();
}

// ------------------------------------------------------------------------------------------- pasted links

void DownloadLinkInput::pasteLinksFromClipboard()
{
    const QString text = m_controller.options().clipboardText();
    if (text.isEmpty())
        return;
    const QStringList links = m_controller.options().extractLinks(text);
    // Two or more links go to the batch and leave the field alone. A single link only fills the
    // field, and text without links lands there trimmed, to be judged by checkLink when it is
    // fetched.
    if (links.size() >= 2) {
        for (const QString& link : links)
            m_batchQueue.push_back(link);
        // Does nothing while a step is running; the links just appended are reached when that step
        // ends.
        processNextBatchLink();
    } else if (links.size() == 1) {
        setUrlInput(links.first());
    } else {
        setUrlInput(text.trimmed());
    }
}

// Runs the batch strictly one link at a time: each step ends by calling this again, until the
// queue is empty.
void DownloadLinkInput::processNextBatchLink()
{
    if (m_isProcessingBatch || m_batchQueue.empty())
        return;
    // Must be set before fetchBatchLink, which clears it again when the link is refused or the
    // launch fails. Set afterwards, it would stay true with no step running and block the batch.
    m_isProcessingBatch = true;
    const QString link = m_batchQueue.front();
    m_batchQueue.pop_front();
    fetchBatchLink(link);
}

void DownloadLinkInput::fetchBatchLink(const QString& text)
{
    const CheckedLink link = checkLink(text);
    if (link.check != LinkCheck::valid) {
        // A refused link is skipped without an error. With a refused link followed by a valid one,
        // this call goes back to processNextBatchLink, which takes the valid one and starts its
        // driver.
        m_isProcessingBatch = false;
        processNextBatchLink();
        return;
    }
    // The counter is shared with the field's fetch but the current tag is separate, so both can
    // run at once without taking each other's events.
    const quint64 tag = m_nextTag++;
    m_batchTag = tag;
    QPointer<DownloadLinkInput> self(this);
    const QString kept = link.link;
    auto onEvent = [self, tag, kept](const DriverEvent& event) {
        if (!self || self->m_batchTag != tag)
            return;
        // Only an information event queues the link. Another event, such as an error, still ends
        // the step, and the link is not put back.
        if (const auto* info = event.as<DriverEvent::Info>())
            self->m_controller.queue().enqueueFromBatch(kept, info->info, false);
        self->endBatchStep(tag);
    };
    auto onFinished = [self, tag](int) {
        // A run that ended without any event still ends its step.
        if (self && self->m_batchTag == tag)
            self->endBatchStep(tag);
    };
    auto launched = m_controller.options().runDriver(u"fetch_info"_s, fetchRequest(link.link), onEvent, onFinished,
                                                     this);
    if (!launched) {
        // A failed launch drops this link and goes on with the next; the field's error is not
        // touched.
        m_batchTag = 0;
        m_isProcessingBatch = false;
        processNextBatchLink();
    }
}

void DownloadLinkInput::endBatchStep(quint64 tag)
{
    if (m_batchTag != tag)
        return;
    // Tag and flag are cleared before the next step starts: processNextBatchLink returns while the
    // flag is set, and the next step stores its own tag, which a later reset would wipe out.
    m_batchTag = 0; // later events of this run belong to no step
    m_isProcessingBatch = false;
    processNextBatchLink();
}

} // namespace tolvane
