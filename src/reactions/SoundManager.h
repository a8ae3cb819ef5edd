#pragma once

#include "reactions/AudioPlayer.h"
#include "reactions/ReactionModels.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <optional>

class QTimer;

namespace tolvane {

class Preferences;

// Plays every sound of the application: the knock sound (the user's file, else a built-in sound, else
// a spoken phrase), the charge sounds and the page previews. Owns the master volume and mute, keeps at
// most three audio players, and while something plays publishes a level and a short level history.
// Main thread only.
class SoundManager : public QObject {
    Q_OBJECT
public:
    explicit SoundManager(Preferences& preferences, QObject* parent = nullptr);
    ~SoundManager() override;

    static constexpr int maximumPlayers = 3;
    static constexpr int waveformLength = 36;
    static constexpr double defaultVolume = 0.82;

    double playbackLevel() const { return m_playbackLevel; }
    const QList<double>& waveformSamples() const { return m_waveformSamples; }
    double masterVolume() const { return m_masterVolume; }
    bool isMuted() const { return m_isMuted; }
    // Stored at once; applied to playing sounds 80 ms after the last change.
    void setMasterVolume(double volume);
    void setMuted(bool muted);
    // 0 when muted, else the master volume.
    float effectiveVolume() const;

    // The knock reaction: the stored custom knock path through playSlapSound().
    void playSlapReaction();
    // One knock sound: the custom file when it exists, else a built-in sound, else a spoken phrase.
    void playSlapSound(const QString& customPath);
    // One charge sound at the event's own volume (not scaled by the master volume).
    void playBatterySound(const QString& customPath, ChargeEvent event, double volume);

    // Plays a file: `volume` absent means effectiveVolume(). Nullptr when it cannot be played (logged).
    AudioPlayer* play(const QString& path, std::optional<float> volume = std::nullopt);
    // Speaks a phrase with the first available voice of the list; nothing when muted.
    void speak(const QString& text, const QStringList& preferredVoices);

    // The charge sound now playing (not owned; may be gone).
    AudioPlayer* activeBatteryPlayer() const { return m_activeBatteryPlayer.data(); }
    // Stops the charge sound now playing and forgets it.
    void stopActiveBatteryPlayer();

    const QList<AudioPlayer*>& audioPlayers() const { return m_audioPlayers; }
    const QList<AudioPlayer*>& speechSynthesizers() const { return m_speechSynthesizers; }
    bool isMetering() const;

    static const QStringList& painPhrases();
    static const QStringList& preferredPainVoices();

    // One metering step (the timer runs it every 1/30 s while something plays).
    void updateMetering();

signals:
    void playbackLevelChanged(double level);
    void waveformSamplesChanged();
    void masterVolumeChanged(double volume);
    void mutedChanged(bool muted);

private:
    double loadMasterVolume();
    bool loadMasterMute();
    void scheduleOutputSettingsUpdate();
    void applyOutputSettings();
    void pruneFinished();
    void appendWaveformSample(double value);
    void startMetering();
    void adopt(AudioPlayer* player, QList<AudioPlayer*>& list);

    Preferences& m_preferences;
    double m_playbackLevel = 0;
    QList<double> m_waveformSamples;
    double m_masterVolume = defaultVolume;
    bool m_isMuted = false;
    QList<AudioPlayer*> m_audioPlayers;
    QList<AudioPlayer*> m_speechSynthesizers;
    QTimer* m_meteringTimer = nullptr;
    QTimer* m_outputSettingsTimer = nullptr;
    QPointer<AudioPlayer> m_activeBatteryPlayer;
};

} // namespace tolvane
