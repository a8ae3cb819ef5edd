#pragma once

#include <QSet>
#include <QString>

namespace tolvane {

class Preferences;

// Knock reactions need an accelerometer that the sensor daemon can read (hardware::hasAccelerometer). The
// sysfs root is injectable for tests.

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
