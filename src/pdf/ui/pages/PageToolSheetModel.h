#pragma once

#include "pdf/ui/home/FMWToolSheetModel.h"

#include <QString>
#include <functional>

namespace tolvane {

class FMWEditorOperationController;
class PdfDocument;

// Writes `document` as "<base>-<suffix>.pdf" in `folder` (" 2", " 3"… beside a taken name) through the
// verified writer, which expects `pageCount` pages; a failed save is `unknown` with `failureSentence`.
// The document is let go once written, before the file is read back. Returns the path written. For a run's worker.
QString writeNewPDF(PdfDocument document, const QString& folder, const QString& base, const QString& suffix,
                    int pageCount, const QString& failureSentence, const CancelToken& cancel = {});

// What every page tool sheet has beyond the tool sheet's model: the output folder and runs that write one
// file. A written file is always recorded (also after the sheet closed or started another run, so nothing
// written goes missing from the history); the phase changes only while the sheet is still there and the run
// still its newest. GUI thread only; no widgets.
class PageToolSheetModel : public FMWToolSheetModel {
    Q_OBJECT
public:
    // The written file's path; throws what the operations throw.
    using Work = std::function<QString(const CancelToken& cancel)>;

    PageToolSheetModel(VaraVadidEdodTool tool, VaraVadidEdodHistoryStore& history, JobService& jobs,
                       QObject* parent = nullptr);
    ~PageToolSheetModel() override;

    QString outputFolder() const { return m_outputFolder; }
    void setOutputFolder(const QString& folder);

    // The source file's name with its extension, as the error report lists it (empty when none is set).
    virtual QString inputFileName() const = 0;
    QStringList reportFileNames() const final { return {inputFileName()}; }

signals:
    void outputFolderChanged();

protected:
    // Starts the work on the PDF jobs, where nothing but quitting cancels it: it finishes, writes its file and
    // records it even after the sheet closed. `successMessage` and `historyName` make the success phase and
    // the history record.
    void runToEnd(const QString& runningMessage, Work work, const QString& successMessage, const QString& historyName);
    // Starts the work through the sheet's operation controller, which cancels an earlier run first and is
    // cancelled when the sheet closes or drops its file.
    void runCancellable(FMWEditorOperationController& controller, const QString& runningMessage, Work work,
                        const QString& successMessage, const QString& historyName);

private:
    void start(FMWEditorOperationController* controller, const QString& runningMessage, Work work,
               const QString& successMessage, const QString& historyName);

    QString m_outputFolder;
};

} // namespace tolvane
