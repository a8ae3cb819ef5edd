/*
 * Turns queue entries and engine state into text for the clipboard, composes the support mail and
 * opens links outside the application. The report builders return plain values, and thin wrappers
 * pass these to the clipboard or workspace functions. No state is kept between calls. The openers
 * return false for an address they reject and otherwise pass on the workspace's answer.
 */
#include "download/engine/DownloadReports.h"

#include "download/engine/DownloadFolders.h"
#include "download/engine/DownloadLinkCheck.h"
#include "download/engine/DownloaderEngineManager.h"
#include "platform/BuildInfo.h"
#include "platform/Workspace.h"

#include <QSysInfo>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace tolvane::downloads {

namespace {

// There is no default case, so a compiler can warn when a new kind is added. Cancelled leaves the
// switch and shares the last return with any value outside the list.
QString reportStatus(const DownloadStatus& status)
{
    using K = DownloadStatus::Kind;
    switch (status.kind) {
    case K::failed:
        return u"Failed"_s;
    case K::queued:
        return u"Queued"_s;
    case K::fetchingInfo:
        return u"Fetching info"_s;
    case K::downloading:
        return u"Downloading"_s;
    case K::postProcessing:
        return u"Processing"_s;
    case K::completed:
        return u"Complete"_s;
    case K::cancelled:
        break;
    }
    return u"Cancelled"_s;
}

} // namespace

QString errorReport(const DownloadItem& item)
{
    // The lines are joined with single line breaks and none at the end; an entry without a stored
    // detail shows "none".
    return QStringList{
        u"Tolvane — Didoduze Viriruro error report"_s,
        u"Title: "_s + item.title,
        u"Source: "_s + DownloaderEngineManager::redactURLs(item.sourceURL),
        u"Mode: "_s + modeLabel(item.mode),
        u"Status: "_s + reportStatus(item.status),
        u"Detail: "_s + item.debugDetail.value_or(u"none"_s),
    }
        .join(u'\n');
}

void copyErrorReport(const DownloadItem& item) { clipboard::setText(errorReport(item)); }

// The strings are taken by value because they must survive the wait. The clipboard is untouched
// until the report is complete.
QCoro::Task<> copyDebugReport(QString urlInput, std::optional<QString> lastErrorCategory,
                              std::optional<QString> lastErrorDomain)
{
    const QString report = co_await DownloaderEngineManager::debugReport(
        std::move(urlInput), std::move(lastErrorCategory), std::move(lastErrorDomain));
    clipboard::setText(report);
}

QUrl supportMailUrl()
{
    const QString body = u"I am having trouble using Download Videos in Tolvane.\n\nTolvane version: "_s
        + build::shortVersion() + u" ("_s + build::buildNumber() + u")\nOS version: "_s + QSysInfo::prettyProductName()
        + u"\n\nYou can optionally paste technical details below (Settings → Reset & Troubleshooting → Download "
          "Videos → Technical details → Copy Technical Details)."_s;
    QUrlQuery query;
    // QUrlQuery takes values as already percent-encoded: escape "%" and "&" so the body arrives as written.
    query.addQueryItem(u"subject"_s, u"Tolvane Download Videos problem"_s);
    // The percent sign must be escaped first: "5% & up" becomes "5%25 & up" and then "5%25 %26
    // up". In the reverse order the "%" of "%26" would be escaped again, and the mail would show
    // "%26" instead of "&".
    query.addQueryItem(u"body"_s, QString(body).replace(u'%', u"%25"_s).replace(u'&', u"%26"_s));
    QUrl url;
    url.setScheme(u"mailto"_s);
    url.setPath(build::supportAddress());
    url.setQuery(query);
    return url;
}

bool contactSupport()
{
    const QUrl url = supportMailUrl();
    return url.isValid() && workspace::composeMail(url);
}

bool openProductWebSite()
{
    // Strict parsing refuses a malformed address instead of repairing it. The host test also stops
    // an address that parses but names no site, such as a bare relative path.
    const QUrl url(build::productSite(), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && workspace::openUrl(url);
}

bool openLinkInBrowser(const QUrl& url)
{
    DownloaderEngineManager::appendLog(u"openCurrentLinkInBrowser: opening "_s
                                       + (url.host().isEmpty() ? u"unknown"_s : url.host()));
    return workspace::openUrl(url);
}

// A chosen cookie source shows the help even without an error, so its settings stay within reach.
// With the source off, only these three kinds of error bring it up; rate limiting is among them,
// other failures are not.
bool showsSignInHelp(DownloadCookieSource cookieSource, const std::optional<DownloaderError>& fetchError)
{
    if (cookieSource != DownloadCookieSource::off)
        return true;
    if (!fetchError)
        return false;
    using K = DownloaderError::Kind;
    const K kind = fetchError->kind();
    return kind == K::privateOrLoginRequired || kind == K::rateLimited || kind == K::cookiesUnavailable;
}

} // namespace tolvane::downloads
