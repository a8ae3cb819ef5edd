/*
 * Parses hex text into colours, decides whether the desktop is light or dark, and defines the
 * named colours built on both. The macros turn each name into a function that builds its colour on
 * the first call, and the two tables list those functions by name. A style sheet's "@name" is
 * looked up in the fixed table and written as css text. The appearance comes from a chain of
 * sources, one of which answers later and then asks for a redraw.
 */
#include "platform/Palette.h"

#include "platform/linux/DesktopPortal.h"

#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <atomic>

namespace tolvane {

QColor colorFromHex(QStringView text)
{
    // 1. Trim every non-alphanumeric character from both ends.
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Only the ends are trimmed, so "#24304A;" becomes "24304A". Letters that are not hex digits
    // stay, and a text that starts with one, such as "zFF", scans as 0 and gives black.
    while (begin < end && !text[begin].isLetterOrNumber())
        ++begin;
    while (end > begin && !text[end - 1].isLetterOrNumber())
        --end;
    const QStringView rest = text.mid(begin, end - begin);

    // 2. Scan as an unsigned 64-bit hexadecimal number.
    qsizetype i = 0;
    while (i < rest.size() && rest[i].isSpace())
        ++i;
    auto hexDigit = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return u - u'0';
        if (u >= u'a' && u <= u'f')
            return u - u'a' + 10;
        if (u >= u'A' && u <= u'F')
            return u - u'A' + 10;
        // Anything else ends the scan below; the digits read before it still count.
        return -1;
    };
    // Without this skip the scan of "0x24304A" would stop at the x and give 0. The bound is
    // checked first so that a lone "0" is not read past its end.
    if (i + 1 < rest.size() && rest[i] == u'0' && (rest[i + 1] == u'x' || rest[i + 1] == u'X'))
        i += 2; // "0x" with nothing after it scans as 0 either way
    quint64 number = 0;
    bool overflow = false;
    for (; i < rest.size(); ++i) {
        const int digit = hexDigit(rest[i]);
        if (digit < 0)
            break;
        // Tested before the shift: above 0x0FFFFFFFFFFFFFFF the top four bits are in use and
        // another digit would push them out. Sixteen digits therefore always fit, while seventeen
        // F's overflow. The loop still runs on, but its number is then replaced.
        if (number > (~quint64(0) >> 4))
            overflow = true;
        number = (number << 4) | quint64(digit);
    }
    // All bits set leaves FF in each channel, so an overflowing text gives white.
    if (overflow)
        number = ~quint64(0); // the scanner saturates on overflow

    // 3. Low 24 bits: red, green, blue.
    const int red = int((number >> 16) & 0xFF);
    // For 0x24304A the shift by 8 leaves 0x2430, and the mask keeps 0x30, which is 48.
    const int green = int((number >> 8) & 0xFF);
    const int blue = int(number & 0xFF);
    return QColor::fromRgb(red, green, blue, 255);
}

