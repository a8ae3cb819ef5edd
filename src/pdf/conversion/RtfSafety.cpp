/*
 * Walks raw RTF bytes to refuse broken or linked content and to cut pictures out of the text. On a
 * backslash a walk calls readRTFControlWord and jumps to the end it reports, so an escaped brace
 * is not taken for a group; the walks that match groups also jump over \bin data by its length.
 * Pictures pass from findPictureGroups, which uses matchingGroupEnd, to pictureData, and
 * replacePicturesWithPlaceholders joins the results. Positions are byte indexes, and the end of a
 * group is the index after its closing brace.
 */
#include "pdf/conversion/RtfSafety.h"

#include "pdf/conversion/DocumentRenderer.h"
#include "pdf/conversion/PictureDecoding.h"

#include <QSet>
#include <QUuid>

namespace tolvane::pdfConversionDocumentRenderer {

namespace {

// Accepts ASCII letters whatever the locale, so a byte of 0x80 or more ends a control word.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for a character that is no hex digit, which lets pictureData drop the spaces and line
// breaks between digits.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

const QString kMalformedBinary = QStringLiteral("The RTF contains malformed binary data.");
const QString kUnbalanced = QStringLiteral("The RTF contains unbalanced groups.");
const QString kBadPicture = QStringLiteral("The RTF contains an embedded image that could not be rendered.");

// Where a control word "bin" with a parameter ≥ 0 sends the walk (nothing for other words).
std::optional<qint64> binarySkip(const RTFControlWord& control)
{
    // A length of 0 counts as a skip too. The length is not compared with the data here, so
    // callers check it against n - control.end before they jump.
    if (control.word == u"bin" && control.parameter && *control.parameter >= 0)
        return *control.parameter;
    return std::nullopt;
}

} // namespace

// Expects a backslash at index and does not check for it. In "\fs-24 x" the word is "fs", the
// parameter is -24 and the end lies on the x, because one space belongs to the control word as its
// delimiter.
RTFControlWord readRTFControlWord(const QByteArray& bytes, qsizetype index)
{
    const qsizetype n = bytes.size();
    const qsizetype p = index + 1;
    if (p >= n)
        return {QString(), std::nullopt, n};
    // A control symbol is one character without parameter or delimiter. For \'e9 the word is the
    // apostrophe and the end lies on the e, so the two hex digits are left to the caller.
    if (!isLetter(bytes[p])) {
        const auto byte = static_cast<unsigned char>(bytes[p]);
        return {byte < 0x80 ? QString(QChar(byte)) : QString(QChar::ReplacementCharacter), std::nullopt, p + 1};
    }
    qsizetype q = p;
    while (q < n && isLetter(bytes[q]))
        ++q;
    RTFControlWord control;
    control.word = QString::fromLatin1(bytes.constData() + p, q - p);
    qsizetype r = q;
    if (r < n && bytes[r] == '-')
        ++r;
    while (r < n && isDigit(bytes[r]))
        ++r;
    // The number is consumed even when it is unusable: a lone minus sign or a value beyond 64 bits
    // leaves the parameter empty, yet the end still lies after it.
    if (r > q) {
        bool ok = false;
        const qint64 value = QByteArray(bytes.constData() + q, r - q).toLongLong(&ok);
        if (ok)
            control.parameter = value;
    }
    if (r < n && bytes[r] == ' ')
        ++r;
    control.end = r;
    return control;
}

void scanRTF(const QByteArray& bytes, bool allowNeXTGraphic)
{
    // Looked up with the lowercased word, so entries must be in lower case.
    static const QSet<QString> blocked = {
        QStringLiteral("field"),      QStringLiteral("fldinst"),  QStringLiteral("datafield"),
        QStringLiteral("object"),     QStringLiteral("linkself"), QStringLiteral("filetbl"),
        QStringLiteral("linkstyles"), QStringLiteral("fromhtml"), QStringLiteral("htmltag"),
        QStringLiteral("mhtmltag"),   QStringLiteral("template"), QStringLiteral("nextgraphic"),
    };
    const qsizetype n = bytes.size();
    qint64 depth = 0;
    qsizetype i = 0;
    while (i < n) {
        const char c = bytes[i];
        if (c == '{') {
            ++depth;
            ++i;
        } else if (c == '}') {
            // Testing at the brace itself refuses "}{", whose counts would agree at the end.
            if (--depth < 0)
                fail(kUnbalanced);
            ++i;
        } else if (c == '\\') {
            const RTFControlWord control = readRTFControlWord(bytes, i);
            const QString w = control.word.toLower();
            if (w == u"bin") {
                // Comparing with the bytes left, instead of adding to control.end first, keeps a
                // huge length from overflowing.
                if (!control.parameter || *control.parameter < 0 || *control.parameter > n - control.end)
                    fail(kMalformedBinary);
                // Binary data may hold brace and backslash bytes, which would upset the depth if
                // they were read as RTF.
                i = control.end + qsizetype(*control.parameter);
                continue;
            }
            // The prefix test also catches words that the set does not list, such as objdata.
            const bool isBlocked = (blocked.contains(w) && !(allowNeXTGraphic && w == u"nextgraphic"))
                || w.startsWith(QLatin1String("obj"));
            if (isBlocked)
                fail(QStringLiteral("Linked or external RTF content is not supported for private local conversion."));
            i = std::max(i + 1, control.end);
        } else {
            ++i;
        }
    }
    // A positive depth here means that groups were still open when the bytes ran out.
    if (depth != 0)
        fail(kUnbalanced);
}

namespace {

// Compares the first control word of the group, case included, after optional white space. A group
// that opens with \* has "*" as its first word, so the word behind it does not match.
bool isGroupStartingWith(const QByteArray& bytes, qsizetype index, const QString& word)
{
    qsizetype p = index + 1;
    while (p < bytes.size() && (bytes[p] == ' ' || bytes[p] == '\t' || bytes[p] == '\r' || bytes[p] == '\n'))
        ++p;
    if (p >= bytes.size() || bytes[p] != '\\')
        return false;
    return readRTFControlWord(bytes, p).word == word;
}

} // namespace

QByteArray removingGroups(const QByteArray& bytes, const QString& word)
{
    QByteArray out;
    const qsizetype n = bytes.size();
    // Bytes before this index are already copied or dropped; kept stretches are appended in one
    // piece when a group is cut.
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < n) {
        const char c = bytes[i];
        if (c == '\\') {
            const RTFControlWord control = readRTFControlWord(bytes, i);
            const auto skip = binarySkip(control);
            i = skip && *skip <= n - control.end ? control.end + qsizetype(*skip) : std::max(i + 1, control.end);
        } else if (c == '{' && isGroupStartingWith(bytes, i, word)) {
            const auto end = matchingGroupEnd(bytes, i);
            // A group without an end stops the walk, and the last append then keeps it and what
            // follows unchanged.
            if (!end)
                break;
            // For "{a{\nonshppict x}b}" this appends "{a", and the last append adds "b}", which
            // gives "{ab}".
            out.append(bytes.constData() + copied, i - copied);
            copied = *end;
            i = *end;
        } else {
            ++i;
        }
    }
    out.append(bytes.constData() + copied, n - copied);
    return out;
}

