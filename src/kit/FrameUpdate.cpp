/*
 * Merges bursts of repaint requests: a request made while the single-shot 16 ms timer runs is
 * dropped, since the pending timeout repaints anyway.
 */
#include "kit/FrameUpdate.h"

namespace tolvane::kit {

FrameUpdate::FrameUpdate(QWidget* target) : QObject(target), m_target(target)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(frameMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_target)
            m_target->update();
    });
}

void FrameUpdate::request()
{
    if (!m_timer.isActive())
        m_timer.start();
}

} // namespace tolvane::kit
