#pragma once

#include "download/engine/DownloadModels.h"
#include "platform/Expected.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace tolvane {
class Preferences;
}

namespace tolvane::downloads {

// <data>/Tolvane/DidoduzeViriruro, created with missing parents on every call. The error is a readable reason.
Expected<QString, QString> downloaderRootFolder();
// Where the driver's request files (which hold whole links, tokens and passwords) are written, each 0600:
// $XDG_RUNTIME_DIR/tolvane, else <root>/requests; created 0700 (an existing one is narrowed to 0700).
Expected<QString, QString> requestsFolder();
// Removes the request files a run that ended without cleaning up left (also in the older <root>/requests),
// only those last changed before `before`, so a run started meanwhile keeps its own. Returns how many.
int removeLeftoverRequestFiles(const QDateTime& before);
// <root>/EngineOverride/site-packages
Expected<QString, QString> engineOverrideSitePackagesFolder();
// Whether anything (file or folder) is at <root>/EngineOverride; creates nothing below the root.
bool engineOverrideExists();

// The user's Downloads folder, else ~/Downloads.
QString defaultSaveFolder();
// The save folder stored in `preferences` when it still exists, else the default (the stored value is kept).
QString loadSaveFolder(const Preferences& preferences);
void storeSaveFolder(Preferences& preferences, const QString& path);

// The stored cookie source; `off` when absent or not one of the five raw values.
DownloadCookieSource loadCookieSource(const Preferences& preferences);
void saveCookieSource(Preferences& preferences, DownloadCookieSource source);

// Stores a chosen cookies.txt file's path and the source `customFile` (the page asks for the file).
void useCustomCookieFile(Preferences& preferences, const QString& path);

struct CookieArguments {
    std::optional<QString> browser;
    std::optional<QString> file;
    bool operator==(const CookieArguments&) const = default;
};
// What the next request says about cookies, from the stored preferences; at most one is present.
CookieArguments cookieArguments(const Preferences& preferences);

} // namespace tolvane::downloads
