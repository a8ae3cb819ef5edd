#pragma once

#include "platform/Palette.h"

#include <QColor>
#include <QFont>

class QWidget;

namespace tolvane::showcase {

// The onboarding's named colours resolved for one appearance. The flow and the gate are always light; the
// showcase's pictures follow the appearance their host names (setAppearance on any ancestor).
struct Colors {
    explicit Colors(Appearance appearance);
    Appearance appearance;
    QColor background, card, raised, tile, border, textPrimary, textSecondary, textTertiary, ink, gold, goldSoft,
        lavenderSoft, peachSoft, track, navy, slate, white, whiteVeil;
};

// The appearance a widget draws in: the nearest ancestor's (itself included) set by setAppearance, else light.
Appearance appearanceOf(const QWidget* widget);
void setAppearance(QWidget* widget, Appearance appearance);
inline Colors colorsOf(const QWidget* widget) { return Colors(appearanceOf(widget)); }

// The bundled UI font at a design size that may be fractional (rounded to whole pixels).
QFont font(qreal size, QFont::Weight weight = QFont::Normal);
QFont monospaceFont(qreal size, QFont::Weight weight = QFont::Normal);

} // namespace tolvane::showcase
