#include "pdf/ui/layout/ConvertToPDFSheetModel.h"

#include "pdf/core/ConvertToPDF.h"
#include "pdf/core/FileChoosers.h"
#include "pdf/core/OutputFolder.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace tolvane {

namespace {

QString standardised(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

} // namespace

ConvertToPDFSheetModel::ConvertToPDFSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, QObject* parent)
    : LayoutSheetModel(VaraVadidEdodTool::convertToPDF, history, jobs, parent), m_operation(jobs)
{}

ConvertToPDFSheetModel::~ConvertToPDFSheetModel() { m_operation.cancel(); }

QString ConvertToPDFSheetModel::statusText() const
{
    if (!m_input)
        return tr("1 file at a time");
    return isBlocked() ? tr("File needs attention") : tr("1 file ready");
}

void ConvertToPDFSheetModel::chooseFile()
{
    if (const std::optional<QString> path = pdfChoosers::chooseConversionInputFile())
        acceptFile(QUrl::fromLocalFile(*path));
}

void ConvertToPDFSheetModel::dropFiles(const QList<QUrl>& urls)
{
    if (urls.size() == 1) {
        acceptFile(urls.first());
        return;
    }
    ++m_intakeGeneration; // a check still running for an earlier file is dropped
    m_finishedIntake = m_intakeGeneration;
    setInput(std::nullopt, tr("Choose one file at a time."));
}

void ConvertToPDFSheetModel::acceptFile(const QUrl& url)
{
    const quint64 generation = ++m_intakeGeneration;
    emit stateChanged();
    auto made = std::make_shared<std::optional<PDFConversionInput>>();
    auto work = [url, made](const CancelToken&) {
        try {
            *made = PDFConversionInput::make(url);
        } catch (...) {
            made->reset();
        }
    };
    QPointer<ConvertToPDFSheetModel> self(this);
    auto finish = [self, generation, made](const std::optional<PdfOperationFailure>&) {
        if (!self || generation != self->m_intakeGeneration)
            return; // a newer file arrived meanwhile
        self->m_finishedIntake = generation;
        if (*made)
            self->setInput(*made, std::nullopt);
        else
            self->setInput(std::nullopt, tr("This file type isn't supported yet."));
        emit self->intakeFinished();
    };
    runWork(work, finish);
}

void ConvertToPDFSheetModel::clearFile()
{
    ++m_intakeGeneration;
    m_finishedIntake = m_intakeGeneration;
    setInput(std::nullopt, std::nullopt);
}

void ConvertToPDFSheetModel::setInput(std::optional<PDFConversionInput> input, std::optional<QString> message)
{
    m_input = std::move(input);
    m_validationMessage = std::move(message);
    emit stateChanged();
}

ChooserRequest ConvertToPDFSheetModel::saveRequestFor(const PDFConversionInput& input)
{
    ChooserRequest request;
    request.nameFilters = {pdfChoosers::pdfNameFilter()};
    request.startFolder = pdfOutput::outputFolderPath();
    request.suggestedName = pdfOutput::outputBaseName(QFileInfo(input.sourceURL.toLocalFile()).completeBaseName())
        + QStringLiteral(".pdf");
    request.defaultSuffix = QStringLiteral("pdf");
    request.acceptLabel = tr("Convert");
    return request;
}

void ConvertToPDFSheetModel::startRun()
{
    if (!isConfiguring() || !isReady())
        return;
    const PDFConversionInput input = *m_input;
    const std::optional<QString> chosen = FileChooser::shared().saveFile(saveRequestFor(input));
    if (!chosen || chosen->isEmpty())
        return;
    if (standardised(*chosen) == standardised(input.sourceURL.toLocalFile())) {
        m_validationMessage = tr("Choose a different filename so the source file is never overwritten.");
        emit stateChanged();
        return;
    }
    startConversion(input, *chosen);
}

void ConvertToPDFSheetModel::startConversion(const PDFConversionInput& input, const QString& destination)
{
    setPhase(VaraVadidEdodPhase::running(0.28, tr("Converting %1 locally…").arg(input.kindName())));
    auto result = std::make_shared<PDFConversionResult>();
    QPointer<ConvertToPDFSheetModel> self(this);
    QPointer<VaraVadidEdodHistoryStore> history(&this->history());
    const QString sourceName = QFileInfo(input.sourceURL.toLocalFile()).fileName();
    auto finish = [self, history, result, destination, sourceName](const std::optional<PdfOperationFailure>& failure) {
        if (!self)
            return; // a closed sheet cancelled its run: nothing is stored or recorded
        if (failure) {
            self->failWith(*failure);
            return;
        }
        Preferences::shared().setString(prefkeys::pdfOutputFolderPath, QFileInfo(destination).absolutePath());
        if (history)
            history->add(VaraVadidEdodTool::convertToPDF, {sourceName}, QUrl::fromLocalFile(destination));
        self->setPhase(
            VaraVadidEdodPhase::success({{result->outputURL},
                                         std::nullopt,
                                         result->byteCount,
                                         tr("Converted %1 to a %2-page PDF.").arg(sourceName).arg(result->pageCount)}));
    };
    auto work = [input, destination, result](const CancelToken& token) {
        *result = convertToPDF(input, destination, token);
    };
    runWork(work, finish, &m_operation);
}

void ConvertToPDFSheetModel::runAgain()
{
    m_operation.cancel();
    clearFile();
    setPhase(VaraVadidEdodPhase::configuring());
}

QStringList ConvertToPDFSheetModel::reportFileNames() const
{
    return {m_input ? QFileInfo(m_input->sourceURL.toLocalFile()).fileName() : QString()};
}

} // namespace tolvane
