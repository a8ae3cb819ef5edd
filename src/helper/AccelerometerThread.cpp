/*
 * Runs one source on its own thread, sleeping in poll() until the source has data, its time-out
 * expires or stop() writes to an eventfd. start() creates the eventfd before the thread, and
 * stop() joins before closing it, so run() does not poll a closed descriptor. The source is
 * opened, pumped and destroyed on that thread.
 */
#include "helper/AccelerometerThread.h"

#include "helper/HelperLog.h"

#include <cerrno>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tolvane::helper {

AccelerometerThread::AccelerometerThread(std::shared_ptr<AccelerometerReader> reader, SourceFactory openSource)
    : m_reader(std::move(reader)), m_openSource(std::move(openSource))
{}

AccelerometerThread::~AccelerometerThread() { stop(); }

bool AccelerometerThread::start()
{
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0)
        return false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void AccelerometerThread::stop()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_stopFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_stopFd >= 0) {
        ::close(m_stopFd);
        m_stopFd = -1;
    }
}

void AccelerometerThread::run()
{
    // Thread names are limited to 15 characters: "com.tolvane.accel" shows as "com.tolvane.acc".
    ::pthread_setname_np(::pthread_self(), "com.tolvane.acc");
    // Knocks are interactive: ask for a little more CPU priority where allowed (root), else carry on.
    ::setpriority(PRIO_PROCESS, 0, -5);

    std::unique_ptr<AccelerometerSource> source = m_openSource();
    bool running = source != nullptr;
    for (;;) {
        // poll() skips entries with a negative descriptor, so the second slot stays inert for a
        // source without one.
        pollfd fds[2] = {{m_stopFd, POLLIN, 0}, {-1, POLLIN, 0}};
        int timeout = -1;
        if (running) {
            fds[1].fd = source->fd();
            timeout = source->waitMs();
        }
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR) {
            logFormat("AccelerometerReader: poll failed (%d)", errno);
            return;
        }
        if (fds[0].revents)
            return;
        // A time-out must pump as well, since a replay has no descriptor. Testing for any event
        // lets pump() discover a hang-up or error.
        if (running && (ready == 0 || fds[1].revents)) {
            if (!source->pump(*m_reader)) {
                logLine("AccelerometerReader: " + source->description() + " ended");
                // The thread then sleeps without a time-out until it is stopped.
                running = false;
            }
        }
    }
}

} // namespace tolvane::helper
