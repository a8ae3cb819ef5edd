// The sound engine: volume and mute rules, and real playback into a PulseAudio null sink whose
// monitor is recorded, so the test measures what was played.
#include "TestSupport.h"

#include "platform/Log.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "reactions/AudioPlayer.h"
#include "reactions/BuiltInSounds.h"
#include "reactions/SoundManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace tolvane;

namespace {
// Each call makes another folder, so a test that needs two Preferences on one file must keep the
// path.
QString preferencesPath() { return test::makeTempFolder(u"prefs"_s) + u"/p.json"_s; }

// A private PulseAudio server with one null sink, and a recorder on the sink's monitor.
class NullSink {
public:
    // Leaves m_ready false if the server does not start or does not answer in time; tests must
    // check isReady() before using the sink.
    NullSink()
    {
        m_folder = test::makeTempFolder(u"pulse"_s);
        QDir().mkpath(m_folder + u"/runtime"_s);
        // The runtime folder must be open to its owner only, as is required of XDG_RUNTIME_DIR.
        QFile::setPermissions(m_folder + u"/runtime"_s,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_socket = m_folder + u"/native"_s;
        // Meant for the server, parec and pactl. The test process itself is not changed by it and
        // has to set PULSE_SERVER on its own. The private HOME keeps the user's PulseAudio
        // settings out.
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(u"XDG_RUNTIME_DIR"_s, m_folder + u"/runtime"_s);
        m_env.insert(u"HOME"_s, m_folder);
        m_env.insert(u"PULSE_SERVER"_s, u"unix:"_s + m_socket);
        // With -n the default start script is not loaded, so the server has just the two modules
        // named here. An idle time of -1 keeps it running while no client is connected.
        if (!m_server.start(u"pulseaudio"_s,
                            {u"--daemonize=no"_s, u"--exit-idle-time=-1"_s, u"-n"_s, u"--disable-shm=yes"_s,
                             u"--load=module-null-sink sink_name=tolvane_test"_s,
                             u"--load=module-native-protocol-unix socket=%1 auth-anonymous=1"_s.arg(m_socket)},
                            m_env))
            return;
        // A started process does not yet listen on its socket, so `pactl info` is repeated until
        // it succeeds.
        m_ready = test::waitFor([&] { return pactl({u"info"_s}); }, 10000);
    }
    bool isReady() const { return m_ready; }
    QString serverAddress() const { return u"unix:"_s + m_socket; }
    qsizetype lastBytes() const { return m_lastBytes; }

    bool startRecording()
    {
        m_recording = m_folder + u"/recording.raw"_s;
        // Raw signed 16-bit mono has no header and two bytes per sample, which stopRecording()
        // relies on. One second is 44100 × 2 = 88200 bytes.
        if (!m_recorder.start(u"parec"_s,
                              {u"-d"_s, u"tolvane_test.monitor"_s, u"--raw"_s, u"--format=s16le"_s, u"--channels=1"_s,
                               u"--rate=44100"_s, u"--latency-msec=20"_s, m_recording},
                              m_env))
            return false;
        // The recorder is attached once the server lists it.
        return test::waitFor(
            [&] {
                QByteArray out;
                // Success alone says too little, since an empty list is also a successful answer;
                // there must be some output.
                return pactl({u"list"_s, u"short"_s, u"source-outputs"_s}, &out) && !out.trimmed().isEmpty();
            },
            10000);
    }
    // Stops the recorder and returns the loudest sample it captured.
    int stopRecording()
    {
        // Let the monitor hand over what is still in its buffers.
        test::waitFor([&] { return false; }, 500);
        // The recorder is stopped before the file is read, so the data is no longer growing.
        m_recorder.stop();
        QFile file(m_recording);
        // A file that cannot be opened counts as empty and gives a peak of 0 with lastBytes() at
        // 0, which the failure message shows.
        const QByteArray samples = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        m_lastBytes = samples.size();
        int peak = 0;
        const auto* data = reinterpret_cast<const qint16*>(samples.constData());
        // Halving the size drops an odd last byte. Each sample is widened to int before abs, so
        // -32768 becomes 32768, a value that qint16 cannot hold.
        for (qsizetype i = 0; i < samples.size() / 2; ++i)
            peak = std::max(peak, std::abs(int(data[i])));
        return peak;
    }

private:
    // Runs pactl against the private server and waits at most five seconds. A program that cannot
    // start, a timeout and a non-zero exit code all give false, so callers can simply try again.
    bool pactl(const QStringList& args, QByteArray* out = nullptr)
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.start(u"pactl"_s, args);
        if (!process.waitForFinished(5000))
            return false;
        if (out)
            *out = process.readAllStandardOutput();
        return process.exitCode() == 0;
    }

