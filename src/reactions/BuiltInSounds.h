#pragma once

#include "reactions/ReactionModels.h"

#include <QHash>
#include <QStringList>
#include <optional>

namespace tolvane {

// The folder of sounds that ship with Tolvane, the first of these that exists:
//   1. the override (setSoundResourceOverride, else $TOLVANE_SOUNDS_DIR),
//   2. <executable>/../share/tolvane/sounds (an installed or relocated copy),
//   3. <install prefix>/share/tolvane/sounds,
//   4. the source tree's resources/sounds (running from a build folder).
// Empty when none exists.
QString soundResourceFolder();
// Tests and developers point the lookup at another folder; empty removes the override. Clears the
// cached lists below so they are built again from the new folder.
void setSoundResourceOverride(const QString& folder);

// Built-in knock sounds: every ".mp3" in <resources>/audio, else the top-level "knock_*.mp3" files.
// Built once on first use.
const QStringList& knockSoundURLs();
std::optional<QString> randomKnockSoundURL();
// The built-in knock sound to play now: a knock sound, else "default_slap.mp3", else a top-level
// "pain_*.mp3", else one from "Resources/Sounds/pain"; none when all are missing.
std::optional<QString> bundledSlapURL();

// Built-in charge sounds, one folder per event ("Plugged in.bundle", …) under the resources.
namespace BatteryDefaultSoundLibrary {
const QStringList& supportedExtensions();
QString folderName(ChargeEvent event);
// Built once on first use (the listing is logged when a folder is missing or holds no audio).
const QHash<ChargeEvent, QStringList>& soundsByEvent();
std::optional<QString> randomSound(ChargeEvent event);
} // namespace BatteryDefaultSoundLibrary

// The file name without extension of an event's built-in sound when it has exactly one.
std::optional<QString> defaultSoundDisplayName(ChargeEvent event);

// A uniformly random element (none for an empty list).
std::optional<QString> randomElement(const QStringList& list);

} // namespace tolvane