namespace appearance {
namespace {
// A function-local static, so the value exists whenever it is first asked for, even during the
// start-up of other static objects.
std::optional<Appearance>& overrideValue()
{
    static std::optional<Appearance> value;
    return value;
}

// The portal's answer, asked once per run on the GUI thread without blocking; nothing until it arrives.
// When it changes what current() reports, every window is drawn again.
std::optional<Appearance> fromPortal()
{
    // A thread that sees 2 may read the cached answer, because the callback fills it in before it
    // stores 2. In states 0 and 1 the caller gets nothing and falls back to the next source.
    static std::atomic<int> state{0}; // 0 not asked, 1 asking, 2 answered
    static std::optional<Appearance> cached;
    if (state.load() == 2)
        return cached;
    QCoreApplication* app = QCoreApplication::instance();
    // A call made before the application exists, or from another thread, leaves the state at 0, so
    // a later call on the GUI thread can still ask.
    if (state.load() == 0 && app && QThread::currentThread() == app->thread()) {
        // Set before the request starts, so that calls to current() made while it is under way,
        // including the one in the callback, do not ask again.
        state = 1;
        QCoro::connect(portal::readColorScheme(500), app, [](const Expected<portal::ColorScheme, QString>& scheme) {
            // Taken while the state is still 1, so it is the appearance that windows have been
            // drawn in without the portal's answer. Reading it after the state changes would make
            // the comparison below always equal.
            const Appearance before = current();
            if (scheme && *scheme == portal::ColorScheme::preferDark)
                cached = Appearance::dark;
            else if (scheme && *scheme == portal::ColorScheme::preferLight)
                cached = Appearance::light;
            // Also reached when the request failed or the desktop has no preference. The cached
            // value then stays empty, the palette keeps deciding, and the portal is not asked
            // again in this run.
            state = 2;
            // With an override or the environment variable in force, both readings are the same
            // and nothing is redrawn. A window that is not exposed is skipped, since it paints
            // when it is shown.
            if (qGuiApp && current() != before) {
                for (QWindow* window : QGuiApplication::topLevelWindows())
                    if (window->isExposed())
                        window->requestUpdate();
            }
        });
    }
    return std::nullopt;
}
} // namespace

// The first source with an answer wins: the override, the environment variable, the portal, the
// palette. The result can change between calls, so a caller that stores it may keep an outdated
// one.
Appearance current()
{
    if (overrideValue())
        return *overrideValue();
    // Read on each call and compared exactly: "Dark" or an empty value counts as not set.
    const QByteArray env = qgetenv("TOLVANE_APPEARANCE");
    if (env == "dark")
        return Appearance::dark;
    if (env == "light")
        return Appearance::light;
    if (const auto portal = fromPortal())
        return *portal;
    if (qGuiApp) {
        // Lightness runs from 0 to 255 and is the mean of the largest and smallest channel. A
        // window colour of #1C1A16 gives (28 + 22) / 2 = 25 and counts as dark; #FBF8F1 gives 246
        // and counts as light.
        const QColor window = QGuiApplication::palette().color(QPalette::Window);
        return window.lightness() < 128 ? Appearance::dark : Appearance::light;
    }
    return Appearance::light;
}

// Only stores the value: windows already on screen are not asked to redraw here.
void setOverride(std::optional<Appearance> appearance) { overrideValue() = appearance; }
} // namespace appearance

