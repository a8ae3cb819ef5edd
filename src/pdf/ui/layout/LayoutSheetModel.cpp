#include "pdf/ui/layout/LayoutSheetModel.h"

#include "pdf/core/FMWEditorOperationController.h"
#include "pdf/core/OutputFolder.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/home/FMWKit.h"
#include "platform/JobService.h"
#include "platform/Workspace.h"

#include <QFileInfo>
#include <qcoro/qcorotask.h>

namespace tolvane {

namespace layoutRuns {

std::optional<qint64> fileSize(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    return info.size();
}

QString baseNameOf(const QString& path) { return pdfOutput::outputBaseName(QFileInfo(path).completeBaseName()); }

} // namespace layoutRuns

namespace {

// How a run ended on its worker, with its token (cancelled meanwhile or not).
struct RunEnd {
    std::optional<PdfOperationFailure> failure;
    CancelToken token;
};

QCoro::Task<> awaitRun(JobService& jobs, FMWEditorOperationController* operation,
                       QPointer<VaraVadidEdodHistoryStore> receiver, std::function<void(const CancelToken&)> work,
                       LayoutSheetModel::Finish finish)
{
    auto job = [work = std::move(work)](const CancelToken& token) {
        RunEnd end{std::nullopt, token};
        const Expected<Ok, PdfOperationFailure> outcome = captureFailure([&] { work(token); });
        if (!outcome)
            end.failure = outcome.error();
        return end;
    };
    // The history receives the end: a finished run records also when its sheet has closed.
    QCoro::Task<std::optional<RunEnd>> run = operation ? operation->run(receiver.data(), std::move(job))
                                                       : jobs.run(receiver.data(), std::move(job));
    const std::optional<RunEnd> end = co_await run;
    if (!end || end->token.isCancelled())
        co_return;
    finish(end->failure);
}

} // namespace

LayoutSheetModel::LayoutSheetModel(VaraVadidEdodTool tool, VaraVadidEdodHistoryStore& history, JobService& jobs,
                                   QObject* parent)
    : QObject(parent), m_tool(tool), m_history(&history), m_jobs(jobs), m_outputFolder(pdfOutput::outputFolderPath())
{}

void LayoutSheetModel::runWork(std::function<void(const CancelToken&)> work, Finish finish,
                               FMWEditorOperationController* operation)
{
    awaitRun(m_jobs, operation, m_history, std::move(work), std::move(finish));
}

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
