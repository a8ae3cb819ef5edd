#pragma once

#include "reactions/ReactionModels.h"

#include <QObject>
#include <functional>
#include <optional>

namespace tolvane {

class SoundManager;

// Runs the repeat series of one charge sound at a time: the sound now, then again after each interval
// until the count is reached or the series is stopped. Main thread only.
class BatteryAudioCoordinator : public QObject {
    Q_OBJECT
public:
    using PlaySound = std::function<void(const QString& customPath, ChargeEvent event, double volume)>;
    using StopSound = std::function<void()>;
    // Runs `callback` after `delayMs` on the main thread.
    using Scheduler = std::function<void(qint64 delayMs, std::function<void()> callback)>;

    // Plays and stops the charge sounds through the sound manager.
    explicit BatteryAudioCoordinator(SoundManager& sound, QObject* parent = nullptr);
    BatteryAudioCoordinator(PlaySound play, StopSound stop, QObject* parent = nullptr);
    ~BatteryAudioCoordinator() override;

    // Qt timers unless replaced (tests step a scheduler of their own).
    void setScheduler(Scheduler scheduler);

    // Stops whatever runs, plays once now and starts the repeats (count − 1 more, `intervalSeconds` apart).
    void playSeries(ChargeEvent event, const QString& customPath, int repeatCount, qint64 intervalSeconds,
                    double volume);
    // Ends the series and stops the charge sound now playing.
    void stop();
    // The same, only when that event's series is running.
    void stop(ChargeEvent event);

    std::optional<ChargeEvent> activeEvent() const { return m_activeEvent; }
    bool isRepeating() const { return m_repeating; }

private:
    void scheduleNext(quint64 generation, int remaining, qint64 intervalSeconds, ChargeEvent event,
                      const QString& customPath, double volume);

    PlaySound m_play;
    StopSound m_stopSound;
    Scheduler m_scheduler;
    std::optional<ChargeEvent> m_activeEvent;
    bool m_repeating = false;
    quint64 m_generation = 0;
};

} // namespace tolvane
