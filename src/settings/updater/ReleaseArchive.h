#pragma once

#include "platform/Expected.h"
#include "settings/updater/UpdateFeed.h"
#include "settings/updater/UpdaterError.h"

#include <QString>

namespace tolvane {

// Checks a downloaded release against its feed item: the exact length, the SHA-256 and the Ed25519 signature
// of its bytes under `publicKey`. Blocking (reads the whole file).
Expected<Ok, UpdaterError> verifyRelease(const QString& path, const UpdateItem& item, const QByteArray& publicKey);

// Unpacks a .tar.xz release into `destination` (an empty folder that it creates). Only regular files,
// folders and symbolic links whose target stays inside are taken; an entry with an absolute path, a ".."
// part, a link that leads out or through a link, or any other kind of entry fails the whole unpack, and
// what was written so far is removed. The tree must hold an executable bin/tolvane. Blocking.
Expected<Ok, UpdaterError> unpackRelease(const QString& archivePath, const QString& destination);

} // namespace tolvane
