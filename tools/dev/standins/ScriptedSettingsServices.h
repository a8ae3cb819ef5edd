/*
 * Replaces the real settings services with public fields that a caller scripts directly. Getters
 * return the fields; the three setters store the value, log the call and then emit changed(), so a
 * listener already finds both the value and the log up to date. Other requests are only logged and
 * change nothing, so their outcome has to be written into the fields by hand.
 */
#pragma once

#include "settings/ui/SettingsServices.h"

#include <QStringList>

namespace tolvane {

// Settings services that only remember what they are told: for scenes, tests and the scripted shell.
// Every call is recorded in `calls` ("setVolume 0.5", "requestEngineCheck", …).
class ScriptedSettingsServices : public SettingsServices {
    Q_OBJECT
public:
    using SettingsServices::SettingsServices;

    Permissions state;
    bool muted = false;
    double currentVolume = 0.82;
    bool launch = false;
    bool launchFails = false;
    DownloaderEngineStatus engine = DownloaderEngineStatus::ready(QStringLiteral("2025.06.30"), false);
    QStringList calls;

    // Writing to a field emits nothing; call this afterwards so that an open page reads the new
    // values.
    void publish() { emit changed(); }

    Permissions permissions() const override { return state; }
    void refreshAccessibilityStatus() override { calls << QStringLiteral("refreshAccessibilityStatus"); }
    void setUpSensorAccess() override { calls << QStringLiteral("setUpSensorAccess"); }
    void recheckSensorAccess() override { calls << QStringLiteral("recheckSensorAccess"); }
    void openAccessibilitySettings() override { calls << QStringLiteral("openAccessibilitySettings"); }
    void recheckAccessibility() override { calls << QStringLiteral("recheckAccessibility"); }
    bool isMuted() const override { return muted; }
    void setMuted(bool value) override
    {
        muted = value;
        calls << QStringLiteral("setMuted %1").arg(value);
        publish();
    }
    double volume() const override { return currentVolume; }
    void setVolume(double value) override
    {
        currentVolume = value;
        calls << QStringLiteral("setVolume %1").arg(value);
        publish();
    }
    bool launchAtStartup() const override { return launch; }
    void setLaunchAtStartup(bool enabled) override
    {
        // With `launchFails` set, the result is the opposite of the request whatever it was
        // before: asking for true leaves false. The log still records what was asked.
        launch = launchFails ? !enabled : enabled;
        calls << QStringLiteral("setLaunchAtStartup %1").arg(enabled);
        publish();
    }
    DownloaderEngineStatus engineStatus() const override { return engine; }
    void requestEngineCheck() override { calls << QStringLiteral("requestEngineCheck"); }
    void updateEngine() override { calls << QStringLiteral("updateEngine"); }
    void resetEngineOverride() override { calls << QStringLiteral("resetEngineOverride"); }
};

} // namespace tolvane
