/*
 * Keeps the setup state for three permissions: the sensor daemon, lid-closed awake and
 * Accessibility. Checks and installations end in one status setter per permission, and
 * updateSetupState then derives the completion flags, the gate and the message from the three
 * statuses. Signals from the installer and the keyboard lock are handled one event-loop turn
 * later, while coroutines await the installer and the sleep control and re-check that the service
 * still exists after each wait. Setters publish a status but do not recompute the overall state,
 * so a sequence of them must be followed by updateSetupState.
 */
#include "system/PermissionSetupService.h"

#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/linux/HardwareProbe.h"
#include "system/KeyboardLockService.h"
#include "system/KnockHardware.h"
#include "system/SleepControlService.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace tolvane {
// The switch has no default label, so a compiler can warn when a new kind is left unhandled; the
// last return covers a value outside the enumeration. For needsRepair the reason text decides:
// "Helper Version Mismatch" gives updateAvailable because case is ignored, while other reasons
// give needsRepair.
PermissionStatus sensorStatusFor(const SensorAccessCheckResult& result)
{
    switch (result.kind) {
    case SensorAccessCheckResult::Kind::active:
        return PermissionStatus::active;
    case SensorAccessCheckResult::Kind::needsSetup:
        return PermissionStatus::needed;
    case SensorAccessCheckResult::Kind::needsRepair:
        return result.reason.contains(u"version mismatch"_s, Qt::CaseInsensitive) ? PermissionStatus::updateAvailable
                                                                                  : PermissionStatus::needsRepair;
    }
    return PermissionStatus::needed;
}

PermissionSetupService::PermissionSetupService(Preferences& preferences, KeyboardLockService& keyboardLock,
                                               HelperInstaller& installer, SleepControlService& sleepControl,
                                               Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_preferences(&preferences), m_keyboardLock(&keyboardLock),
      m_installer(&installer), m_sleepControl(&sleepControl)
{
    m_hasCompletedInitialSetup = m_preferences->boolValue(prefkeys::permissionsInitialSetupComplete).value_or(false);
    m_knockHardwareSupported = m_options.knockHardwareSupported.value_or(knockHardwareSupported());
    m_lidClosedAwakeApplicable = m_options.lidClosedAwakeApplicable.value_or(hardware::hasInternalBattery());
    // Decided once here and never changed afterwards. value_or evaluates its argument in any case,
    // so the permission is refreshed even when the option is given. The change signal is connected
    // further down, so this first call cannot trigger that handler.
    m_accessibilityApplicable = m_options.accessibilityApplicable.value_or(
        m_keyboardLock->refreshAccessibilityPermission());

    // Reactions wait one turn of the event loop, so they see the state after the change has settled.
    connect(m_installer, &HelperInstaller::sensorAccessStatusChanged, this, [this] {
        defer([this] {
            // Reads the verdict when the deferred call runs, not when the signal came, so several
            // quick changes all end at the newest one.
            setSensorAccessStatus(sensorStatusFor(m_installer->sensorAccessStatus()));
            updateSetupState();
        });
    });
    connect(m_installer, &HelperInstaller::isBusyChanged, this, [this](bool busy) {
        defer([this, busy] {
            setSensorSetupInProgress(busy);
            updateSetupState();
        });
    });
    connect(m_installer, &HelperInstaller::statusMessageChanged, this, [this](const QString& message) {
        defer([this, message] {
            // An empty text from the installer is ignored, so the last real message stays visible.
            if (!message.isEmpty())
                setSetupMessage(message);
        });
    });
    connect(m_keyboardLock, &KeyboardLockService::hasAccessibilityPermissionChanged, this, [this](bool granted) {
        defer([this, granted] {
            setAccessibilityStatus(granted ? PermissionStatus::active : PermissionStatus::needed);
            // Once access is granted there is nothing left to wait for, and a pending re-check in
            // handleAppDidBecomeActive returns early.
            if (granted)
                m_awaitingAccessibilitySettingsReturn = false;
            updateSetupState();
        });
    });
    // The cast gives null under a plain QCoreApplication; the service then works without the
    // re-check on activation.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                handleAppDidBecomeActive();
        });
    // Deferred so that the creator can connect to stateChanged before the first results are
    // published.
    if (m_options.refreshOnCreation)
        defer([this] { refreshAccessibilityStatus(); });
}

PermissionSetupService::~PermissionSetupService() = default;

// Runs the action from the event loop with this object as context: if the service is destroyed
// first, Qt drops the call, which is why the lambdas may capture a bare this.
template <typename F>
void PermissionSetupService::defer(F action)
{
    QTimer::singleShot(0, this, std::move(action));
}

