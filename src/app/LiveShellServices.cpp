/*
 * Puts the shell's single service interface in front of the application's separate permission,
 * desktop, keyboard lock, power, sound and knock services. Commands are forwarded, state is handed
 * out as snapshots by value, and the services' signals are merged into changed(), after which a
 * listener reads the snapshots again. The knock service is the one with an order to keep: it is
 * fetched on first need, by startKnockService() or setKnockPaused(), and its address is kept from
 * then on. Rechecks of permissions run as coroutines, so their results arrive later through the
 * signals.
 */
#include "app/LiveShellServices.h"

#include "platform/Workspace.h"
#include "reactions/PowerMonitor.h"
#include "reactions/SlapDetectionService.h"
#include "reactions/SoundManager.h"
#include "system/KeyboardLockService.h"
#include "system/MacControlService.h"
#include "system/PermissionSetupService.h"

#include <QPointer>

namespace tolvane {

LiveShellServices::LiveShellServices(Services services, QObject* parent)
    : ShellServices(parent), m_services(std::move(services))
{
    auto relay = [this] { emit changed(); };
    connect(&m_services.permissions, &PermissionSetupService::stateChanged, this, relay);
    MacControlService* mac = &m_services.mac;
    // The list compiles only while these signals share one member pointer type; a signal with
    // other parameters needs its own connect().
    for (auto signal : {&MacControlService::desktopIconsHiddenChanged, &MacControlService::dockAutoHideChanged,
                        &MacControlService::keepAwakeEnabledChanged, &MacControlService::supportChanged,
                        &MacControlService::desktopIconsBusyChanged, &MacControlService::screenCleanActiveChanged})
        connect(mac, signal, this, relay);
    connect(&m_services.keyboardLock, &KeyboardLockService::isLockedChanged, this, relay);
    connect(&m_services.keyboardLock, &KeyboardLockService::hasAccessibilityPermissionChanged, this, relay);
    // The elapsed time is relayed too, so changed() can come repeatedly during a lock; listeners
    // with costly work should compare values first, as ContentView does for the battery switch.
    connect(&m_services.keyboardLock, &KeyboardLockService::elapsedChanged, this, relay);
    connect(&m_services.power, &PowerMonitor::settingsChanged, this, relay);
}

PermissionState LiveShellServices::permissions() const
{
    const PermissionSetupService& p = m_services.permissions;
    PermissionState s;
    s.accessibilityResolved = p.accessibilityResolved();
    s.sensorAccessResolved = p.sensorAccessResolved();
    s.lidClosedAwakeResolved = p.lidClosedAwakeResolved();
    s.knockHardwareSupported = p.knockHardwareSupported();
    s.lidClosedAwakeApplicable = p.lidClosedAwakeApplicable();
    s.accessibilityApplicable = p.accessibilityApplicable();
    // Asked of the workspace and not of the permission service, at each call.
    s.accessibilitySettingsAvailable = workspace::canOpenSettingsPane(workspace::SettingsPane::keyboardAccess);
    s.requiredPermissionsSatisfied = p.requiredPermissionsSatisfied();
    s.permissionGateAwaitingConfirmation = p.permissionGateAwaitingConfirmation();
    s.hasCompletedInitialSetup = p.hasCompletedInitialSetup();
    // True while either setup runs; the two separate flags further down tell which one. With only
    // the sensor setup running, this and sensorSetupInProgress are true and
    // lidClosedAwakeSetupInProgress is false.
    s.setupInProgress = p.sensorSetupInProgress() || p.lidClosedAwakeSetupInProgress();
    s.accessibilityStatus = p.accessibilityStatus();
    s.sensorAccessStatus = p.sensorAccessStatus();
    s.lidClosedAwakeStatus = p.lidClosedAwakeSetupStatus();
    s.gateStatusMessage = p.gateStatusMessage();
    s.sensorSetupInProgress = p.sensorSetupInProgress();
    s.lidClosedAwakeSetupInProgress = p.lidClosedAwakeSetupInProgress();
    s.sensorActionTitle = p.sensorActionTitle();
    s.accessibilityPolling = p.isAccessibilityPolling();
    return s;
}

void LiveShellServices::refreshAccessibilityStatus() { m_services.permissions.refreshAccessibilityStatus(); }

void LiveShellServices::setUpRequiredPermissions() { m_services.permissions.setUpRequiredPermissions(); }

void LiveShellServices::confirmPermissionGate()
{
    // Confirming has no effect while a required permission is still unsatisfied: the gate goes on
    // waiting.
    if (m_services.permissions.requiredPermissionsSatisfied())
        m_services.permissions.setPermissionGateAwaitingConfirmation(false);
}

void LiveShellServices::refreshSensorAccessStatus()
{
    // The QPointer is a parameter so that it lives in the coroutine's frame; a capture would end
    // with this function. If the service is already gone, the coroutine finishes without doing
    // anything.
    auto run = [](QPointer<PermissionSetupService> service) -> QCoro::Task<> {
        if (service)
            co_await service->refreshSensorAccessStatus();
    };
    run(QPointer<PermissionSetupService>(&m_services.permissions));
}

void LiveShellServices::refreshLidClosedAwakeStatus()
{
    // Same pattern as refreshSensorAccessStatus(): the pointer travels as a parameter and is
    // tested before the await.
    auto run = [](QPointer<PermissionSetupService> service) -> QCoro::Task<> {
        if (service)
            co_await service->refreshLidClosedAwakeStatus(true);
    };
    run(QPointer<PermissionSetupService>(&m_services.permissions));
}

namespace {
void applyAccessibilityAnswer(PermissionSetupService& permissions, bool trusted)
{
    permissions.setAccessibilityStatus(trusted ? PermissionStatus::active : PermissionStatus::needed);
    // A yes also ends the wait for the user's return; a no leaves that flag alone, which
    // askForAccessibility() relies on. The setup state is updated last, once status and flag are
    // set.
    if (trusted)
        permissions.setAwaitingAccessibilitySettingsReturn(false);
    permissions.updateSetupState();
}
} // namespace

void LiveShellServices::askForAccessibility()
{
    PermissionSetupService& p = m_services.permissions;
    // The answer is stored at once, then the waiting flag is raised, and the second look below
    // decides. If the request says no and the second look says yes, the status ends as active and
    // the flag is cleared; if both say no, the status is needed and the flag stays raised.
    const bool trusted = p.keyboardLock().requestAccessibilityPermission();
    p.setAccessibilityStatus(trusted ? PermissionStatus::active : PermissionStatus::needed);
    p.updateSetupState();
    p.setAwaitingAccessibilitySettingsReturn(true);
    // There is no settings pane to open: the session either offers keyboard access or it does not, so the
    // step ends with a fresh look at it.
    applyAccessibilityAnswer(p, p.keyboardLock().refreshAccessibilityPermission());
}

void LiveShellServices::recheckAccessibility()
{
    applyAccessibilityAnswer(m_services.permissions,
                             m_services.permissions.keyboardLock().refreshAccessibilityPermission());
}

void LiveShellServices::setAwaitingAccessibilitySettingsReturn(bool awaiting)
{
    m_services.permissions.setAwaitingAccessibilitySettingsReturn(awaiting);
}

void LiveShellServices::startAccessibilityPolling()
{
    m_services.permissions.startAccessibilityPolling();
    // Emitted here because permissions() reports whether polling runs, and listeners should see
    // the new value at once.
    emit changed();
}

void LiveShellServices::cancelAccessibilityPolling()
{
    m_services.permissions.cancelAccessibilityPolling();
    // As at the start of polling, listeners are told to read accessibilityPolling again.
    emit changed();
}

void LiveShellServices::startKnockService()
{
    // The service is fetched by a call, made only the first time; later calls find the pointer set
    // and do nothing.
    if (!m_knock)
        m_knock = &m_services.knock();
}

void LiveShellServices::setKnockPaused(bool paused)
{
    // Makes sure m_knock is set before it is used, so a pause may be asked for before the service
    // was started.
    startKnockService();
    m_knock->setPaused(paused);
}

void LiveShellServices::playSlapSound(const QString& path) { m_services.sound.playSlapSound(path); }

bool LiveShellServices::chargeReactionsEnabled() const { return m_services.power.chargeReactionsEnabled(); }

void LiveShellServices::setChargeReactionsEnabled(bool enabled) { m_services.power.setChargeReactionsEnabled(enabled); }

MacControlsState LiveShellServices::macControls() const
{
    // The fields are copied out by value, so the returned state stays as it was when the service
    // changes.
    const MacControlService& m = m_services.mac;
    return {.keepAwakeEnabled = m.keepAwakeEnabled(),
            .desktopIconsHidden = m.desktopIconsHidden(),
            .desktopIconsSupported = m.desktopIconsSupported(),
            .desktopIconsBusy = m.desktopIconsBusy(),
            .dockAutoHide = m.dockAutoHide(),
            .screenCleanActive = m.screenCleanActive(),
            .dockName = m.dockName()};
}

void LiveShellServices::refreshMacControls() { m_services.mac.refresh(); }

void LiveShellServices::setKeepAwake(bool enabled) { m_services.mac.setKeepAwake(enabled); }

void LiveShellServices::setDesktopIconsHidden(bool hidden) { m_services.mac.setDesktopIconsHidden(hidden); }

void LiveShellServices::setDockAutoHide(bool enabled) { m_services.mac.setDockAutoHide(enabled); }

void LiveShellServices::startScreenClean() { m_services.mac.startScreenClean(); }

void LiveShellServices::stopScreenClean() { m_services.mac.stopScreenClean(); }

KeyboardLockState LiveShellServices::keyboardLock() const
{
    const KeyboardLockService& k = m_services.keyboardLock;
    return {.isLocked = k.isLocked(),
            .hasAccessibilityPermission = k.hasAccessibilityPermission(),
            .remainingAutoUnlockSeconds = k.remainingAutoUnlockSeconds()};
}

void LiveShellServices::lockKeyboard() { m_services.keyboardLock.lock(); }

// The reason given marks this as an unlock asked for by the user and not one by the timer.
void LiveShellServices::unlockKeyboard() { m_services.keyboardLock.unlock(KeyboardLockService::UnlockReason::manual); }

// Passes on the request alone and drops the answer, unlike askForAccessibility(), which also
// records it in the setup state. A change of permission still reaches listeners through the
// relayed signal.
void LiveShellServices::requestAccessibilityPermission() { m_services.keyboardLock.requestAccessibilityPermission(); }

PageServices LiveShellServices::pageServices()
{
    // The first six are addresses of the services themselves and so are not null; the others are
    // handed on just as they are held. A page built from these pointers must not outlive the
    // services.
    return {.permissions = &m_services.permissions,
            .mac = &m_services.mac,
            .keyboardLock = &m_services.keyboardLock,
            .sleepControl = &m_services.sleepControl,
            .power = &m_services.power,
            .sound = &m_services.sound,
            .downloads = m_services.downloads,
            .screenshotDesktop = m_services.screenshotDesktop,
            .imageHistory = m_services.imageHistory,
            .pdfHistory = m_services.pdfHistory,
            .jobs = m_services.jobs,
            .thumbnails = m_services.thumbnails,
            .updates = m_services.updates,
            .feedback = m_services.feedback};
}

} // namespace tolvane
