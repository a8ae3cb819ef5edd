/*
 * Writes each log line to stderr and then to an optional sink, under one mutex that also guards
 * replacing the sink.
 */
#include "helper/HelperLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace tolvane::helper {

namespace {
std::mutex& logMutex()
{
    static std::mutex mutex;
    return mutex;
}
LogSink& sink()
{
    static LogSink installed;
    return installed;
}
} // namespace

void logLine(const std::string& line)
{
    // The sink runs under this non-recursive mutex, so it must neither log nor call setLogSink.
    std::lock_guard lock(logMutex());
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    if (sink())
        sink()(line);
}

void logFormat(const char* format, ...)
{
    // Longer messages are cut to 1023 characters.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    logLine(buffer);
}

LogSink setLogSink(LogSink newSink)
{
    std::lock_guard lock(logMutex());
    LogSink previous = std::move(sink());
    sink() = std::move(newSink);
    return previous;
}

} // namespace tolvane::helper
