#pragma once

#include <QString>
#include <QVariantMap>

namespace tolvane {

// The application's own information: "CFBundleShortVersionString" (build::shortVersion()) and
// "CFBundleVersion" (build::buildNumber()).
QVariantMap applicationInfo();

// One text value of `info` (the application's by default): "-" when the key is missing or its value is not
// text; an empty text stays empty.
QString bundleInfoString(const QString& key);
QString bundleInfoString(const QString& key, const QVariantMap& info);

// The visible text of an HTML fragment, trimmed; loads no images, style sheets or other resources. Input
// above 256 KiB is returned unchanged, as is input the reader cannot take.
QString plainTextFromHTML(const QString& html);
inline constexpr qsizetype plainTextLargestInput = 256 * 1024;

} // namespace tolvane
