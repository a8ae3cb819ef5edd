/*
 * Declares the service that turns permission checks into one observable setup state for the
 * interface. Each permission has a status, a flag for whether it applies and a flag for whether it
 * has been checked; the completion flags and the gate are derived from these by updateSetupState.
 * Refresh calls only look at the current state, whereas the setUp calls start installations and
 * return before they end. All properties share the stateChanged signal, so a listener reads again
 * whatever it shows.
 */
#pragma once

#include "system/HelperInstaller.h"
#include "system/PermissionStatus.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QTimer;

namespace tolvane {

class KeyboardLockService;
class Preferences;
class SleepControlService;

// The installer's verdict as a permission status ("version mismatch" offers an update).
PermissionStatus sensorStatusFor(const SensorAccessCheckResult& result);

// The one place that knows Sensor Access (the daemon), lid-closed awake (a logind inhibitor: nothing to
// install) and Accessibility (the session lets Tolvane take and post keys: X11 with XTest). Accessibility
// applies only where the session can offer it; elsewhere it is shown as not available and does not block.
class PermissionSetupService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool sensorSetupInProgress READ sensorSetupInProgress NOTIFY stateChanged)
    Q_PROPERTY(bool lidClosedAwakeSetupInProgress READ lidClosedAwakeSetupInProgress NOTIFY stateChanged)
    Q_PROPERTY(bool hasCompletedInitialSetup READ hasCompletedInitialSetup NOTIFY stateChanged)
    Q_PROPERTY(bool initialSetupComplete READ initialSetupComplete NOTIFY stateChanged)
    Q_PROPERTY(QString setupMessage READ setupMessage NOTIFY stateChanged)
    Q_PROPERTY(bool permissionGateAwaitingConfirmation READ permissionGateAwaitingConfirmation WRITE
                   setPermissionGateAwaitingConfirmation NOTIFY stateChanged)

public:
    // A given value wins over the default: an optional holding false switches the requirement off,
    // while an empty one leaves the choice to the constructor.
    struct Options {
        std::optional<bool> knockHardwareSupported; // knockHardwareSupported() when absent
        std::optional<bool> lidClosedAwakeApplicable; // hasInternalBattery() when absent
        std::optional<bool> accessibilityApplicable; // the keyboard lock's session check when absent
        bool refreshOnCreation = true;
    };
    // The four services are kept as plain pointers and not owned, so they must outlive this
    // object.
    PermissionSetupService(Preferences& preferences, KeyboardLockService& keyboardLock, HelperInstaller& installer,
                           SleepControlService& sleepControl, Options options, QObject* parent = nullptr);
    ~PermissionSetupService() override;

    // These texts also act as markers: updateSetupState and gateStatusMessage compare the current
    // message with them. They must stay different from each other, and a message meant to be shown
    // as it is must not equal one of them.
    static inline const QString introText = QStringLiteral(
        "Tolvane needs these permissions for slap detection and cleaning tools.");
    static inline const QString readyText = QStringLiteral("Permissions are ready.");
    static inline const QString sensorActiveText = QStringLiteral("Sensor Access is active.");
    static inline const QString sensorFailedText = QStringLiteral("Sensor setup did not complete. Try again.");

    PermissionStatus sensorAccessStatus() const { return m_sensorAccessStatus; }
    PermissionStatus accessibilityStatus() const { return m_accessibilityStatus; }
    PermissionStatus lidClosedAwakeSetupStatus() const { return m_lidClosedAwakeSetupStatus; }
    // The setters also mark the permission as checked. Call updateSetupState afterwards; they do
    // not do it themselves.
    void setSensorAccessStatus(PermissionStatus status);
    void setAccessibilityStatus(PermissionStatus status);
    void setLidClosedAwakeSetupStatus(PermissionStatus status);
    // False until the first result arrives, which separates "not checked yet" from "checked and
    // missing" while both read as needed.
    bool sensorAccessResolved() const { return m_sensorAccessResolved; }
    bool accessibilityResolved() const { return m_accessibilityResolved; }
    bool lidClosedAwakeResolved() const { return m_lidClosedAwakeResolved; }

    bool knockHardwareSupported() const { return m_knockHardwareSupported; }
    bool lidClosedAwakeApplicable() const { return m_lidClosedAwakeApplicable; }
    bool accessibilityApplicable() const { return m_accessibilityApplicable; }
    bool sensorSetupInProgress() const { return m_sensorSetupInProgress; }
    bool lidClosedAwakeSetupInProgress() const { return m_lidClosedAwakeSetupInProgress; }
    // True once setup has ever been completed, also in an earlier run; initialSetupComplete tells
    // whether it is complete as of the last updateSetupState.
    bool hasCompletedInitialSetup() const { return m_hasCompletedInitialSetup; }
    bool initialSetupComplete() const { return m_initialSetupComplete; }
    QString setupMessage() const { return m_setupMessage; }
    bool permissionGateAwaitingConfirmation() const { return m_permissionGateAwaitingConfirmation; }
    void setPermissionGateAwaitingConfirmation(bool awaiting);
    bool awaitingAccessibilitySettingsReturn() const { return m_awaitingAccessibilitySettingsReturn; }
    // The service itself only clears this flag. Set it when sending the user to the settings, so
    // that the next activation gets a delayed second check.
    void setAwaitingAccessibilitySettingsReturn(bool awaiting) { m_awaitingAccessibilitySettingsReturn = awaiting; }

    HelperInstaller& installer() { return *m_installer; }
    SleepControlService& sleepControl() { return *m_sleepControl; }
    KeyboardLockService& keyboardLock() { return *m_keyboardLock; }

    bool requiredPermissionsSatisfied() const;
    void updateSetupState();
    QString gateStatusMessage() const;
    // Empty when the sensor needs no action.
    std::optional<QString> sensorActionTitle() const;
    // The Accessibility row's caption where the session cannot offer it.
    static QString accessibilityUnavailableText() { return QStringLiteral("Not available in this session"); }

    // Checks Accessibility at once and queues the other two checks, so their results are not there
    // yet when this returns.
    void refreshAccessibilityStatus();
    QCoro::Task<> refreshSensorAccessStatus();
    // Pass true to recompute the overall state at the end; with false only the status is published
    // and updateSetupState is left to another call.
    QCoro::Task<> refreshLidClosedAwakeStatus(bool runUpdate);
    void setUpSensorAccess();
    // Installs the sensor first, then deals with lid-closed awake; does nothing when neither is
    // needed or a setup is already running.
    void setUpRequiredPermissions();
    // Re-checks Accessibility every 0.75 s until it is in place; a new poll replaces (and stops) the old one.
    void startAccessibilityPolling();
    void cancelAccessibilityPolling();
    bool isAccessibilityPolling() const;
    void handleAppDidBecomeActive();

    static constexpr int accessibilityPollMs = 750;
    // Milliseconds, like the poll interval above.
    static constexpr int settingsReturnRecheckMs = 1200;