bool isPictureGroupStart(const QByteArray& bytes, qsizetype index)
{
    return isGroupStartingWith(bytes, index, QStringLiteral("pict"));
}

std::optional<qsizetype> matchingGroupEnd(const QByteArray& bytes, qsizetype start)
{
    const qsizetype n = bytes.size();
    if (start < 0 || start >= n || bytes[start] != '{')
        return std::nullopt;
    qint64 depth = 0;
    qsizetype pos = start;
    while (pos < n) {
        const char c = bytes[pos];
        if (c == '{') {
            ++depth;
            ++pos;
        } else if (c == '}') {
            // At depth 1 this brace closes the group opened at start: "{a{b}c}" from 0 returns 7.
            if (depth == 1)
                return pos + 1;
            --depth;
            ++pos;
        } else if (c == '\\') {
            const RTFControlWord control = readRTFControlWord(bytes, pos);
            if (const auto skip = binarySkip(control)) {
                // A length beyond the data means that no end can be found, which the callers
                // handle in their own way.
                if (*skip > n - control.end)
                    return std::nullopt;
                pos = control.end + qsizetype(*skip);
            } else {
                pos = std::max(pos + 1, control.end);
            }
        } else {
            ++pos;
        }
    }
    return std::nullopt;
}

QList<std::pair<qsizetype, qsizetype>> findPictureGroups(const QByteArray& bytes)
{
    QList<std::pair<qsizetype, qsizetype>> groups;
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = bytes[i];
        if (c == '\\') {
            const RTFControlWord control = readRTFControlWord(bytes, i);
            if (const auto skip = binarySkip(control)) {
                if (*skip > n - control.end)
                    fail(kMalformedBinary);
                i = control.end + qsizetype(*skip);
            } else {
                i = std::max(i + 1, control.end);
            }
        } else if (c == '{' && isPictureGroupStart(bytes, i)) {
            const auto end = matchingGroupEnd(bytes, i);
            if (!end)
                fail(QStringLiteral("The RTF contains a malformed embedded picture group."));
            groups.append({i, *end});
            // Going on after the group keeps the ranges in order and without overlap, which
            // replacePicturesWithPlaceholders needs for its cursor. A picture group nested in
            // another is not listed by itself.
            i = *end;
        } else {
            ++i;
        }
    }
    return groups;
}

