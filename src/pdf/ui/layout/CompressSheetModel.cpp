/*
 * Runs one compression for the sheet and describes its result. startRun splits the run into a work
 * closure, which opens, compresses and writes the PDF, and a finished closure, which builds the
 * success message; they share an Outcome that the first fills and the second reads. The loader
 * supplies just the path and password, because the work opens the document anew. Changes of the
 * loaded document or the level both reach the view as stateChanged.
 */
#include "pdf/ui/layout/CompressSheetModel.h"

#include "pdf/core/OutputFolder.h"
#include "pdf/core/PdfCompression.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/core/VerifiedOutput.h"

#include <QFileInfo>
#include <memory>

namespace tolvane {

CompressSheetModel::CompressSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, QObject* parent)
    : LayoutSheetModel(VaraVadidEdodTool::compress, history, jobs, parent), m_loader(jobs)
{
    connect(&m_loader, &VaraVadidEdodLoadedPDF::documentChanged, this, &LayoutSheetModel::stateChanged);
}

void CompressSheetModel::setLevel(CompressionLevel level)
{
    // Choosing the current level again sends no signal.
    if (level == m_level)
        return;
    m_level = level;
    emit stateChanged();
}

QString CompressSheetModel::levelTitle(CompressionLevel level)
{
    switch (level) {
    case CompressionLevel::light:
        return tr("Light");
    case CompressionLevel::balanced:
        return tr("Balanced");
    case CompressionLevel::strong:
        return tr("Strong");
    }
    // Reached only by a value outside the three levels. The switch has no default, so a compiler
    // can warn when a new level lacks a title.
    return {};
}

QString CompressSheetModel::levelSubtitle(CompressionLevel level)
{
    switch (level) {
    case CompressionLevel::light:
        return tr("Smallest quality loss, modest size reduction.");
    case CompressionLevel::balanced:
        return tr("Good balance of quality and file size.");
    case CompressionLevel::strong:
        return tr("Smallest file size, more visible quality loss.");
    }
    return {};
}

void CompressSheetModel::startRun()
{
    if (!isConfiguring() || !m_loader.hasDocument() || m_loader.fileURL().isEmpty())
        return;
    // The settings are copied before the run starts, so changing the level or file in the sheet
    // afterwards does not reach it.
    const QString source = m_loader.filePath();
    const QString password = m_loader.documentPassword();
    const CompressionLevel level = m_level;
    const QString folder = outputFolder();
    const QString base = layoutRuns::baseNameOf(source);

    struct Outcome {
        QString output;
        std::optional<qint64> originalSize;
        std::optional<qint64> resultSize;
    };
    // Both closures hold a share of the outcome, so it lives until the last of them is gone,
    // independent of this model.
    auto outcome = std::make_shared<Outcome>();
    auto work = [=](const CancelToken& cancel) {
        outcome->originalSize = layoutRuns::fileSize(source);
        PdfDocument document = openPDF(source, password, cancel);
        const QString candidate = pdfOutput::availableOutputPath(folder, base, QStringLiteral("compressed"));
        const auto compress = [&](const QString& temporaryPath) {
            compressPDF(document, level, temporaryPath, cancel);
            document = PdfDocument(); // let go of the source before the output is read back
        };
        // The page count is read while the arguments are evaluated, before the callback runs and
        // replaces the document with an empty one.
        writeVerifiedPDF(candidate, document.pageCount(), compress, cancel);
        outcome->output = candidate;
        outcome->resultSize = layoutRuns::fileSize(candidate);
    };
    // The history records the copy even when the sheet has closed meanwhile.
    auto finished = [outcome, base, level] {
        // tr and levelTitle are static, so this closure needs no pointer to the model.
        return Finished{VaraVadidEdodSuccess{{QUrl::fromLocalFile(outcome->output)},
                                             outcome->originalSize,
                                             outcome->resultSize,
                                             tr("Compressed using the %1 setting.").arg(levelTitle(level))},
                        {base}};
    };
    run(VaraVadidEdodPhase::running(0.3, tr("Compressing PDF…")), work, finished);
}

// Only the file is dropped; the chosen level stays for the next run.
void CompressSheetModel::runAgain()
{
    m_loader.reset();
    setPhase(VaraVadidEdodPhase::configuring());
}

QStringList CompressSheetModel::reportFileNames() const
{
    // The list has one entry in either case, an empty string when no file is loaded.
    return {m_loader.fileURL().isEmpty() ? QString() : QFileInfo(m_loader.filePath()).fileName()};
}

} // namespace tolvane
