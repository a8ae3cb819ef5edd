/*
 * Holds text as one string plus a list of attribute runs, and picks the font families and list
 * markers used with it. Edits clamp their range, split runs at the edges with splitAt, change the
 * runs between, and finish in normalize, which restores merged neighbours. Lookups depend on that
 * state: runIndexAt searches runs that are ordered and without gaps, and mid and attributesAt
 * build on it. Code that changes m_text must therefore change m_runs to match before it returns.
 */
#include "pdf/conversion/AttributedText.h"

#include <QFontDatabase>
#include <QMutex>
#include <cmath>

namespace tolvane {

namespace textFonts {

const QString& systemUIFamily()
{
    static const QString family = QStringLiteral(".SystemUIFont");
    return family;
}

const QString& proportionalFamily()
{
    static const QString family = QStringLiteral("Nimbus Sans");
    return family;
}

const QString& monospacedFamily()
{
    static const QString family = QStringLiteral("DejaVu Sans Mono");
    return family;
}

// Asks the font database once per family and keeps the answer for the life of the process, so a
// font installed later is not noticed. The lock covers both lookup and insertion because the table
// is shared by all callers.
bool isAvailable(const QString& family)
{
    static QMutex lock;
    static QHash<QString, bool> known;
    QMutexLocker locker(&lock);
    const auto found = known.constFind(family);
    if (found != known.constEnd())
        return *found;
    const bool available = QFontDatabase::hasFamily(family);
    known.insert(family, available);
    return available;
}

const QStringList& fallbackFamilies()
{
    // Latin, Greek and Cyrillic; Chinese, Japanese and Korean; the Indic scripts; Arabic, Hebrew and Thai;
    // symbols and emoji. The faces of the Noto and Symbola packages the application depends on.
    static const QStringList families = [] {
        QStringList available;
        for (const char* family :
             {"Noto Sans", "Noto Sans CJK SC", "Noto Sans Devanagari", "Noto Sans Bengali", "Noto Sans Tamil",
              "Noto Sans Telugu", "Noto Sans Kannada", "Noto Sans Malayalam", "Noto Sans Gujarati",
              "Noto Sans Gurmukhi", "Noto Sans Oriya", "Noto Sans Sinhala", "Noto Sans Arabic", "Noto Sans Hebrew",
              "Noto Sans Thai", "Noto Sans Symbols", "Noto Sans Symbols2", "Noto Sans Math", "Symbola"}) {
            if (isAvailable(QString::fromLatin1(family)))
                available.append(QString::fromLatin1(family));
        }
        return available;
    }();
    return families;
}

TextFont proportional(double pointSize, bool bold, bool italic)
{
    const bool have = isAvailable(proportionalFamily());
    return TextFont{have ? proportionalFamily() : systemUIFamily(), pointSize, bold, italic, false};
}

TextFont monospaced(double pointSize, bool bold, bool italic)
{
    const bool have = isAvailable(monospacedFamily());
    return TextFont{have ? monospacedFamily() : systemUIFamily(), pointSize, bold, italic, true};
}

} // namespace textFonts

namespace {

// Counts in letters without a zero digit, hence the decrement before each division. For 28: 27 %
// 26 = 1 gives 'b', then 27 / 26 = 1 becomes 0 and gives 'a', so the result is "ab". Zero and
// negative numbers fall back to digits.
QString alphabetic(int n, char base)
{
    if (n <= 0)
        return QString::number(n);
    QString out;
    while (n > 0) {
        --n;
        out.prepend(QChar(base + n % 26));
        n /= 26;
    }
    return out;
}

// Takes the largest value that still fits, again and again; the subtractive pairs in the table
// make 1994 come out as m, cm, xc, iv. Numbers outside 1 to 3999 are shown as digits.
QString roman(int n, bool upper)
{
    if (n <= 0 || n >= 4000)
        return QString::number(n);
    static const std::pair<int, const char*> table[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                                                        {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                                                        {5, "v"},    {4, "iv"},   {1, "i"}};
    QString out;
    for (const auto& [value, text] : table) {
        while (n >= value) {
            out += QLatin1String(text);
            n -= value;
        }
    }
    return upper ? out.toUpper() : out;
}

} // namespace

// The bullet-like markers ignore the number, the prefix and the suffix; the numbered ones wrap the
// formatted number in both.
QString TextList::markerForItemNumber(int n) const
{
    switch (marker) {
    case Marker::disc:
        return QStringLiteral("\u2022");
    case Marker::circle:
        return QStringLiteral("\u25E6");
    case Marker::square:
        return QStringLiteral("\u25AA");
    case Marker::hyphen:
        return QStringLiteral("\u2013");
    case Marker::decimal:
        return prefix + QString::number(n) + suffix;
    case Marker::lowerAlpha:
        return prefix + alphabetic(n, 'a') + suffix;
    case Marker::upperAlpha:
        return prefix + alphabetic(n, 'A') + suffix;
    case Marker::lowerRoman:
        return prefix + roman(n, false) + suffix;
    case Marker::upperRoman:
        return prefix + roman(n, true) + suffix;
    }
    return {};
}

QSizeF TextAttachment::imageSize() const
{
    if (image.isNull())
        return {};
    // An image without a stored density counts as 72 dpi, so one pixel becomes one point. At 11811
    // dots per metre the density is 299.9994, rounded to 300, and 600 pixels give 144 points.
    const double dpmX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : 72 / 0.0254;
    const double dpmY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : 72 / 0.0254;
    // Files store dots per metre: 72 dpi arrives as 2835 (72.009). Whole numbers within 0.1 are meant.
    const auto dpi = [](double dpm) {
        const double value = dpm * 0.0254;
        return std::abs(value - std::round(value)) < 0.1 ? std::round(value) : value;
    };
    const double dpiX = dpi(dpmX);
    const double dpiY = dpi(dpmY);
    return {image.width() * 72.0 / dpiX, image.height() * 72.0 / dpiY};
}

AttributedText::AttributedText(const QString& text, const TextAttributes& attributes) { append(text, attributes); }

AttributedText AttributedText::attachment(TextAttachmentRef attachment, const TextAttributes& attributes)
{
    TextAttributes withAttachment = attributes;
    withAttachment.attachment = std::move(attachment);
    return AttributedText(QString(QChar(kAttachmentCharacter)), withAttachment);
}

// Extends the last run when the attributes are equal, which keeps the merged form without a call
// to normalize. Attachments and lists compare by shared pointer, so two separate but identical
// pictures stay in separate runs.
void AttributedText::append(const QString& text, const TextAttributes& attributes)
{
    if (text.isEmpty())
        return;
    const int start = length();
    m_text += text;
    if (!m_runs.isEmpty() && m_runs.last().attributes == attributes)
        m_runs.last().length += int(text.size());
    else
        m_runs.append(Run{start, int(text.size()), attributes});
}

void AttributedText::append(const AttributedText& other)
{
    for (const Run& run : other.m_runs)
        append(other.m_text.mid(run.start, run.length), run.attributes);
}

void AttributedText::insert(int position, const QString& text, const TextAttributes& attributes)
{
    replace(position, 0, AttributedText(text, attributes));
}

// Makes a run begin at the position and returns its index. A run covering 0 to 5 split at 2
// becomes 0 to 2 and 2 to 5, and 1 is returned. At the end of the text it returns the run count,
// which callers use as an exclusive bound.
int AttributedText::splitAt(int position)
{
    for (int i = 0; i < m_runs.size(); ++i) {
        Run& run = m_runs[i];
        if (run.start == position)
            return i;
        if (run.start < position && position < run.start + run.length) {
            Run tail{position, run.start + run.length - position, run.attributes};
            // The run is shortened before the insertion, because inserting may move the list's
            // storage and leave the reference dangling.
            run.length = position - run.start;
            m_runs.insert(i + 1, tail);
            return i + 1;
        }
    }
    return int(m_runs.size());
}

void AttributedText::replace(int start, int length, const AttributedText& replacement)
{
    start = qBound(0, start, this->length());
    length = qBound(0, length, this->length() - start);
    const int first = splitAt(start);
    const int last = splitAt(start + length);
    m_runs.remove(first, last - first);
    QList<Run> inserted;
    for (Run run : replacement.m_runs) {
        run.start += start;
        inserted.append(run);
    }
    // Runs behind the replaced part move by the difference in length: replacing 3 characters at 2
    // with 2 new ones gives -1, so a run that began at 5 now begins at 4. This happens before the
    // new runs go in, as those already carry their final positions.
    const int delta = replacement.length() - length;
    for (int i = first; i < m_runs.size(); ++i)
        m_runs[i].start += delta;
    for (int i = 0; i < inserted.size(); ++i)
        m_runs.insert(first + i, inserted[i]);
    m_text.replace(start, length, replacement.m_text);
    normalize();
}

// Drops empty runs and joins equal neighbours. It trusts the existing start values, so they must
// be right before the call.
void AttributedText::normalize()
{
    QList<Run> merged;
    merged.reserve(m_runs.size());
    for (const Run& run : std::as_const(m_runs)) {
        if (run.length <= 0)
            continue;
        if (!merged.isEmpty() && merged.last().attributes == run.attributes)
            merged.last().length += run.length;
        else
            merged.append(run);
    }
    m_runs = std::move(merged);
}

TextAttributes AttributedText::attributesAt(int position) const
{
    const int index = runIndexAt(position);
    return index < 0 ? TextAttributes{} : m_runs[index].attributes;
}

int AttributedText::runIndexAt(int position) const
{
    if (m_runs.isEmpty())
        return -1;
    position = qBound(0, position, length() - 1);
    // Binary search: runs are ordered and contiguous.
    int lo = 0;
    int hi = int(m_runs.size()) - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (m_runs[mid].start <= position)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

AttributedText AttributedText::mid(int start, int length) const
{
    start = qBound(0, start, this->length());
    length = qBound(0, length, this->length() - start);
    AttributedText out;
    // Begins at the run holding the start and cuts the first and last runs to the range. Appending
    // renumbers the pieces from 0.
    for (int i = std::max(0, runIndexAt(start)); i < m_runs.size() && m_runs[i].start < start + length; ++i) {
        const Run& run = m_runs[i];
        const int from = qMax(run.start, start);
        const int to = qMin(run.start + run.length, start + length);
        if (from < to)
            out.append(m_text.mid(from, to - from), run.attributes);
    }
    return out;
}

void AttributedText::modify(int start, int length, const std::function<void(TextAttributes&)>& change)
{
    start = qBound(0, start, this->length());
    length = qBound(0, length, this->length() - start);
    if (length == 0)
        return;
    const int first = splitAt(start);
    const int last = splitAt(start + length);
    for (int i = first; i < last; ++i)
        change(m_runs[i].attributes);
    normalize();
}

void AttributedText::modifyRuns(const std::function<void(int start, int length, TextAttributes&)>& change)
{
    for (Run& run : m_runs)
        change(run.start, run.length, run.attributes);
    normalize();
}

// Looks back to just after the previous terminator and forward past the next one, counting CR LF
// as a single terminator. In "ab\ncd", position 1 gives start 0 and length 3. After a final line
// feed the range is empty.
std::pair<int, int> AttributedText::paragraphRange(int position) const
{
    const auto isTerminator = [](QChar c) { return c == u'\n' || c == u'\u2029' || c == u'\r'; };
    position = qBound(0, position, length());
    int start = position;
    while (start > 0 && !isTerminator(m_text.at(start - 1)))
        --start;
    int end = position;
    while (end < length() && !isTerminator(m_text.at(end)))
        ++end;
    if (end < length()) {
        if (m_text.at(end) == u'\r' && end + 1 < length() && m_text.at(end + 1) == u'\n')
            ++end;
        ++end;
    }
    return {start, end - start};
}

// Comparing runs one by one works because merging gives the same text and attributes the same
// runs, however they were built up.
bool AttributedText::operator==(const AttributedText& other) const
{
    if (m_text != other.m_text || m_runs.size() != other.m_runs.size())
        return false;
    for (int i = 0; i < m_runs.size(); ++i) {
        if (m_runs[i].start != other.m_runs[i].start || m_runs[i].length != other.m_runs[i].length
            || !(m_runs[i].attributes == other.m_runs[i].attributes))
            return false;
    }
    return true;
}

} // namespace tolvane
