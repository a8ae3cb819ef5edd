#pragma once

#include "pdf/core/PdfOperationSupport.h"
#include "pdf/core/VaraVadidEdodModels.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tolvane {

class FMWEditorOperationController;
class PdfDocument;
class JobService;
class VaraVadidEdodHistoryStore;

// The error a failure card shows for a run's failure: the tool's own error, `unknown` with the file
// system's description, or `unknown` saying the run was cancelled.
VaraVadidEdodError pageToolError(const PdfOperationFailure& failure);

// Writes `document` as "<base>-<suffix>.pdf" in `folder` (" 2", " 3"… beside a taken name) through the
// verified writer, which expects `pageCount` pages; a failed save is `unknown` with `failureSentence`.
// The document is let go once written, before the file is read back. Returns the path written. For a run's worker.
QString writeNewPDF(PdfDocument document, const QString& folder, const QString& base, const QString& suffix,
                    int pageCount, const QString& failureSentence, const CancelToken& cancel = {});

// What every page tool sheet has: its tool, the phase, the output folder, the history it records into and
// the frame's actions. The run's work happens on the PDF jobs; its end comes back to the GUI thread, where a
// written file is always recorded (also after the sheet closed, so nothing written goes missing from the
// history) and the phase changes only while the sheet is still there and the run still its newest.
// Quitting cancels every run and waits for it. GUI thread only; no widgets.
class PageToolSheetModel : public QObject {
    Q_OBJECT
public:
    // The written file's path; throws what the operations throw.
    using Work = std::function<QString(const CancelToken& cancel)>;

    PageToolSheetModel(VaraVadidEdodTool tool, VaraVadidEdodHistoryStore& history, JobService& jobs,
                       QObject* parent = nullptr);
    ~PageToolSheetModel() override;

    VaraVadidEdodTool tool() const { return m_tool; }
    const VaraVadidEdodPhase& phase() const { return m_phase; }
    bool isConfiguring() const { return std::holds_alternative<VaraVadidEdodPhase::Configuring>(m_phase.value); }
    bool isRunning() const { return std::holds_alternative<VaraVadidEdodPhase::Running>(m_phase.value); }
    // The error of a `failure` phase.
    std::optional<VaraVadidEdodError> failureError() const;
    // The outputs of a `success` phase.
    QList<QUrl> outputURLs() const;

    QString outputFolder() const { return m_outputFolder; }
    void setOutputFolder(const QString& folder);
    JobService& jobs() const { return m_jobs; }

    // The source file's name with its extension, as the error report lists it (empty when none is set).
    virtual QString inputFileName() const = 0;

    void revealOutput(const QUrl& url) const;
    // Only in `failure`: copies the error report for the tool, the error and the source's file name.
    void copyReport() const;
    // Back to `configuring`, everything kept.
    void tryAgain();

signals:
    void phaseChanged();
    void outputFolderChanged();

protected:
    void setPhase(const VaraVadidEdodPhase& phase);
    // Starts the work on the PDF jobs, where nothing but quitting cancels it: it finishes, writes its file and
    // records it even after the sheet closed. `successMessage` and `historyName` make the success phase and
    // the history record.
    void runToEnd(const QString& runningMessage, Work work, const QString& successMessage, const QString& historyName);
    // Starts the work through the sheet's operation controller, which cancels an earlier run first and is
    // cancelled when the sheet closes or drops its file.
    void runCancellable(FMWEditorOperationController& controller, const QString& runningMessage, Work work,
                        const QString& successMessage, const QString& historyName);
    // A run started before this no longer changes the phase (its written file is still recorded).
    void forgetRuns() { ++m_runGeneration; }

private:
    // The written file's path, or why the run failed.
    using Outcome = Expected<QString, PdfOperationFailure>;
    void start(FMWEditorOperationController* controller, const QString& runningMessage, Work work,
               const QString& successMessage, const QString& historyName);
    static QCoro::Task<> awaitRun(QCoro::Task<std::optional<Outcome>> run, QPointer<PageToolSheetModel> self,
                                  QPointer<VaraVadidEdodHistoryStore> history, VaraVadidEdodTool tool,
                                  quint64 generation, QString successMessage, QString historyName);
    void finish(quint64 generation, const Outcome& outcome, const QString& successMessage);

    VaraVadidEdodTool m_tool;
    QPointer<VaraVadidEdodHistoryStore> m_history;
    JobService& m_jobs;
    VaraVadidEdodPhase m_phase;
    QString m_outputFolder;
    quint64 m_runGeneration = 0;
};

} // namespace tolvane
