/*
 * Checks a user's audio file and stores a copy under a fixed name for one purpose. An import runs
 * validateCustomSound first and goes on to copyCustomSound only when that succeeds, so a refused
 * file never touches the sounds folder. Failures travel back as an AudioUploadError, which
 * errorDescription turns into text for the user. No state is kept here: the caller gets the stored
 * path and later passes it to the exists and remove functions.
 */
#include "reactions/CustomSounds.h"

#include "platform/Choosers.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "reactions/AudioDecoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tolvane {

QString errorDescription(AudioUploadError error)
{
    switch (error) {
    case AudioUploadError::invalidFormat:
        return u"Only MP3, WAV, M4A, or AAC files are supported."_s;
    case AudioUploadError::tooLong:
        return u"Audio must be 5 seconds or shorter."_s;
    case AudioUploadError::tooLarge:
        return u"File must be 10 MB or smaller."_s;
    case AudioUploadError::copyFailed:
        return u"Could not copy the audio file. Please try again."_s;
    case AudioUploadError::unreadable:
        return u"The selected file could not be played."_s;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new error lacks its sentence.
    return {};
}

const QStringList& allowedCustomSoundExtensions()
{
    // Built on the first call and shared afterwards, which keeps the returned reference valid. The
    // entries are lower case, so callers must lower-case a suffix before looking it up.
    static const QStringList list{u"mp3"_s, u"wav"_s, u"m4a"_s, u"aac"_s};
    return list;
}

CustomSoundDestination slapSoundDestination() { return {u"Sounds/Slap"_s, u"custom_slap"_s}; }

// The charge sounds share one folder and differ by base name. copyCustomSound compares whole
// stems, so replacing one event's sound leaves the other three alone.
CustomSoundDestination chargeSoundDestination(ChargeEvent event)
{
    switch (event) {
    case ChargeEvent::chargerConnected:
        return {u"Sounds/Charge"_s, u"charger_connected_custom"_s};
    case ChargeEvent::lowBattery:
        return {u"Sounds/Charge"_s, u"low_battery_custom"_s};
    case ChargeEvent::chargerUnplugged:
        return {u"Sounds/Charge"_s, u"charger_unplugged_custom"_s};
    case ChargeEvent::batteryPercentage:
        return {u"Sounds/Charge"_s, u"battery_percentage_custom"_s};
    }
    return {};
}

Expected<Ok, AudioUploadError> validateCustomSound(const QString& path)
{
    const QFileInfo info(path);
    // The suffix is the part after the last dot, in any case: "tune.MP3" passes, "tune.mp3.txt"
    // does not.
    if (!allowedCustomSoundExtensions().contains(info.suffix().toLower()))
        return Unexpected(AudioUploadError::invalidFormat);
    if (!info.isFile() || info.size() > maximumCustomSoundBytes)
        return Unexpected(AudioUploadError::tooLarge);
    // Encoders pad the audio: an MP3's container length counts the padding its decoder drops, while
    // AAC decoders keep the priming samples that an M4A's container leaves out. The shorter of the
    // two measures is the sound's length. Decoding stops a little past the limit.
    const auto declared = probeAudioDuration(path);
    // The extra half second lets an overlong file be recognised without decoding it whole. With a
    // 60 s file, decoding ends near 5.5 s, the minimum below is then about 5.5, and the file is
    // refused as too long.
    const auto decoded = decodeAudioFile(path, maximumCustomSoundSeconds + 0.5);
    if (!declared || !decoded) {
        log::info(u"[Tolvane] validateCustomSound: not playable: "_s + (declared ? decoded.error() : declared.error()));
        return Unexpected(AudioUploadError::unreadable);
    }
    const double duration = std::min(*declared, decoded->durationSeconds());
    // Absorbs rounding in the measured lengths: 5.0005 s still passes, 5.002 s does not.
    constexpr double roundingAllowance = 0.001;
    // NaN compares false with the limit and would slip through, so finiteness has its own test.
    if (!std::isfinite(duration) || duration > maximumCustomSoundSeconds + roundingAllowance)
        return Unexpected(AudioUploadError::tooLong);
    return Ok{};
}

// The new file is complete under a temporary name before earlier entries are deleted, and takes
// its final name last. When source and destination are the same file nothing is copied, because
// the clean-up would otherwise delete the user's choice. That comparison also needs the existence
// test: canonical paths of missing files are empty and would compare equal.
Expected<QString, AudioUploadError> copyCustomSound(const QString& source, const QString& subfolder,
                                                    const QString& baseName, const QString& root)
{
    // Only the fixed purposes call this, but never let a name climb out of the sounds folder.
    if (baseName.isEmpty() || baseName.contains(u'/') || subfolder.split(u'/').contains(u".."_s)
        || QDir::isAbsolutePath(subfolder))
        return Unexpected(AudioUploadError::copyFailed);
    const QString base = root.isEmpty() ? files::appDataFolder() : root;
    if (base.isEmpty())
        return Unexpected(AudioUploadError::copyFailed);
    const QString folder = QDir(base).filePath(subfolder);
    if (!QDir().mkpath(folder))
        return Unexpected(AudioUploadError::copyFailed);
    const QString extension = QFileInfo(source).suffix().toLower();
    // For "Tune.MP3" and the base name "custom_slap" this gives "custom_slap.mp3".
    const QString destination = QDir(folder).filePath(extension.isEmpty() ? baseName : baseName + u'.' + extension);

    // Choosing the stored file itself again: keep it as it is.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(destination).canonicalFilePath()
        && QFileInfo::exists(destination))
        return destination;

    // Copy to a hidden name first, so a failed copy leaves the earlier sound in place.
    const QString temporary = QDir(folder).filePath(
        u".%1-%2.tmp"_s.arg(baseName, QUuid::createUuid().toString(QUuid::Id128)));
    if (!QFile::copy(source, temporary)) {
        // A copy that broke off may have left a partial file.
        QFile::remove(temporary);
        return Unexpected(AudioUploadError::copyFailed);
    }
    // Every earlier entry of this base name goes, whatever its extension; other names stay.
    const QDir dir(folder);
    // Hidden and system entries are listed too, so that dot files and broken links are seen.
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.absoluteFilePath() == QFileInfo(temporary).absoluteFilePath())
            continue;
        const QString name = entry.fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        // A dot in first place does not start an extension. "custom_slap.wav" has the stem
        // "custom_slap" and goes; "custom_slap.old.wav" has "custom_slap.old" and stays.
        const QString stem = dot > 0 ? name.left(dot) : name;
        if (stem != baseName)
            continue;
        // A link to a folder is removed as a link; removing it recursively would empty the folder
        // it points to.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
    // QFile::rename does not overwrite, so the earlier entry of this name has to be gone by now.
    if (!QFile::rename(temporary, destination)) {
        QFile::remove(temporary);
        return Unexpected(AudioUploadError::copyFailed);
    }
    return destination;
}

ChooserRequest customSoundChooserRequest(QWidget* parent)
{
    ChooserRequest request;
    request.title = u"Select one audio file: MP3, WAV, M4A, or AAC (maximum 5 seconds)"_s;
    // Both cases are listed because pattern matching can be case-sensitive. The filter is just a
    // convenience; validateCustomSound decides what is accepted.
    request.nameFilters = {u"Audio files (*.mp3 *.wav *.m4a *.aac *.MP3 *.WAV *.M4A *.AAC)"_s};
    request.parent = parent;
    return request;
}

Expected<QString, AudioUploadError> importCustomSound(const QString& chosen, const QString& subfolder,
                                                      const QString& baseName)
{
    // A validation error is passed on unchanged, so the user reads the specific reason.
    if (auto valid = validateCustomSound(chosen); !valid)
        return Unexpected(valid.error());
    return copyCustomSound(chosen, subfolder, baseName);
}

void removeCustomSound(const QString& path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

bool customSoundExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    // exists() follows links and is false for a dangling one, so the link itself is tested as
    // well.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

} // namespace tolvane
