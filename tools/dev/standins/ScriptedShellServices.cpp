#include "standins/ScriptedShellServices.h"

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {
QString onOff(bool value) { return value ? u"true"_s : u"false"_s; }
} // namespace

void ScriptedShellServices::confirmPermissionGate()
{
    calls << u"confirmPermissionGate"_s;
    permissionState.permissionGateAwaitingConfirmation = false;
    emit changed();
}

void ScriptedShellServices::setAwaitingAccessibilitySettingsReturn(bool awaiting)
{
    calls << u"setAwaitingAccessibilitySettingsReturn "_s + onOff(awaiting);
}

void ScriptedShellServices::startAccessibilityPolling()
{
    calls << u"startAccessibilityPolling"_s;
    permissionState.accessibilityPolling = true;
}

void ScriptedShellServices::cancelAccessibilityPolling()
{
    calls << u"cancelAccessibilityPolling"_s;
    permissionState.accessibilityPolling = false;
}

void ScriptedShellServices::startKnockService()
{
    calls << u"startKnockService"_s;
    knockServiceStarted = true;
}

void ScriptedShellServices::setKnockPaused(bool paused)
{
    calls << u"setKnockPaused "_s + onOff(paused);
    knockPaused = paused;
}

void ScriptedShellServices::setChargeReactionsEnabled(bool enabled)
{
    calls << u"setChargeReactionsEnabled "_s + onOff(enabled);
    chargeEnabled = enabled;
    emit changed();
}

void ScriptedShellServices::setKeepAwake(bool enabled) { calls << u"setKeepAwake "_s + onOff(enabled); }

void ScriptedShellServices::setDesktopIconsHidden(bool hidden) { calls << u"setDesktopIconsHidden "_s + onOff(hidden); }

void ScriptedShellServices::setDockAutoHide(bool enabled) { calls << u"setDockAutoHide "_s + onOff(enabled); }

void ScriptedShellServices::stopScreenClean()
{
    calls << u"stopScreenClean"_s;
    macState.screenCleanActive = false;
    emit changed();
}

PermissionState ScriptedShellServices::allGranted()
{
    PermissionState s;
    s.accessibilityResolved = true;
    s.sensorAccessResolved = true;
    s.lidClosedAwakeResolved = true;
    s.requiredPermissionsSatisfied = true;
    s.hasCompletedInitialSetup = true;
    s.accessibilityStatus = PermissionStatus::active;
    s.sensorAccessStatus = PermissionStatus::active;
    s.lidClosedAwakeStatus = PermissionStatus::active;
    s.gateStatusMessage = u"Required permissions are complete."_s;
    return s;
}

ScriptedShellServices::~ScriptedShellServices() = default;

} // namespace tolvane
