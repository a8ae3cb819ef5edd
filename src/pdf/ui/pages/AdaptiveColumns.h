#pragma once

#include <QList>
#include <QRect>
#include <algorithm>
#include <optional>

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

// A page grid's cells, `cellHeight` high, in its columns (`columnSpacing` apart), row after row (`rowSpacing`
// apart) from `top`, numbered row by row. Coordinates are the unscrolled content's.
struct AdaptiveGrid {
    AdaptiveColumns columns;
    int columnSpacing = 0;
    int top = 0;
    int cellHeight = 0;
    int rowSpacing = 0;

    QRect cellRect(int index) const
    {
        return QRect(columns.left + (index % columns.columns) * (columns.columnWidth + columnSpacing),
                     top + (index / columns.columns) * (cellHeight + rowSpacing), columns.columnWidth, cellHeight);
    }
    int rows(int count) const { return (count + columns.columns - 1) / columns.columns; }
    // The height of the rows `count` cells fill (0 for none).
    int rowsHeight(int count) const
    {
        const int n = rows(count);
        return n > 0 ? n * cellHeight + (n - 1) * rowSpacing : 0;
    }
    // The cell of the `count` under `point`, or nothing (a gap, or past the last cell).
    std::optional<int> indexAt(const QPoint& point, int count) const
    {
        if (point.x() < columns.left || point.y() < top)
            return std::nullopt;
        const int column = (point.x() - columns.left) / (columns.columnWidth + columnSpacing);
        const int row = (point.y() - top) / (cellHeight + rowSpacing);
        const int index = row * columns.columns + column;
        if (column >= columns.columns || index >= count || !cellRect(index).contains(point))
            return std::nullopt;
        return index;
    }
    // The cells of the `count` in the rows that `area` reaches down through: [first, end).
    std::pair<int, int> cellsInRows(const QRect& area, int count) const
    {
        const int pitch = cellHeight + rowSpacing;
        const int firstRow = std::max(0, (area.top() - top) / pitch);
        const int lastRow = std::max(0, (area.bottom() - top) / pitch);
        return {std::min(count, firstRow * columns.columns), std::min(count, (lastRow + 1) * columns.columns)};
    }
    // The cells of the `count` that meet `area`, in order.
    QList<int> cellsMeeting(const QRect& area, int count) const
    {
        QList<int> cells;
        const auto [first, end] = cellsInRows(area, count);
        for (int index = first; index < end; ++index) {
            if (cellRect(index).intersects(area))
                cells.append(index);
        }
        return cells;
    }
};

} // namespace tolvane
