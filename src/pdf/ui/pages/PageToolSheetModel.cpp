/*
 * Turns a page tool's work into one new PDF and one history record. Both run variants lead to the
 * same private step, which wraps the work so that the path it returns reaches the success phase,
 * then hands everything to the base class's run. A tool's work can end in writeNewPDF, which picks
 * a free name, saves to a temporary path and has the result checked against the expected page
 * count.
 */
#include "pdf/ui/pages/PageToolSheetModel.h"
#include "pdf/ui/home/PdfChoosers.h"

#include "pdf/core/OutputFolder.h"
#include "pdf/core/PdfDocument.h"
#include "pdf/core/VerifiedOutput.h"

#include <memory>

namespace tolvane {

QString writeNewPDF(PdfDocument document, const QString& folder, const QString& base, const QString& suffix,
                    int pageCount, const QString& failureSentence, const CancelToken& cancel)
{
    const QString destination = pdfOutput::availableOutputPath(folder, base, suffix);
    // Fit for one call only: it empties `document` after saving, so a second call would have no
    // pages left to write.
    auto writer = [&](const QString& temporary) {
        saveDocumentOrThrow(document, temporary, failureSentence, cancel);
        document = PdfDocument(); // never both in memory: the written file is read back next
    };
    return writeVerifiedPDF(destination, pageCount, writer, cancel);
}

PageToolSheetModel::PageToolSheetModel(VaraVadidEdodTool tool, VaraVadidEdodHistoryStore& history, JobService& jobs,
                                       QObject* parent)
    : FMWToolSheetModel(tool, history, jobs,
                        {.repeatsEqualPhases = true, .cancelledRunsEndQuietly = false, .recordsUnshownRuns = true},
                        parent),
      m_outputFolder(pdfChoosers::outputFolderPath())
{}

PageToolSheetModel::~PageToolSheetModel() = default;

void PageToolSheetModel::setOutputFolder(const QString& folder)
{
    if (folder == m_outputFolder)
        return;
    m_outputFolder = folder;
    emit outputFolderChanged();
}

void PageToolSheetModel::start(FMWEditorOperationController* controller, const QString& runningMessage, Work work,
                               const QString& successMessage, const QString& historyName)
{
    // Shared by the two closures below, which both outlive this call: the work fills it on the
    // worker and the completion reads it. It is empty until the work has returned, so the
    // completion must not run earlier.
    auto written = std::make_shared<QString>();
    auto write = [work = std::move(work), written](const CancelToken& cancel) { *written = work(cancel); };
    auto finished = [written, successMessage, historyName] {
        VaraVadidEdodSuccess success;
        success.outputURLs = {QUrl::fromLocalFile(*written)};
        success.message = successMessage;
        return Finished{success, {historyName}};
    };
    run(VaraVadidEdodPhase::running(0.3, runningMessage), std::move(write), std::move(finished), controller);
}

void PageToolSheetModel::runToEnd(const QString& runningMessage, Work work, const QString& successMessage,
                                  const QString& historyName)
{
    // No controller is passed, so a later run or a closing sheet has no handle here to cancel this
    // one.
    start(nullptr, runningMessage, std::move(work), successMessage, historyName);
}

void PageToolSheetModel::runCancellable(FMWEditorOperationController& controller, const QString& runningMessage,
                                        Work work, const QString& successMessage, const QString& historyName)
{
    start(&controller, runningMessage, std::move(work), successMessage, historyName);
}

} // namespace tolvane
