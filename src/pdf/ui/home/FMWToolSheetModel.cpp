/*
 * Carries a run from the GUI thread to a worker and back, and turns its end into a phase and a
 * history record. run() numbers each run and packs its failure and token into a RunEnd; awaitRun()
 * picks that up and compares the number with the model's current one to decide whether the sheet
 * still shows this run. Every phase change goes through setPhase(), which applies the rule on
 * equal phases.
 */
#include "pdf/ui/home/FMWToolSheetModel.h"

#include "pdf/core/FMWEditorOperationController.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/home/FMWKit.h"
#include "platform/JobService.h"
#include "platform/Workspace.h"

namespace tolvane {

// How a run ended on its worker, with its token (cancelled meanwhile or not).
struct FMWToolSheetModel::RunEnd {
    // Empty when the work succeeded.
    std::optional<PdfOperationFailure> failure;
    CancelToken token;
};

FMWToolSheetModel::FMWToolSheetModel(VaraVadidEdodTool tool, VaraVadidEdodHistoryStore& history, JobService& jobs,
                                     Rules rules, QObject* parent)
    : QObject(parent), m_tool(tool), m_history(&history), m_jobs(jobs), m_rules(rules)
{}

FMWToolSheetModel::~FMWToolSheetModel() = default;

// The history must still exist here, as the pointer is followed unchecked; awaitRun() tests its
// own copy instead.
VaraVadidEdodHistoryStore& FMWToolSheetModel::history() const { return *m_history; }

std::optional<VaraVadidEdodError> FMWToolSheetModel::failureError() const
{
    if (const auto* failure = std::get_if<VaraVadidEdodPhase::Failure>(&m_phase.value))
        return failure->error;
    return std::nullopt;
}

QList<QUrl> FMWToolSheetModel::outputURLs() const
{
    if (const auto* success = std::get_if<VaraVadidEdodSuccess>(&m_phase.value))
        return success->outputURLs;
    return {};
}

void FMWToolSheetModel::setPhase(const VaraVadidEdodPhase& phase)
{
    if (phase == m_phase && !m_rules.repeatsEqualPhases)
        return;
    // Stored before the signal, so that a listener asking phase() gets the new one.
    m_phase = phase;
    emit phaseChanged();
    phaseDidChange();
}

void FMWToolSheetModel::tryAgain() { setPhase(VaraVadidEdodPhase::configuring()); }

void FMWToolSheetModel::copyReport() const
{
    if (const std::optional<VaraVadidEdodError> error = failureError())
        copyErrorReport(m_tool, *error, reportFileNames());
}

void FMWToolSheetModel::revealOutput(const QUrl& url) { workspace::revealFile(url.toLocalFile()); }

QString FMWToolSheetModel::cancelledRunDescription() { return QStringLiteral("The operation was cancelled."); }

VaraVadidEdodError FMWToolSheetModel::errorFor(const PdfOperationFailure& failure)
{
    if (std::optional<VaraVadidEdodError> error = errorForFailure(failure))
        return *error;
    return VaraVadidEdodError::unknown(cancelledRunDescription());
}

void FMWToolSheetModel::fail(const PdfOperationFailure& failure)
{
    // errorForFailure() has no error for a cancellation, which is how one is told from a real
    // failure here. The phase then stays as it stands.
    if (m_rules.cancelledRunsEndQuietly && !errorForFailure(failure))
        return;
    setPhase(VaraVadidEdodPhase::failure(errorFor(failure)));
}

void FMWToolSheetModel::run(const VaraVadidEdodPhase& running, Work work, OnSuccess onSuccess,
                            FMWEditorOperationController* controller)
{
    setPhase(running);
    // The first run gets 1 and a second one 2; when the first ends, 1 no longer matches and it
    // leaves the phase alone. forgetRuns() raises the number to the same effect.
    const quint64 generation = ++m_runGeneration;
    auto job = [work = std::move(work)](const CancelToken& token) {
        RunEnd end{std::nullopt, token};
        // Whatever the work throws becomes a value here, so it travels to the GUI thread inside
        // the RunEnd.
        const Expected<Ok, PdfOperationFailure> outcome = captureFailure([&] { work(token); });
        if (!outcome)
            end.failure = outcome.error();
        return end;
    };
    // The history receives the end: what a run wrote is recorded also when its sheet has gone.
    QCoro::Task<std::optional<RunEnd>> task = controller ? controller->run(m_history.data(), std::move(job))
                                                         : m_jobs.run(m_history.data(), std::move(job));
    awaitRun(std::move(task), this, m_history, m_tool, m_rules, generation, std::move(onSuccess));
}

// Static, with its parameters by value: they live in the coroutine's own frame, so after the wait
// nothing depends on a model that may have gone. `self` and `history` then read null.
QCoro::Task<> FMWToolSheetModel::awaitRun(QCoro::Task<std::optional<RunEnd>> run, QPointer<FMWToolSheetModel> self,
                                          QPointer<VaraVadidEdodHistoryStore> history, VaraVadidEdodTool tool,
                                          Rules rules, quint64 generation, OnSuccess onSuccess)
{
    const std::optional<RunEnd> end = co_await run;
    if (!end)
        co_return; // the application quits
    // Asked even when the work finished without a failure: under this rule an output completed
    // just before the cancellation is not recorded.
    if (rules.cancelledRunsEndQuietly && end->token.isCancelled())
        co_return;
    // Evaluated anew at each use, because onSuccess() and the history's add() run in between, and
    // the sheet may have closed or started another run by then.
    const auto shown = [&] { return self && self->m_runGeneration == generation; };
    if (!shown() && !rules.recordsUnshownRuns)
        co_return;
    if (end->failure) {
        if (shown())
            self->fail(*end->failure);
        co_return;
    }
    const Finished finished = onSuccess();
    // With outputs a.pdf and b.pdf and no recordedURL, a.pdf is recorded; value(0) gives an empty
    // URL when there are no outputs.
    if (history)
        history->add(tool, finished.inputNames, finished.recordedURL.value_or(finished.success.outputURLs.value(0)));
    if (shown())
        self->setPhase(VaraVadidEdodPhase::success(finished.success));
}

} // namespace tolvane
