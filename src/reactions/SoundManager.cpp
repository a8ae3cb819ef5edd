/*
 * Turns sound files and phrases into PCM, gives each its own AudioPlayer and keeps it in one of
 * two lists until it ends. play() and speak() take the same path: create the player, set its
 * volume, adopt() it, start it, then start metering. Volume and mute changes are stored and
 * announced at once but reach running players through a single-shot timer. A repeating timer
 * drives updateMetering(), which drops ended players, feeds the waveform and stops itself once the
 * level has died away. A player that leaves its list is released with deleteLater().
 */
#include "reactions/SoundManager.h"

#include "platform/Log.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "reactions/AudioPlayer.h"
#include "reactions/BuiltInSounds.h"
#include "reactions/Speech.h"

#include <QFileInfo>
#include <QTimer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
double clampedVolume(double value)
{
    // std::clamp would hand a NaN straight back, because its comparisons are false for it.
    // Infinity also becomes the default 0.82 here, not 1, while a finite 1.4 is clamped to 1.
    if (!std::isfinite(value))
        return SoundManager::defaultVolume;
    return std::clamp(value, 0.0, 1.0);
}

QString boolText(bool value) { return value ? u"true"_s : u"false"_s; }
} // namespace

SoundManager::SoundManager(Preferences& preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_waveformSamples(waveformLength, 0.0)
{
    // Assigned directly rather than through the setters, so start-up emits no signal and writes
    // nothing except a value moved from a legacy key.
    m_masterVolume = loadMasterVolume();
    m_isMuted = loadMasterMute();
    m_meteringTimer = new QTimer(this);
    // Integer division gives 33 ms, a little more than 30 steps a second.
    m_meteringTimer->setInterval(1000 / 30);
    connect(m_meteringTimer, &QTimer::timeout, this, &SoundManager::updateMetering);
    m_outputSettingsTimer = new QTimer(this);
    m_outputSettingsTimer->setSingleShot(true);
    m_outputSettingsTimer->setInterval(80);
    connect(m_outputSettingsTimer, &QTimer::timeout, this, &SoundManager::applyOutputSettings);
}

SoundManager::~SoundManager() = default;

// playSlapSound() dereferences a random pick from this list without testing it, so the list must
// not become empty.
const QStringList& SoundManager::painPhrases()
{
    static const QStringList phrases{u"Ow!"_s,
                                     u"Ouch!"_s,
                                     u"Stop it!"_s,
                                     u"That hurt!"_s,
                                     u"Bro, chill!"_s,
                                     u"Please no!"_s,
                                     u"OW OW OW!"_s,
                                     u"What did I do to you?!"_s,
                                     u"I'm calling the police!"_s,
                                     u"Mommy!"_s,
                                     u"I felt that!"_s,
                                     u"How rude!"_s,
                                     u"Seriously?!"_s,
                                     u"NOT THE LAPTOP!"_s};
    return phrases;
}

// The order is the preference: speech::chooseVoice() takes the first one that espeak-ng accepts.
// These are keys of the voice table in Speech.cpp; an identifier without an entry there is tried
// as an espeak-ng voice name.
const QStringList& SoundManager::preferredPainVoices()
{
    static const QStringList voices{u"com.apple.speech.synthesis.voice.Zarvox"_s,
                                    u"com.apple.speech.synthesis.voice.Trinoids"_s,
                                    u"com.apple.ttsbundle.siri_male_en-US_compact"_s};
    return voices;
}

// The current key wins, and the legacy key is then neither read nor removed. Clamping happens on
// reading: a legacy 1.3 is moved as 1.3 but returned as 1.0.
double SoundManager::loadMasterVolume()
{
    const QString key = prefkeys::masterVolume;
    const QString legacy = prefkeys::legacyMasterVolume;
    if (const auto stored = m_preferences.doubleValue(key))
        return clampedVolume(*stored);
    if (const auto old = m_preferences.doubleValue(legacy)) {
        // Written under the new key before the old one is removed, so the setting is present under
        // at least one of them throughout.
        m_preferences.setDouble(key, *old);
        m_preferences.remove(legacy);
        return clampedVolume(*old);
    }
    return defaultVolume;
}

bool SoundManager::loadMasterMute()
{
    const QString key = prefkeys::masterMute;
    const QString legacy = prefkeys::legacyMasterMute;
    if (const auto stored = m_preferences.boolValue(key))
        return *stored;
    if (const auto old = m_preferences.boolValue(legacy)) {
        m_preferences.setBool(key, *old);
        m_preferences.remove(legacy);
        return *old;
    }
    return false;
}

// There is no test for an unchanged value: each call stores, emits and restarts the delay, so a
// connected slot must not call back here unconditionally. The member is set before the signal, so
// slots that read masterVolume() get the new value.
void SoundManager::setMasterVolume(double volume)
{
    m_masterVolume = clampedVolume(volume);
    m_preferences.setDouble(prefkeys::masterVolume, m_masterVolume);
    emit masterVolumeChanged(m_masterVolume);
    scheduleOutputSettingsUpdate();
}

void SoundManager::setMuted(bool muted)
{
    m_isMuted = muted;
    m_preferences.setBool(prefkeys::masterMute, muted);
    emit mutedChanged(muted);
    scheduleOutputSettingsUpdate();
}

// Muting leaves m_masterVolume alone, so unmuting brings the earlier level back.
float SoundManager::effectiveVolume() const { return m_isMuted ? 0.0f : float(clampedVolume(m_masterVolume)); }

// start() on a running timer begins its 80 ms again. A slider drag that sends a value every 20 ms
// therefore reaches the players once, after it pauses.
void SoundManager::scheduleOutputSettingsUpdate() { m_outputSettingsTimer->start(); }

void SoundManager::pruneFinished()
{
    auto prune = [](QList<AudioPlayer*>& list) {
        // Walks backwards because takeAt() moves later entries down: when index 1 of three is
        // taken, the former index 2 lands on 1 and has already been checked.
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            if (!list.at(i)->isPlaying())
                list.takeAt(i)->deleteLater();
        }
    };
    prune(m_audioPlayers);
    prune(m_speechSynthesizers);
}

