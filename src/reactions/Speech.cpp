/*
 * Turns text into mono 16-bit PCM with espeak-ng, a library with one current voice for the whole
 * process. The functions that touch it start it on first need through ensureInitialised().
 * synthesize() selects its voice again itself, so it does not depend on which voice an earlier
 * lookup left current. Samples travel from the library's callback into the caller's buffer through
 * the user data pointer.
 */
#include "reactions/Speech.h"

#include <espeak-ng/speak_lib.h>

#include <QHash>

using namespace Qt::StringLiterals;

namespace tolvane::speech {
namespace {
int g_sampleRate = 0;

bool ensureInitialised()
{
    if (g_sampleRate > 0)
        return true;
    // Synchronous output makes espeak_Synth() return after the callback has received all samples,
    // which is why synthesize() can pass the address of a local buffer. A failed start leaves
    // g_sampleRate at 0, so the next call tries again.
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0)
        return false;
    g_sampleRate = rate;
    espeak_SetSynthCallback([](short* wav, int count, espeak_EVENT* events) -> int {
        // The library ends with a call whose wav is null. The count is in samples of two bytes, so
        // 100 samples append 200 bytes.
        if (wav && count > 0 && events && events->user_data)
            static_cast<QByteArray*>(events->user_data)
                ->append(reinterpret_cast<const char*>(wav), qsizetype(count) * 2);
        return 0;
    });
    return true;
}

// The other platform's novelty voices map to espeak-ng's robotic variants; its plain English male
// voice maps to a male English voice.
const QHash<QString, QString>& voiceTable()
{
    static const QHash<QString, QString> table{
        {u"com.apple.speech.synthesis.voice.Zarvox"_s, u"en-us+UniRobot"_s},
        {u"com.apple.speech.synthesis.voice.Trinoids"_s, u"en-us+anikaRobot"_s},
        {u"com.apple.ttsbundle.siri_male_en-US_compact"_s, u"en-us+m3"_s},
    };
    return table;
}
} // namespace

std::optional<QString> espeakVoiceFor(const QString& identifier)
{
    if (!ensureInitialised())
        return std::nullopt;
    const QString voice = voiceTable().value(identifier, identifier);
    if (voice.isEmpty() || voice.contains(u'/'))
        return std::nullopt;
    // Selecting the voice is the test for its being installed, so a successful lookup also changes
    // the current voice.
    if (espeak_SetVoiceByName(voice.toUtf8().constData()) != EE_OK)
        return std::nullopt;
    return voice;
}

QString chooseVoice(const QStringList& preferredIdentifiers)
{
    for (const QString& identifier : preferredIdentifiers) {
        if (auto voice = espeakVoiceFor(identifier))
            return *voice;
    }
    return u"en"_s;
}

Expected<PcmAudio, QString> synthesize(const QString& text, const QString& espeakVoice)
{
    if (!ensureInitialised())
        return Unexpected(u"espeak-ng could not start (no voice data)"_s);
    if (espeak_SetVoiceByName(espeakVoice.toUtf8().constData()) != EE_OK && espeak_SetVoiceByName("en") != EE_OK)
        return Unexpected(u"espeak-ng has no voice "_s + espeakVoice);
    QByteArray samples;
    const QByteArray utf8 = text.toUtf8();
    // The size includes the terminating null byte.
    const espeak_ERROR rc = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                         espeakCHARS_UTF8, nullptr, &samples);
    if (rc != EE_OK)
        return Unexpected(u"espeak-ng could not speak (error %1)"_s.arg(int(rc)));
    if (samples.isEmpty())
        return Unexpected(u"espeak-ng produced no audio"_s);
    return PcmAudio{g_sampleRate, 1, samples};
}

} // namespace tolvane::speech
