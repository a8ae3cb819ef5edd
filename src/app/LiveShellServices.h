/*
 * Declares the ShellServices implementation that the shell talks to and the bundle of services it
 * is built from. The bundle is stored whole in m_services. The update and what's-new accessors
 * read straight from it, while the other overrides are only declared here. Reference members must
 * be supplied at construction, pointer members may stay null, and the knock and download services
 * come as functions to call rather than as objects. Because the bundle holds references and raw
 * pointers, the services behind them must outlive this object.
 */
#pragma once

#include "app/ShellServices.h"
#include "reactions/ScreenshotShortcutService.h"

#include <functional>

namespace tolvane {

class DazurAdazoHistoryStore;
class DownloadQueueController;
class FMWThumbnailRenderer;
class FeedbackSender;
class KeyboardLockService;
class MacControlService;
class JobService;
class PermissionSetupService;
class PowerMonitor;
class Preferences;
class SleepControlService;
class SlapDetectionService;
class SoundManager;
class SoftwareUpdateManager;
class VaraVadidEdodHistoryStore;
class WhatsNewManager;

// The shell's view of the application's shared services, all handed in. The knock service is made on
// first use, by the main window's content.
class LiveShellServices : public ShellServices {
    Q_OBJECT
public:
    // The references have no default, so leaving one out does not compile. They also make the
    // struct impossible to assign, so a bundle cannot be swapped for another after construction.
    struct Services {
        Preferences& preferences;
        PermissionSetupService& permissions;
        MacControlService& mac;
        KeyboardLockService& keyboardLock;
        SleepControlService& sleepControl;
        PowerMonitor& power;
        SoundManager& sound;
        // Holding a function instead of a reference lets the service be made when it is first
        // asked for. Calling an empty std::function throws std::bad_function_call, so check or set
        // it before use.
        std::function<SlapDetectionService&()> knock;
        // The Download Videos queue (its page and the Settings engine rows).
        std::function<DownloadQueueController&()> downloads;
        ScreenshotDesktop screenshotDesktop = ScreenshotDesktop::classic;
        // From here on a null pointer means that the service was not supplied, so code that uses
        // one has to test it first.
        DazurAdazoHistoryStore* imageHistory = nullptr;
        VaraVadidEdodHistoryStore* pdfHistory = nullptr;
        JobService* jobs = nullptr;
        FMWThumbnailRenderer* thumbnails = nullptr;
        SoftwareUpdateManager* updates = nullptr;
        WhatsNewManager* whatsNew = nullptr;
        FeedbackSender* feedback = nullptr;
    };
    explicit LiveShellServices(Services services, QObject* parent = nullptr);

    PermissionState permissions() const override;
    void refreshAccessibilityStatus() override;
    void setUpRequiredPermissions() override;
    void confirmPermissionGate() override;
    void refreshSensorAccessStatus() override;
    void refreshLidClosedAwakeStatus() override;
    void askForAccessibility() override;
    void recheckAccessibility() override;
    void setAwaitingAccessibilitySettingsReturn(bool awaiting) override;
    void startAccessibilityPolling() override;
    void cancelAccessibilityPolling() override;

    void startKnockService() override;
    void setKnockPaused(bool paused) override;
    void playSlapSound(const QString& path) override;

    bool chargeReactionsEnabled() const override;
    void setChargeReactionsEnabled(bool enabled) override;

    MacControlsState macControls() const override;
    void refreshMacControls() override;
    void setKeepAwake(bool enabled) override;
    void setDesktopIconsHidden(bool hidden) override;
    void setDockAutoHide(bool enabled) override;
    void startScreenClean() override;
    void stopScreenClean() override;

    KeyboardLockState keyboardLock() const override;
    void lockKeyboard() override;
    void unlockKeyboard() override;
    void requestAccessibilityPermission() override;

    PageServices pageServices() override;
    // Null when the bundle named no update manager, so the caller has to check. The same holds for
    // whatsNew() below.
    SoftwareUpdateManager* updates() override { return m_services.updates; }
    WhatsNewManager* whatsNew() override { return m_services.whatsNew; }

private:
    Services m_services;
    // Null at construction, so code that reads it has to allow for the knock service not being
    // there yet.
    SlapDetectionService* m_knock = nullptr;
};

} // namespace tolvane
