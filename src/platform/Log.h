#pragma once

#include <QString>
#include <functional>

namespace tolvane::log {

// Log lines keep the fixed prefixes their callers give them ("[Tolvane] HelperXPCClient: ...").
void info(const QString& line);
void warning(const QString& line);

// Every line also goes to the installed sink (tests capture lines this way). Returns the previous sink.
using Sink = std::function<void(bool isWarning, const QString& line)>;
Sink setSink(Sink sink);

} // namespace tolvane::log
