/*
 * Turns a permission state, with a few facts about the computer and session, into the words, flags
 * and button titles of two cards. The functions keep no state: a card starts from its defaults, is
 * filled field by field and returned by value. Both card builders first settle the case where the
 * feature cannot work and return an informing card early. After that the status decides text and
 * readiness, through isSatisfied() and, for the sensor, sensorStatusText(). The place picks the
 * wording and, on the sensor card, whether a set-up button is certain to appear.
 */
#include "system/PermissionStatus.h"

using namespace Qt::StringLiterals;

namespace tolvane {

bool isSatisfied(PermissionStatus status)
{
    return status == PermissionStatus::active || status == PermissionStatus::granted;
}

const char* toRaw(PermissionStatus status)
{
    // No default label, so a compiler can warn when a new enumerator is not handled; the return
    // after the switch covers values outside the enum.
    switch (status) {
    case PermissionStatus::active:
        return "active";
    case PermissionStatus::granted:
        return "granted";
    case PermissionStatus::needed:
        return "needed";
    case PermissionStatus::needsRepair:
        return "needsRepair";
    case PermissionStatus::updateAvailable:
        return "updateAvailable";
    case PermissionStatus::unknown:
        return "unknown";
    }
    return "unknown";
}

QString permissionStatusText(PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::active:
        return u"Active"_s;
    case PermissionStatus::granted:
        return u"Granted"_s;
    case PermissionStatus::needed:
        return u"Needs setup"_s;
    case PermissionStatus::needsRepair:
        return u"Needs attention"_s;
    case PermissionStatus::updateAvailable:
        return u"Update available"_s;
    case PermissionStatus::unknown:
        return u"Unknown"_s;
    }
    return {};
}

QString sensorStatusText(PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::active:
    case PermissionStatus::updateAvailable:
    case PermissionStatus::needsRepair:
        return permissionStatusText(status);
    // An unknown state asks for set-up on this card, where permissionStatusText() would say
    // "Unknown".
    default:
        return permissionStatusText(PermissionStatus::needed);
    }
}

PermissionCardFacts sensorAccessCard(PermissionCardPlace place, bool knockHardwareSupported, PermissionStatus status,
                                     const std::optional<QString>& actionTitle, bool setupInProgress)
{
    PermissionCardFacts card;
    card.icon = u"sensor.tag.radiowaves.forward.fill"_s;
    card.title = u"Sensor Access"_s;
    if (!knockHardwareSupported) {
        card.description =
            u"Physical knock input is not available on this computer. Other Tolvane features still work."_s;
        card.status = u"Not available"_s;
        // Ready although nothing was set up, and the early return leaves primaryTitle unset and
        // secondaryTitle empty, so the card has no buttons.
        card.isReady = true;
        card.isInfo = true;
        return card;
    }
    const bool gate = place == PermissionCardPlace::setupGate;
    card.description = gate ? u"Required for Dudar Udi Dev movement detection."_s
                            : u"Required for detecting laptop movement."_s;
    card.status = sensorStatusText(status);
    card.isReady = isSatisfied(status);
    // At the gate a missing actionTitle becomes "Set Up Sensor Access"; in Settings it stays unset
    // and no set-up button shows. value_or() replaces only an unset title, not an empty string.
    card.primaryTitle = gate ? std::optional(actionTitle.value_or(u"Set Up Sensor Access"_s)) : actionTitle;
    card.primaryDisabled = setupInProgress;
    card.secondaryTitle = u"Check Again"_s;
    return card;
}

PermissionCardFacts accessibilityCard(PermissionCardPlace place, bool applicable, PermissionStatus status,
                                      bool settingsAvailable)
{
    const bool gate = place == PermissionCardPlace::setupGate;
    PermissionCardFacts card;
    card.icon = u"keyboard.badge.eye"_s;
    card.title = u"Accessibility"_s;
    if (!applicable) {
        card.description = gate ? u"Screen Clean and Keyboard Lock need an X11 session. Log out and choose an X11 "
                                  "(Xorg) session at the login screen to use them."_s
                                : u"Keyboard lock and cleaning controls need an X11 session. Other Tolvane features "
                                  "still work."_s;
        card.status = gate ? u"Not available in this session"_s : u"Not available"_s;
        card.isReady = true;
        card.isInfo = true;
        return card;
    }
    card.description = gate ? u"Required for Screen Clean and Keyboard Lock controls."_s
                            : u"Required for keyboard lock and cleaning controls."_s;
    card.isReady = isSatisfied(status);
    // Only two wordings here: needsRepair and updateAvailable both read "Needed", and granted
    // reads "Active".
    card.status = card.isReady ? u"Active"_s : u"Needed"_s;
    // Depends on the desktop, not on the status, so an active card offers the button too.
    if (settingsAvailable)
        card.primaryTitle = u"Open Settings"_s;
    card.secondaryTitle = u"Check Again"_s;
    return card;
}

} // namespace tolvane
