/*
 * Takes one file through a check and then a conversion. A chosen or dropped file goes to
 * acceptFile, which checks it in a job and leaves either an input or a message through setInput;
 * startRun then asks for a destination and startConversion does the work under m_operation, which
 * lets this class cancel it. Each intake takes a new number from m_intakeGeneration, and only the
 * check holding the latest one may store its result. m_finishedIntake catches up when that intake
 * is settled, so differing values mean a check is pending.
 */
#include "pdf/ui/layout/ConvertToPDFSheetModel.h"

#include "pdf/core/ConvertToPDF.h"
#include "pdf/core/OutputFolder.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/home/PdfChoosers.h"
#include "platform/JobService.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace tolvane {

namespace {

// Gives two spellings of a path the same text for comparison: "/a/b/../x.pdf" and "/a/x.pdf" both
// become "/a/x.pdf".
QString standardised(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

using MadeInput = Expected<PDFConversionInput, VaraVadidEdodError>;

// Hands a file check's result to `finish` unless the sheet has gone meanwhile (its check is then handed nothing).
QCoro::Task<> awaitIntake(QCoro::Task<std::optional<MadeInput>> check, std::function<void(const MadeInput&)> finish)
{
    const std::optional<MadeInput> made = co_await check;
    if (made)
        finish(*made);
}

} // namespace

ConvertToPDFSheetModel::ConvertToPDFSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, QObject* parent)
    : LayoutSheetModel(VaraVadidEdodTool::convertToPDF, history, jobs, parent), m_operation(jobs)
{}

// A conversion does not outlive its sheet's model, unlike a compression.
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

// Anything but exactly one file, an empty list included, clears the current input and leaves the
// message in its place.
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

// If file A takes number 1 and file B number 2 before A's check ends, A's result finds 1 against 2
// and is ignored, whichever check ends first.
void ConvertToPDFSheetModel::acceptFile(const QUrl& url)
{
    const quint64 generation = ++m_intakeGeneration;
    // Sent before the check starts, when the two counters already differ, so the view can show
    // that a file is being looked at.
    emit stateChanged();
    // The check runs as a job and captures only the URL; whatever touches the model is left to
    // finish.
    auto check = [url](const CancelToken&) { return PDFConversionInput::make(url); };
    auto finish = [this, generation](const MadeInput& made) {
        if (generation != m_intakeGeneration)
            return; // a newer file arrived meanwhile
        // Set before setInput, whose stateChanged would otherwise reach listeners while the check
        // still counted as pending.
        m_finishedIntake = generation;
        if (made)
            setInput(*made, std::nullopt);
        else
            setInput(std::nullopt, made.error().message());
        emit intakeFinished();
    };
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. Its parameters are taken by value so that the coroutine keeps them alive.
    awaitIntake(jobs().run(this, std::move(check)), std::move(finish));
}

void ConvertToPDFSheetModel::clearFile()
{
    // Taking a new number keeps a check that is still running from bringing the cleared file back.
    ++m_intakeGeneration;
    m_finishedIntake = m_intakeGeneration;
    setInput(std::nullopt, std::nullopt);
}

// Input and message change together under one signal, so the view never sees a new file beside the
// old file's message.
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
    request.startFolder = pdfChoosers::outputFolderPath();
    // Only the last suffix is dropped, so "report.final.docx" passes "report.final" on to
    // outputBaseName.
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
    // A copy ties the run to the file it was started for, whatever happens to m_input later.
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
    auto result = std::make_shared<PDFConversionResult>();
    const QString sourceName = QFileInfo(input.sourceURL.toLocalFile()).fileName();
    auto work = [input, destination, result](const CancelToken& token) {
        *result = convertToPDF(input, destination, token);
    };
    // A closed sheet cancelled its run: nothing is stored or recorded.
    auto finished = [result, destination, sourceName] {
        // The folder is remembered only once a conversion has finished, not when the destination
        // is picked.
        Preferences::shared().setString(prefkeys::pdfOutputFolderPath, QFileInfo(destination).absolutePath());
        return Finished{
            VaraVadidEdodSuccess{{result->outputURL},
                                 std::nullopt,
                                 result->byteCount,
                                 tr("Converted %1 to a %2-page PDF.").arg(sourceName).arg(result->pageCount)},
            {sourceName},
            QUrl::fromLocalFile(destination)};
    };
    run(VaraVadidEdodPhase::running(0.28, tr("Converting %1 locally…").arg(input.kindName())), work, finished,
        &m_operation);
}

// The run is cancelled and the file cleared, along with a check still running, before the phase
// changes, so the sheet returns to configuring empty.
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