signals:
    // May be emitted several times in one step and also without a visible change, so handlers
    // should be cheap and tolerate repeats.
    void stateChanged();

private:
    bool hasKnownMissingPermission() const;
    void markInitialSetupComplete();
    void accessibilityCheck();
    void setSetupMessage(const QString& message);
    void setSensorSetupInProgress(bool inProgress);
    QString sensorStartingText() const;
    QCoro::Task<> runSensorInstallation(std::optional<QString> extraCommand);
    // Defined in the source file, which works as long as only that file uses it; a call from
    // another one would not link.
    template <typename F>
    void defer(F action);

    Options m_options;
    Preferences* m_preferences;
    KeyboardLockService* m_keyboardLock;
    HelperInstaller* m_installer;
    SleepControlService* m_sleepControl;

    // All three start as needed, so nothing counts as granted before a check has said so.
    PermissionStatus m_sensorAccessStatus = PermissionStatus::needed;
    PermissionStatus m_accessibilityStatus = PermissionStatus::needed;
    PermissionStatus m_lidClosedAwakeSetupStatus = PermissionStatus::needed;
    bool m_knockHardwareSupported = false;
    bool m_lidClosedAwakeApplicable = false;
    bool m_accessibilityApplicable = true;
    bool m_sensorSetupInProgress = false;
    // Written directly by setUpRequiredPermissions, without a setter, so each write there needs a
    // stateChanged after it.
    bool m_lidClosedAwakeSetupInProgress = false;
    bool m_hasCompletedInitialSetup = false;
    bool m_initialSetupComplete = false;
    QString m_setupMessage = introText;
    bool m_permissionGateAwaitingConfirmation = false;
    bool m_awaitingAccessibilitySettingsReturn = false;
    bool m_accessibilityResolved = false;
    bool m_sensorAccessResolved = false;
    bool m_lidClosedAwakeResolved = false;
    // Null means that no poll is running; the guarded pointer also becomes null if the timer is
    // destroyed.
    QPointer<QTimer> m_accessibilityPollTimer;
};

} // namespace tolvane
