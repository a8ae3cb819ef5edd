#pragma once

#include <QSet>
#include <QString>

namespace tolvane {

class Preferences;

// Knock reactions need an accelerometer that the sensor daemon can read: a Linux IIO accelerometer or an
// evdev device with the accelerometer property. The sysfs root is injectable for tests.

// The machine's model name (DMI product name), or "unknown".
QString hardwareModelIdentifier(const QString& sysfsRoot = QStringLiteral("/sys"));
// Whether an accelerometer the daemon can read is present.
bool hasMotionSensorService(const QString& sysfsRoot = QStringLiteral("/sys"));
// The one test every caller uses: evaluated afresh on each call.
bool knockHardwareSupported(const QString& sysfsRoot = QStringLiteral("/sys"));

// Model identifiers of machines known to carry the sensor on the original platform; kept as data for the
// pages that list them.
const QSet<QString>& knockSupportedModelsA();
const QSet<QString>& knockSupportedModelsB();
const QSet<QString>& knockSupportedModels();

// "tolvane.slapSoundsEnabled" when it is a Boolean; false otherwise.
bool slapSoundsEnabled(const Preferences& preferences);

} // namespace tolvane
