/*
 * Commands append their name, plus any bool argument as text, to `calls`, so a caller can check
 * both order and values. Some also change one field of the state that the getters return. Three of
 * those then emit changed(); after the others, listeners hear nothing until the caller runs
 * publish(). The service accessors build their object on first use and then return the same
 * pointer, with histories and preferences kept in temporary folders.
 */
#include "standins/ScriptedShellServices.h"

#include "image/DazurAdazoHistoryStore.h"

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {
// These words end up in the record, so setKnockPaused(true) is stored as "setKnockPaused true";
// comparisons with `calls` depend on the exact spelling.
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
    // Changes the flag without emitting changed(), unlike the permission gate above.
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

// Members are destroyed in reverse order of declaration, so the stores and the sender go before
// the folders and preferences they were built on.
ScriptedShellServices::~ScriptedShellServices() = default;

DazurAdazoHistoryStore* ScriptedShellServices::imageHistory()
{
    // The folder must exist first, since the store is constructed with its path.
    if (!m_imageHistory) {
        m_imageFolder = std::make_unique<QTemporaryDir>();
        m_imageHistory = std::make_unique<DazurAdazoHistoryStore>(m_imageFolder->path());
    }
    return m_imageHistory.get();
}

VaraVadidEdodHistoryStore* ScriptedShellServices::pdfHistory()
{
    if (!m_pdfHistory) {
        m_pdfFolder = std::make_unique<QTemporaryDir>();
        // The path is copied into the lambda, so the store can ask for its folder without reaching
        // back into this object.
        m_pdfHistory = std::make_unique<VaraVadidEdodHistoryStore>([folder = m_pdfFolder->path()] { return folder; });
    }
    return m_pdfHistory.get();
}

JobService* ScriptedShellServices::jobs()
{
    if (!m_jobs)
        m_jobs = std::make_unique<JobService>();
    return m_jobs.get();
}

FeedbackSender* ScriptedShellServices::feedback()
{
    if (!m_feedback) {
        m_feedbackFolder = std::make_unique<QTemporaryDir>();
        // The sender is constructed from these preferences, so they are made before it and
        // declared ahead of it.
        m_feedbackPreferences = std::make_unique<Preferences>(m_feedbackFolder->path() + u"/preferences.json"_s);
        FeedbackSender::Options options;
        options.endpoint = [] { return FeedbackEndpoint{}; };
        m_feedback = std::make_unique<FeedbackSender>(*m_feedbackPreferences, options);
    }
    return m_feedback.get();
}

} // namespace tolvane