    QString m_folder;
    QString m_socket;
    QString m_recording;
    QProcessEnvironment m_env;
    test::ManagedProcess m_server;
    // Declared after the server, so it is destroyed first and does not outlive the server it
    // records from.
    test::ManagedProcess m_recorder;
    bool m_ready = false;
    qsizetype m_lastBytes = 0;
};
} // namespace

TEST(SoundSettings, VolumeRulesAndLegacyKeys)
{
    // Kept in a variable because two Preferences objects open the same file in turn. The first is
    // gone before the second is made, so the old keys are read from disk.
    const QString path = preferencesPath();
    {
        Preferences legacy(path);
        legacy.setDouble(prefkeys::legacyMasterVolume, 0.4);
        legacy.setBool(prefkeys::legacyMasterMute, true);
    }
    Preferences preferences(path);
    // Creating the manager moves the old volume and mute values to the new keys and removes the
    // old ones.
    SoundManager manager(preferences);
    EXPECT_DOUBLE_EQ(manager.masterVolume(), 0.4);
    EXPECT_TRUE(manager.isMuted());
    EXPECT_EQ(preferences.doubleValue(prefkeys::masterVolume), 0.4);
    EXPECT_EQ(preferences.boolValue(prefkeys::masterMute), true);
    EXPECT_FALSE(preferences.contains(prefkeys::legacyMasterVolume));
    EXPECT_FALSE(preferences.contains(prefkeys::legacyMasterMute));
    // Muting brings the effective volume to 0 and leaves the stored 0.4 alone, so the level is
    // still known when the sound comes back.
    EXPECT_FLOAT_EQ(manager.effectiveVolume(), 0.0f);

    // Finite values are clamped to 0..1: 1.7 becomes 1.0 and -3 becomes 0.0. Infinity is not
    // clamped to 1.0 but replaced by the default, 0.82.
    manager.setMasterVolume(1.7);
    EXPECT_DOUBLE_EQ(manager.masterVolume(), 1.0);
    manager.setMasterVolume(-3);
    // Minus one can never be a stored volume, so a missing key fails the check instead of passing
    // as 0.
    EXPECT_DOUBLE_EQ(preferences.doubleValue(prefkeys::masterVolume).value_or(-1), 0.0);
    manager.setMasterVolume(std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(manager.masterVolume(), 0.82);
    EXPECT_EQ(manager.waveformSamples().size(), 36);

    // A legacy value that is no number stays where it is; the default applies.
    Preferences other(preferencesPath());
    other.setString(prefkeys::legacyMasterVolume, u"loud"_s);
    SoundManager fresh(other);
    EXPECT_DOUBLE_EQ(fresh.masterVolume(), 0.82);
    EXPECT_FALSE(fresh.isMuted());
    EXPECT_TRUE(other.contains(prefkeys::legacyMasterVolume));
}

TEST(SoundSettings, MutedWithoutBuiltInSoundsSpeaksNothing)
{
    // An empty sound folder gives the three zeros in the expected log and leaves speech as the
    // last resort.
    setSoundResourceOverride(test::makeTempFolder(u"nosounds"_s));
    QStringList lines;
    log::setSink([&](bool, const QString& line) { lines << line; });
    Preferences preferences(preferencesPath());
    preferences.setBool(prefkeys::masterMute, true);
    SoundManager manager(preferences);
    manager.playSlapSound(u"/missing/custom.mp3"_s);
    log::setSink({});
    setSoundResourceOverride({});
    EXPECT_TRUE(manager.speechSynthesizers().isEmpty());
    EXPECT_TRUE(manager.audioPlayers().isEmpty());
    // The whole list is compared, so an extra, missing or reordered line fails. The order shows
    // the fallback: custom file, bundled sound, speech. Of the custom path only the file name is
    // logged.
    EXPECT_EQ(lines,
              (QStringList{u"[Tolvane] playSlapSound: customPath='custom.mp3' isMuted=true"_s,
                           u"[Tolvane] playSlapSound: custom path invalid or missing"_s,
                           u"[Tolvane] bundledSlapURL: root=0 pain=0 legacy=0 — returning nil"_s,
                           u"[Tolvane] playSlapSound: no bundled sound — falling back to TTS (isMuted=true)"_s}));
}

TEST(SoundPlayback, NoAudioDeviceFailsClearlyAndQuickly)
{
    // An audio device already present in this process would let playback succeed, so the failure
    // can only be tested without one.
    if (audioOutputAvailable())
        GTEST_SKIP() << "this process already has an audio device (run the test on its own)";
    // Stays set after this test; the playback tests below put their own address in its place.
    qputenv("PULSE_SERVER", "unix:/nonexistent/tolvane-no-server");
    QStringList lines;
    log::setSink([&](bool, const QString& line) { lines << line; });
    Preferences preferences(preferencesPath());
    SoundManager manager(preferences);
    QElapsedTimer timer;
    timer.start();
    manager.playBatterySound({}, ChargeEvent::chargerConnected, 0.5);
    // No event loop runs between the call and this line, so the error must be reported and the
    // player dropped within playBatterySound() itself.
    log::setSink({});
    EXPECT_TRUE(manager.audioPlayers().isEmpty());
    EXPECT_FALSE(manager.activeBatteryPlayer());
    // Only the beginning and the end are compared; the text between them is left open.
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.startsWith(u"SoundManager: audio player error for "_s)
            && line.endsWith(u"no audio output device"_s);
    })) << lines.join(u'\n').toStdString();
    EXPECT_LT(timer.elapsed(), 10'000);
}

