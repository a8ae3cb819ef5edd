#pragma once

#include <QColor>
#include <QString>
#include <vector>

namespace tolvane {

// Builds an sRGB colour from hex text. Non-alphanumeric characters are trimmed from both ends, the rest
// is scanned as a hexadecimal number (leading blanks and an optional 0x/0X skipped, stopping at the first
// non-hex character, 0 when nothing scans), and its low 24 bits give red, green and blue. Never fails:
// "" → black, "FFF" → #000FFF, "FF24304A" → #24304A, "24 30 4A" → #000024.
QColor colorFromHex(QStringView text);

// The appearance a colour is drawn in.
enum class Appearance { light, dark, other };

namespace appearance {
// The desktop's colour scheme: the desktop portal's org.freedesktop.appearance color-scheme (1 = dark,
// 2 = light), else the application palette's lightness. TOLVANE_APPEARANCE=light|dark overrides it.
Appearance current();
// Tests and tolvane-dev force an appearance; std::nullopt returns to the desktop's.
void setOverride(std::optional<Appearance> appearance);
} // namespace appearance

// A light/dark pair: the dark variant in the dark appearance, the light one in every other.
struct AdaptiveColor {
    QColor light;
    QColor dark;
    QColor resolve(Appearance appearance) const { return appearance == Appearance::dark ? dark : light; }
    QColor current() const { return resolve(appearance::current()); }
};

// The fixed palette of the main window, its pages and the menu-bar panel. Each colour is made once,
// on first use. Several names share a swatch on purpose.
namespace palette {
const QColor& appBackground();
const QColor& sidebarBackground();
const QColor& surface();
const QColor& softSurface();
const QColor& toolSurface();
const QColor& textPrimary();
const QColor& textSecondary();
const QColor& textTertiary();
const QColor& taupe();
const QColor& accent();
const QColor& navy();
const QColor& positive();
const QColor& rowIconTint();
const QColor& profileIconTint();
const QColor& border();
const QColor& borderStrong();
const QColor& warning();
const QColor& danger();
const QColor& panelDanger();
const QColor& heroBackground();
const QColor& textOnDark();
const QColor& textOnDarkSecondary();
const QColor& butter();
const QColor& butterTint();
const QColor& lavenderTint();
const QColor& peachTint();
// The off switch's track and the shade its knob's gradient ends in.
const QColor& switchOffTrack();
const QColor& switchKnobShade();
// The three window buttons of a drawn window's title bar: close, minimise, zoom.
const QColor& windowClose();
const QColor& windowMinimize();
const QColor& windowZoom();
// Behind the pages of a PDF view.
const QColor& pageCanvas();
// The face of a selected page card.
const QColor& selectedCard();
// The font colour presets that are no other swatch.
const QColor& presetRed();
const QColor& presetBlue();
const QColor& presetGreen();

// The adaptive palette of the root view, onboarding and the feature showcase.
const AdaptiveColor& adaptiveBackground();
const AdaptiveColor& adaptiveSurface();
const AdaptiveColor& adaptiveSoftSurface();
const AdaptiveColor& adaptiveToolSurface();
const AdaptiveColor& adaptiveBorder();
const AdaptiveColor& adaptiveBorderStrong();
const AdaptiveColor& adaptiveTextPrimary();
const AdaptiveColor& adaptiveAccent();
const AdaptiveColor& adaptiveTextSecondary();
const AdaptiveColor& adaptiveTextTertiary();
const AdaptiveColor& adaptiveWarning();
const AdaptiveColor& adaptiveButter();
const AdaptiveColor& adaptiveLavender();
const AdaptiveColor& adaptivePeach();
const AdaptiveColor& brandNavy();
const AdaptiveColor& brandNavyDeep();
const AdaptiveColor& brandWhite();
const AdaptiveColor& brandWhiteEdge();

// The colour as style-sheet text: "#rrggbb", or "rgba(r,g,b,OPACITY)" with an opacity.
QString css(const QColor& color);
QString css(const QColor& color, double opacity);
// A style sheet with every "@name" of a fixed colour ("@navy", "@border") written as its css text; other
// words after an "@" stay as they are.
QString styleSheet(const QString& text);

struct NamedColor {
    const char* name;
    const QColor& (*color)();
};
struct NamedAdaptiveColor {
    const char* name;
    const AdaptiveColor& (*color)();
};
// Every name in table order (for the palette sheet of tolvane-dev and tests).
const std::vector<NamedColor>& fixedColors();
const std::vector<NamedAdaptiveColor>& adaptiveColors();
} // namespace palette

} // namespace tolvane