namespace palette {
namespace {
QColor whiteAt(double opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}
} // namespace

// The static is initialised once, even when several threads make the first call, and callers share
// a reference to that one object.
#define TOLVANE_FIXED(name, value)                                                                                     \
    const QColor& name()                                                                                               \
    {                                                                                                                  \
        static const QColor color = value;                                                                             \
        return color;                                                                                                  \
    }
// Copies the source colour on the first call, which builds the source too if needed. Changing the
// hex text of textPrimary therefore also changes accent, navy and the other names that point to
// it.
#define TOLVANE_ALIAS(name, source)                                                                                    \
    const QColor& name()                                                                                               \
    {                                                                                                                  \
        static const QColor color = source();                                                                          \
        return color;                                                                                                  \
    }
// Holds both variants, light first, and does not choose between them; that happens when a caller
// resolves the pair. The brand colours pass the same value twice and so look alike in either
// appearance.
#define TOLVANE_ADAPTIVE(name, lightValue, darkValue)                                                                  \
    const AdaptiveColor& name()                                                                                        \
    {                                                                                                                  \
        static const AdaptiveColor color{lightValue, darkValue};                                                       \
        return color;                                                                                                  \
    }

// A new name needs a declaration in the header, a line here and an entry in the matching table
// below. The header's declarations let an alias stand before or after its source.
TOLVANE_FIXED(appBackground, colorFromHex(u"FBF8F1"))
TOLVANE_ALIAS(sidebarBackground, appBackground)
TOLVANE_FIXED(surface, colorFromHex(u"FFFFFF"))
TOLVANE_FIXED(softSurface, colorFromHex(u"FFFDF7"))
TOLVANE_FIXED(toolSurface, colorFromHex(u"FFFDF8"))
TOLVANE_FIXED(textPrimary, colorFromHex(u"24304A"))
TOLVANE_FIXED(textSecondary, colorFromHex(u"687083"))
TOLVANE_FIXED(textTertiary, colorFromHex(u"8C8678"))
TOLVANE_ALIAS(taupe, textTertiary)
TOLVANE_ALIAS(accent, textPrimary)
TOLVANE_ALIAS(navy, textPrimary)
TOLVANE_ALIAS(positive, textPrimary)
TOLVANE_ALIAS(rowIconTint, textPrimary)
TOLVANE_ALIAS(profileIconTint, textPrimary)
TOLVANE_FIXED(border, colorFromHex(u"E7DCC8"))
TOLVANE_FIXED(borderStrong, colorFromHex(u"D8D0C1"))
TOLVANE_FIXED(warning, colorFromHex(u"C08B18"))
TOLVANE_FIXED(danger, colorFromHex(u"B84A3F"))
TOLVANE_ALIAS(panelDanger, danger)
TOLVANE_FIXED(heroBackground, colorFromHex(u"2B3D5C"))
TOLVANE_FIXED(textOnDark, QColor(Qt::white))
TOLVANE_FIXED(textOnDarkSecondary, whiteAt(0.78))
TOLVANE_FIXED(butter, colorFromHex(u"FAEDC3"))
TOLVANE_ALIAS(butterTint, butter)
TOLVANE_FIXED(lavenderTint, colorFromHex(u"F4F0FC"))
TOLVANE_FIXED(peachTint, colorFromHex(u"FAEADB"))
TOLVANE_FIXED(switchOffTrack, colorFromHex(u"F1F0EC"))
TOLVANE_FIXED(switchKnobShade, colorFromHex(u"F8F8F6"))
TOLVANE_FIXED(windowClose, colorFromHex(u"FF5F57"))
TOLVANE_FIXED(windowMinimize, colorFromHex(u"FEBC2E"))
TOLVANE_FIXED(windowZoom, colorFromHex(u"28C840"))
TOLVANE_FIXED(pageCanvas, colorFromHex(u"E9E4DA"))
TOLVANE_FIXED(selectedCard, colorFromHex(u"EEF1F7"))
TOLVANE_FIXED(presetRed, colorFromHex(u"C5483F"))
TOLVANE_FIXED(presetBlue, colorFromHex(u"3478F6"))
TOLVANE_FIXED(presetGreen, colorFromHex(u"278A55"))

TOLVANE_ADAPTIVE(adaptiveBackground, colorFromHex(u"FBF8F1"), colorFromHex(u"1C1A16"))
TOLVANE_ADAPTIVE(adaptiveSurface, colorFromHex(u"FFFFFF"), colorFromHex(u"262319"))
TOLVANE_ADAPTIVE(adaptiveSoftSurface, colorFromHex(u"FFFDF7"), colorFromHex(u"211F16"))
TOLVANE_ADAPTIVE(adaptiveToolSurface, colorFromHex(u"FFFDF8"), colorFromHex(u"29261B"))
TOLVANE_ADAPTIVE(adaptiveBorder, colorFromHex(u"E7DCC8"), whiteAt(0.08))
TOLVANE_ADAPTIVE(adaptiveBorderStrong, colorFromHex(u"D8D0C1"), colorFromHex(u"3A3F47"))
TOLVANE_ADAPTIVE(adaptiveTextPrimary, colorFromHex(u"24304A"), colorFromHex(u"F3F1EA"))
TOLVANE_ADAPTIVE(adaptiveAccent, colorFromHex(u"24304A"), colorFromHex(u"F3F1EA"))
TOLVANE_ADAPTIVE(adaptiveTextSecondary, colorFromHex(u"687083"), colorFromHex(u"9BA3B5"))
TOLVANE_ADAPTIVE(adaptiveTextTertiary, colorFromHex(u"8C8678"), colorFromHex(u"8F8873"))
TOLVANE_ADAPTIVE(adaptiveWarning, colorFromHex(u"C08B18"), colorFromHex(u"E3B54C"))
TOLVANE_ADAPTIVE(adaptiveButter, colorFromHex(u"FAEDC3"), colorFromHex(u"3A331E"))
TOLVANE_ADAPTIVE(adaptiveLavender, colorFromHex(u"F4F0FC"), colorFromHex(u"2E2836"))
TOLVANE_ADAPTIVE(adaptivePeach, colorFromHex(u"FAEADB"), colorFromHex(u"35291F"))
TOLVANE_ADAPTIVE(brandNavy, colorFromHex(u"24304A"), colorFromHex(u"24304A"))
TOLVANE_ADAPTIVE(brandNavyDeep, colorFromHex(u"2B3D5C"), colorFromHex(u"2B3D5C"))
TOLVANE_ADAPTIVE(brandWhite, QColor(Qt::white), QColor(Qt::white))
TOLVANE_ADAPTIVE(brandWhiteEdge, whiteAt(0.18), whiteAt(0.18))

#undef TOLVANE_FIXED
#undef TOLVANE_ALIAS
#undef TOLVANE_ADAPTIVE

QString css(const QColor& color) { return color.name(QColor::HexRgb); }

// The given opacity replaces the colour's own alpha. QString::number ignores the locale, so the
// decimal separator is a point: navy at 0.5 gives "rgba(36,48,74,0.5)".
QString css(const QColor& color, double opacity)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(opacity));
}