void SoundManager::applyOutputSettings()
{
    const float volume = effectiveVolume();
    pruneFinished();
    if (m_audioPlayers.isEmpty() && m_speechSynthesizers.isEmpty())
        return;
    for (AudioPlayer* player : std::as_const(m_audioPlayers)) {
        // The charge sound keeps the level it was started with, since that belongs to its event
        // and not to the master volume.
        if (player != m_activeBatteryPlayer.data())
            player->setVolume(volume);
    }
    // Muting ends speech outright, while sound files play on at volume 0 and are heard again if
    // the mute is lifted before they end.
    if (m_isMuted) {
        for (AudioPlayer* synthesizer : std::as_const(m_speechSynthesizers)) {
            synthesizer->stop();
            synthesizer->deleteLater();
        }
        m_speechSynthesizers.clear();
    }
}

// Call this before play(), so that a player which ends at once still finds its handler connected.
// The handler looks in both lists and releases the player only if it was still listed, so one that
// was already pruned or displaced is not handled twice.
void SoundManager::adopt(AudioPlayer* player, QList<AudioPlayer*>& list)
{
    list.append(player);
    connect(player, &AudioPlayer::finished, this, [this](AudioPlayer* done) {
        for (QList<AudioPlayer*>* owner : {&m_audioPlayers, &m_speechSynthesizers}) {
            if (owner->removeOne(done))
                done->deleteLater();
        }
        updateMetering();
    });
}

AudioPlayer* SoundManager::play(const QString& path, std::optional<float> volume)
{
    // The list is in order of starting, so a fourth sound displaces the first. Charge sounds count
    // towards the three as well. This happens before decoding, so the oldest sound is stopped even
    // if the new file then turns out to be unplayable.
    if (m_audioPlayers.size() >= maximumPlayers) {
        AudioPlayer* oldest = m_audioPlayers.takeFirst();
        oldest->stop();
        oldest->deleteLater();
    }
    const QString fileName = QFileInfo(path).fileName();
    auto fail = [&](const QString& reason) -> AudioPlayer* {
        log::warning(u"SoundManager: audio player error for %1: %2"_s.arg(fileName, reason));
        return nullptr;
    };
    auto pcm = decodeAudioFile(path);
    if (!pcm)
        return fail(pcm.error());
    QString error;
    AudioPlayer* player = AudioPlayer::create(std::move(*pcm), fileName, &error, this);
    if (!player)
        return fail(error);
    // Set before the start so that the first samples already have the right level. An explicit 0
    // stays 0; just an absent volume falls back to the master volume.
    player->setVolume(volume.value_or(effectiveVolume()));
    adopt(player, m_audioPlayers);
    if (!player->play(&error)) {
        // A player that did not start is withdrawn, so it holds none of the three places and the
        // caller gets no pointer to it.
        m_audioPlayers.removeOne(player);
        player->deleteLater();
        return fail(error);
    }
    startMetering();
    return player;
}

void SoundManager::speak(const QString& text, const QStringList& preferredVoices)
{
    // Tested before synthesis, so a muted phrase costs no work and is dropped rather than played
    // silently.
    if (m_isMuted)
        return;
    auto pcm = speech::synthesize(text, speech::chooseVoice(preferredVoices));
    if (!pcm) {
        log::warning(u"SoundManager: speech failed: %1"_s.arg(pcm.error()));
        return;
    }
    QString error;
    AudioPlayer* synthesizer = AudioPlayer::create(std::move(*pcm), u"speech"_s, &error, this);
    if (!synthesizer) {
        log::warning(u"SoundManager: speech failed: %1"_s.arg(error));
        return;
    }
    synthesizer->setVolume(effectiveVolume());
    // Speech has its own list, so it takes none of the three player places and muting can end it
    // without touching the sound files.
    adopt(synthesizer, m_speechSynthesizers);
    if (!synthesizer->play(&error)) {
        m_speechSynthesizers.removeOne(synthesizer);
        synthesizer->deleteLater();
        log::warning(u"SoundManager: speech failed: %1"_s.arg(error));
        return;
    }
    startMetering();
}

