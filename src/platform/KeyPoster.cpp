/*
 * Builds a chord's readable text: "Control_L" with "C" gives "Ctrl+C".
 */
#include "platform/KeyPoster.h"

using namespace Qt::StringLiterals;

namespace tolvane {

QString KeyChord::text() const
{
    QStringList parts;
    for (const QString& modifier : modifiers) {
        QString name = modifier;
        // Drops the side suffix; a name without one loses nothing.
        name.chop(name.endsWith(u"_L"_s) || name.endsWith(u"_R"_s) ? 2 : 0);
        parts << (name == u"Control"_s ? u"Ctrl"_s : name);
    }
    parts << key;
    return parts.join(u'+');
}

} // namespace tolvane