// Copies the text between matches and replaces the matches themselves. For "color:@navy;" it
// appends "color:", then "#24304a", moves last to 11 and finally appends the ";".
QString styleSheet(const QString& text)
{
    // The match takes the longest run of letters, so "@borderStrong" is never read as "@border"
    // followed by "Strong".
    static const QRegularExpression colorName(QStringLiteral("@([A-Za-z]+)"));
    QString out;
    qsizetype last = 0;
    for (auto it = colorName.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        const auto& colors = fixedColors();
        const auto found = std::find_if(colors.begin(), colors.end(),
                                        [&](const NamedColor& c) { return QLatin1String(c.name) == name; });
        // An unknown word is written back with its "@", which keeps rules such as "@media" intact.
        // Names are case-sensitive, and adaptive names are not looked up.
        out += found == colors.end() ? match.captured() : css(found->color());
        last = match.capturedEnd();
    }
    // The rest after the last match, or the whole text when there was none.
    out += QStringView(text).mid(last);
    return out;
}

// Entries hold the functions, not colours, so building the table creates no colour. A fixed colour
// left out here would stay unreplaced in style sheets.
const std::vector<NamedColor>& fixedColors()
{
    static const std::vector<NamedColor> list{
        {"appBackground", appBackground},
        {"sidebarBackground", sidebarBackground},
        {"surface", surface},
        {"softSurface", softSurface},
        {"toolSurface", toolSurface},
        {"textPrimary", textPrimary},
        {"textSecondary", textSecondary},
        {"textTertiary", textTertiary},
        {"taupe", taupe},
        {"accent", accent},
        {"navy", navy},
        {"positive", positive},
        {"rowIconTint", rowIconTint},
        {"profileIconTint", profileIconTint},
        {"border", border},
        {"borderStrong", borderStrong},
        {"warning", warning},
        {"danger", danger},
        {"panelDanger", panelDanger},
        {"heroBackground", heroBackground},
        {"textOnDark", textOnDark},
        {"textOnDarkSecondary", textOnDarkSecondary},
        {"butter", butter},
        {"butterTint", butterTint},
        {"lavenderTint", lavenderTint},
        {"peachTint", peachTint},
        {"switchOffTrack", switchOffTrack},
        {"switchKnobShade", switchKnobShade},
        {"windowClose", windowClose},
        {"windowMinimize", windowMinimize},
        {"windowZoom", windowZoom},
        {"pageCanvas", pageCanvas},
        {"selectedCard", selectedCard},
        {"presetRed", presetRed},
        {"presetBlue", presetBlue},
        {"presetGreen", presetGreen},
    };
    return list;
}

// Kept apart from the fixed table because these functions return a light/dark pair, which has no
// single css text.
const std::vector<NamedAdaptiveColor>& adaptiveColors()
{
    static const std::vector<NamedAdaptiveColor> list{
        {"adaptiveBackground", adaptiveBackground},
        {"adaptiveSurface", adaptiveSurface},
        {"adaptiveSoftSurface", adaptiveSoftSurface},
        {"adaptiveToolSurface", adaptiveToolSurface},
        {"adaptiveBorder", adaptiveBorder},
        {"adaptiveBorderStrong", adaptiveBorderStrong},
        {"adaptiveTextPrimary", adaptiveTextPrimary},
        {"adaptiveAccent", adaptiveAccent},
        {"adaptiveTextSecondary", adaptiveTextSecondary},
        {"adaptiveTextTertiary", adaptiveTextTertiary},
        {"adaptiveWarning", adaptiveWarning},
        {"adaptiveButter", adaptiveButter},
        {"adaptiveLavender", adaptiveLavender},
        {"adaptivePeach", adaptivePeach},
        {"brandNavy", brandNavy},
        {"brandNavyDeep", brandNavyDeep},
        {"brandWhite", brandWhite},
        {"brandWhiteEdge", brandWhiteEdge},
    };
    return list;
}

} // namespace palette
} // namespace tolvane
