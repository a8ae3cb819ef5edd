#pragma once

#include "pdf/core/FMWEditorOperationController.h"
#include "pdf/core/PDFConversionModels.h"
#include "pdf/ui/layout/LayoutSheetModel.h"
#include "platform/Choosers.h"

#include <optional>

namespace tolvane {

// The Convert to PDF sheet's state: one document or image, checked as a job of the application's job service when it
// arrives (a DOCX or ODT package is opened to look for embedded images; the newest file wins), saved where the user
// chooses. The conversion runs through the operation controller: closing the sheet cancels it, and a cancelled run
// shows, stores and records nothing.
class ConvertToPDFSheetModel : public LayoutSheetModel {
    Q_OBJECT
public:
    explicit ConvertToPDFSheetModel(VaraVadidEdodHistoryStore& history, JobService& jobs, QObject* parent = nullptr);
    ~ConvertToPDFSheetModel() override;

    const std::optional<PDFConversionInput>& input() const { return m_input; }
    std::optional<QString> validationMessage() const { return m_validationMessage; }
    // A file is being checked.
    bool isCheckingInput() const { return m_intakeGeneration != m_finishedIntake; }
    bool isBlocked() const { return m_input && m_input->unavailableReason.has_value(); }
    bool isReady() const { return m_input && !m_input->unavailableReason; }
    QString statusText() const;

    void chooseFile();
    void dropFiles(const QList<QUrl>& urls);
    void acceptFile(const QUrl& url);
    void clearFile();
    // Asks where to save, then converts.
    void startRun();
    void startConversion(const PDFConversionInput& input, const QString& destination);
    void cancelWork() { m_operation.cancel(); }
    void runAgain();
    QStringList reportFileNames() const override;

    // The save dialog's request for an input: PDF only, the output folder, "<name>.pdf", "Convert".
    static ChooserRequest saveRequestFor(const PDFConversionInput& input);

signals:
    // A file check finished (accepted or refused).
    void intakeFinished();

private:
    void setInput(std::optional<PDFConversionInput> input, std::optional<QString> message);

    FMWEditorOperationController m_operation;
    std::optional<PDFConversionInput> m_input;
    std::optional<QString> m_validationMessage;
    quint64 m_intakeGeneration = 0;
    quint64 m_finishedIntake = 0;
};

} // namespace tolvane
