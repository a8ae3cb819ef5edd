#pragma once

#include "system/PermissionStatus.h"

#include <QObject>
#include <QString>

#include <optional>

namespace tolvane {

class SoftwareUpdateManager;

// What the root view, the permission gate and the menu-bar panel read of the permission set-up.
struct PermissionState {
    bool accessibilityResolved = false;
    bool sensorAccessResolved = false;
    bool lidClosedAwakeResolved = false;
    bool knockHardwareSupported = false;
    bool lidClosedAwakeApplicable = false;
    // Whether the session can offer keyboard access at all (X11); elsewhere the item does not block.
    bool accessibilityApplicable = true;
    // Whether the desktop has a settings pane for keyboard access ("Open Settings" is offered only then).
    bool accessibilitySettingsAvailable = false;
    bool requiredPermissionsSatisfied = false;
    bool permissionGateAwaitingConfirmation = false;
    bool hasCompletedInitialSetup = false;
    bool setupInProgress = false;
    bool sensorSetupInProgress = false;
    bool lidClosedAwakeSetupInProgress = false;
    // "Set Up Sensor", "Restore Sensor", "Update Sensor" or their running forms; none while in place.
    std::optional<QString> sensorActionTitle;
    // Whether the Accessibility re-check runs every 0.75 s.
    bool accessibilityPolling = false;
    PermissionStatus accessibilityStatus = PermissionStatus::needed;
    PermissionStatus sensorAccessStatus = PermissionStatus::needed;
    PermissionStatus lidClosedAwakeStatus = PermissionStatus::needed;
    QString gateStatusMessage;
};

// What the first-run flow and the permission gate use of the shared services: the permission set-up and
// the updater. The shell's services extend it; every published change emits changed().
class OnboardingServices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual PermissionState permissions() const = 0;
    // Re-reads Accessibility without asking, then the sensor and the lid-closed rule.
    virtual void refreshAccessibilityStatus() = 0;
    // Sets up every missing required item (the gate's set-up buttons).
    virtual void setUpRequiredPermissions() = 0;
    // The user has seen the gate and goes on: clears the gate's confirmation flag.
    virtual void confirmPermissionGate() = 0;
    // The gate's "Check Again" of the sensor and of the lid-closed rule (the latter updates the set-up state).
    virtual void refreshSensorAccessStatus() = 0;
    virtual void refreshLidClosedAwakeStatus() = 0;
    // "Open Settings": asks for keyboard access, publishes the answer and waits for the user's return.
    virtual void askForAccessibility() = 0;
    // "Check Again": re-reads keyboard access without asking.
    virtual void recheckAccessibility() = 0;
    virtual void setAwaitingAccessibilitySettingsReturn(bool awaiting) = 0;
    virtual void startAccessibilityPolling() = 0;
    virtual void cancelAccessibilityPolling() = 0;

    // The application's updater; none runs no update choice.
    virtual SoftwareUpdateManager* updates() { return nullptr; }

signals:
    void changed();
};

} // namespace tolvane
