#include "pdf/ui/annotate/FMWPageNumbersSheetModel.h"

#include "pdf/core/OutputFolder.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/PdfRedraw.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/core/VerifiedOutput.h"
#include "pdf/ui/annotate/AnnotateRuns.h"
#include "pdf/ui/home/FMWKit.h"
#include "platform/JobService.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>

namespace tolvane {

FMWPageNumbersSheetModel::FMWPageNumbersSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs,
                                                   const QString& outputFolder, QObject* parent)
    : QObject(parent), m_history(history), m_jobs(jobs), m_loader(jobs), m_outputFolder(outputFolder)
{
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
    return pdfOutput::outputBaseName(QFileInfo(m_loader.filePath()).completeBaseName());
}

void FMWPageNumbersSheetModel::addPageNumbers()
{
    if (!m_loader.hasDocument() || !std::holds_alternative<VaraVadidEdodPhase::Configuring>(m_phase.value))
        return;
    const QString base = baseName();
    const QString path = m_loader.filePath();
    const QString password = m_loader.documentPassword();
    const QString folder = m_outputFolder;
    const VaraVadidEdodCorner corner = m_position;
    const int start = m_startAt;
    setPhase(VaraVadidEdodPhase::running(0.3, QStringLiteral("Adding page numbers…")));

    // The run opens its own model: the sheet keeps only its document's page summary. Quitting cancels it.
    auto work = [path, password, folder, base, corner, start](const CancelToken& cancel) {
        return annotateRuns::capture([&] {
            throwIfCancelled(cancel);
            PdfDocument document = openPDF(path, password, cancel);
            const QString destination = pdfOutput::availableOutputPath(folder, base, QStringLiteral("numbered"));
            return writeVerifiedPDF(
                destination, document.pageCount(),
                [&](const QString& temporary) {
                    // Handed over: flattened on its own model, and let go before the file is read back.
                    writePageNumberedPDF(std::move(document), corner, start, temporary, cancel);
                },
                cancel);
        });
    };
    awaitRun(m_jobs, QPointer(this), &m_history, std::move(work), base);
}

QCoro::Task<> FMWPageNumbersSheetModel::awaitRun(JobService& jobs, QPointer<FMWPageNumbersSheetModel> self,
                                                 QPointer<VaraVadidEdodHistoryStore> history,
                                                 std::function<annotateRuns::Outcome(const CancelToken&)> work,
                                                 QString base)
{
    QCoro::Task<std::optional<annotateRuns::Outcome>> run = jobs.run(history.data(), std::move(work));
    const std::optional<annotateRuns::Outcome> outcome = co_await annotateRuns::recorded(
        std::move(run), history, VaraVadidEdodTool::pageNumbers, QStringList(base));
    if (!outcome || !self)
        co_return;
    if (*outcome)
        self->setPhase(VaraVadidEdodPhase::success(
            {{QUrl::fromLocalFile(**outcome)}, std::nullopt, std::nullopt, QStringLiteral("Added page numbers.")}));
    else
        self->setPhase(VaraVadidEdodPhase::failure(outcome->error()));
}

void FMWPageNumbersSheetModel::runAgain()
{
    m_loader.reset();
    setPhase(VaraVadidEdodPhase::configuring());
}

void FMWPageNumbersSheetModel::tryAgain() { setPhase(VaraVadidEdodPhase::configuring()); }

void FMWPageNumbersSheetModel::copyReport() const
{
    const auto* failure = std::get_if<VaraVadidEdodPhase::Failure>(&m_phase.value);
    if (!failure)
        return;
    const QString name = m_loader.fileURL().isEmpty() ? QString() : QFileInfo(m_loader.filePath()).fileName();
    copyErrorReport(VaraVadidEdodTool::pageNumbers, failure->error, {name});
}

QString FMWPageNumbersSheetModel::cornerLabel(VaraVadidEdodCorner corner)
{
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

void FMWPageNumbersSheetModel::setPhase(const VaraVadidEdodPhase& phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

} // namespace tolvane
