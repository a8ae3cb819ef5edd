/*
 * Turns the page text a user types into sorted 0-based page indexes, and cuts a page count into
 * runs of equal length. Parsing splits at commas, reads each piece as one page or as a range, and
 * collects the pages in a set. One bad piece makes the whole text invalid, so the caller never
 * gets a partial selection.
 */
#include "pdf/core/PageRanges.h"

#include <QStringList>
#include <algorithm>
#include <set>

namespace tolvane {

namespace {

// Other white space stays in the piece and fails the digit test later, so a line break after a
// comma makes the text invalid.
QString trimSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// A whole decimal number of ASCII digits with an optional sign ("-" only where allowed).
std::optional<long long> parseWholeNumber(const QString& text, bool allowMinus)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || (allowMinus && text[i] == QLatin1Char('-')))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i >= text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // Tested after each digit, so the next multiplication cannot overflow. The extra 1 lets
        // 2147483648 through for the negative limit; the test after the loop refuses it when
        // positive.
        if (value > std::numeric_limits<int>::max() + 1LL)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QList<int>> parsePageRanges(const QString& text, int pageCount)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || pageCount <= 0)
        return std::nullopt;
    // Empty parts are dropped, so "1,,2" is valid, while "1, ,2" is not: its blank piece is
    // refused in the loop.
    const QStringList pieces = trimmed.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    // The set sorts and removes duplicates: "5-6, 5, 1" ends as 0, 4, 5.
    std::set<int> pages;
    for (const QString& rawPiece : pieces) {
        const QString piece = trimSpacesAndTabs(rawPiece);
        if (piece.isEmpty())
            return std::nullopt;
        const qsizetype dashSearchStart = [&] {
            qsizetype i = 0;
            while (i < piece.size() && piece[i] == QLatin1Char('-'))
                ++i;
            return i;
        }();
        if (!piece.contains(QLatin1Char('-'))) {
            const auto n = parseWholeNumber(piece, false);
            if (!n || *n < 1 || *n > pageCount)
                return std::nullopt;
            pages.insert(static_cast<int>(*n - 1));
            continue;
        }
        // Split at the first dash that follows a non-empty part; leading dashes are skipped.
        const qsizetype dash = piece.indexOf(QLatin1Char('-'), dashSearchStart);
        if (dashSearchStart >= piece.size() || dash < 0)
            return std::nullopt; // only dashes, or "-3": a single part
        // For "-3-5" the search starts at 1 and finds the dash at 2, so first is "3" and second
        // "5", giving 2, 3, 4.
        const QString first = trimSpacesAndTabs(piece.mid(dashSearchStart, dash - dashSearchStart));
        const QString second = trimSpacesAndTabs(piece.mid(dash + 1));
        if (first.isEmpty() || second.isEmpty())
            return std::nullopt;
        const auto a = parseWholeNumber(first, true);
        // The minus is read as a sign here: "3--5" gives 3 and -5, which the order test below
        // refuses.
        const auto b = parseWholeNumber(second, true);
        // Checked before the loop, so a huge end number cannot fill the set; a reversed range such
        // as "5-3" is invalid, not swapped.
        if (!a || !b || *a < 1 || *a > *b || *b > pageCount)
            return std::nullopt;
        for (long long p = *a; p <= *b; ++p)
            pages.insert(static_cast<int>(p - 1));
    }
    if (pages.empty())
        return std::nullopt;
    return QList<int>(pages.begin(), pages.end());
}

QList<QList<int>> pagesInParts(int pageCount, int pagesPerPart)
{
    // A step of 0 would keep the loop below from ever advancing.
    pagesPerPart = std::max(1, pagesPerPart);
    QList<QList<int>> parts;
    for (int first = 0; first < pageCount; first += pagesPerPart) {
        QList<int> part;
        // The smaller bound shortens the last part: 7 pages by 3 end with {6}. A page count below
        // 1 gives an empty list.
        for (int i = first; i < std::min(first + pagesPerPart, pageCount); ++i)
            part.append(i);
        parts.append(part);
    }
    return parts;
}

} // namespace tolvane
