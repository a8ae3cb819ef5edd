#pragma once

#include <QString>
#include <QStringList>

namespace tolvane::downloads {

// The http and https links of a pasted text, in text order, each as its absolute text (a link written
// without a scheme, "www.site.test/v", becomes "http://www.site.test/v"). Other schemes are left out.
QStringList extractLinks(const QString& text);

} // namespace tolvane::downloads
