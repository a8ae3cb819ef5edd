#pragma once

#include "platform/Palette.h"

namespace tolvane::kit::colors {

// The colours the pages share for their text, cards, rows and notes, named by what they paint. Each is
// one swatch of the platform palette: the palette makes the colours, the kit gives the pages their names.

// Titles, controls, icon tints and the ink of filled buttons (#24304A).
inline const QColor& ink() { return palette::textPrimary(); }
// Descriptions and secondary lines (#687083).
inline const QColor& slate() { return palette::textSecondary(); }
// Quiet hints, empty states and unselected marks (#8C8678).
inline const QColor& muted() { return palette::textTertiary(); }
// The border of cards, rows and boxes (#E7DCC8).
inline const QColor& line() { return palette::border(); }
// Warnings and error notes (#C08B18).
inline const QColor& gold() { return palette::warning(); }
// The face of a resting (unselected) choice or setting box (#FFFDF7).
inline const QColor& idle() { return palette::softSurface(); }
// Behind the page and its sheets (#FBF8F1).
inline const QColor& pageBackground() { return palette::appBackground(); }
// The light face of a resting choice chip, an empty thumbnail or a secondary button (#FFFDF8).
inline const QColor& lightFill() { return palette::toolSurface(); }
// A disabled primary button's fill and the track of a progress bar (#D8D0C1).
inline const QColor& disabledFill() { return palette::borderStrong(); }
// Failures and removing things (#B84A3F).
inline const QColor& danger() { return palette::danger(); }

// Card fills.
inline const QColor& whiteCard() { return palette::surface(); } // #FFFFFF
inline const QColor& butterCard() { return palette::butter(); } // #FAEDC3
inline const QColor& peachCard() { return palette::peachTint(); } // #FAEADB
inline const QColor& lavenderCard() { return palette::lavenderTint(); } // #F4F0FC
inline const QColor& navyCard() { return palette::heroBackground(); } // #2B3D5C

} // namespace tolvane::kit::colors