// Emits even when the status is unchanged, because the first result also turns the resolved flag
// on: a checked "needed" means something else than the initial "needed". The other two status
// setters work the same way.
void PermissionSetupService::setSensorAccessStatus(PermissionStatus status)
{
    m_sensorAccessStatus = status;
    m_sensorAccessResolved = true;
    emit stateChanged();
}

void PermissionSetupService::setAccessibilityStatus(PermissionStatus status)
{
    m_accessibilityStatus = status;
    m_accessibilityResolved = true;
    emit stateChanged();
}

void PermissionSetupService::setLidClosedAwakeSetupStatus(PermissionStatus status)
{
    m_lidClosedAwakeSetupStatus = status;
    m_lidClosedAwakeResolved = true;
    emit stateChanged();
}

// The only way to lower the gate: updateSetupState raises it but never clears it, even once the
// permissions are complete.
void PermissionSetupService::setPermissionGateAwaitingConfirmation(bool awaiting)
{
    if (m_permissionGateAwaitingConfirmation == awaiting)
        return;
    m_permissionGateAwaitingConfirmation = awaiting;
    emit stateChanged();
}

void PermissionSetupService::setSetupMessage(const QString& message)
{
    if (m_setupMessage == message)
        return;
    m_setupMessage = message;
    emit stateChanged();
}

void PermissionSetupService::setSensorSetupInProgress(bool inProgress)
{
    if (m_sensorSetupInProgress == inProgress)
        return;
    m_sensorSetupInProgress = inProgress;
    emit stateChanged();
}

// A permission that does not apply counts as satisfied. With no sensor hardware, no lid
// requirement and Accessibility not applicable the result is true, whatever the three statuses
// say.
bool PermissionSetupService::requiredPermissionsSatisfied() const
{
    if (m_knockHardwareSupported && !isSatisfied(m_sensorAccessStatus))
        return false;
    if (m_lidClosedAwakeApplicable && !isSatisfied(m_lidClosedAwakeSetupStatus))
        return false;
    return !m_accessibilityApplicable || isSatisfied(m_accessibilityStatus);
}

// Stricter than the negation of requiredPermissionsSatisfied: a status counts as missing only
// after it has been checked. Right after construction all three are "needed" but unresolved, so
// this is false and the gate does not appear before a check has finished.
bool PermissionSetupService::hasKnownMissingPermission() const
{
    return (m_accessibilityApplicable && m_accessibilityResolved && !isSatisfied(m_accessibilityStatus))
        || (m_knockHardwareSupported && m_sensorAccessResolved && !isSatisfied(m_sensorAccessStatus))
        || (m_lidClosedAwakeApplicable && m_lidClosedAwakeResolved && !isSatisfied(m_lidClosedAwakeSetupStatus));
}

// The stored preference is written once and stays true if a permission is lost later;
// m_initialSetupComplete follows the present state and is reset by updateSetupState.
void PermissionSetupService::markInitialSetupComplete()
{
    if (!m_hasCompletedInitialSetup) {
        m_preferences->setBool(prefkeys::permissionsInitialSetupComplete, true);
        m_hasCompletedInitialSetup = true;
    }
    m_initialSetupComplete = true;
    emit stateChanged();
}

// Derives everything that depends on more than one permission. Call it after the status setters,
// once the statuses of that step are in place, or the completion flag and message lag behind them.
void PermissionSetupService::updateSetupState()
{
    if (requiredPermissionsSatisfied()) {
        markInitialSetupComplete();
        setSetupMessage(readyText);
        return;
    }
    m_initialSetupComplete = false;
    if (hasKnownMissingPermission())
        m_permissionGateAwaitingConfirmation = true;
    // Takes back a "ready" text that no longer holds, but keeps others, such as a failure text.
    // The field is written directly because the emit below announces this change and the gate
    // together.
    if (m_setupMessage == readyText)
        m_setupMessage = introText;
    emit stateChanged();
}

// The intro and "Sensor Access is active." say nothing about what still blocks the gate, so a
// general request replaces them. Progress and failure texts pass through unchanged.
QString PermissionSetupService::gateStatusMessage() const
{
    if (requiredPermissionsSatisfied())
        return u"Required permissions are complete."_s;
    if (m_setupMessage == introText || m_setupMessage == sensorActiveText)
        return u"Complete the required permissions to continue."_s;
    return m_setupMessage;
}

