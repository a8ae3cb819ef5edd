/*
 * Hashes a page size in step with its equality, and tests whether split groups are ascending runs
 * that together cover a document.
 */
#include "pdf/core/FMWEditorValues.h"

namespace tolvane {

size_t qHash(const FMWImagePageSize& size, size_t seed)
{
    // Width and height enter only for custom, as in operator==, so equal sizes hash alike.
    seed = ::qHash(static_cast<int>(size.kind), seed);
    if (size.kind == FMWImagePageSize::Kind::custom) {
        // 0.0 and -0.0 are equal, so they hash alike.
        seed = ::qHash(size.width == 0 ? 0.0 : size.width, seed);
        seed = ::qHash(size.height == 0 ? 0.0 : size.height, seed);
    }
    return seed;
}

std::optional<std::pair<int, int>> FMWSplitGroup::contiguousRange() const
{
    if (pageIndices.isEmpty())
        return std::nullopt;
    const int first = pageIndices.first();
    const int last = pageIndices.last();
    // Widened to qint64 so the span cannot overflow; 3, 4, 5 gives 5 − 3 + 1 = 3, the list's size.
    if (last < first || static_cast<qint64>(last) - first + 1 != pageIndices.size())
        return std::nullopt;
    // Ends and count alone would accept 0, 2, 1, 3.
    for (qsizetype i = 0; i < pageIndices.size(); ++i)
        if (pageIndices[i] != first + static_cast<int>(i))
            return std::nullopt;
    return std::make_pair(first, last);
}

bool FMWSplitGroup::isContiguousPartition(const QList<FMWSplitGroup>& groups, int pageCount)
{
    if (pageCount <= 0 || groups.isEmpty())
        return false;
    int expected = 0;
    for (const FMWSplitGroup& group : groups) {
        const auto range = group.contiguousRange();
        if (!range || range->first != expected)
            return false;
        // With pageCount 5, the groups 0–2 and 3–4 move this to 3, then to 5.
        expected = range->second + 1;
    }
    return expected == pageCount;
}

} // namespace tolvane
