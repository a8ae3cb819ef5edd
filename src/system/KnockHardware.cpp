/*
 * Passes the accelerometer question to the hardware probe without keeping the answer, and reads
 * the slap sound setting as off when no Boolean is stored.
 */
#include "system/KnockHardware.h"

#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/linux/HardwareProbe.h"

using namespace Qt::StringLiterals;

namespace tolvane {

bool knockHardwareSupported() { return hardware::hasAccelerometer(); }
bool knockHardwareSupported(const QString& sysfsRoot) { return hardware::hasAccelerometer(sysfsRoot); }

bool slapSoundsEnabled(const Preferences& preferences)
{
    return preferences.boolValue(prefkeys::slapSoundsEnabled).value_or(false);
}

} // namespace tolvane
