#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

// "1, 3, 5-7" with 10 pages → 0, 2, 4, 5, 6 (sorted, distinct, 0-based). Nothing for any invalid text,
// for a page count below 1 and for a text that selects no page.
std::optional<QList<int>> parsePageRanges(const QString& text, int pageCount);

// The pages cut into runs of `pagesPerPart` (the last may be shorter): 5 pages by 2 → {0,1} {2,3} {4}.
// A part size below 1 counts as 1.
QList<QList<int>> pagesInParts(int pageCount, int pagesPerPart);

} // namespace tolvane
