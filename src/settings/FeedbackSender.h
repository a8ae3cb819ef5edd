#pragma once

#include "platform/Expected.h"
#include "settings/FeedbackModels.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

namespace tolvane {

class Preferences;

// One filled-in form.
struct FeedbackReport {
    QString email;
    FeedbackSection section = FeedbackSection::generalApp;
    FeedbackProblemType problemType = FeedbackProblemType::notWorking;
    FeedbackSeverity severity = FeedbackSeverity::medium;
    QString message;
    QList<FeedbackImageAttachment> images;
    bool includeBasicAppDetails = true;
};

// What "include basic app details" adds.
struct FeedbackAppDetails {
    QString appVersion;
    QString osVersion;
    QString deviceModel;
    static FeedbackAppDetails current();
};

// The multipart/form-data body of a report, byte by byte; `boundary` is "TolvaneFeedback-" + an upper-case UUID.
QByteArray feedbackBody(const FeedbackReport& report, const QString& boundary, const QDateTime& now,
                        const FeedbackAppDetails& details);
QString newFeedbackBoundary();
// A file name as the file part carries it: line breaks dropped, backslashes doubled, quotes escaped.
QString cleanedFeedbackFilename(const QString& name);
QString feedbackSubject(const FeedbackReport& report);

// The service's answer: nothing for 200…299, else the error it stands for (the 422 body's first message).
std::optional<FeedbackSubmissionError> classifyFeedbackAnswer(int status, const QByteArray& body);

// Where reports go: base address + "/f/" + form identifier. https only; http to 127.0.0.1 only when
// `admitLoopbackHttp` (tests and tolvane-dev).
struct FeedbackEndpoint {
    QString baseURL;
    QString formId = QStringLiteral("qolvenub");
    bool admitLoopbackHttp = false;

    std::optional<QUrl> url() const;
    // "tolvane.feedback.serviceBaseURL" (else the build's default) and "tolvane.feedback.formId".
    static FeedbackEndpoint configured(const Preferences& preferences);
    static QString builtInBaseURL();
};

// Sends reports. One sender lives for the whole run, so a report in flight outlives the page that started it:
// on success it stores the time under "tolvane.feedback.lastSentAt" itself, then announces the outcome.
class FeedbackSender : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSending READ isSending NOTIFY isSendingChanged)
public:
    using Result = Expected<Ok, FeedbackSubmissionError>;
    struct Options {
        std::function<FeedbackEndpoint()> endpoint; // asked at every send
        int idleTimeoutMs = 60000; // no bytes moving for this long ends the send with `timeout`
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        std::function<FeedbackAppDetails()> details = [] { return FeedbackAppDetails::current(); };
    };
    FeedbackSender(Preferences& preferences, Options options, QObject* parent = nullptr);
    ~FeedbackSender() override;

    bool isSending() const { return m_sending > 0; }
    // Whether a sending service is set up (its address is admissible); without one no report can leave.
    bool isConfigured() const;
    // Sends one report and stores the date on success. Never throws; the outcome is also emitted.
    QCoro::Task<Result> send(FeedbackReport report);
    // The exchange alone (no date stored).
    QCoro::Task<Result> submit(FeedbackReport report);

signals:
    void isSendingChanged(bool sending);
    void finished(const tolvane::FeedbackSender::Result& result);

private:
    Preferences& m_preferences;
    Options m_options;
    QNetworkAccessManager* m_network;
    int m_sending = 0;
};

} // namespace tolvane
