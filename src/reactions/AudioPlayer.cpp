#include "reactions/AudioPlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tolvane {

bool audioOutputAvailable() { return !QMediaDevices::defaultAudioOutput().isNull(); }

AudioPlayer::AudioPlayer(PcmAudio pcm, const QString& name, QObject* parent)
    : QObject(parent), m_pcm(std::move(pcm)), m_name(name)
{}

AudioPlayer::~AudioPlayer()
{
    if (!m_sink)
        return;
    // The PulseAudio back end may still report the stream's last state from its own thread for a
    // moment after stop(); deleting the sink under it crashes. Stop now, delete it a little later.
    m_sink->stop();
    m_sink->disconnect(this);
    QAudioSink* sink = m_sink;
    m_sink = nullptr;
    if (QCoreApplication::instance())
        QTimer::singleShot(2000, QCoreApplication::instance(), [sink] { delete sink; });
    else
        delete sink;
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
    // No parent: Qt gives the sink's back-end object the same parent as the sink, so a parented sink
    // would have its back end deleted separately. The player deletes the sink itself (see below).
    player->m_sink = new QAudioSink(device, format);
    player->m_buffer = new QBuffer(&player->m_pcm.samples, player);
    player->m_drain = new QTimer(player);
    player->m_drain->setInterval(20);
    connect(player->m_drain, &QTimer::timeout, player, [player] {
        const bool drained = player->m_sink->bytesFree() >= player->m_sink->bufferSize();
        if (drained && player->m_started.elapsed() >= qint64(player->durationSeconds() * 1000))
            player->finish();
    });
    player->m_watchdog = new QTimer(player);
    player->m_watchdog->setSingleShot(true);
    connect(player->m_watchdog, &QTimer::timeout, player, &AudioPlayer::finish);
    connect(player->m_sink, &QAudioSink::stateChanged, player, [player](QAudio::State state) {
        if (!player->m_playing)
            return;
        // Idle once every sample was handed over: the device still plays what it buffered, so the
        // player finishes when the device's buffer has run empty. (The sink may also pass through
        // idle while it starts, before it read anything.) Stopped: the device gave up.
        if (state == QAudio::IdleState && player->m_buffer->atEnd()) {
            if (!player->m_drain->isActive())
                player->m_drain->start();
        } else if (state == QAudio::StoppedState) {
            player->finish();
        }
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
    m_started.start();
    m_watchdog->start(int(durationSeconds() * 1000) + 3000);
    return true;
}

void AudioPlayer::finish()
{
    if (m_playing) {
        stop();
        emit finished(this);
    }
}

void AudioPlayer::stop()
{
    if (!m_playing)
        return;
    m_playing = false;
    m_watchdog->stop();
    m_drain->stop();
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
    // What is audible now: the time since the start (the sink itself runs ahead by its buffer).
    const qint64 playedFrames = m_started.elapsed() * m_pcm.sampleRate / 1000;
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
