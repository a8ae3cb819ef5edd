#pragma once

#include <QString>

namespace tolvane {

class Preferences;

// Knock reactions need an accelerometer that the sensor daemon can read (hardware::hasAccelerometer).

// The one test every caller uses: evaluated afresh on each call, on the system's own hardware.
bool knockHardwareSupported();
// The same on another sysfs root (tests).
bool knockHardwareSupported(const QString& sysfsRoot);

// "tolvane.slapSoundsEnabled" when it is a Boolean; false otherwise.
bool slapSoundsEnabled(const Preferences& preferences);

} // namespace tolvane
