#pragma once

#include <QByteArray>
#include <QString>

namespace tolvane::hardware {

// What sysfs tells about this machine. Every function takes the sysfs root ("/sys"), so tests point it at a
// folder they made.

// The first bytes of one sysfs attribute, trimmed; empty when it cannot be read.
QByteArray readAttribute(const QString& path);

// The machine's model name (DMI product name), or "unknown".
QString modelIdentifier(const QString& sysfsRoot = QStringLiteral("/sys"));

// Whether an accelerometer the sensor daemon can read is present: a Linux IIO accelerometer or an evdev
// device with the accelerometer property.
bool hasAccelerometer(const QString& sysfsRoot = QStringLiteral("/sys"));

// The one internal-battery test: `supplyFolder` (a folder of /sys/class/power_supply) is a battery that powers
// the system (peripherals such as mice and headsets say scope "Device") and is present.
bool isInternalBattery(const QString& supplyFolder);

// Whether some power supply passes isInternalBattery().
bool hasInternalBattery(const QString& sysfsRoot = QStringLiteral("/sys"));

} // namespace tolvane::hardware
