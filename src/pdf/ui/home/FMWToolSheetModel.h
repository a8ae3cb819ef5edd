#pragma once

#include "pdf/core/PdfOperationSupport.h"
#include "pdf/core/VaraVadidEdodModels.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tolvane {

class FMWEditorOperationController;
class JobService;
class VaraVadidEdodHistoryStore;

// What every PDF tool sheet's model shares: its tool, its phase with the frame's actions on it (try again,
// copy the error report, reveal an output), the history it records into, the PDF jobs, and its run. A run
// shows the running phase, does its work on the PDF jobs (through the sheet's operation controller when it
// has one, which cancels an earlier run) and comes back to the GUI thread, where a written output is recorded
// first and the success or failure shows after. The history receives a run's end, so what a run wrote is
// recorded also after its sheet has closed (unless the sheet's rules say otherwise); quitting cancels every
// run, waits for its clean-up and hands nothing back. GUI thread only; no widgets.
class FMWToolSheetModel : public QObject {
    Q_OBJECT
public:
    // Where the sheets' runs differ.
    struct Rules {
        // A phase equal to the shown one is set again (the frame draws it anew); otherwise it is ignored.
        bool repeatsEqualPhases = false;
        // A run whose token was cancelled, or that ended in the cancellation, shows and records nothing;
        // otherwise the cancellation ends on the failure card like any failure.
        bool cancelledRunsEndQuietly = false;
        // A run the sheet no longer shows (the sheet closed, a newer run started, forgetRuns) still records
        // what it wrote; otherwise it leaves no trace.
        bool recordsUnshownRuns = true;
    };

    // What a run that succeeded shows and records.
    struct Finished {
        VaraVadidEdodSuccess success;
        QStringList inputNames; // the history record's
        std::optional<QUrl> recordedURL; // the record's output; the success's first output when not given
    };
    // A run's work, on a worker: it writes the outputs and throws what the operations throw.
    using Work = std::function<void(const CancelToken& cancel)>;
    // Made on the GUI thread once the work has succeeded, also after the sheet has gone: it reads only what
    // it captured.
    using OnSuccess = std::function<Finished()>;

    FMWToolSheetModel(VaraVadidEdodTool tool, VaraVadidEdodHistoryStore& history, JobService& jobs, Rules rules,
                      QObject* parent = nullptr);
    ~FMWToolSheetModel() override;

    VaraVadidEdodTool tool() const { return m_tool; }
    const VaraVadidEdodPhase& phase() const { return m_phase; }
    bool isConfiguring() const { return std::holds_alternative<VaraVadidEdodPhase::Configuring>(m_phase.value); }
    bool isRunning() const { return std::holds_alternative<VaraVadidEdodPhase::Running>(m_phase.value); }
    // The error of a `failure` phase.
    std::optional<VaraVadidEdodError> failureError() const;
    // The outputs of a `success` phase.
    QList<QUrl> outputURLs() const;
    VaraVadidEdodHistoryStore& history() const;
    JobService& jobs() const { return m_jobs; }

    void setPhase(const VaraVadidEdodPhase& phase);
    // "Try Again": back to configuring, every input kept.
    virtual void tryAgain();
    // "Copy Error Report": only on the failure card; lists reportFileNames().
    void copyReport() const;
    // The file names an error report lists.
    virtual QStringList reportFileNames() const = 0;
    static void revealOutput(const QUrl& url);

    // The error a failure card shows for a failure: the tool's own error, `unknown` with the file system's
    // description, or `unknown` with cancelledRunDescription() for a cancellation.
    static VaraVadidEdodError errorFor(const PdfOperationFailure& failure);
    static QString cancelledRunDescription();

signals:
    void phaseChanged();

protected:
    // Sets `running` and starts `work` on the PDF jobs, or through `controller` (which cancels its earlier
    // run). On success `onSuccess` makes the record, which goes into the history, then the success phase;
    // a failure shows its error. Only the sheet's newest run still shown changes the phase.
    void run(const VaraVadidEdodPhase& running, Work work, OnSuccess onSuccess,
             FMWEditorOperationController* controller = nullptr);
    // A run started before this no longer changes the phase.
    void forgetRuns() { ++m_runGeneration; }
    // Runs after phaseChanged was emitted, for a sheet that announces more.
    virtual void phaseDidChange() {}

private:
    struct RunEnd;
    static QCoro::Task<> awaitRun(QCoro::Task<std::optional<RunEnd>> run, QPointer<FMWToolSheetModel> self,
                                  QPointer<VaraVadidEdodHistoryStore> history, VaraVadidEdodTool tool, Rules rules,
                                  quint64 generation, OnSuccess onSuccess);
    void fail(const PdfOperationFailure& failure);

    VaraVadidEdodTool m_tool;
    QPointer<VaraVadidEdodHistoryStore> m_history;
    JobService& m_jobs;
    Rules m_rules;
    VaraVadidEdodPhase m_phase;
    quint64 m_runGeneration = 0;
};

// The outcome actions a sheet gives its frame (`FMWSheetContainer::Actions` or `FMWVisualEditorContainer::Actions`),
// on its model: "Show in Folder" reveals the output, "Copy Error Report" and "Try Again" ask the model, "Run Again"
// calls `runAgain`. The sheet adds the close (or Cancel) action itself.
template <typename Actions>
Actions sheetFrameActions(FMWToolSheetModel& model, std::function<void()> runAgain)
{
    Actions actions;
    actions.onSuccessReveal = &FMWToolSheetModel::revealOutput;
    actions.onRunAgain = std::move(runAgain);
    actions.onCopyReport = [&model] { model.copyReport(); };
    actions.onTryAgain = [&model] { model.tryAgain(); };
    return actions;
}

// The same, "Run Again" calling the model's runAgain().
template <typename Actions, typename Model>
Actions sheetFrameActions(Model& model)
{
    return sheetFrameActions<Actions>(model, [&model] { model.runAgain(); });
}

} // namespace tolvane
