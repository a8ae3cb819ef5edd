#pragma once

namespace tolvane {

class Preferences;

// What the main window shows, decided afresh from the current state every time it changes.
enum class AppRootRoute { onboarding, startupResolving, permissionGate, content };

struct AppRouteState {
    bool onboardingComplete = false;
    bool startupValidationFinished = false;
    bool accessibilityResolved = false;
    bool knockHardwareSupported = false;
    bool sensorAccessResolved = false;
    bool lidClosedAwakeApplicable = false;
    bool lidClosedAwakeResolved = false;
    bool requiredPermissionsSatisfied = false;
    bool permissionGateAwaitingConfirmation = false;
};

// The first rule that applies decides: onboarding first, then the start-up screen until every status
// that applies has been determined once, then the permission gate, then the content.
AppRootRoute appRootRoute(const AppRouteState& state);

// Onboarding is complete when "tolvane.onboarding.completed" is true and
// "tolvane.onboarding.flowVersion" is at least 2.
bool onboardingComplete(const Preferences& preferences);
inline constexpr int currentOnboardingFlowVersion = 2;

} // namespace tolvane
