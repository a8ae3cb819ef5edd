/*
 * Keeps a hold as a single stored start time and derives progress, remaining time and completion
 * from its distance to the clock's present reading.
 */
#include "system/EscapeHold.h"

#include "system/MonotonicClock.h"

#include <algorithm>

namespace tolvane {

EscapeHold::EscapeHold(Clock clock) { setClock(std::move(clock)); }

void EscapeHold::setClock(Clock clock) { m_clock = clock ? std::move(clock) : Clock(monotonicMs); }

bool EscapeHold::begin()
{
    if (m_start)
        return false;
    m_start = m_clock();
    return true;
}

void EscapeHold::cancel() { m_start.reset(); }

qint64 EscapeHold::heldMs() const
{
    if (!m_start)
        return 0;
    const qint64 now = m_clock();
    // A clock that went back counts as no time held; the difference never overflows.
    return now > *m_start ? std::min<quint64>(quint64(now) - quint64(*m_start), durationMs) : 0;
}

double EscapeHold::progress() const { return double(heldMs()) / double(durationMs); }

// heldMs() is capped at durationMs, so this never drops below 0: 3500 ms held gives 3000 - 3000 =
// 0.
qint64 EscapeHold::remainingMs() const { return durationMs - heldMs(); }

} // namespace tolvane
