#pragma once

#include <QLatin1StringView>

// The stored settings of Settings, feedback and updates, spelled exactly as they are stored.
namespace tolvane::prefkeys {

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
