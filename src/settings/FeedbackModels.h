#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace tolvane {

class Preferences;

// A report's vocabulary. Each raw value is the text shown in the form and the value sent to the service.
enum class FeedbackSeverity { low, medium, high, appUnusable };
enum class FeedbackSectionGroup { coreApp, funReactions, utilities, other };
enum class FeedbackSection {
    generalApp,
    home,
    onboarding,
    settings,
    appUpdates,
    permissions,
    accessibility,
    knockTheMac,
    soundReactions,
    batteryReactions,
    customAudio,
    playSound,
    didoduzeViriruro,
    varaVadidEdod,
    dazurAdazo,
    keyboardLock,
    screenClean,
    darkModeToggle,
    hideDesktopIcons,
    keepAwake,
    emptyTrash,
    ejectDisks,
    hideDock,
    crash,
    uiProblem,
    performance,
    other,
};
enum class FeedbackProblemType {
    notWorking,
    crashed,
    downloadFailed,
    fileExportFailed,
    wrongOutput,
    uiLooksBroken,
    featureConfusing,
    permissionIssue,
    suggestion,
    compliment,
    other,
};

QString toRaw(FeedbackSeverity value);
QString toRaw(FeedbackSectionGroup value);
QString toRaw(FeedbackSection value);
QString toRaw(FeedbackProblemType value);
std::optional<FeedbackSeverity> feedbackSeverityFromRaw(const QString& raw);
std::optional<FeedbackSectionGroup> feedbackSectionGroupFromRaw(const QString& raw);
std::optional<FeedbackSection> feedbackSectionFromRaw(const QString& raw);
std::optional<FeedbackProblemType> feedbackProblemTypeFromRaw(const QString& raw);

// Every case, in declaration order.
QList<FeedbackSeverity> allFeedbackSeverities();
QList<FeedbackSectionGroup> allFeedbackSectionGroups();
QList<FeedbackSection> allFeedbackSections();
QList<FeedbackProblemType> allFeedbackProblemTypes();
FeedbackSectionGroup groupOf(FeedbackSection section);
// The sections of one group, in declaration order.
QList<FeedbackSection> sectionsOf(FeedbackSectionGroup group);

// One screenshot ready to send.
struct FeedbackImageAttachment {
    QUuid id = QUuid::createUuid();
    QString filename;
    QString mimeType;
    QByteArray data;
    QImage thumbnail; // shown in the form, never sent
};

// How a submission ended when it did not succeed; `message()` is the sentence the page shows.
struct FeedbackSubmissionError {
    enum class Kind { rateLimited, validation, server, invalidResponse, network, timeout };
    Kind kind = Kind::invalidResponse;
    QString text; // rateLimited, validation and server only

    static FeedbackSubmissionError of(Kind kind);
    static FeedbackSubmissionError validation(const QString& message) { return {Kind::validation, message}; }
    QString message() const;
    // The case's name ("invalidResponse"), for the copied error report.
    QString caseName() const;
    bool operator==(const FeedbackSubmissionError&) const = default;

    static inline const QString rateLimitedText = QStringLiteral("You can send another report in 20 minutes.");
    static inline const QString fallbackText = QStringLiteral("Feedback failed. Copy error report.");
    static inline const QString serverText = QStringLiteral("Could not send feedback right now. Try again later.");
};

// The accepted screenshot extensions (compared in lower case).
const QSet<QString>& feedbackImageExtensions();
bool isFeedbackImageFile(const QString& path);

// The pause between two reports, from "tolvane.feedback.lastSentAt".
inline constexpr qint64 feedbackCooldownSeconds = 1200;
std::optional<QDateTime> lastFeedbackSentAt(const Preferences& preferences);
bool isFeedbackCoolingDown(const Preferences& preferences, const QDateTime& now = QDateTime::currentDateTimeUtc());
int feedbackCooldownMinutesRemaining(const Preferences& preferences,
                                     const QDateTime& now = QDateTime::currentDateTimeUtc());

// The version texts a report carries ("unknown" when empty) and the machine's model.
QString appShortVersionString();
QString appBuildVersionString();
QString hardwareModelIdentifier();

} // namespace tolvane
