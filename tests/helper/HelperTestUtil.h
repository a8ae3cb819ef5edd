/*
 * Collects log lines in memory by replacing the log sink for the lifetime of an object, with a
 * mutex guarding the lines so that logging and reading may happen on different threads.
 */
#pragma once

#include "helper/HelperLog.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace tolvane::helper::test {

// Captures the daemon's log lines while alive.
class LogCapture {
public:
    LogCapture()
    {
        // The sink holds this, so the object must stay where it is; the mutex member already rules
        // out copying.
        m_previous = setLogSink([this](const std::string& line) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
        });
    }
    // Nested captures must end in reverse order, or an outdated sink is put back.
    ~LogCapture() { setLogSink(std::move(m_previous)); }

    std::vector<std::string> lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    int count(const std::string& prefix) const
    {
        const auto all = lines();
        return static_cast<int>(
            std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
    bool has(const std::string& line) const
    {
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    LogSink m_previous;
};

} // namespace tolvane::helper::test