TEST(SoundPlayback, KnockSoundIsReallyPlayedIntoANullSink)
{
    if (!test::haveProgram(u"pulseaudio"_s) || !test::haveProgram(u"parec"_s))
        GTEST_SKIP() << "pulseaudio and parec (packages pulseaudio, pulseaudio-utils) are needed";
    // Declared before the manager and so destroyed after it: the server is still there when the
    // players go.
    NullSink sink;
    ASSERT_TRUE(sink.isReady()) << "the private PulseAudio server did not start";
    // PulseAudio's client library reads this variable when it connects, so it has to be set before
    // audio is first used here.
    qputenv("PULSE_SERVER", sink.serverAddress().toLocal8Bit());
    ASSERT_TRUE(audioOutputAvailable());
    setSoundResourceOverride(test::sourcePath(u"resources/sounds"_s));

    Preferences preferences(preferencesPath());
    SoundManager manager(preferences);
    // Recording starts before playback, otherwise a short sound could be over before the monitor
    // is read.
    ASSERT_TRUE(sink.startRecording());
    manager.playSlapSound({});
    ASSERT_EQ(manager.audioPlayers().size(), 1);
    double loudest = 0;
    QObject::connect(&manager, &SoundManager::playbackLevelChanged,
                     [&](double level) { loudest = std::max(loudest, level); });
    // A player leaves the list when its sound ends, so an empty list means playback is complete.
    // The wait also lets the level signals arrive that fill `loudest`.
    ASSERT_TRUE(test::waitFor([&] { return manager.audioPlayers().isEmpty(); }, 10000));
    const int peak = sink.stopRecording();
    // 1000 is about 3 % of the 16-bit range: low enough for a quiet sound, yet clearly above the
    // zeros of a silent sink.
    EXPECT_GT(peak, 1000) << "the recorded sink stayed silent (" << sink.lastBytes() << " bytes recorded)";
    EXPECT_GT(loudest, 0.01);

    // After the last sound the level decays and the meter stops.
    ASSERT_TRUE(test::waitFor([&] { return !manager.isMetering(); }, 5000));
    EXPECT_DOUBLE_EQ(manager.playbackLevel(), 0.0);
    EXPECT_EQ(manager.waveformSamples().size(), 36);

    // A fourth sound stops the oldest; the charge sound keeps its own volume when muting. A long tone
    // keeps every player busy for the whole check.
    const QString tone = test::makeTempFolder(u"tone"_s) + u"/tone.wav"_s;
    // Four seconds of tone outlast the steps below, so a player that disappears was stopped and
    // did not simply finish.
    ASSERT_EQ(test::runCommand(u"ffmpeg"_s,
                               {u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                u"sine=frequency=330:duration=4"_s, tone}),
              0);
    // Started first, so the charge sound is the oldest and counts towards the three: charge, tone,
    // tone. The next tone pushes it out and the size stays at 3.
    manager.playBatterySound(tone, ChargeEvent::lowBattery, 0.35);
    // A QPointer turns null when its player is deleted. The last check therefore holds whether the
    // player was only stopped or already destroyed.
    QPointer<AudioPlayer> charge = manager.activeBatteryPlayer();
    ASSERT_TRUE(charge);
    manager.play(tone);
    manager.play(tone);
    EXPECT_EQ(manager.audioPlayers().size(), 3);
    manager.play(tone);
    EXPECT_EQ(manager.audioPlayers().size(), 3);
    EXPECT_FALSE(manager.audioPlayers().contains(charge.data()));
    EXPECT_FALSE(charge && charge->isPlaying());

    manager.playBatterySound(tone, ChargeEvent::lowBattery, 0.35);
    // Three tones are playing before this pair. The charge sound pushes out the oldest tone and
    // this tone the next, which leaves tone, charge, tone; both players examined below are still
    // there.
    QPointer<AudioPlayer> knockPlayer = manager.play(tone);
    ASSERT_TRUE(knockPlayer);
    manager.setMuted(true);
    // Read straight after setMuted(), the player still has the default volume of 0.82, since the
    // change is applied later by the event loop.
    EXPECT_FLOAT_EQ(knockPlayer->volume(), 0.82f); // applied 80 ms later
    ASSERT_TRUE(test::waitFor([&] { return knockPlayer && knockPlayer->volume() == 0.0f; }, 2000));
    ASSERT_TRUE(manager.activeBatteryPlayer());
    // The charge sound keeps the 0.35 it was started with, neither muted nor brought to the master
    // volume.
    EXPECT_FLOAT_EQ(manager.activeBatteryPlayer()->volume(), 0.35f);
    setSoundResourceOverride({});
}

