/*
 * Declares the Settings page's view of the shared services: overrides that forward to objects held
 * by reference, plus a callback for the login switch.
 */
#pragma once

#include "settings/ui/SettingsServices.h"

#include <functional>

namespace tolvane {

// Forward declarations are enough because the members are references; the source file includes the
// full types.
class DownloadQueueController;
class PermissionSetupService;
class Preferences;
class SoundManager;

// The Settings page's services backed by the application's shared ones.
class LiveSettingsServices : public SettingsServices {
    Q_OBJECT
public:
    LiveSettingsServices(PermissionSetupService& permissions, SoundManager& sound, DownloadQueueController& downloads,
                         Preferences& preferences, std::function<void(bool)> setLaunchAtStartup,
                         QObject* parent = nullptr);

    Permissions permissions() const override;
    void refreshAccessibilityStatus() override;
    void setUpSensorAccess() override;
    void recheckSensorAccess() override;
    void openAccessibilitySettings() override;
    void recheckAccessibility() override;
    bool isMuted() const override;
    void setMuted(bool muted) override;
    double volume() const override;
    void setVolume(double volume) override;
    bool launchAtStartup() const override;
    void setLaunchAtStartup(bool enabled) override;
    DownloaderEngineStatus engineStatus() const override;
    void requestEngineCheck() override;
    void updateEngine() override;
    void resetEngineOverride() override;

private:
    // Shared end of openAccessibilitySettings() and recheckAccessibility(): stores the answer as a
    // status and updates the setup state.
    void applyAccessibility(bool trusted);

    // Held by reference and not owned, so the four services must outlive this object.
    PermissionSetupService& m_permissions;
    SoundManager& m_sound;
    DownloadQueueController& m_downloads;
    Preferences& m_preferences;
    // May be empty; setLaunchAtStartup() then only emits changed().
    std::function<void(bool)> m_setLaunchAtStartup;
};

} // namespace tolvane
