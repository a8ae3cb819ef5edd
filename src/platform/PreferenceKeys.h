#pragma once

#include <QLatin1StringView>

// Every key under which Tolvane keeps a value in Preferences, spelled exactly as it is stored. A key belongs
// to the stored settings: renaming one here forgets what users set under the old spelling.
namespace tolvane::prefkeys {

// First run and shell.
inline constexpr QLatin1StringView onboardingCompleted{"tolvane.onboarding.completed"};
inline constexpr QLatin1StringView onboardingFlowVersion{"tolvane.onboarding.flowVersion"};
inline constexpr QLatin1StringView onboardingCurrentPage{"tolvane.onboarding.currentPage"};
inline constexpr QLatin1StringView launchAtStartup{"tolvane.launchAtStartup"};
inline constexpr QLatin1StringView showMenuBarIcon{"tolvane.showMenuBarIcon"};
// The page the tray panel asks the main window to show (a page title).
inline constexpr QLatin1StringView navigationPending{"tolvane.navigation.pending"};
inline constexpr QLatin1StringView permissionsInitialSetupComplete{"tolvane.permissions.initialSetupComplete"};

// Knock reactions and sounds.
inline constexpr QLatin1StringView slapSoundsEnabled{"tolvane.slapSoundsEnabled"};
inline constexpr QLatin1StringView knockAction{"tolvane.knock.action"};
inline constexpr QLatin1StringView screenshotAction{"tolvane.knock.screenshotAction"};
inline constexpr QLatin1StringView slapCustomSoundPath{"tolvane.slap.customSoundPath"};
inline constexpr QLatin1StringView slapSoundSource{"quorvik.slap.soundSource"};
inline constexpr QLatin1StringView masterVolume{"tolvane.masterVolume"};
inline constexpr QLatin1StringView masterMute{"tolvane.masterMute"};
// Read once and moved to masterVolume / masterMute.
inline constexpr QLatin1StringView legacyMasterVolume{"humwell.masterVolume"};
inline constexpr QLatin1StringView legacyMasterMute{"humwell.masterMute"};

// Battery sounds: the master switch, and per charge event "tolvane.charge.<event>.<setting>" (the event's
// raw value between the prefix and one of the settings below).
inline constexpr QLatin1StringView chargeReactionsEnabled{"tolvane.chargeReactions.enabled"};
inline constexpr QLatin1StringView chargeEventPrefix{"tolvane.charge."};
namespace charge {
inline constexpr QLatin1StringView enabled{"enabled"};
inline constexpr QLatin1StringView customSoundPath{"customSoundPath"};
inline constexpr QLatin1StringView customTitle{"customTitle"};
inline constexpr QLatin1StringView repeatCount{"repeatCount"};
inline constexpr QLatin1StringView repeatIntervalPreset{"repeatIntervalPreset"};
inline constexpr QLatin1StringView customRepeatMinutes{"customRepeatMinutes"};
inline constexpr QLatin1StringView customRepeatSeconds{"customRepeatSeconds"};
inline constexpr QLatin1StringView volume{"volume"};
// The battery level of the milestone event.
inline constexpr QLatin1StringView milestoneValue{"value"};
} // namespace charge

// Output and save folders, cookie source.
inline constexpr QLatin1StringView downloadSaveFolderPath{"tolvane.didoduzeViriruro.saveFolderPath"};
inline constexpr QLatin1StringView downloadCookieSource{"tolvane.didoduzeViriruro.cookieSource"};
inline constexpr QLatin1StringView downloadCookieCustomFilePath{"tolvane.didoduzeViriruro.cookieCustomFilePath"};
inline constexpr QLatin1StringView pdfOutputFolderPath{"tolvane.varaVadidEdod.outputFolderPath"};
inline constexpr QLatin1StringView imageOutputFolderPath{"tolvane.dazurAdazo.outputFolderPath"};

// Settings, feedback and updates.
inline constexpr QLatin1StringView useGlobalAppVolume{"quorvik.audio.useGlobalAppVolume"};
inline constexpr QLatin1StringView feedbackLastSentAt{"tolvane.feedback.lastSentAt"};
// Where reports go: the form service's base address and the form's identifier on it.
inline constexpr QLatin1StringView feedbackServiceBaseURL{"tolvane.feedback.serviceBaseURL"};
inline constexpr QLatin1StringView feedbackFormId{"tolvane.feedback.formId"};
inline constexpr QLatin1StringView updatesReminderLastShown{"tolvane.updates.reminderLastShown"};
inline constexpr QLatin1StringView updatesLastSeenVersion{"tolvane.updates.lastSeenVersion"};
// The update feed and the Ed25519 public key (base64 of the 32 raw bytes) its releases are signed with.
inline constexpr QLatin1StringView updatesFeedURL{"tolvane.updates.feedURL"};
inline constexpr QLatin1StringView updatesPublicKey{"tolvane.updates.publicKey"};
// The updater's own state.
inline constexpr QLatin1StringView updaterAutomaticChecks{"tolvane.updater.automaticallyChecksForUpdates"};
inline constexpr QLatin1StringView updaterAutomaticDownloads{"tolvane.updater.automaticallyDownloadsUpdates"};
inline constexpr QLatin1StringView updaterLastCheck{"tolvane.updater.lastUpdateCheckDate"};

} // namespace tolvane::prefkeys