void SoundManager::playSlapReaction()
{
    playSlapSound(m_preferences.stringValue(prefkeys::slapCustomSoundPath).value_or(QString()));
}

void SoundManager::playSlapSound(const QString& customPath)
{
    log::info(u"[Tolvane] playSlapSound: customPath='%1' isMuted=%2"_s.arg(
        customPath.isEmpty() ? u"none"_s : QFileInfo(customPath).fileName(), boolText(m_isMuted)));
    if (!customPath.isEmpty()) {
        // The existence of the file chooses the branch. A file that exists but cannot be decoded
        // is logged by play() and does not lead on to the built-in sound.
        if (QFileInfo(customPath).isFile()) {
            play(customPath);
            log::info(u"[Tolvane] playSlapSound: playing custom sound"_s);
            return;
        }
        log::info(u"[Tolvane] playSlapSound: custom path invalid or missing"_s);
    }
    if (const auto url = bundledSlapURL()) {
        log::info(u"[Tolvane] playSlapSound: playing bundled sound "_s + QFileInfo(*url).fileName());
        play(*url);
        return;
    }
    log::info(
        u"[Tolvane] playSlapSound: no bundled sound — falling back to TTS (isMuted=%1)"_s.arg(boolText(m_isMuted)));
    speak(*randomElement(painPhrases()), preferredPainVoices());
}

void SoundManager::playBatterySound(const QString& customPath, ChargeEvent event, double volume)
{
    stopActiveBatteryPlayer();
    // Passed to play() explicitly, which bypasses the master volume: 0.5 plays at 0.5 even with
    // the master at 0.2. Mute still gives 0.
    const float level = m_isMuted ? 0.0f : float(clampedVolume(volume));
    if (!customPath.isEmpty() && QFileInfo(customPath).isFile()) {
        m_activeBatteryPlayer = play(customPath, level);
        return;
    }
    if (const auto url = BatteryDefaultSoundLibrary::randomSound(event)) {
        m_activeBatteryPlayer = play(*url, level);
        return;
    }
    log::warning(
        u"SoundManager: no custom or bundled sound available for Battery event %1 — failing safely, no voice fallback"_s
            .arg(rawValue(event)));
}

void SoundManager::stopActiveBatteryPlayer()
{
    // The QPointer turns null when the player is deleted, so a sound that ended long ago is
    // skipped here. A stopped player stays in m_audioPlayers until its finished signal or the next
    // pruning releases it.
    if (m_activeBatteryPlayer)
        m_activeBatteryPlayer->stop();
    m_activeBatteryPlayer = nullptr;
}

bool SoundManager::isMetering() const { return m_meteringTimer->isActive(); }

void SoundManager::startMetering()
{
    // Restarting a running timer would begin its interval again and delay the next step whenever
    // another sound starts.
    if (!m_meteringTimer->isActive())
        m_meteringTimer->start();
}

void SoundManager::appendWaveformSample(double value)
{
    m_waveformSamples.append(value);
    // Keeps the newest 36 samples, about 1.2 seconds at 33 ms each.
    while (m_waveformSamples.size() > waveformLength)
        m_waveformSamples.removeFirst();
    emit waveformSamplesChanged();
}

void SoundManager::updateMetering()
{
    pruneFinished();
    if (m_audioPlayers.isEmpty()) {
        // With no sound file left, the level falls by 28 percent a step instead of dropping at
        // once. From 1.0 it passes below 0.01 at the 15th step, about half a second later, and the
        // timer stops.
        m_playbackLevel = std::max(0.0, m_playbackLevel * 0.72);
        appendWaveformSample(m_playbackLevel);
        if (m_playbackLevel < 0.01) {
            m_playbackLevel = 0;
            m_meteringTimer->stop();
        }
        emit playbackLevelChanged(m_playbackLevel);
        return;
    }
    double level = 0;
    for (const AudioPlayer* player : std::as_const(m_audioPlayers)) {
        // Converts decibels to a linear level: 0 dB gives 1, -20 dB gives 0.1, and the floor of
        // -60 dB gives 0.001. The loudest player sets the level; the players are not summed.
        const double decibels = std::max(-60.0, player->averagePower(0));
        level = std::max(level, std::pow(10.0, decibels / 20));
    }
    m_playbackLevel = std::min(level, 1.0);
    appendWaveformSample(m_playbackLevel);
    emit playbackLevelChanged(m_playbackLevel);
}

} // namespace tolvane
