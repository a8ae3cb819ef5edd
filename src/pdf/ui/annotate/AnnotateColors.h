#pragma once

#include "platform/Palette.h"

#include <QColor>

// The fixed colours of the signature, watermark and page numbers editors.
namespace tolvane::annotateColors {

inline const QColor& navy() // titles, focused outlines, selection outlines and handle rings
{
    static const QColor c = colorFromHex(u"#24304A");
    return c;
}
inline const QColor& slate() // secondary text and labels
{
    static const QColor c = colorFromHex(u"#687083");
    return c;
}
inline const QColor& muted() // captions, section titles, units, hints
{
    static const QColor c = colorFromHex(u"#8C8678");
    return c;
}
inline const QColor& hairline() // borders, dividers, unfocused outlines, checkerboard cells
{
    static const QColor c = colorFromHex(u"#E7DCC8");
    return c;
}
inline const QColor& gold() // warnings and import messages
{
    static const QColor c = colorFromHex(u"#C08B18");
    return c;
}

} // namespace tolvane::annotateColors
