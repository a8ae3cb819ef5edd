#pragma once

#include <functional>
#include <string>

namespace tolvane::helper {

// Log lines go to stderr (journald under systemd), each with its caller's fixed prefix
// ("TolvaneHelper: ", "AccelerometerReader: ", "SLAP_DBG: ", "SLAP_EVENT_WRITTEN").
void logLine(const std::string& line);
// printf-style convenience.
[[gnu::format(printf, 1, 2)]] void logFormat(const char* format, ...);

// Every line also goes to the installed sink (tests capture lines this way). Returns the previous one.
using LogSink = std::function<void(const std::string& line)>;
LogSink setLogSink(LogSink sink);

} // namespace tolvane::helper
