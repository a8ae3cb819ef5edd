#include "pdf/ui/layout/LayoutSheetModel.h"

#include "pdf/core/OutputFolder.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/home/FMWKit.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QThreadPool>
#include <QUuid>
#include <atomic>

namespace tolvane {

namespace layoutRuns {

namespace {

struct Registry {
    QMutex mutex;
    QHash<QUuid, CancelToken> tokens;
};

std::atomic_bool shuttingDown{false};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

QThreadPool& pool()
{
    static QThreadPool* instance = [] {
        auto* p = new QThreadPool(qApp);
        p->setMaxThreadCount(qMax(2, QThread::idealThreadCount() / 2));
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { cancelAllAndWait(); });
        return p;
    }();
    return *instance;
}

Tracked::Tracked(CancelToken token) : m_token(std::move(token)), m_id(QUuid::createUuid())
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.tokens.insert(m_id, m_token);
    if (shuttingDown)
        m_token.cancel();
}

Tracked::~Tracked()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.tokens.remove(m_id);
}

void cancelAllAndWait()
{
    Registry& r = registry();
    {
        QMutexLocker lock(&r.mutex);
        shuttingDown.store(true);
        for (const CancelToken& token : std::as_const(r.tokens))
            token.cancel();
    }
    pool().waitForDone();
}

bool isShuttingDown() { return shuttingDown.load(); }

void onGuiThread(std::function<void()> work) { QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection); }

void runTracked(const CancelToken& token, const std::function<void(const CancelToken&)>& work, Finish finish)
{
    std::optional<PdfOperationFailure> failure;
    {
        Tracked tracked(token);
        Expected<Ok, PdfOperationFailure> outcome = captureFailure([&] { work(token); });
        if (!outcome)
            failure = outcome.error();
    }
    if (token.isCancelled() || isShuttingDown())
        return;
    onGuiThread([token, failure, finish = std::move(finish)] {
        if (!token.isCancelled() && !isShuttingDown())
            finish(failure);
    });
}

void start(std::function<void(const CancelToken&)> work, Finish finish, CancelToken token)
{
    pool().start([token, work = std::move(work), finish = std::move(finish)]() mutable {
        runTracked(token, work, std::move(finish));
    });
}

std::optional<qint64> fileSize(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return info.size();
}

QString baseNameOf(const QString& path) { return pdfOutput::outputBaseName(QFileInfo(path).completeBaseName()); }

} // namespace layoutRuns

LayoutSheetModel::LayoutSheetModel(VaraVadidEdodTool tool, VaraVadidEdodHistoryStore& history, QObject* parent)
    : QObject(parent), m_tool(tool), m_history(&history), m_outputFolder(pdfOutput::outputFolderPath())
{}

void LayoutSheetModel::setOutputFolder(const QString& folder)
{
    if (folder == m_outputFolder)
        return;
    m_outputFolder = folder;
    emit outputFolderChanged();
}

void LayoutSheetModel::copyReport()
{
    if (const std::optional<VaraVadidEdodError> error = failureError())
        copyErrorReport(m_tool, *error, reportFileNames());
}

std::optional<VaraVadidEdodError> LayoutSheetModel::failureError() const
{
    if (const auto* failure = std::get_if<VaraVadidEdodPhase::Failure>(&m_phase.value))
        return failure->error;
    return std::nullopt;
}

void LayoutSheetModel::revealOutput(const QUrl& url) { workspace::revealFile(url.toLocalFile()); }

void LayoutSheetModel::setPhase(const VaraVadidEdodPhase& phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void LayoutSheetModel::failWith(const PdfOperationFailure& failure)
{
    if (const std::optional<VaraVadidEdodError> error = errorForFailure(failure))
        setPhase(VaraVadidEdodPhase::failure(*error));
}

void LayoutSheetModel::finishRun(const QPointer<LayoutSheetModel>& sheet,
                                 const QPointer<VaraVadidEdodHistoryStore>& history, VaraVadidEdodTool tool,
                                 const QStringList& inputNames, const std::optional<PdfOperationFailure>& failure,
                                 const std::function<VaraVadidEdodSuccess()>& success)
{
    if (failure) {
        if (sheet)
            sheet->failWith(*failure);
        return;
    }
    const VaraVadidEdodSuccess result = success();
    if (history)
        history->add(tool, inputNames, result.outputURLs.value(0));
    if (sheet)
        sheet->setPhase(VaraVadidEdodPhase::success(result));
}

} // namespace tolvane
