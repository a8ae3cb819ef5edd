/*
 * Cleans the web addresses set at build time and joins page paths to the site's address.
 */
#include "settings/SiteLinks.h"

#ifndef TOLVANE_WEBSITE_URL
#define TOLVANE_WEBSITE_URL ""
#endif
#ifndef TOLVANE_MAKER_PROFILE_URL
#define TOLVANE_MAKER_PROFILE_URL ""
#endif

namespace tolvane::sitelinks {

QString website()
{
    QString site = QStringLiteral(TOLVANE_WEBSITE_URL).trimmed();
    // All trailing slashes go, so a path such as "/privacy" joins with exactly one.
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

QString makerProfile() { return QStringLiteral(TOLVANE_MAKER_PROFILE_URL).trimmed(); }

QString websitePage(const QString& path)
{
    const QString site = website();
    return site.isEmpty() ? QString() : site + path;
}

} // namespace tolvane::sitelinks
