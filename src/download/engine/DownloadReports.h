#pragma once

#include "download/engine/DownloadModels.h"
#include "download/engine/DownloaderError.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>

// The download screens' reports, support mail and product site. The save folder itself
// is `downloads::loadSaveFolder(preferences)` (DownloadFolders.h); a chosen cookie file is stored by
// `downloads::useCustomCookieFile(preferences, path)`.
namespace tolvane::downloads {

// The six-line error report of one queue entry; its link shows only in redacted form.
QString errorReport(const DownloadItem& item);
// Puts the entry's error report on the clipboard.
void copyErrorReport(const DownloadItem& item);
// Runs the debug report (one engine check) and puts it on the clipboard.
QCoro::Task<> copyDebugReport(QString urlInput, std::optional<QString> lastErrorCategory,
                              std::optional<QString> lastErrorDomain);

// mailto:<support address>?subject=…&body=… with the version and system lines.
QUrl supportMailUrl();
// Opens a new message to support in the user's mail program.
bool contactSupport();
// Opens the product web site (the "Download Tolvane" action).
bool openProductWebSite();
// Opens a link that passed the queue's link check in the browser, logging only its host.
bool openLinkInBrowser(const QUrl& url);

// Whether the page shows its sign-in help: any cookie source but `off`, or a fetch that failed for want of one.
bool showsSignInHelp(DownloadCookieSource cookieSource, const std::optional<DownloaderError>& fetchError);

} // namespace tolvane::downloads
