#pragma once

#include "settings/FeedbackModels.h"
#include "settings/FeedbackSender.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QDialog;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class QVBoxLayout;

namespace tolvane {

class FileChooser;
class JobService;
class Preferences;
namespace kit {
class Button;
class KitLabel;
} // namespace kit

// The form's rules, as the page applies them.
namespace feedbackform {
inline constexpr int shortestMessage = 20;
inline constexpr int longestMessage = 3000;
inline constexpr int mostImages = 10;
inline constexpr qint64 largestImageBytes = 26'214'400;
inline constexpr qint64 largestTotalBytes = 104'857'600;
inline constexpr qint64 largeNoteAbove = 20'971'520;
// Shown at the top of the page while no sending service is set up (Send stays off).
inline const QString serviceMissingNotice = QStringLiteral(
    "Feedback cannot be sent from this copy of Tolvane: no feedback service is set up.");
// User-perceived characters (grapheme clusters).
int characterCount(const QString& text);
QString firstCharacters(const QString& text, int count);
// "Enter a valid email address." when the field was left or a send was attempted and the address is not valid.
std::optional<QString> emailMessage(const QString& email, bool touched, bool attempted);
std::optional<QString> formMessage(const QString& message, int imageCount, qint64 totalBytes);
// Why a finished batch is refused as a whole, if it is.
std::optional<QString> batchMessage(const QList<FeedbackImageAttachment>& current,
                                    const QList<FeedbackImageAttachment>& batch);
qint64 totalBytes(const QList<FeedbackImageAttachment>& images);
} // namespace feedbackform

// The question before a report leaves: "Send feedback?", the 20-minute pause, Cancel and Send Feedback (which
// accepts the dialog, then calls `onSend`). Sized to its texts at a fixed width.
QDialog* makeFeedbackConfirmation(QWidget* parent, std::function<void()> onSend);

// The Feedback page: one report with up to ten re-encoded screenshots, confirmed, sent by the application's
// sender, then a 20-minute pause. Leaving the page mid-send is safe: the sender finishes and stores the date.
class FeedbackView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<QDateTime()> now; // the clock (default: the system's)
        // Reads and re-encodes one screenshot (off the GUI thread).
        std::function<std::optional<FeedbackImageAttachment>(const QString& path)> makeAttachment;
        bool answerConfirmationDirectly; // no sheet: tests and scenes call sendReport() themselves
    };
    // Added screenshots are read and re-encoded as jobs of `jobs`.
    FeedbackView(FeedbackSender& sender, Preferences& preferences, FileChooser& chooser, JobService& jobs,
                 Options options = Options(), QWidget* parent = nullptr);

    // The page's operations.
    void prepareToSend();
    void sendReport();
    void addImages(const QStringList& paths);
    void removeImage(const QUuid& id);
    void copySendErrorReport();
    void chooseImages();

    // State, for tests and scenes.
    QString email() const;
    void setEmail(const QString& email);
    QString message() const;
    void setMessage(const QString& message);
    void setSection(FeedbackSection section);
    void setSeverity(FeedbackSeverity severity);
    const QList<FeedbackImageAttachment>& images() const { return m_images; }
    void setImagesForPreview(QList<FeedbackImageAttachment> images);
    bool isCompressing() const { return m_openBatches > 0; }
    bool isSending() const { return m_isSending; }
    bool showingConfirmation() const { return m_showingConfirmation; }
    std::optional<QString> formError() const { return m_formError; }
    std::optional<FeedbackSubmissionError> lastError() const { return m_lastError; }
    std::optional<QString> successMessage() const { return m_successMessage; }
    std::optional<QString> emailValidationMessage() const;
    QStringList statusTexts() const;
    kit::Button* sendButton() const { return m_send; }
    // The notice at the top while no sending service is set up.
    QWidget* serviceMissingNote() const { return m_unavailableNote; }
    QLineEdit* emailField() const { return m_emailField; }
    QPlainTextEdit* messageEditor() const { return m_editor; }
    // Shows the page as it is mid-send or after a failure (scenes).
    void showStateForPreview(bool sending, std::optional<FeedbackSubmissionError> error, bool succeeded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleFinished(const FeedbackSender::Result& result);
    void acceptImageAttachments(const QList<FeedbackImageAttachment>& batch);
    void refreshStatus();
    void refreshImages();
    void refreshEmail();
    void refreshCounter();

    FeedbackSender& m_sender;
    Preferences& m_preferences;
    FileChooser& m_chooser;
    JobService& m_jobs;
    Options m_options;

    FeedbackSection m_section = FeedbackSection::generalApp;
    FeedbackProblemType m_problemType = FeedbackProblemType::notWorking;
    FeedbackSeverity m_severity = FeedbackSeverity::medium;
    bool m_includeDiagnostics = true;
    QList<FeedbackImageAttachment> m_images;
    int m_openBatches = 0;
    bool m_isSending = false;
    bool m_showingConfirmation = false;
    std::optional<QString> m_formError;
    std::optional<FeedbackSubmissionError> m_lastError;
    std::optional<QString> m_successMessage;
    // The success or failure last announced; the status notes are rebuilt often, a message is announced once.
    QString m_announcedStatus;
    bool m_emailTouched = false;
    bool m_didAttemptSubmit = false;
    // What was confirmed: success clears only what is unchanged since.
    QString m_sentMessage;
    QList<QUuid> m_sentImages;

    QLineEdit* m_emailField = nullptr;
    kit::KitLabel* m_emailError = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    kit::KitLabel* m_counter = nullptr;
    kit::Button* m_sectionMenu = nullptr;
    kit::Button* m_problemMenu = nullptr;
    kit::Button* m_severityMenu = nullptr;
    QWidget* m_dropZone = nullptr;
    QWidget* m_imagesBlock = nullptr;
    QVBoxLayout* m_statusArea = nullptr;
    kit::Button* m_send = nullptr;
    QWidget* m_unavailableNote = nullptr;
    QPointer<QDialog> m_confirmation;
    QTimer* m_tick = nullptr;
};

} // namespace tolvane
