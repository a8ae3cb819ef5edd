#pragma once

#include "settings/updater/Updater.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QUuid>

#include <optional>

namespace tolvane {

class JobService;
class Preferences;

// An update failure as a page shows it; every one made is a new value (its own id).
struct FriendlyUpdateError {
    QUuid id = QUuid::createUuid();
    QString title;
    QString message;
    bool showsRevealApplicationsFolderAction = false;
    bool operator==(const FriendlyUpdateError&) const = default;
};

enum class UpdateFailureKind {
    ignorable,
    wrongLocation,
    serverUnreachable,
    feedUnreadable,
    notVerified,
    misconfigured,
    other
};
UpdateFailureKind classifyUpdateError(const QString& domain, qint64 code);
std::optional<FriendlyUpdateError> friendlyUpdateError(UpdateFailureKind kind);

// The application's view of its updater: published state for the pages (status line, found version and notes,
// last check, running check, error), the automatic-updates reminder, the install location and the move into
// the install folder. Made once by the application; the updater's callbacks arrive on the GUI thread.
class SoftwareUpdateManager : public QObject, public UpdaterDelegate {
    Q_OBJECT
public:
    struct Options {
        UpdaterConfig updater;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        bool startUpdater = true; // arm the automatic checks at once
    };
    // The updater's and the move's work off the GUI thread runs as jobs of `jobs`.
    SoftwareUpdateManager(Preferences& preferences, JobService& jobs, Options options, QObject* parent = nullptr);
    ~SoftwareUpdateManager() override;

    Updater& controller() { return *m_updater; }

    std::optional<QDateTime> lastChecked() const { return m_lastChecked; }
    QString statusMessage() const { return m_statusMessage; }
    bool isChecking() const { return m_isChecking; }
    std::optional<QString> availableVersion() const { return m_availableVersion; }
    std::optional<QString> availableReleaseNotes() const { return m_availableReleaseNotes; }
    bool needsToMoveToApplications() const { return m_needsToMove; }
    std::optional<FriendlyUpdateError> friendlyError() const { return m_friendlyError; }
    void setFriendlyError(std::optional<FriendlyUpdateError> error);
    bool shouldShowAutomaticUpdatesReminder() const { return m_showReminder; }
    void setShouldShowAutomaticUpdatesReminder(bool show);

    // Automatic checks and automatic downloads always change together.
    bool automaticUpdates() const;
    void setAutomaticUpdates(bool on);

    void refreshAutomaticUpdatesReminder();
    void dismissAutomaticUpdatesReminder(bool turnOn);
    void checkForUpdatesInBackground();
    void checkForUpdates();

    bool isInstalledInApplicationsFolder() const;
    // Copies the install into the user's install folder off the GUI thread and starts the copy; the running
    // instance quits only once the copy has started. False when it could not (the page then shows the manual
    // steps).
    QCoro::Task<bool> moveToApplicationsFolder();
    QString applicationsFolder() const;
    static QString currentAppVersion();
    bool isUpdaterConfigured() const;

    // Scenes and tests put the published state in place directly.
    struct State {
        std::optional<QDateTime> lastChecked;
        QString statusMessage;
        bool isChecking = false;
        std::optional<QString> availableVersion;
        std::optional<QString> availableReleaseNotes;
        bool needsToMoveToApplications = false;
    };
    void setStateForPreview(const State& state);

    // UpdaterDelegate
    void didFindValidUpdate(const UpdateItem& item) override;
    void didNotFindUpdate() override;
    void didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdaterError>& error) override;
    void didAbort(const UpdaterError& error) override;

signals:
    void changed();

private:
    Preferences& m_preferences;
    JobService& m_jobs;
    Options m_options;
    Updater* m_updater;
    std::optional<QDateTime> m_lastChecked;
    QString m_statusMessage;
    bool m_isChecking = false;
    std::optional<QString> m_availableVersion;
    std::optional<QString> m_availableReleaseNotes;
    bool m_needsToMove = false;
    std::optional<FriendlyUpdateError> m_friendlyError;
    bool m_showReminder = false;
};

} // namespace tolvane
