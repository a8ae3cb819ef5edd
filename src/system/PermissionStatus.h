#pragma once

#include <QString>

#include <optional>

namespace tolvane {

// The state of one permission or set-up step, in this order; the first two count as satisfied.
enum class PermissionStatus { active, granted, needed, needsRepair, updateAvailable, unknown };

bool isSatisfied(PermissionStatus status);
// The case name ("needsRepair"), for logs and probes.
const char* toRaw(PermissionStatus status);
// What the permission lists show: "Active", "Granted", "Needs setup", "Needs attention", "Update available",
// "Unknown".
QString permissionStatusText(PermissionStatus status);
// What the sensor's card shows: "Active", "Update available", "Needs attention", else "Needs setup".
QString sensorStatusText(PermissionStatus status);

// What one permission card says, wherever it is shown: the first run's permission gate and Settings show the same
// facts, each in its own card, with a description of its own where the two places word the purpose differently.
struct PermissionCardFacts {
    QString icon;
    QString title;
    QString description;
    QString status;
    bool isReady = false;
    bool isInfo = false; // informs only: no buttons, the muted tint, never blocks
    std::optional<QString> primaryTitle; // none: no set-up button
    bool primaryDisabled = false;
    QString secondaryTitle; // empty on an informing card
    bool operator==(const PermissionCardFacts&) const = default;
};
enum class PermissionCardPlace { setupGate, settings };

// Sensor Access: informing where the computer has no knock sensor.
PermissionCardFacts sensorAccessCard(PermissionCardPlace place, bool knockHardwareSupported, PermissionStatus status,
                                     const std::optional<QString>& actionTitle, bool setupInProgress);
// Accessibility (keyboard access for Screen Clean and Keyboard Lock): informing where the session cannot offer it;
// "Open Settings" only where the desktop has such a pane.
PermissionCardFacts accessibilityCard(PermissionCardPlace place, bool applicable, PermissionStatus status,
                                      bool settingsAvailable);

} // namespace tolvane
