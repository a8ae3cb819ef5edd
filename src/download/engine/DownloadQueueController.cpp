// The controller of the Download Videos page: its parts, the start-up checks, the last failure, the notice due
// and the reports. The link field and its fetch are DownloadLinkInput.cpp, the queue DownloadQueue.cpp and
// DownloadQueueRun.cpp.
#include "download/engine/DownloadQueueController.h"

#include "download/engine/DownloadReports.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace tolvane {

QStringList DownloadQueueController::Options::missing() const
{
    QStringList names;
    const std::pair<bool, const char*> fields[] = {
        {historyStore != nullptr, "historyStore"},
        {preferences != nullptr, "preferences"},
        {bool(now), "now"},
        {bool(startTimer), "startTimer"},
        {bool(runDriver), "runDriver"},
        {bool(validateOutput), "validateOutput"},
        {bool(toolsAvailable), "toolsAvailable"},
        {bool(engineOperations.check), "engineOperations.check"},
        {bool(engineOperations.update), "engineOperations.update"},
        {bool(engineOperations.reset), "engineOperations.reset"},
        {bool(clipboardText), "clipboardText"},
        {bool(extractLinks), "extractLinks"},
        {!temporaryFolder.isEmpty(), "temporaryFolder"},
    };
    for (const auto& [present, name] : fields)
        if (!present)
            names << QString::fromLatin1(name);
    return names;
}

DownloadQueueController::DownloadQueueController(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
    if (const QStringList missing = m_options.missing(); !missing.isEmpty())
        qFatal("DownloadQueueController: options without %s", qPrintable(missing.join(u", "_s)));

    m_folders = std::make_unique<DownloadFolderChoices>(*m_options.preferences);
    m_output = std::make_unique<DownloadOutputChoices>();
    m_linkInput = std::make_unique<DownloadLinkInput>(*this);
    m_queue = std::make_unique<DownloadQueue>(*this);

    m_engine = new DownloaderEngineController(m_options.engineOperations, this);
    // "Update Downloader" notes whether the link field holds a link to fetch again once the update succeeded.
    m_engine->setLinkToRetry(
        [input = m_linkInput.get()] { return input->checkLink(input->urlInput()).check == LinkCheck::valid; });
    // A successful update fetches the link field again, whatever it holds by then.
    connect(m_engine, &DownloaderEngineController::retryFetchRequested, m_linkInput.get(),
            &DownloadLinkInput::fetchVideo);
}

DownloadQueueController::~DownloadQueueController() = default;

void DownloadQueueController::startUpChecks() { runStartUpChecks(); }

QCoro::Task<> DownloadQueueController::runStartUpChecks()
{
    QPointer<DownloadQueueController> self(this);
    auto tools = m_options.toolsAvailable;
    // The engine check runs beside the tools check and publishes its own answer.
    m_engine->checkAtStartup();
    const bool healthy = co_await tools();
    if (self)
        self->setRuntimeHealthy(healthy);
}

void DownloadQueueController::setRuntimeHealthy(std::optional<bool> value)
{
    if (m_runtimeHealthy == value)
        return;
    m_runtimeHealthy = value;
    emit runtimeHealthyChanged();
}

void DownloadQueueController::setLastErrorCategory(std::optional<QString> value)
{
    if (m_lastErrorCategory == value)
        return;
    m_lastErrorCategory = value;
    emit lastErrorCategoryChanged();
}

void DownloadQueueController::setLastErrorDomain(std::optional<QString> value)
{
    if (m_lastErrorDomain == value)
        return;
    m_lastErrorDomain = value;
    emit lastErrorDomainChanged();
}

std::optional<DownloaderNotice> DownloadQueueController::activeNotice() const
{
    return DownloaderNotice::resolve(m_runtimeHealthy, m_linkInput->fetchError(), m_engine->engineStatus());
}

bool DownloadQueueController::showsSignInHelp() const
{
    return downloads::showsSignInHelp(m_folders->cookieSource(), m_linkInput->fetchError());
}

// ------------------------------------------------------------------------------------------- reports

void DownloadQueueController::copyErrorReport(const DownloadItem& entry) { downloads::copyErrorReport(entry); }

QCoro::Task<> DownloadQueueController::copyDebugReport()
{
    return downloads::copyDebugReport(m_linkInput->urlInput(), m_lastErrorCategory, m_lastErrorDomain);
}

void DownloadQueueController::contactSupport() { downloads::contactSupport(); }

void DownloadQueueController::openProductWebSite() { downloads::openProductWebSite(); }

} // namespace tolvane
