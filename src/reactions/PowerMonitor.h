#pragma once

#include "platform/PowerSource.h"
#include "reactions/ReactionModels.h"

#include <QObject>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

class BatteryAudioCoordinator;
class Preferences;

// The charge-reaction settings of one event.
struct ChargeEventSettings {
    bool enabled = true;
    QString customPath;
    QString customTitle;
    int repeatCount = 1;
    RepeatIntervalPreset repeatIntervalPreset = RepeatIntervalPreset::thirtySeconds;
    qint64 customRepeatMinutes = 0;
    qint64 customRepeatSeconds = 30;
    double volume = 0.1;
};

// The battery monitor: publishes the power state, recognises the four charge events and plays their
// sounds; holds and persists the charge-reaction settings. Main thread only.
class PowerMonitor : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds

    // Reads the settings, cleans up custom sounds whose files are gone, starts the source and makes
    // the first refresh (which arms the triggers and fires nothing).
    PowerMonitor(Preferences& preferences, std::unique_ptr<PowerSource> source, BatteryAudioCoordinator& audio,
                 Clock clock = {}, QObject* parent = nullptr);
    ~PowerMonitor() override;

    static constexpr qint64 chargerCooldownMs = 120'000;
    static constexpr int lowBatteryLevel = 20;
    static constexpr int lowBatteryRearmLevel = 31;

    std::optional<int> batteryPercent() const { return m_snapshot.batteryPercent; }
    bool isPowerAdapterConnected() const { return m_snapshot.isPowerAdapterConnected; }
    bool hasInternalBattery() const { return m_snapshot.hasInternalBattery; }
    bool isMonitoring() const { return m_monitoring; }

    // Settings (each set persists at once).
    bool chargeReactionsEnabled() const { return m_chargeReactionsEnabled; }
    void setChargeReactionsEnabled(bool enabled);
    int batteryPercentageValue() const { return m_batteryPercentageValue; }
    void setBatteryPercentageValue(int value);

    const ChargeEventSettings& settings(ChargeEvent event) const;
    bool isEnabled(ChargeEvent event) const { return settings(event).enabled; }
    void setEnabled(bool enabled, ChargeEvent event);
    int repeatCount(ChargeEvent event) const { return settings(event).repeatCount; }
    void setRepeatCount(int count, ChargeEvent event);
    RepeatIntervalPreset repeatIntervalPreset(ChargeEvent event) const { return settings(event).repeatIntervalPreset; }
    void setRepeatIntervalPreset(RepeatIntervalPreset preset, ChargeEvent event);
    qint64 customRepeatMinutes(ChargeEvent event) const { return settings(event).customRepeatMinutes; }
    qint64 customRepeatSeconds(ChargeEvent event) const { return settings(event).customRepeatSeconds; }
    // Refused (false, nothing changes) when the custom interval would become zero.
    bool setCustomRepeatMinutes(qint64 minutes, ChargeEvent event);
    bool setCustomRepeatSeconds(qint64 seconds, ChargeEvent event);
    double volume(ChargeEvent event) const { return settings(event).volume; }
    void setVolume(double volume, ChargeEvent event);
    QString customSoundPath(ChargeEvent event) const { return settings(event).customPath; }
    void setCustomSoundPath(const QString& path, ChargeEvent event);
    QString customTitle(ChargeEvent event) const { return settings(event).customTitle; }
    void setCustomTitle(const QString& title, ChargeEvent event);

    static QString legacyTitle(ChargeEvent event);

    // One refresh: take the source's latest reading, publish it and run the event rules (`initial`, and the
    // first reading of all, only arm). Nothing happens before the source has a reading.
    void refresh(bool initial);

    bool lowBatteryArmed() const { return m_lowBatteryArmed; }
    bool batteryPercentageArmed() const { return m_batteryPercentageArmed; }

signals:
    void stateChanged();
    void settingsChanged();
    // Every adapter-event decision and every firing: `fired` false names why it was refused.
    void eventDecided(tolvane::ChargeEvent event, bool fired, const QString& reason);

private:
    void readSettings();
    void cleanUpCustomSounds();
    void persist(ChargeEvent event);
    ChargeEventSettings& mutableSettings(ChargeEvent event);
    bool setCustomRepeatPart(qint64 value, qint64 otherPart, qint64 ChargeEventSettings::*field, const QString& key,
                             ChargeEvent event);
    void handleAdapterChange(const PowerSnapshot& snapshot);
    void checkLowBattery(const PowerSnapshot& snapshot);
    void checkBatteryMilestone(const PowerSnapshot& previous, const PowerSnapshot& current);
    void playEvent(ChargeEvent event);
    void refuse(ChargeEvent event, const QString& reason);

    Preferences& m_preferences;
    std::unique_ptr<PowerSource> m_source;
    BatteryAudioCoordinator& m_audio;
    Clock m_clock;
    PowerSnapshot m_snapshot;
    std::optional<PowerSnapshot> m_previousSnapshot;
    bool m_monitoring = false;
    bool m_chargeReactionsEnabled = false;
    int m_batteryPercentageValue = 67;
    std::array<ChargeEventSettings, 4> m_settings;
    bool m_lowBatteryArmed = true;
    bool m_batteryPercentageArmed = true;
    std::optional<qint64> m_lastChargerConnectedTrigger;
    std::optional<qint64> m_lastChargerUnpluggedTrigger;
};

} // namespace tolvane
