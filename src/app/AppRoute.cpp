/*
 * Decides which screen the main window shows, and whether the stored onboarding is recent enough.
 * The route depends on its argument alone, so equal states give equal screens.
 */
#include "app/AppRoute.h"

#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

using namespace Qt::StringLiterals;

namespace tolvane {

AppRootRoute appRootRoute(const AppRouteState& s)
{
    if (!s.onboardingComplete)
        return AppRootRoute::onboarding;
    if (!s.startupValidationFinished)
        return AppRootRoute::startupResolving;
    if (!s.accessibilityResolved)
        return AppRootRoute::startupResolving;
    // Without the hardware, an unresolved sensor status does not hold the start-up screen.
    if (s.knockHardwareSupported && !s.sensorAccessResolved)
        return AppRootRoute::startupResolving;
    if (s.lidClosedAwakeApplicable && !s.lidClosedAwakeResolved)
        return AppRootRoute::startupResolving;
    if (!s.requiredPermissionsSatisfied || s.permissionGateAwaitingConfirmation)
        return AppRootRoute::permissionGate;
    return AppRootRoute::content;
}

bool onboardingComplete(const Preferences& preferences)
{
    // Missing keys count as false and 0; completed with version 1 still gives false, as 1 < 2.
    return preferences.boolValue(prefkeys::onboardingCompleted).value_or(false)
        && preferences.intValue(prefkeys::onboardingFlowVersion).value_or(0) >= currentOnboardingFlowVersion;
}

} // namespace tolvane
