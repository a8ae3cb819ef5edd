/*
 * Loads the fonts embedded under :/fonts and makes the one found the application font, keeping its
 * family name in one shared string. ui() and family() read that string, so before a successful
 * registration, or after a failed one, they work with the plain name "Inter".
 */
#include "platform/Fonts.h"

#include "platform/Log.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace tolvane::fonts {
namespace {
QString& familyName()
{
    static QString name = u"Inter"_s;
    return name;
}
} // namespace

bool registerBundledFonts()
{
    static bool done = false;
    static bool ok = false;
    if (done)
        return ok;
    // Set before the loading, so a failed first call is not retried: later calls return the same
    // false.
    done = true;
    QDirIterator it(u":/fonts"_s, {u"*.otf"_s, u"*.ttf"_s}, QDir::Files);
    while (it.hasNext()) {
        const int id = QFontDatabase::addApplicationFont(it.next());
        if (id < 0)
            continue;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // The prefix also accepts a longer family name such as "Inter Display"; with several
        // matches the last one loaded wins.
        if (!families.isEmpty() && families.first().startsWith(u"Inter"_s)) {
            familyName() = families.first();
            ok = true;
        }
    }
    if (!ok) {
        log::warning(u"[Tolvane] Fonts: the bundled UI font is missing; using the system font"_s);
        return false;
    }
    QFont font(familyName());
    font.setPixelSize(13);
    font.setStyleStrategy(QFont::PreferAntialias);
    QGuiApplication::setFont(font);
    return true;
}

QFont ui(int pixelSize, QFont::Weight weight)
{
    QFont font(familyName());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QString family() { return familyName(); }

QFont asWritten(QFont font)
{
    // Latin text is then drawn glyph by glyph from the character map: no substitutions, no ligatures.
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

} // namespace tolvane::fonts
