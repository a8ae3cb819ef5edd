#pragma once

#include "download/engine/DownloadModels.h"
#include "system/PermissionStatus.h"

#include <QObject>
#include <QString>

#include <optional>

namespace tolvane {

// What the Settings page reads and drives besides the update manager: the permission set-up and the sensor
// daemon's installer, the sound engine's volume and mute, the start-at-login switch and the downloader engine.
// The application backs it with its shared services; scenes and tests script it. Every change emits changed().
class SettingsServices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    struct Permissions {
        bool knockHardwareSupported = false;
        PermissionStatus sensorAccessStatus = PermissionStatus::unknown;
        PermissionStatus accessibilityStatus = PermissionStatus::unknown;
        // Whether this session can grant keyboard access at all (X11 with XTest).
        bool accessibilityApplicable = true;
        // Whether the desktop has a settings pane for keyboard access ("Open Settings" is offered only then).
        bool accessibilitySettingsAvailable = false;
        bool sensorSetupInProgress = false;
        std::optional<QString> sensorActionTitle;
        QString setupMessage;
        bool installerBusy = false;
    };
    virtual Permissions permissions() const = 0;
    virtual void refreshAccessibilityStatus() = 0;
    virtual void setUpSensorAccess() = 0;
    virtual void recheckSensorAccess() = 0;
    // "Open Settings": asks for keyboard access again and re-checks; offered only where a settings pane exists.
    virtual void openAccessibilitySettings() = 0;
    virtual void recheckAccessibility() = 0;

    virtual bool isMuted() const = 0;
    virtual void setMuted(bool muted) = 0;
    virtual double volume() const = 0;
    virtual void setVolume(double volume) = 0;

    virtual bool launchAtStartup() const = 0;
    virtual void setLaunchAtStartup(bool enabled) = 0;

    virtual DownloaderEngineStatus engineStatus() const = 0;
    virtual void requestEngineCheck() = 0;
    virtual void updateEngine() = 0;
    virtual void resetEngineOverride() = 0;

signals:
    void changed();
};

// The texts the page shows for the services' states.
QString engineStatusText(const DownloaderEngineStatus& status);
// The volume as a whole percentage, truncated toward zero ("55%").
QString volumePercentText(double volume);

} // namespace tolvane
