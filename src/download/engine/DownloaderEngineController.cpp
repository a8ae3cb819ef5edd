/*
 * Holds the engine's status and package path, and runs the check, update and reset operations that
 * change them. Update and reset first set the status to updating, then wait for the operation,
 * check the engine again and announce the end with a signal. A successful update can also ask for
 * the failed fetch to be repeated. After each wait the coroutines test whether the controller
 * still exists before they touch a member.
 */
#include "download/engine/DownloaderEngineController.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {
void log(const QString& message) { DownloaderEngineManager::appendLog(message); }
} // namespace

// The order of the functions must match the members of Operations: check, update, reset. The last
// two hold a reference to `jobs`, which must outlive them.
DownloaderEngineController::Operations DownloaderEngineController::Operations::real(JobService& jobs)
{
    return {
        [] { return DownloaderEngineManager::currentEngineInfo(); },
        [&jobs] { return DownloaderEngineManager::updateToApprovedEngine(jobs); },
        [&jobs] { return DownloaderEngineManager::removeEngineOverride(jobs); },
    };
}

DownloaderEngineController::DownloaderEngineController(Operations operations, QObject* parent)
    : QObject(parent), m_operations(std::move(operations))
{}

QString DownloaderEngineController::updateFailedMessage(const EngineUpdateError& error) { return error.userMessage(); }

// Signals only a real change, and only after storing it, so a slot that reads the status sees the
// new value.
void DownloaderEngineController::setEngineStatus(const DownloaderEngineStatus& status)
{
    if (m_engineStatus == status)
        return;
    m_engineStatus = status;
    emit engineStatusChanged();
}

void DownloaderEngineController::setRetryingAfterEngineUpdate(bool retrying)
{
    if (m_isRetryingAfterEngineUpdate == retrying)
        return;
    m_isRetryingAfterEngineUpdate = retrying;
    emit isRetryingAfterEngineUpdateChanged();
}

void DownloaderEngineController::markUpdateRequired() { setEngineStatus(DownloaderEngineStatus::updateRequired()); }

// The status is set before the path, so a slot on engineStatusChanged can still read the old
// package path.
void DownloaderEngineController::applyEngineInfo(const DownloaderEngineManager::EngineInfo& info)
{
    setEngineStatus(DownloaderEngineStatus::ready(info.version, info.isManaged));
    if (m_enginePackagePath != info.packagePath) {
        m_enginePackagePath = info.packagePath;
        emit enginePackagePathChanged();
    }
}

// Without a result only "updating" is replaced. Any other status was set by someone else during
// the wait, for example by markUpdateRequired, and is kept.
void DownloaderEngineController::applyCheckAfterChange(const std::optional<DownloaderEngineManager::EngineInfo>& info,
                                                       const QString& operation)
{
    if (info) {
        applyEngineInfo(*info);
    } else if (m_engineStatus.kind == DownloaderEngineStatus::Kind::updating) {
        // Without an answer the state is not known; "updating" would hide the notice's actions for good.
        log(operation + u": engine check gave no result, status unknown"_s);
        setEngineStatus(DownloaderEngineStatus::unknown());
    }
}

QCoro::Task<> DownloaderEngineController::checkAtStartup()
{
    QPointer<DownloaderEngineController> self(this);
    const auto info = co_await m_operations.check();
    if (!self)
        co_return;
    // A fetch or an update that set the status meanwhile knows better.
    if (info && m_engineStatus.kind == DownloaderEngineStatus::Kind::unknown)
        applyEngineInfo(*info);
}

// Unlike the startup check, an answer here replaces whatever status is set, which is how a
// required update is cleared after a fetch. No answer changes nothing.
QCoro::Task<> DownloaderEngineController::refreshEngineStatus()
{
    QPointer<DownloaderEngineController> self(this);
    const auto info = co_await m_operations.check();
    if (!self)
        co_return;
    if (info)
        applyEngineInfo(*info);
}

void DownloaderEngineController::updateDownloaderEngine(bool hasLinkToRetry)
{
    if (m_engineStatus.kind == DownloaderEngineStatus::Kind::updating)
        return;
    log(u"updateDownloaderEngine: user clicked Update Downloader"_s);
    // Set before the coroutine starts, so a second click during the update ends at the test above.
    setEngineStatus(DownloaderEngineStatus::updating());
    runUpdate(hasLinkToRetry);
}

// The question whether there is a link to retry is asked now, at the click, and its answer is
// carried through the whole update. Without a stored function the answer is no.
void DownloaderEngineController::updateDownloaderEngine()
{
    updateDownloaderEngine(m_hasLinkToRetry && m_hasLinkToRetry());
}

void DownloaderEngineController::setLinkToRetry(std::function<bool()> hasLinkToRetry)
{
    m_hasLinkToRetry = std::move(hasLinkToRetry);
}

void DownloaderEngineController::resetDownloaderOverride()
{
    log(u"resetDownloaderOverride: user requested reset"_s);
    setEngineStatus(DownloaderEngineStatus::updating());
    runReset();
}

QCoro::Task<> DownloaderEngineController::runUpdate(bool hasLinkToRetry)
{
    QPointer<DownloaderEngineController> self(this);
    const auto updated = co_await m_operations.update();
    if (!self)
        co_return;
    // A failed update skips the engine check and the retry, but still emits updateFinished so that
    // listeners are not left waiting.
    if (!updated) {
        log(u"updateDownloaderEngine: FAILED — "_s + updated.error().description());
        setEngineStatus(DownloaderEngineStatus::updateFailed(updateFailedMessage(updated.error())));
        emit updateFinished();
        co_return;
    }
    log(u"updateDownloaderEngine: succeeded, version="_s + *updated);
    const auto info = co_await m_operations.check();
    if (!self)
        co_return;
    applyCheckAfterChange(info, u"updateDownloaderEngine"_s);
    if (hasLinkToRetry) {
        log(u"updateDownloaderEngine: auto-retrying current URL"_s);
        // Set before the signal, so the fetch it triggers already runs as a retry. The fetch code
        // clears the flag when an answer, a failed launch or a silent end arrives.
        setRetryingAfterEngineUpdate(true);
        emit retryFetchRequested();
    } else {
        log(u"updateDownloaderEngine: no URL to retry"_s);
    }
    emit updateFinished();
}

// The engine is checked even after a failed reset, so the status shows what is in use and does not
// stay at "updating". resetFinished therefore means that the attempt is over, not that it
// succeeded.
QCoro::Task<> DownloaderEngineController::runReset()
{
    QPointer<DownloaderEngineController> self(this);
    co_await m_operations.reset(); // failures are logged; the check below tells what the driver loads now
    if (!self)
        co_return;
    const auto info = co_await m_operations.check();
    if (!self)
        co_return;
    applyCheckAfterChange(info, u"resetDownloaderOverride"_s);
    log(u"resetDownloaderOverride: done"_s);
    emit resetFinished();
}

} // namespace tolvane
