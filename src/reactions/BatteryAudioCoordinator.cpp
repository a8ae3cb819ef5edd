#include "reactions/BatteryAudioCoordinator.h"

#include "reactions/SoundManager.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace tolvane {
namespace {
BatteryAudioCoordinator* g_coordinator = nullptr;
}

BatteryAudioCoordinator::BatteryAudioCoordinator(QObject* parent) : QObject(parent)
{
    m_play = [](const QString& path, ChargeEvent event, double volume) {
        SoundManager::shared().playBatterySound(path, event, volume);
    };
    m_stopSound = [] { SoundManager::shared().stopActiveBatteryPlayer(); };
    m_scheduler = [this](qint64 delayMs, std::function<void()> callback) {
        QTimer::singleShot(std::chrono::milliseconds(delayMs), this, std::move(callback));
    };
}

BatteryAudioCoordinator::~BatteryAudioCoordinator()
{
    if (g_coordinator == this)
        g_coordinator = nullptr;
}

BatteryAudioCoordinator& BatteryAudioCoordinator::shared()
{
    if (!g_coordinator)
        g_coordinator = new BatteryAudioCoordinator(qApp);
    return *g_coordinator;
}

void BatteryAudioCoordinator::setShared(BatteryAudioCoordinator* coordinator) { g_coordinator = coordinator; }

void BatteryAudioCoordinator::setSound(PlaySound play, StopSound stop)
{
    m_play = std::move(play);
    m_stopSound = std::move(stop);
}

void BatteryAudioCoordinator::setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }

void BatteryAudioCoordinator::playSeries(ChargeEvent event, const QString& customPath, int repeatCount,
                                         qint64 intervalSeconds, double volume)
{
    stop();
    m_activeEvent = event;
    m_play(customPath, event, volume);
    if (repeatCount <= 1) {
        m_activeEvent.reset();
        return;
    }
    m_repeating = true;
    const qint64 interval = std::clamp<qint64>(intervalSeconds, 1, 24 * 60 * 60);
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
