#pragma once

// The names the sensor daemon and the application share. Plain constants, no dependencies, so the
// daemon (no Qt) and the application both include this one header.
namespace tolvane::helperbus {

inline constexpr const char* busName = "com.tolvane.helper";
inline constexpr const char* objectPath = "/com/tolvane/helper";
inline constexpr const char* interfaceName = "com.tolvane.helper";

// Knock notifications are signals on this interface, emitted from objectPath.
inline constexpr const char* signalInterface = "com.tolvane";
inline constexpr const char* slapSignal = "slap";
inline constexpr const char* helperDidStartSignal = "helperDidStart";

// Keys of the slap signal's a{sv} argument and of the event file.
inline constexpr const char* amplitudeKey = "amplitude";
inline constexpr const char* severityKey = "severity";
inline constexpr const char* slapNumberKey = "slapNumber";
inline constexpr const char* timestampKey = "timestamp";

// The latest knock, written by the root daemon into its runtime folder.
inline constexpr const char* eventFilePath = "/run/tolvane-helper/event.json";

// Installed daemon executable and systemd unit.
inline constexpr const char* installedExecutable = "/usr/local/bin/tolvane-helper";
inline constexpr const char* unitName = "com.tolvane.helper.service";

} // namespace tolvane::helperbus
