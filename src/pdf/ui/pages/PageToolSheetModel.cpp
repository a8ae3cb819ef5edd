#include "pdf/ui/pages/PageToolSheetModel.h"

#include "pdf/core/FMWEditorOperationController.h"
#include "pdf/core/OutputFolder.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/home/FMWKit.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {

int g_runsInFlight = 0;

} // namespace

VaraVadidEdodError pageToolError(const PdfOperationFailure& failure)
{
    if (auto error = errorForFailure(failure))
        return *error;
    return VaraVadidEdodError::unknown(u"The operation was cancelled."_s);
}

PageToolSheetModel::PageToolSheetModel(VaraVadidEdodTool tool, VaraVadidEdodHistoryStore& history, QObject* parent)
    : QObject(parent), m_tool(tool), m_history(&history), m_outputFolder(pdfOutput::outputFolderPath())
{}

PageToolSheetModel::~PageToolSheetModel() = default;

int PageToolSheetModel::runsInFlight() { return g_runsInFlight; }

std::optional<VaraVadidEdodError> PageToolSheetModel::failureError() const
{
    if (const auto* failure = std::get_if<VaraVadidEdodPhase::Failure>(&m_phase.value))
        return failure->error;
    return std::nullopt;
}

QList<QUrl> PageToolSheetModel::outputURLs() const
{
    if (const auto* success = std::get_if<VaraVadidEdodSuccess>(&m_phase.value))
        return success->outputURLs;
    return {};
}

void PageToolSheetModel::setOutputFolder(const QString& folder)
{
    if (folder == m_outputFolder)
        return;
    m_outputFolder = folder;
    emit outputFolderChanged();
}

void PageToolSheetModel::revealOutput(const QUrl& url) const { workspace::revealFile(url.toLocalFile()); }

void PageToolSheetModel::copyReport() const
{
    if (const auto error = failureError())
        copyErrorReport(m_tool, *error, {inputFileName()});
}

void PageToolSheetModel::tryAgain() { setPhase(VaraVadidEdodPhase::configuring()); }

void PageToolSheetModel::setPhase(const VaraVadidEdodPhase& phase)
{
    m_phase = phase;
    emit phaseChanged();
}

std::function<void(const CancelToken&)> PageToolSheetModel::wrap(Work work, const QString& successMessage,
                                                                 const QString& historyName)
{
    const quint64 generation = ++m_runGeneration;
    ++g_runsInFlight;
    QPointer<PageToolSheetModel> self(this);
    QPointer<VaraVadidEdodHistoryStore> history = m_history;
    const VaraVadidEdodTool tool = m_tool;
    return [=, work = std::move(work)](const CancelToken& cancel) {
        QString output;
        const auto outcome = captureFailure([&] { output = work(cancel); });
        std::optional<PdfOperationFailure> failure;
        if (!outcome)
            failure = outcome.error();
        auto ended = [=] {
            --g_runsInFlight;
            // A written file is recorded even when its sheet has gone: the file is there.
            if (!failure && history)
                history->add(tool, {historyName}, QUrl::fromLocalFile(output));
            if (self)
                self->finish(generation, output, failure, successMessage);
        };
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(ended), Qt::QueuedConnection);
    };
}

void PageToolSheetModel::finish(quint64 generation, const QString& output,
                                const std::optional<PdfOperationFailure>& failure, const QString& successMessage)
{
    if (generation != m_runGeneration)
        return; // the sheet dropped the run's file or started another run
    if (failure) {
        setPhase(VaraVadidEdodPhase::failure(pageToolError(*failure)));
        return;
    }
    VaraVadidEdodSuccess success;
    success.outputURLs = {QUrl::fromLocalFile(output)};
    success.message = successMessage;
    setPhase(VaraVadidEdodPhase::success(success));
}

void PageToolSheetModel::runUncancellable(const QString& runningMessage, Work work, const QString& successMessage,
                                          const QString& historyName)
{
    setPhase(VaraVadidEdodPhase::running(0.3, runningMessage));
    auto job = wrap(std::move(work), successMessage, historyName);
    auto body = [job = std::move(job)] { job(CancelToken()); };
    QThreadPool::globalInstance()->start(std::move(body));
}

void PageToolSheetModel::runCancellable(FMWEditorOperationController& controller, const QString& runningMessage,
                                        Work work, const QString& successMessage, const QString& historyName)
{
    setPhase(VaraVadidEdodPhase::running(0.3, runningMessage));
    controller.run(wrap(std::move(work), successMessage, historyName));
}

} // namespace tolvane
