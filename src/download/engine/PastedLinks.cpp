/*
 * Turns the scanner's links into fully encoded http and https addresses, dropping those without a
 * host.
 */
#include "download/engine/PastedLinks.h"

#include "download/engine/LinkScanner.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace tolvane::downloads {

QStringList extractLinks(const QString& text)
{
    QStringList found;
    for (const links::DetectedLink& link : links::scan(text)) {
        if (link.scheme != "http"_L1 && link.scheme != "https"_L1)
            continue;
        const QUrl url = QUrl(link.hadScheme ? link.text : u"http://"_s + link.text, QUrl::TolerantMode);
        if (url.isValid() && !url.host().isEmpty())
            found.append(url.toString(QUrl::FullyEncoded));
    }
    return found;
}

} // namespace tolvane::downloads