std::optional<QByteArray> pictureData(const QByteArray& g)
{
    const qsizetype n = g.size();
    QByteArray nibbles;
    // Starts after the opening brace and stops before the closing one, so the argument must be a
    // whole group.
    qsizetype a = 1;
    while (a < n - 1) {
        const char c = g[a];
        // Groups marked \* hold extra properties, whose letters and digits could pass for hex
        // picture data.
        if (c == '{' && a + 2 < n && g[a + 1] == '\\' && g[a + 2] == '*') {
            const auto end = matchingGroupEnd(g, a);
            if (!end)
                return std::nullopt;
            a = *end;
            continue;
        }
        if (c == '\\') {
            const RTFControlWord control = readRTFControlWord(g, a);
            // Binary data wins over hex digits collected so far. A zero or overlong length falls
            // through, and the word is passed over like others.
            if (control.word == u"bin" && control.parameter && *control.parameter > 0
                && *control.parameter <= n - control.end)
                return g.mid(control.end, qsizetype(*control.parameter));
            // Jumping over the whole control word keeps its letters and number out of the hex
            // data.
            a = std::max(a + 1, control.end);
            continue;
        }
        const int value = hexValue(c);
        if (value >= 0)
            nibbles.append(char(value));
        ++a;
    }
    // Fewer than 8 bytes, or half a byte left over, is not accepted as a picture.
    if (nibbles.size() < 16 || nibbles.size() % 2 != 0)
        return std::nullopt;
    QByteArray out(nibbles.size() / 2, Qt::Uninitialized);
    // Pairs digits with the high half first: "ffd8" is stored as 15, 15, 13, 8 and becomes the
    // bytes 0xFF and 0xD8.
    for (qsizetype k = 0; k < out.size(); ++k)
        out[k] = char((nibbles[2 * k] << 4) | nibbles[2 * k + 1]);
    return out;
}

std::optional<qint64> controlWordParameter(const QString& name, const QByteArray& bytes)
{
    qsizetype i = 0;
    while (i < bytes.size()) {
        if (bytes[i] == '\\') {
            const RTFControlWord control = readRTFControlWord(bytes, i);
            // The first occurrence decides, even when it has no parameter.
            if (control.word == name)
                return control.parameter;
            i = std::max(i + 1, control.end);
        } else {
            ++i;
        }
    }
    return std::nullopt;
}

std::pair<QByteArray, QList<RTFEmbeddedPicture>> replacePicturesWithPlaceholders(const QByteArray& bytes)
{
    const auto groups = findPictureGroups(bytes);
    if (groups.isEmpty())
        return {bytes, {}};
    QByteArray out;
    out.reserve(bytes.size());
    QList<RTFEmbeddedPicture> pictures;
    qsizetype cursor = 0;
    for (const auto& [s, e] : groups) {
        out.append(bytes.constData() + cursor, s - cursor);
        const QByteArray group = bytes.mid(s, e - s);
        const auto data = pictureData(group);
        // One unreadable picture fails the whole document; the dereference below relies on fail
        // not returning.
        if (!data)
            fail(kBadPicture);
        const QImage image = decodePicture(*data);
        if (image.isNull() || image.width() <= 0 || image.height() <= 0)
            fail(kBadPicture);
        RTFEmbeddedPicture picture;
        picture.token = QStringLiteral("TOLVANEPDFIMAGE") + QUuid::createUuid().toString(QUuid::Id128).toUpper();
        // The token is plain ASCII letters and digits, so it needs no RTF escaping, and its own
        // braces keep it apart from the text around it.
        out.append('{').append(picture.token.toLatin1()).append('}');
        picture.data = *data;
        picture.image = image;
        // The goal sizes are in twentieths of a point, so 2880 becomes 144 points. Without the
        // word the size stays unset.
        if (const auto w = controlWordParameter(QStringLiteral("picwgoal"), group))
            picture.widthPoints = double(*w) / 20;
        if (const auto h = controlWordParameter(QStringLiteral("pichgoal"), group))
            picture.heightPoints = double(*h) / 20;
        pictures.append(picture);
        cursor = e;
    }
    out.append(bytes.constData() + cursor, bytes.size() - cursor);
    return {out, pictures};
}

} // namespace tolvane::pdfConversionDocumentRenderer
