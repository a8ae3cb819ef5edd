/*
 * Builds the attributed text that the office readers share and turns a document's list formats
 * into visible markers. A reader appends runs, cells and paragraphs through the builder and puts
 * lists made by makeTextList into its paragraph attributes. insertListMarkers then goes over the
 * finished text and writes each item's number or bullet as ordinary characters. It counts items by
 * list object, so the paragraphs of one list must share one TextList.
 */
#include "pdf/conversion/OfficeDocumentText.h"

#include "pdf/conversion/DocumentReaders.h"
#include "pdf/conversion/ZipInspection.h"

#include <QHash>

namespace tolvane::pdfConversionDocumentRenderer {

void OfficeTextBuilder::appendText(const QString& text, const TextAttributes& attributes)
{
    m_text.append(text, attributes);
}

void OfficeTextBuilder::endParagraph(const TextAttributes& attributes)
{
    m_text.append(QStringLiteral("\n"), attributes);
}

void OfficeTextBuilder::endTableCell() { m_text.append(QStringLiteral(" \t"), {}); }

void OfficeTextBuilder::endTableRow(const TextAttributes& attributes)
{
    // A row "a \tb \t" becomes "a \tb" before its line feed. Spaces that end the last cell's own
    // text go too; the line feed of an earlier row stops the loop, and so does an empty text.
    while (m_text.string().endsWith(u'\t') || m_text.string().endsWith(u' '))
        m_text.remove(m_text.length() - 1, 1);
    m_text.append(QStringLiteral("\n"), attributes);
}

TextListRef makeTextList(const ListLevelFormat& format, int level)
{
    auto list = std::make_shared<TextList>();
    list->startingItemNumber = format.start;
    const QString& f = format.format;
    if (f == u"bullet" || f == u"none" || f.isEmpty()) {
        static const TextList::Marker bullets[] = {TextList::Marker::disc, TextList::Marker::circle,
                                                   TextList::Marker::square};
        // Bullets repeat every three levels, so level 3 gets the disc of level 0 again.
        list->marker = bullets[std::max(0, level) % 3];
        return list;
    }
    list->marker = f == u"lowerLetter" || f == u"a" ? TextList::Marker::lowerAlpha
        : f == u"upperLetter" || f == u"A"          ? TextList::Marker::upperAlpha
        : f == u"lowerRoman" || f == u"i"           ? TextList::Marker::lowerRoman
        : f == u"upperRoman" || f == u"I"           ? TextList::Marker::upperRoman
                                                    : TextList::Marker::decimal;
    // A suffix that is set, even to an empty string, takes precedence, and levelText is then not
    // looked at.
    if (format.suffix) {
        list->prefix = format.prefix;
        list->suffix = *format.suffix;
    } else if (!format.levelText.isEmpty()) {
        // Word's "%2." for the second level: the text around this level's placeholder.
        const QString placeholder = QLatin1Char('%') + QString::number(level + 1);
        // For level 1 the placeholder is "%2", so "%1.%2)" splits into prefix "%1." and suffix
        // ")", and the prefix is then dropped. Without the placeholder both keep their TextList
        // defaults.
        const qsizetype at = format.levelText.indexOf(placeholder);
        if (at >= 0) {
            list->prefix = format.levelText.left(at);
            list->suffix = format.levelText.mid(at + placeholder.size());
            if (list->prefix.contains(u'%'))
                list->prefix.clear(); // outer levels' numbers are not shown
        }
    }
    return list;
}

// Level 1 gives 28, level 2 gives 25.5, level 6 and deeper give 15.5; zero and negative levels
// count as 1.
double headingSize(int level) { return 28 - 2.5 * (std::clamp(level, 1, 6) - 1); }

bool isMonospacedFamily(const QString& family)
{
    static const QStringList names = {QStringLiteral("Courier"), QStringLiteral("Courier New"),
                                      QStringLiteral("Menlo"),   QStringLiteral("Consolas"),
                                      QStringLiteral("Monaco"),  QStringLiteral("Liberation Mono")};
    return names.contains(family) || family.contains(QLatin1String("Mono"), Qt::CaseInsensitive);
}

std::optional<QUrl> safeLink(const QString& target)
{
    const QUrl url(target, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == u"http" || scheme == u"https" || scheme == u"mailto"))
        return url;
    return std::nullopt;
}

void checkOfficePackage(const QString& path, const QByteArray& required, const QString& limitSentence,
                        const QString& unreadableSentence)
{
    switch (inspectZipPackage(path, required)) {
    case ZipPackageStatus::valid:
        return;
    case ZipPackageStatus::exceedsLimits:
        fail(limitSentence);
    default:
        fail(unreadableSentence);
    }
}

AttributedText insertListMarkers(const AttributedText& text)
{
    AttributedText out = text;
    if (out.isEmpty())
        return out;
    struct Insertion {
        int index;
        QString marker;
        TextAttributes attributes;
    };
    QList<Insertion> insertions;
    QHash<const TextList*, int> numbers;
    int location = 0;
    while (location < text.length()) {
        const auto [start, length] = text.paragraphRange(location);
        const TextAttributes attributes = text.attributesAt(start);
        if (attributes.paragraph && !attributes.paragraph->textLists.isEmpty()) {
            const TextListRef& list = attributes.paragraph->textLists.last();
            // The counter begins one below the start value, so a list starting at 3 goes from 2 to
            // 3 on its first item. Plain paragraphs in between do not reset it.
            int n = numbers.value(list.get(), list->startingItemNumber - 1);
            ++n;
            numbers.insert(list.get(), n);
            insertions.append({start, list->markerForItemNumber(n) + QLatin1Char('\t'), attributes});
        }
        // Moves on by at least one position, so a range of length zero cannot hold the loop in
        // place.
        location = start + std::max(length, 1);
    }
    if (insertions.isEmpty())
        return out;
    // Rebuilt in one pass (paragraphs are visited in order, so the insertions are sorted).
    AttributedText rebuilt;
    int copied = 0;
    for (const Insertion& insertion : std::as_const(insertions)) {
        // Indexes refer to the text without markers. With insertions at 0 and 5, the pieces copied
        // are nothing, then 0 to 5, then the rest from 5.
        rebuilt.append(text.mid(copied, insertion.index - copied));
        rebuilt.append(insertion.marker, insertion.attributes);
        copied = insertion.index;
    }
    rebuilt.append(text.mid(copied, text.length() - copied));
    return rebuilt;
}

} // namespace tolvane::pdfConversionDocumentRenderer
