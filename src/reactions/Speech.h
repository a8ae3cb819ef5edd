#pragma once

#include "reactions/AudioDecoder.h"

#include <QStringList>

namespace tolvane::speech {

// Speech is synthesised with espeak-ng into PCM and played like any other sound.

// The espeak-ng voice for a voice identifier of the original platform (or an espeak-ng voice name
// itself); none when espeak-ng has no matching voice installed.
std::optional<QString> espeakVoiceFor(const QString& identifier);
// The first identifier with an installed voice; the default voice ("en") when none has one.
QString chooseVoice(const QStringList& preferredIdentifiers);
// Synthesises `text` with the espeak-ng voice; mono 16-bit PCM at espeak-ng's rate.
Expected<PcmAudio, QString> synthesize(const QString& text, const QString& espeakVoice);

} // namespace tolvane::speech
