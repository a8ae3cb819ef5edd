#pragma once

#include "reactions/AudioDecoder.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QAudioSink;
class QBuffer;
class QTimer;

namespace tolvane {

// Plays decoded PCM once through Qt Multimedia's QAudioSink and meters what it plays. The level comes
// from the samples themselves (the average power of a channel over the last 1/30 s played).
// A sink that never drains (no working device) is stopped by a watchdog shortly after the sound's
// length, so a player always finishes.
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    // Returns nullptr (with `error` set) when there is no audio output device or the sink cannot start.
    static AudioPlayer* create(PcmAudio pcm, const QString& name, QString* error, QObject* parent = nullptr);
    ~AudioPlayer() override;

    QString name() const { return m_name; }
    double durationSeconds() const { return m_pcm.durationSeconds(); }
    // Starts playback; false (with `error`) when the device refused it.
    bool play(QString* error);
    void stop();
    bool isPlaying() const { return m_playing; }
    void setVolume(float volume);
    float volume() const { return m_volume; }
    // Average power of `channel` (0-based) over the last 1/30 s played, in dB (−160 for silence).
    double averagePower(int channel = 0) const;

signals:
    void finished(tolvane::AudioPlayer* player);

private:
    explicit AudioPlayer(PcmAudio pcm, const QString& name, QObject* parent);
    void finish();

    PcmAudio m_pcm;
    QString m_name;
    QAudioSink* m_sink = nullptr;
    QBuffer* m_buffer = nullptr;
    QTimer* m_watchdog = nullptr;
    QTimer* m_drain = nullptr;
    QElapsedTimer m_started;
    float m_volume = 1;
    bool m_playing = false;
};

// Whether the system offers an audio output device right now.
bool audioOutputAvailable();

} // namespace tolvane
