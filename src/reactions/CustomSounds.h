#pragma once

#include "platform/Choosers.h"
#include "platform/Expected.h"
#include "reactions/ReactionModels.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace tolvane {

// Why a custom sound was refused.
enum class AudioUploadError { invalidFormat, tooLong, tooLarge, copyFailed, unreadable };

// The fixed sentence shown for each error.
QString errorDescription(AudioUploadError error);

const QStringList& allowedCustomSoundExtensions(); // "mp3", "wav", "m4a", "aac"
inline constexpr qint64 maximumCustomSoundBytes = 10 * 1024 * 1024;
inline constexpr double maximumCustomSoundSeconds = 5.0;

// Where each purpose stores its sound: a subfolder of $XDG_DATA_HOME/Tolvane and a fixed base name.
struct CustomSoundDestination {
    QString subfolder;
    QString baseName;
};
CustomSoundDestination slapSoundDestination(); // "Sounds/Slap", "custom_slap"
CustomSoundDestination chargeSoundDestination(ChargeEvent event); // "Sounds/Charge", "<event>_custom"

// What the pages ask the file chooser for: one audio file of the allowed kinds.
ChooserRequest customSoundChooserRequest(QWidget* parent = nullptr);
// Checks a chosen audio file and copies it into place; the stored file's path, or why not.
Expected<QString, AudioUploadError> importCustomSound(const QString& chosen, const QString& subfolder,
                                                      const QString& baseName);
// The checks, in order: extension, size (≤ 10 MiB), decodable (one frame with FFmpeg), duration (≤ 5 s).
Expected<Ok, AudioUploadError> validateCustomSound(const QString& path);
// Copies the file to <root>/<subfolder>/<baseName>.<ext in lower case>, replacing every earlier entry
// of that base name. `root` empty means $XDG_DATA_HOME/Tolvane.
Expected<QString, AudioUploadError> copyCustomSound(const QString& source, const QString& subfolder,
                                                    const QString& baseName, const QString& root = {});
// Deletes the stored file; an empty path or a missing file is ignored.
void removeCustomSound(const QString& path);
// False for an empty path, else whether anything exists at the path.
bool customSoundExists(const QString& path);

} // namespace tolvane
