/*
 * Plays a charge sound and repeats it through a chain of delayed callbacks, each scheduling the
 * next. A generation number ties each callback to its series: stop() raises it, so callbacks still
 * pending from an older series do nothing when they fire.
 */
#include "reactions/BatteryAudioCoordinator.h"

#include "reactions/SoundManager.h"

#include <QTimer>

#include <algorithm>

namespace tolvane {

// Both lambdas hold a reference to the sound manager, so it must outlive this object.
BatteryAudioCoordinator::BatteryAudioCoordinator(SoundManager& sound, QObject* parent)
    : BatteryAudioCoordinator([&sound](const QString& path, ChargeEvent event,
                                       double volume) { sound.playBatterySound(path, event, volume); },
                              [&sound] { sound.stopActiveBatteryPlayer(); }, parent)
{}

BatteryAudioCoordinator::BatteryAudioCoordinator(PlaySound play, StopSound stop, QObject* parent)
    : QObject(parent), m_play(std::move(play)), m_stopSound(std::move(stop))
{
    Q_ASSERT(m_play && m_stopSound);
    // With `this` as the timer's context, pending callbacks are dropped when the coordinator is
    // destroyed.
    m_scheduler = [this](qint64 delayMs, std::function<void()> callback) {
        QTimer::singleShot(std::chrono::milliseconds(delayMs), this, std::move(callback));
    };
}

BatteryAudioCoordinator::~BatteryAudioCoordinator() = default;

void BatteryAudioCoordinator::setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }

void BatteryAudioCoordinator::playSeries(ChargeEvent event, const QString& customPath, int repeatCount,
                                         qint64 intervalSeconds, double volume)
{
    stop();
    m_activeEvent = event;
    m_play(customPath, event, volume);
    // A single play is no series: the event is cleared at once, so stop(event) leaves that sound
    // alone, while plain stop() still ends it.
    if (repeatCount <= 1) {
        m_activeEvent.reset();
        return;
    }
    m_repeating = true;
    // Kept between one second and one day, so a zero or negative interval cannot make the repeats
    // run back to back.
    const qint64 interval = std::clamp<qint64>(intervalSeconds, 1, 24 * 60 * 60);
    // The first play is already done: a count of 3 leaves 2 repeats, the second of which ends the
    // series.
    scheduleNext(m_generation, repeatCount - 1, interval, event, customPath, volume);
}

void BatteryAudioCoordinator::scheduleNext(quint64 generation, int remaining, qint64 intervalSeconds, ChargeEvent event,
                                           const QString& customPath, double volume)
{
    m_scheduler(intervalSeconds * 1000, [=, this] {
        if (generation != m_generation)
            return; // stopped or replaced meanwhile
        m_play(customPath, event, volume);
        if (remaining > 1) {
            scheduleNext(generation, remaining - 1, intervalSeconds, event, customPath, volume);
            return;
        }
        if (m_activeEvent == event)
            m_activeEvent.reset();
        m_repeating = false;
    });
}

void BatteryAudioCoordinator::stop()
{
    ++m_generation;
    m_repeating = false;
    m_activeEvent.reset();
    m_stopSound();
}

void BatteryAudioCoordinator::stop(ChargeEvent event)
{
    if (m_activeEvent == event)
        stop();
}

} // namespace tolvane
