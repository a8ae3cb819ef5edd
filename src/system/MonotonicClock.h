#pragma once

#include <QElapsedTimer>

namespace tolvane {

// Milliseconds on a monotonic clock, the default time source of the services whose tests inject their own.
inline qint64 monotonicMs()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

} // namespace tolvane
