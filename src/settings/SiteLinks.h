#pragma once

#include <QString>

namespace tolvane::sitelinks {

// The product web site (https, no path) and the maker's profile page, both build settings
// (TOLVANE_WEBSITE_URL, TOLVANE_MAKER_PROFILE_URL); empty when the build has none.
QString website();
QString makerProfile();
// The web site followed by `path` ("/privacy"), or empty without a web site.
QString websitePage(const QString& path);

} // namespace tolvane::sitelinks