// No value means no action to offer. The status picks the verb and the busy flag its form:
// updateAvailable gives "Update Sensor" when idle and "Updating..." during a run.
std::optional<QString> PermissionSetupService::sensorActionTitle() const
{
    if (isSatisfied(m_sensorAccessStatus))
        return std::nullopt;
    const bool update = m_sensorAccessStatus == PermissionStatus::updateAvailable;
    const bool repair = m_sensorAccessStatus == PermissionStatus::needsRepair;
    if (m_sensorSetupInProgress)
        return update ? u"Updating..."_s : repair ? u"Restoring..."_s : u"Setting up..."_s;
    return update ? u"Update Sensor"_s : repair ? u"Restore Sensor"_s : u"Set Up Sensor"_s;
}

QString PermissionSetupService::sensorStartingText() const
{
    if (m_sensorAccessStatus == PermissionStatus::updateAvailable)
        return u"Updating Sensor..."_s;
    if (m_sensorAccessStatus == PermissionStatus::needsRepair)
        return u"Restoring Sensor..."_s;
    return u"Setting up Sensor..."_s;
}

// Leaves updateSetupState to the caller; in refreshAccessibilityStatus the deferred sensor refresh
// does it.
void PermissionSetupService::accessibilityCheck()
{
    const bool granted = m_keyboardLock->refreshAccessibilityPermission();
    setAccessibilityStatus(granted ? PermissionStatus::active : PermissionStatus::needed);
    if (granted)
        m_awaitingAccessibilitySettingsReturn = false;
}

void PermissionSetupService::refreshAccessibilityStatus()
{
    accessibilityCheck();
    // The returned task is dropped on purpose: a QCoro task starts at once and keeps running
    // without its handle.
    defer([this] { refreshSensorAccessStatus(); });
    defer([this] { refreshLidClosedAwakeStatus(false); });
}

// Has no co_await, so it finishes before returning to the caller. The busy state is published both
// before and after refreshStatus, since the refresh may change it.
QCoro::Task<> PermissionSetupService::refreshSensorAccessStatus()
{
    setSensorSetupInProgress(m_installer->isBusy());
    m_installer->refreshStatus();
    setSensorAccessStatus(sensorStatusFor(m_installer->sensorAccessStatus()));
    setSensorSetupInProgress(m_installer->isBusy());
    // Only the "active" text is withdrawn when the sensor is no longer active; a failure or
    // installer message survives the refresh. updateSetupState may still replace the text with the
    // "ready" one.
    if (m_installer->sensorAccessStatus().kind == SensorAccessCheckResult::Kind::active)
        setSetupMessage(sensorActiveText);
    else if (m_setupMessage == sensorActiveText)
        setSetupMessage(introText);
    updateSetupState();
    co_return;
}

QCoro::Task<> PermissionSetupService::refreshLidClosedAwakeStatus(bool runUpdate)
{
    if (!m_lidClosedAwakeApplicable)
        co_return;
    // The service can be destroyed while the coroutine is suspended. The guarded pointer turns
    // null then, and it must be tested after every co_await before a member is touched.
    QPointer<PermissionSetupService> self(this);
    const std::optional<bool> state = co_await m_sleepControl->readSleepDisabled();
    if (!self)
        co_return;
    // No value means the state could not be read, which counts as "needed". A value of false is a
    // successful read and goes on to the trial below.
    if (!state) {
        setLidClosedAwakeSetupStatus(PermissionStatus::needed);
    } else {
        // Applying the current state again proves the switch works without changing it.
        const PowerCommandOutcome outcome = co_await m_sleepControl->applyDisableSleep(*state);
        if (!self)
            co_return;
        setLidClosedAwakeSetupStatus(outcome.kind == PowerCommandOutcome::Kind::succeeded ? PermissionStatus::active
                                                                                          : PermissionStatus::needed);
    }
    if (runUpdate)
        updateSetupState();
}

// Publishes the sensor's result but does not call updateSetupState, so that
// setUpRequiredPermissions can settle lid-closed awake first and recompute once.
QCoro::Task<> PermissionSetupService::runSensorInstallation(std::optional<QString> extraCommand)
{
    QPointer<PermissionSetupService> self(this);
    const bool ok = co_await m_installer->installAndWait(extraCommand);
    if (!self)
        co_return;
    setSensorSetupInProgress(m_installer->isBusy());
    if (ok) {
        setSensorAccessStatus(PermissionStatus::active);
        setSetupMessage(sensorActiveText);
    } else {
        // After a failed run the installer's own verdict decides between needed, repair and
        // update, so the action title offers the fitting next step.
        setSensorAccessStatus(sensorStatusFor(m_installer->sensorAccessStatus()));
        setSetupMessage(sensorFailedText);
    }
}

