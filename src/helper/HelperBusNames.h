#pragma once

// D-Bus names shared by the sensor daemon (tolvane-helper) and the application. No dependencies, so
// both the plain C++ daemon and the Qt application include it.

namespace tolvane::helperbus {

// Well-known name the daemon owns on the system bus (the bus policy lets only root own it).
inline constexpr const char* busName = "com.tolvane.helper";
// Object and interface of the daemon's commands: pause(), resume(), setMinAmplitude(d, x),
// requestStatus() -> (b, d, x).
inline constexpr const char* objectPath = "/com/tolvane/helper";
inline constexpr const char* commandInterface = "com.tolvane.helper";
inline constexpr const char* methodPause = "pause";
inline constexpr const char* methodResume = "resume";
inline constexpr const char* methodSetMinAmplitude = "setMinAmplitude";
inline constexpr const char* methodRequestStatus = "requestStatus";

// Signals, emitted from objectPath: slap(a{sv}) with the keys below, and helperDidStart().
inline constexpr const char* signalInterface = "com.tolvane";
inline constexpr const char* signalSlap = "slap";
inline constexpr const char* signalHelperDidStart = "helperDidStart";
inline constexpr const char* slapKeyAmplitude = "amplitude"; // double
inline constexpr const char* slapKeySeverity = "severity"; // string
inline constexpr const char* slapKeySlapNumber = "slapNumber"; // int64

// The knock event file: the latest knock as one JSON object, replaced atomically, mode 0644, root-owned.
inline constexpr const char* eventFilePath = "/run/tolvane-helper/event.json";
inline constexpr const char* eventKeyTimestamp = "timestamp"; // seconds since 1970

// The installed daemon and its systemd unit.
inline constexpr const char* installedExecutable = "/usr/local/bin/tolvane-helper";
inline constexpr const char* unitName = "com.tolvane.helper.service";

} // namespace tolvane::helperbus
