#pragma once

#include "download/engine/DownloadModels.h"
#include "platform/Expected.h"

#include <QString>
#include <optional>

namespace tolvane::downloads {

// <data>/Tolvane/DidoduzeViriruro, created with missing parents on every call. The error is a readable reason.
Expected<QString, QString> downloaderRootFolder();
// <root>/requests
Expected<QString, QString> requestsFolder();
// <root>/EngineOverride/site-packages
Expected<QString, QString> engineOverrideSitePackagesFolder();
// Whether anything (file or folder) is at <root>/EngineOverride; creates nothing below the root.
bool engineOverrideExists();

// The user's Downloads folder, else ~/Downloads.
QString defaultSaveFolder();
// The stored save folder when it still exists, else the default (the stored value is kept).
QString loadSaveFolder();
void storeSaveFolder(const QString& path);

// The stored cookie source; `off` when absent or not one of the five raw values.
DownloadCookieSource loadCookieSource();
void saveCookieSource(DownloadCookieSource source);

// Stores a chosen cookies.txt file's path and the source `customFile` (the page asks for the file).
void useCustomCookieFile(const QString& path);

struct CookieArguments {
    std::optional<QString> browser;
    std::optional<QString> file;
    bool operator==(const CookieArguments&) const = default;
};
// What the next request says about cookies, from the stored preferences; at most one is present.
CookieArguments cookieArguments();

} // namespace tolvane::downloads
