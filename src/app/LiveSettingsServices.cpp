/*
 * Adapts the application's shared services to the interface the Settings page works with. Calls
 * from the page are passed straight to the permission, sound or download service, and the signals
 * of those services come back as the single signal changed(), which carries no data, so a listener
 * reads the getters again. The open-at-login switch is the exception: its value is read from the
 * preferences, while the change itself is left to a callback given by the owner.
 */
#include "app/LiveSettingsServices.h"

#include "download/engine/DownloadQueueController.h"
#include "download/engine/DownloaderEngineManager.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "reactions/SoundManager.h"
#include "system/HelperInstaller.h"
#include "system/KeyboardLockService.h"
#include "system/PermissionSetupService.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace tolvane {

LiveSettingsServices::LiveSettingsServices(PermissionSetupService& permissions, SoundManager& sound,
                                           DownloadQueueController& downloads, Preferences& preferences,
                                           std::function<void(bool)> setLaunchAtStartup, QObject* parent)
    : SettingsServices(parent), m_permissions(permissions), m_sound(sound), m_downloads(downloads),
      m_preferences(preferences), m_setLaunchAtStartup(std::move(setLaunchAtStartup))
{
    auto relay = [this] { emit changed(); };
    connect(&m_permissions, &PermissionSetupService::stateChanged, this, relay);
    connect(&m_permissions.installer(), &HelperInstaller::isBusyChanged, this, relay);
    connect(&m_sound, &SoundManager::masterVolumeChanged, this, relay);
    connect(&m_sound, &SoundManager::mutedChanged, this, relay);
    connect(&m_downloads.engine(), &DownloaderEngineController::engineStatusChanged, this, relay);
    // Preferences reports each key through one signal; only the login switch is shown through this
    // class, so other keys are dropped.
    connect(&m_preferences, &Preferences::changed, this, [relay](const QString& key) {
        if (key == prefkeys::launchAtStartup)
            relay();
    });
}

// Gathers a snapshot by value, which does not follow later changes; call it again after changed().
SettingsServices::Permissions LiveSettingsServices::permissions() const
{
    Permissions p;
    p.knockHardwareSupported = m_permissions.knockHardwareSupported();
    p.sensorAccessStatus = m_permissions.sensorAccessStatus();
    p.accessibilityStatus = m_permissions.accessibilityStatus();
    p.accessibilityApplicable = m_permissions.accessibilityApplicable();
    p.accessibilitySettingsAvailable = workspace::canOpenSettingsPane(workspace::SettingsPane::keyboardAccess);
    p.sensorSetupInProgress = m_permissions.sensorSetupInProgress();
    p.sensorActionTitle = m_permissions.sensorActionTitle();
    p.setupMessage = m_permissions.setupMessage();
    p.installerBusy = m_permissions.installer().isBusy();
    return p;
}

void LiveSettingsServices::refreshAccessibilityStatus() { m_permissions.refreshAccessibilityStatus(); }

void LiveSettingsServices::setUpSensorAccess() { m_permissions.setUpSensorAccess(); }

void LiveSettingsServices::recheckSensorAccess()
{
    QPointer<PermissionSetupService> permissions(&m_permissions);
    // The service goes in as a parameter and not as a capture, because the coroutine's frame keeps
    // its parameters while captures would end with this local lambda. The QPointer is null if the
    // service is gone when the body runs.
    auto run = [](QPointer<PermissionSetupService> service) -> QCoro::Task<> {
        if (service)
            co_await service->refreshSensorAccessStatus();
    };
    run(permissions);
}

void LiveSettingsServices::applyAccessibility(bool trusted)
{
    m_permissions.setAccessibilityStatus(trusted ? PermissionStatus::active : PermissionStatus::needed);
    // Only a yes ends the wait for the user's return; after a no the flag stays as it was. The
    // setup state is updated last so that it sees the new status.
    if (trusted)
        m_permissions.setAwaitingAccessibilitySettingsReturn(false);
    m_permissions.updateSetupState();
}

void LiveSettingsServices::openAccessibilitySettings()
{
    // There is no settings pane to send the user to: asking again is the whole step.
    applyAccessibility(m_permissions.keyboardLock().requestAccessibilityPermission());
}

void LiveSettingsServices::recheckAccessibility()
{
    applyAccessibility(m_permissions.keyboardLock().refreshAccessibilityPermission());
}

bool LiveSettingsServices::isMuted() const { return m_sound.isMuted(); }

void LiveSettingsServices::setMuted(bool muted) { m_sound.setMuted(muted); }

double LiveSettingsServices::volume() const { return m_sound.masterVolume(); }

void LiveSettingsServices::setVolume(double volume) { m_sound.setMasterVolume(volume); }

bool LiveSettingsServices::launchAtStartup() const
{
    // A missing key counts as off.
    return m_preferences.boolValue(prefkeys::launchAtStartup).value_or(false);
}

void LiveSettingsServices::setLaunchAtStartup(bool enabled)
{
    if (m_setLaunchAtStartup)
        m_setLaunchAtStartup(enabled);
    // Sent whatever the outcome, even with no callback set, so that a switch already moved by the
    // user goes back to the stored value.
    emit changed();
}

DownloaderEngineStatus LiveSettingsServices::engineStatus() const { return m_downloads.engine().engineStatus(); }

void LiveSettingsServices::requestEngineCheck()
{
    // Logged here so that a check asked for by hand can be told from others in the log.
    DownloaderEngineManager::appendLog(u"checkDownloaderEngine: manual check requested"_s);
    m_downloads.engine().refreshEngineStatus();
}

void LiveSettingsServices::updateEngine() { m_downloads.engine().updateDownloaderEngine(); }

void LiveSettingsServices::resetEngineOverride() { m_downloads.engine().resetDownloaderOverride(); }

} // namespace tolvane
