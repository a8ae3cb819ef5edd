#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

namespace tolvane {

// Decoded audio: interleaved signed 16-bit samples.
struct PcmAudio {
    int sampleRate = 0;
    int channels = 0;
    QByteArray samples;

    qint64 frameCount() const { return channels > 0 ? samples.size() / (2 * channels) : 0; }
    double durationSeconds() const { return sampleRate > 0 ? double(frameCount()) / sampleRate : 0; }
};

// Decodes an audio file with FFmpeg (any container and codec it knows) into 16-bit PCM at the file's
// own rate, mono or stereo. `maxSeconds` > 0 stops decoding after that much audio. The error is a
// technical description for the log.
Expected<PcmAudio, QString> decodeAudioFile(const QString& path, double maxSeconds = 0);

// Opens the file, decodes one audio frame to prove it is playable, and returns its duration in
// seconds (from the container, else the stream, else by decoding it whole).
Expected<double, QString> probeAudioDuration(const QString& path);

} // namespace tolvane
