#pragma once

#include <QList>
#include <QString>

namespace tolvane::links {

// One link found in a text. `scheme` is lower-case ("http" for a link written without a scheme);
// `host` is as written in the text (its letter case kept), without user name or port.
struct DetectedLink {
    qsizetype start = 0; // in UTF-16 units
    qsizetype length = 0;
    QString scheme;
    QString host;
    QString text;
    bool hadScheme = true;
};

// Finds links: "scheme://…" with a host, and bare host names followed by a path or starting with "www.".
// Trailing punctuation (".", ",", ")" without its opening one…) is not part of a link.
QList<DetectedLink> scan(const QString& text);

// The host of an authority ("user:pw@host:port" gives "host", "[::1]:80" gives "[::1]").
QString hostOfAuthority(QStringView authority);

} // namespace tolvane::links