void PermissionSetupService::setUpSensorAccess()
{
    if (!m_knockHardwareSupported || m_sensorSetupInProgress)
        return;
    // Raised before the installation starts, so a second call made meanwhile returns at the check
    // above.
    setSensorSetupInProgress(true);
    setSetupMessage(sensorStartingText());
    QPointer<PermissionSetupService> self(this);
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine frame,
    // whereas captures would die with the temporary lambda at the end of this statement.
    [](QPointer<PermissionSetupService> service) -> QCoro::Task<> {
        co_await service->runSensorInstallation(std::nullopt);
        if (service)
            service->updateSetupState();
    }(self);
}

void PermissionSetupService::setUpRequiredPermissions()
{
    const bool sensorNeeded = m_knockHardwareSupported && !isSatisfied(m_sensorAccessStatus);
    const bool ruleNeeded = m_lidClosedAwakeApplicable && !isSatisfied(m_lidClosedAwakeSetupStatus);
    if (!sensorNeeded && !ruleNeeded)
        return;
    // One running setup blocks both, so two installations never overlap from here.
    if (m_sensorSetupInProgress || m_lidClosedAwakeSetupInProgress)
        return;
    if (sensorNeeded) {
        setSensorSetupInProgress(true);
        setSetupMessage(sensorStartingText());
    }
    if (ruleNeeded) {
        m_lidClosedAwakeSetupInProgress = true;
        emit stateChanged();
    }
    QPointer<PermissionSetupService> self(this);
    [](QPointer<PermissionSetupService> service, bool sensor, bool rule) -> QCoro::Task<> {
        if (sensor) {
            // Lid-closed awake needs nothing installed (logind), so the daemon's run carries no extra command.
            co_await service->runSensorInstallation(std::nullopt);
            if (!service)
                co_return;
            // The lid-closed check waits for the sensor run to end. It is called with false
            // because updateSetupState follows below, when both results are known.
            if (rule) {
                service->m_lidClosedAwakeSetupInProgress = false;
                co_await service->refreshLidClosedAwakeStatus(false);
                if (!service)
                    co_return;
            }
            service->updateSetupState();
            co_return;
        }
        // Reached only when the sensor needs nothing, so the early return above guarantees that
        // the rule is needed here.
        const bool ok = co_await service->m_sleepControl->installSudoersRule();
        if (!service)
            co_return;
        service->m_lidClosedAwakeSetupInProgress = false;
        service->setLidClosedAwakeSetupStatus(ok ? PermissionStatus::active : PermissionStatus::needed);
        service->updateSetupState();
    }(self, sensorNeeded, ruleNeeded);
}

void PermissionSetupService::handleAppDidBecomeActive()
{
    accessibilityCheck();
    updateSetupState();
    if (!m_awaitingAccessibilitySettingsReturn)
        return;
    if (isSatisfied(m_accessibilityStatus)) {
        m_awaitingAccessibilitySettingsReturn = false;
        return;
    }
    // One more look 1.2 s later, for access that shows up only after the window is active again.
    // The flag is then cleared whatever the result; if several activations queued a re-check, the
    // first to run makes the rest return.
    QTimer::singleShot(settingsReturnRecheckMs, this, [this] {
        if (!m_awaitingAccessibilitySettingsReturn)
            return;
        accessibilityCheck();
        updateSetupState();
        m_awaitingAccessibilitySettingsReturn = false;
    });
}

void PermissionSetupService::startAccessibilityPolling()
{
    cancelAccessibilityPolling(); // a second poll replaces the first instead of running beside it
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(accessibilityPollMs);
    m_accessibilityPollTimer = timer;
    connect(timer, &QTimer::timeout, this, [this, timer] {
        // deleteLater, because the timer is still emitting its signal here.
        timer->deleteLater();
        // A timer that was replaced or cancelled must not check or start another round.
        if (m_accessibilityPollTimer != timer)
            return;
        m_accessibilityPollTimer = nullptr;
        accessibilityCheck();
        updateSetupState();
        // Each round uses a new single-shot timer, so the 750 ms count starts after the check has
        // ended. Polling stops when access is there, or after one round where Accessibility does
        // not apply.
        if (!isSatisfied(m_accessibilityStatus) && m_accessibilityApplicable)
            startAccessibilityPolling();
    });
    timer->start();
}

void PermissionSetupService::cancelAccessibilityPolling()
{
    if (m_accessibilityPollTimer) {
        m_accessibilityPollTimer->stop();
        m_accessibilityPollTimer->deleteLater();
    }
    // Cleared by hand because deleteLater keeps the object alive until the event loop runs, and
    // isAccessibilityPolling would report true until then.
    m_accessibilityPollTimer = nullptr;
}

bool PermissionSetupService::isAccessibilityPolling() const { return m_accessibilityPollTimer != nullptr; }

} // namespace tolvane
