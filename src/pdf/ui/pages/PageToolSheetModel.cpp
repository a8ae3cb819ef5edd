#include "pdf/ui/pages/PageToolSheetModel.h"

#include "pdf/core/FMWEditorOperationController.h"
#include "pdf/core/OutputFolder.h"
#include "pdf/core/PdfDocument.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/core/VerifiedOutput.h"
#include "pdf/ui/home/FMWKit.h"
#include "platform/Workspace.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace tolvane {

VaraVadidEdodError pageToolError(const PdfOperationFailure& failure)
{
    if (auto error = errorForFailure(failure))
        return *error;
    return VaraVadidEdodError::unknown(u"The operation was cancelled."_s);
}

QString writeNewPDF(PdfDocument document, const QString& folder, const QString& base, const QString& suffix,
                    int pageCount, const QString& failureSentence, const CancelToken& cancel)
{
    const QString destination = pdfOutput::availableOutputPath(folder, base, suffix);
    auto writer = [&](const QString& temporary) {
        saveDocumentOrThrow(document, temporary, failureSentence, cancel);
        document = PdfDocument(); // never both in memory: the written file is read back next
    };
    return writeVerifiedPDF(destination, pageCount, writer, cancel);
}

PageToolSheetModel::PageToolSheetModel(VaraVadidEdodTool tool, VaraVadidEdodHistoryStore& history, JobService& jobs,
                                       QObject* parent)
    : QObject(parent), m_tool(tool), m_history(&history), m_jobs(jobs), m_outputFolder(pdfOutput::outputFolderPath())
{}

PageToolSheetModel::~PageToolSheetModel() = default;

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

void PageToolSheetModel::start(FMWEditorOperationController* controller, const QString& runningMessage, Work work,
                               const QString& successMessage, const QString& historyName)
{
    setPhase(VaraVadidEdodPhase::running(0.3, runningMessage));
    const quint64 generation = ++m_runGeneration;
    auto job = [work = std::move(work)](const CancelToken& cancel) -> Outcome {
        QString output;
        const auto outcome = captureFailure([&] { output = work(cancel); });
        if (!outcome)
            return Unexpected(outcome.error());
        return output;
    };
    // The history receives the end: a written file is recorded even when its sheet has gone.
    QCoro::Task<std::optional<Outcome>> run = controller ? controller->run(m_history.data(), std::move(job))
                                                         : m_jobs.run(m_history.data(), std::move(job));
    awaitRun(std::move(run), this, m_history, m_tool, generation, successMessage, historyName);
}

QCoro::Task<> PageToolSheetModel::awaitRun(QCoro::Task<std::optional<Outcome>> run, QPointer<PageToolSheetModel> self,
                                           QPointer<VaraVadidEdodHistoryStore> history, VaraVadidEdodTool tool,
                                           quint64 generation, QString successMessage, QString historyName)
{
    const std::optional<Outcome> outcome = co_await run;
    if (!outcome)
        co_return;
    if (*outcome)
        history->add(tool, {historyName}, QUrl::fromLocalFile(**outcome));
    if (self)
        self->finish(generation, *outcome, successMessage);
}

void PageToolSheetModel::finish(quint64 generation, const Outcome& outcome, const QString& successMessage)
{
    if (generation != m_runGeneration)
        return; // the sheet dropped the run's file or started another run
    if (!outcome) {
        setPhase(VaraVadidEdodPhase::failure(pageToolError(outcome.error())));
        return;
    }
    VaraVadidEdodSuccess success;
    success.outputURLs = {QUrl::fromLocalFile(*outcome)};
    success.message = successMessage;
    setPhase(VaraVadidEdodPhase::success(success));
}

void PageToolSheetModel::runToEnd(const QString& runningMessage, Work work, const QString& successMessage,
                                  const QString& historyName)
{
    start(nullptr, runningMessage, std::move(work), successMessage, historyName);
}

void PageToolSheetModel::runCancellable(FMWEditorOperationController& controller, const QString& runningMessage,
                                        Work work, const QString& successMessage, const QString& historyName)
{
    start(&controller, runningMessage, std::move(work), successMessage, historyName);
}

} // namespace tolvane
