#include "reactions/AudioPlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QTimer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tolvane {

bool audioOutputAvailable() { return !QMediaDevices::defaultAudioOutput().isNull(); }

AudioPlayer::AudioPlayer(PcmAudio pcm, const QString& name, QObject* parent)
    : QObject(parent), m_pcm(std::move(pcm)), m_name(name)
{
}

AudioPlayer::~AudioPlayer()
{
    if (m_sink)
        m_sink->stop();
}

AudioPlayer* AudioPlayer::create(PcmAudio pcm, const QString& name, QString* error, QObject* parent)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        if (error)
            *error = u"no audio output device"_s;
        return nullptr;
    }
    if (pcm.samples.isEmpty() || pcm.sampleRate <= 0 || pcm.channels <= 0) {
        if (error)
            *error = u"no samples to play"_s;
        return nullptr;
    }
    QAudioFormat format;
    format.setSampleRate(pcm.sampleRate);
    format.setChannelCount(pcm.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        if (error)
            *error = u"the output device does not take %1 Hz, %2 channel(s)"_s.arg(pcm.sampleRate).arg(pcm.channels);
        return nullptr;
    }
    auto* player = new AudioPlayer(std::move(pcm), name, parent);
    player->m_sink = new QAudioSink(device, format, player);
    player->m_buffer = new QBuffer(&player->m_pcm.samples, player);
    player->m_watchdog = new QTimer(player);
    player->m_watchdog->setSingleShot(true);
    connect(player->m_watchdog, &QTimer::timeout, player, &AudioPlayer::finish);
    connect(player->m_sink, &QAudioSink::stateChanged, player, [player](QAudio::State state) {
        if (!player->m_playing)
            return;
        // Idle after the buffer ran dry: the sound has been played. Stopped: the device gave up.
        if (state == QAudio::IdleState || state == QAudio::StoppedState)
            player->finish();
    });
    return player;
}

bool AudioPlayer::play(QString* error)
{
    if (m_playing)
        return true;
    m_buffer->open(QIODevice::ReadOnly);
    m_buffer->seek(0);
    m_sink->setVolume(m_volume);
    m_playing = true;
    m_sink->start(m_buffer);
    if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
        m_playing = false;
        if (error)
            *error = u"the audio output refused to start (error %1)"_s.arg(int(m_sink->error()));
        m_sink->stop();
        return false;
    }
    m_watchdog->start(int(durationSeconds() * 1000) + 3000);
    return true;
}

void AudioPlayer::finish()
{
    if (!m_playing)
        return;
    m_playing = false;
    m_watchdog->stop();
    m_sink->stop();
    emit finished(this);
}

void AudioPlayer::stop()
{
    if (!m_playing)
        return;
    m_playing = false;
    m_watchdog->stop();
    m_sink->stop();
}

void AudioPlayer::setVolume(float volume)
{
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_sink)
        m_sink->setVolume(m_volume);
}

double AudioPlayer::averagePower(int channel) const
{
    constexpr double silence = -160;
    if (!m_playing || !m_sink || channel < 0 || channel >= m_pcm.channels)
        return silence;
    const qint64 playedFrames = m_sink->processedUSecs() * m_pcm.sampleRate / 1000000;
    const qint64 window = std::max<qint64>(1, m_pcm.sampleRate / 30);
    const qint64 end = std::min(playedFrames, m_pcm.frameCount());
    const qint64 begin = std::max<qint64>(0, end - window);
    if (end <= begin)
        return silence;
    const auto* samples = reinterpret_cast<const qint16*>(m_pcm.samples.constData());
    double sum = 0;
    for (qint64 frame = begin; frame < end; ++frame) {
        const double value = samples[frame * m_pcm.channels + channel] / 32768.0 * m_volume;
        sum += value * value;
    }
    const double meanSquare = sum / double(end - begin);
    return meanSquare > 0 ? std::max(silence, 10 * std::log10(meanSquare)) : silence;
}

} // namespace tolvane
