#pragma once

#include "helper/AccelerometerSources.h"

#include <functional>
#include <memory>
#include <thread>

namespace tolvane::helper {

// The accelerometer thread ("com.tolvane.accel"): opens its source, then polls it and feeds the reader
// until stopped. Every sample, the detector, the acceptance and the reader's onSlap run here.
class AccelerometerThread {
public:
    using SourceFactory = std::function<std::unique_ptr<AccelerometerSource>()>;

    AccelerometerThread(std::shared_ptr<AccelerometerReader> reader, SourceFactory openSource);
    ~AccelerometerThread();
    AccelerometerThread(const AccelerometerThread&) = delete;
    AccelerometerThread& operator=(const AccelerometerThread&) = delete;

    bool start();
    void stop();

private:
    void run();

    std::shared_ptr<AccelerometerReader> m_reader;
    SourceFactory m_openSource;
    int m_stopFd = -1;
    std::thread m_thread;
};

} // namespace tolvane::helper
