#pragma once

#include <algorithm>

namespace tolvane {

// The columns of a page grid `width` wide: as many of `minimum`…`maximum` as fit between insets of `inset`,
// `spacing` apart, the block centred; `left` is the first column's edge.
struct AdaptiveColumns {
    int columns = 1;
    int columnWidth = 0;
    int left = 0;
};

inline AdaptiveColumns adaptiveColumns(int width, int inset, int minimum, int maximum, int spacing)
{
    const int room = std::max(0, width - 2 * inset);
    AdaptiveColumns l;
    l.columns = std::max(1, (room + spacing) / (minimum + spacing));
    l.columnWidth = std::clamp((room - spacing * (l.columns - 1)) / l.columns, minimum, maximum);
    const int used = l.columns * l.columnWidth + (l.columns - 1) * spacing;
    l.left = inset + std::max(0, (room - used) / 2);
    return l;
}

} // namespace tolvane