TEST(SoundPlayback, SpokenFallbackPlaysThroughTheSamePath)
{
    if (!test::haveProgram(u"pulseaudio"_s) || !test::haveProgram(u"parec"_s))
        GTEST_SKIP() << "pulseaudio and parec (packages pulseaudio, pulseaudio-utils) are needed";
    NullSink sink;
    ASSERT_TRUE(sink.isReady());
    qputenv("PULSE_SERVER", sink.serverAddress().toLocal8Bit());
    // With no bundled sound and no custom path, the manager has to speak. Here it is not muted,
    // unlike in the settings test, so a synthesizer must appear.
    setSoundResourceOverride(test::makeTempFolder(u"nosounds"_s));
    Preferences preferences(preferencesPath());
    SoundManager manager(preferences);
    ASSERT_TRUE(sink.startRecording());
    manager.playSlapSound({});
    // Can be reset at once, because the choice between file and speech was already made inside
    // playSlapSound().
    setSoundResourceOverride({});
    ASSERT_EQ(manager.speechSynthesizers().size(), 1);
    // The synthesizer leaves its list once it has finished; only then is the recording stopped, so
    // the whole utterance can be measured.
    ASSERT_TRUE(test::waitFor([&] { return manager.speechSynthesizers().isEmpty(); }, 10000));
    const int peak = sink.stopRecording();
    EXPECT_GT(peak, 1000) << sink.lastBytes() << " bytes recorded";
}
