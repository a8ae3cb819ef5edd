#pragma once

#include "platform/Palette.h"

#include <QColor>

// The fixed colours of the signature, watermark and page numbers editors.
namespace tolvane::annotateColors {

inline const QColor& navy() // titles, focused outlines, selection outlines and handle rings
{
    static const QColor c = palette::navy();
    return c;
}
inline const QColor& slate() // secondary text and labels
{
    static const QColor c = palette::textSecondary();
    return c;
}
inline const QColor& muted() // captions, section titles, units, hints
{
    static const QColor c = palette::textTertiary();
    return c;
}
inline const QColor& hairline() // borders, dividers, unfocused outlines, checkerboard cells
{
    static const QColor c = palette::border();
    return c;
}
inline const QColor& gold() // warnings and import messages
{
    static const QColor c = palette::warning();
    return c;
}

} // namespace tolvane::annotateColors
