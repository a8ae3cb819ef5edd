/*
 * Supplies the colours and fonts used by the showcase pictures. An appearance is stored as a
 * dynamic property on some widget, found again by walking up from the widget being drawn, and
 * turned into a full set of colours.
 */
#include "onboarding/showcase/ShowcaseColors.h"

#include "platform/Fonts.h"

#include <QFontDatabase>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace tolvane::showcase {

namespace {
constexpr const char* appearanceProperty = "tolvaneShowcaseAppearance";
}

// Every colour is resolved once here, so an instance does not follow a later change of appearance;
// painting code builds a new one each time.
Colors::Colors(Appearance a)
    : appearance(a), background(palette::adaptiveBackground().resolve(a)), card(palette::adaptiveSurface().resolve(a)),
      raised(palette::adaptiveSoftSurface().resolve(a)), tile(palette::adaptiveToolSurface().resolve(a)),
      border(palette::adaptiveBorder().resolve(a)), textPrimary(palette::adaptiveTextPrimary().resolve(a)),
      textSecondary(palette::adaptiveTextSecondary().resolve(a)),
      textTertiary(palette::adaptiveTextTertiary().resolve(a)), ink(palette::adaptiveAccent().resolve(a)),
      gold(palette::adaptiveWarning().resolve(a)), goldSoft(palette::adaptiveButter().resolve(a)),
      lavenderSoft(palette::adaptiveLavender().resolve(a)), peachSoft(palette::adaptivePeach().resolve(a)),
      track(palette::adaptiveBorderStrong().resolve(a)), navy(palette::brandNavy().resolve(a)),
      slate(palette::brandNavyDeep().resolve(a)), white(palette::brandWhite().resolve(a)),
      whiteVeil(palette::brandWhiteEdge().resolve(a))
{}

Appearance appearanceOf(const QWidget* widget)
{
    // The nearest widget with the property wins over those further up. A null widget skips the
    // loop and gets light.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(appearanceProperty);
        if (value.isValid())
            return Appearance(value.toInt());
    }
    return Appearance::light;
}

void setAppearance(QWidget* widget, Appearance appearance)
{
    widget->setProperty(appearanceProperty, int(appearance));
    widget->update();
}

// Halves round up, so 10.5 and 11 both give 11 pixels.
QFont font(qreal size, QFont::Weight weight) { return fonts::ui(int(std::lround(size)), weight); }

QFont monospaceFont(qreal size, QFont::Weight weight)
{
    QFont face = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Sizing in pixels also lets drawLine shrink this font.
    face.setPixelSize(int(std::lround(size)));
    face.setWeight(weight);
    return face;
}

} // namespace tolvane::showcase
