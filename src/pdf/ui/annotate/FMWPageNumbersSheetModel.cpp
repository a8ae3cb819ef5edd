/*
 * Holds the choices for a numbering run and starts that run. The setters and the loader's signals
 * both lead to stateChanged, from which a view can redraw itself. addPageNumbers() copies the
 * choices and hands run() a work function and a finishing function, which share the path of the
 * written file through one string. It starts nothing outside the configuring phase, to which
 * runAgain() returns.
 */
#include "pdf/ui/annotate/FMWPageNumbersSheetModel.h"

#include "pdf/core/OutputFolder.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/PdfRedraw.h"
#include "pdf/core/VerifiedOutput.h"

#include <QFileInfo>
#include <algorithm>
#include <memory>

namespace tolvane {

FMWPageNumbersSheetModel::FMWPageNumbersSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs,
                                                   const QString& outputFolder, QObject* parent)
    : FMWToolSheetModel(VaraVadidEdodTool::pageNumbers, history, jobs,
                        {.repeatsEqualPhases = false, .cancelledRunsEndQuietly = false, .recordsUnshownRuns = true},
                        parent),
      m_loader(jobs), m_outputFolder(outputFolder)
{
    // canRun() and baseName() are computed from the loader, so its changes are passed on as
    // changes of this model.
    connect(&m_loader, &VaraVadidEdodLoadedPDF::documentChanged, this, &FMWPageNumbersSheetModel::stateChanged);
    connect(&m_loader, &VaraVadidEdodLoadedPDF::fileURLChanged, this, &FMWPageNumbersSheetModel::stateChanged);
}

void FMWPageNumbersSheetModel::setPosition(VaraVadidEdodCorner corner)
{
    if (corner == m_position)
        return;
    m_position = corner;
    emit stateChanged();
}

void FMWPageNumbersSheetModel::setStartAt(int value)
{
    // Clamped before the comparison: 12000 becomes 9999, and if 9999 is already held nothing is
    // emitted.
    value = std::clamp(value, firstStart, lastStart);
    if (value == m_startAt)
        return;
    m_startAt = value;
    emit stateChanged();
}

void FMWPageNumbersSheetModel::setOutputFolder(const QString& folder)
{
    if (folder == m_outputFolder)
        return;
    m_outputFolder = folder;
    emit stateChanged();
}

QString FMWPageNumbersSheetModel::baseName() const
{
    if (m_loader.fileURL().isEmpty())
        return QStringLiteral("document");
    // completeBaseName() cuts only the last extension, so "report.v2.pdf" gives "report.v2" before
    // the further trimming.
    return pdfOutput::outputBaseName(QFileInfo(m_loader.filePath()).completeBaseName());
}

void FMWPageNumbersSheetModel::addPageNumbers()
{
    if (!m_loader.hasDocument() || !isConfiguring())
        return;
    // Copied here so that the work function captures values and not the model, whose fields may
    // change while the run goes on.
    const QString base = baseName();
    const QString path = m_loader.filePath();
    const QString password = m_loader.documentPassword();
    const QString folder = m_outputFolder;
    const VaraVadidEdodCorner corner = m_position;
    const int start = m_startAt;

    // The run opens its own model: the sheet keeps only its document's page summary. Quitting cancels it.
    auto written = std::make_shared<QString>();
    auto work = [path, password, folder, base, corner, start, written](const CancelToken& cancel) {
        throwIfCancelled(cancel);
        PdfDocument document = openPDF(path, password, cancel);
        // The page count below is evaluated as an argument, before the callback moves the document
        // away, so it is read while the document still holds its pages.
        const QString destination = pdfOutput::availableOutputPath(folder, base, QStringLiteral("numbered"));
        *written = writeVerifiedPDF(
            destination, document.pageCount(),
            [&](const QString& temporary) {
                // Handed over: flattened on its own model, and let go before the file is read back.
                writePageNumberedPDF(std::move(document), corner, start, temporary, cancel);
            },
            cancel);
    };
    // Reads the path that the work function stores at its end, so it must not be called before
    // that function has succeeded.
    auto finished = [written, base] {
        return Finished{
            VaraVadidEdodSuccess{
                {QUrl::fromLocalFile(*written)}, std::nullopt, std::nullopt, QStringLiteral("Added page numbers.")},
            {base}};
    };
    run(VaraVadidEdodPhase::running(0.3, QStringLiteral("Adding page numbers…")), work, finished);
}

void FMWPageNumbersSheetModel::runAgain()
{
    m_loader.reset();
    setPhase(VaraVadidEdodPhase::configuring());
}

QStringList FMWPageNumbersSheetModel::reportFileNames() const
{
    return {m_loader.fileURL().isEmpty() ? QString() : QFileInfo(m_loader.filePath()).fileName()};
}

QString FMWPageNumbersSheetModel::cornerLabel(VaraVadidEdodCorner corner)
{
    // There is no default case, so a compiler can warn about a corner without a label;
    // bottomCenter leaves the switch for the final return.
    switch (corner) {
    case VaraVadidEdodCorner::bottomCenter:
        break;
    case VaraVadidEdodCorner::bottomRight:
        return QStringLiteral("Bottom Right");
    case VaraVadidEdodCorner::topRight:
        return QStringLiteral("Top Right");
    }
    return QStringLiteral("Bottom Center");
}

QString FMWPageNumbersSheetModel::startLabel(int value) { return QStringLiteral("Start at page: %1").arg(value); }

} // namespace tolvane
