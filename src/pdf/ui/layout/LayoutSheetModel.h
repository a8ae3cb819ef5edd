#pragma once

#include "pdf/core/PdfOperationSupport.h"
#include "pdf/core/VaraVadidEdodModels.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace tolvane {

class FMWEditorOperationController;
class JobService;
class VaraVadidEdodHistoryStore;

namespace layoutRuns {
// The file's size in bytes; nothing when it cannot be read.
std::optional<qint64> fileSize(const QString& path);
// The file's name without its last extension, through outputBaseName ("document" when blank).
QString baseNameOf(const QString& path);
} // namespace layoutRuns

// What every layout sheet model shares: its tool, its phase, the history it records into, how its runs go
// off the GUI thread and the frame's actions that only read the phase. GUI thread only.
class LayoutSheetModel : public QObject {
    Q_OBJECT
public:
    LayoutSheetModel(VaraVadidEdodTool tool, VaraVadidEdodHistoryStore& history, JobService& jobs,
                     QObject* parent = nullptr);

    VaraVadidEdodTool tool() const { return m_tool; }
    const VaraVadidEdodPhase& phase() const { return m_phase; }
    bool isConfiguring() const { return std::holds_alternative<VaraVadidEdodPhase::Configuring>(m_phase.value); }
    QString outputFolder() const { return m_outputFolder; }
    void setOutputFolder(const QString& folder);
    VaraVadidEdodHistoryStore& history() const { return *m_history; }
    JobService& jobs() const { return m_jobs; }

    // "Try Again": back to configuring, every input kept.
    void tryAgain() { setPhase(VaraVadidEdodPhase::configuring()); }
    // "Copy Error Report": only while failed, with the file names reportFileNames() gives.
    void copyReport();
    // The file names a report lists.
    virtual QStringList reportFileNames() const = 0;
    // The error a failed phase carries.
    std::optional<VaraVadidEdodError> failureError() const;
    static void revealOutput(const QUrl& url);

    void setPhase(const VaraVadidEdodPhase& phase);
    // The failure phase for a run's failure (nothing for a cancellation).
    void failWith(const PdfOperationFailure& failure);
    // What a run's GUI-thread end is handed: nothing on success, else why it failed.
    using Finish = std::function<void(const std::optional<PdfOperationFailure>& failure)>;
    // Runs `work` on the PDF jobs, through `operation` when given (which cancels its earlier run); `finish`
    // runs afterwards on the GUI thread unless the run was cancelled by then (by its controller, or by
    // quitting, which also waits for the run to clean up: no temporary file stays behind and a run that
    // stopped records nothing). A run without a controller goes on when its sheet closes.
    void runWork(std::function<void(const CancelToken&)> work, Finish finish,
                 FMWEditorOperationController* operation = nullptr);
    // A run's end on the GUI thread: a failure shows on the sheet; a success is recorded (also when the sheet
    // has closed meanwhile, under its first output) and then shown.
    static void finishRun(const QPointer<LayoutSheetModel>& sheet, const QPointer<VaraVadidEdodHistoryStore>& history,
                          VaraVadidEdodTool tool, const QStringList& inputNames,
                          const std::optional<PdfOperationFailure>& failure,
                          const std::function<VaraVadidEdodSuccess()>& success);

signals:
    void phaseChanged();
    void outputFolderChanged();
    // Any other state a view shows changed.
    void stateChanged();

private:
    VaraVadidEdodTool m_tool;
    VaraVadidEdodHistoryStore* m_history;
    JobService& m_jobs;
    VaraVadidEdodPhase m_phase;
    QString m_outputFolder;
};

} // namespace tolvane
