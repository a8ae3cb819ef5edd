/*
 * Finds and parses tags, decodes character references, judges styles and loads the images and
 * stylesheets a document refers to. A local reference passes through strict decoding, a check that
 * it is a bare file name, and a bounded read from the document's own folder; an image must also
 * show a plausible pixel size in its header. validateStylesheet applies these steps to each
 * reference in a sheet and calls itself for nested sheets. Failure comes back as an empty optional
 * or a ScanStatus. Only fixed name lists are kept between calls.
 */
#include "pdf/conversion/HtmlScanning.h"

#include "pdf/conversion/DocumentRenderer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtEndian>

#include <libxml/HTMLparser.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane::pdfConversionHTMLSanitizer {

namespace {

bool isWhitespaceOrNewline(QChar c) { return c.isSpace(); }

QString trimmed(const QString& text) { return text.trimmed(); }

// The hyphen and the colon are included so that names such as aria-hidden or xlink:href are read
// whole.
bool isNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_'
        || u == ':';
}

// Fills the storage on the first call and ignores the names afterwards, so each caller must bring
// a static set of its own.
const QSet<QString>& set(std::initializer_list<const char*> names, QSet<QString>& storage)
{
    if (storage.isEmpty())
        for (const char* name : names)
            storage.insert(QString::fromLatin1(name));
    return storage;
}

// Accepts one leading plus and otherwise nothing but digits of the base; "41" in base 16 gives 4 *
// 16 + 1 = 65.
std::optional<uint> parseNumber(QStringView digits, int base)
{
    if (digits.startsWith(u'+'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : digits) {
        int digit = -1;
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (base == 16 && u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (base == 16 && u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
        // Testing after each digit keeps the value within 32 bits, so the next multiplication
        // cannot overflow 64 bits however long the input is.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return uint(value);
}

// The character a reference body stands for, or nothing.
std::optional<char32_t> referenceCodePoint(QStringView body)
{
    std::optional<uint> value;
    if (body.startsWith(u'#')) {
        // "#x41" leaves "41" for base 16, and "#65" leaves "65" for base 10; both give the letter
        // A. A bare "#" leaves nothing and is refused by parseNumber.
        if (body.size() > 1 && (body[1] == u'x' || body[1] == u'X'))
            value = parseNumber(body.mid(2), 16);
        else
            value = parseNumber(body.mid(1), 10);
    } else {
        if (body.isEmpty())
            return std::nullopt;
        const QByteArray name = body.toUtf8();
        const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.constData()));
        if (!entity)
            return std::nullopt;
        value = entity->value;
    }
    // Values above U+10FFFF and the surrogate range are not characters and could not be turned
    // into valid text.
    if (!value || *value > 0x10FFFF || (*value >= 0xD800 && *value <= 0xDFFF))
        return std::nullopt;
    return char32_t(*value);
}

// Decodes in one pass, so "&amp;lt;" becomes "&lt;" and no further. In strict mode an ampersand
// that starts no known reference makes the whole text fail; otherwise it stays as a literal
// character.
std::optional<QString> decode(const QString& text, bool strict, const CancelToken& cancel)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        // Only the lenient mode stops early and returns what it has so far. A strict caller would
        // take a cut value for a complete one.
        if (!strict && cancel.isCancelled())
            return out;
        const QChar c = text[i];
        if (c != u'&') {
            out.append(c);
            ++i;
            continue;
        }
        // The semicolon is sought at most 64 characters ahead, which bounds the work for each
        // ampersand in a text full of them.
        const qsizetype limit = std::min(text.size() - 1, i + 64);
        qsizetype semicolon = -1;
        for (qsizetype j = i + 1; j <= limit; ++j)
            if (text[j] == u';') {
                semicolon = j;
                break;
            }
        std::optional<char32_t> codePoint;
        if (semicolon > 0)
            codePoint = referenceCodePoint(QStringView(text).mid(i + 1, semicolon - i - 1));
        if (!codePoint) {
            if (strict)
                return std::nullopt;
            out.append(c);
            // Only the ampersand is consumed, so a reference right behind it is still found:
            // "&&amp;" gives "&&".
            ++i;
            continue;
        }
        out.append(QString::fromUcs4(&*codePoint, 1));
        i = semicolon + 1;
    }
    return out;
}

bool containsAny(const QString& haystack, std::initializer_list<const char*> needles)
{
    for (const char* needle : needles)
        if (haystack.contains(QLatin1String(needle)))
            return true;
    return false;
}

bool startsWithAt(const QString& text, qsizetype at, QLatin1String what)
{
    return QStringView(text).mid(at).startsWith(what, Qt::CaseInsensitive);
}

// Image headers.
quint32 be32(const QByteArray& d, qsizetype at) { return qFromBigEndian<quint32>(d.constData() + at); }
// These readers check no bounds; the caller must have made sure that the whole number lies within
// the data.
quint16 be16(const QByteArray& d, qsizetype at) { return qFromBigEndian<quint16>(d.constData() + at); }
quint32 le32(const QByteArray& d, qsizetype at) { return qFromLittleEndian<quint32>(d.constData() + at); }
quint16 le16(const QByteArray& d, qsizetype at) { return qFromLittleEndian<quint16>(d.constData() + at); }
quint32 le24(const QByteArray& d, qsizetype at)
{
    const auto* p = reinterpret_cast<const uchar*>(d.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16;
}

struct PixelSize {
    qint64 width = 0;
    qint64 height = 0;
};

// The IHDR chunk has to come first, which puts the width at byte 16 and the height at byte 20. The
// 24 bytes asked for cover both.
std::optional<PixelSize> pngSize(const QByteArray& d)
{
    if (d.size() < 24 || !d.startsWith("\x89PNG\r\n\x1a\n") || d.mid(12, 4) != "IHDR")
        return std::nullopt;
    return PixelSize{be32(d, 16), be32(d, 20)};
}

std::optional<PixelSize> gifSize(const QByteArray& d)
{
    if (d.size() < 10 || !(d.startsWith("GIF87a") || d.startsWith("GIF89a")))
        return std::nullopt;
    return PixelSize{le16(d, 6), le16(d, 8)};
}

// Walks from segment to segment until a frame header gives the size. Each round moves forward or
// returns, and the loop condition leaves room for a marker and its length.
std::optional<PixelSize> jpegSize(const QByteArray& d)
{
    if (d.size() < 4 || uchar(d[0]) != 0xFF || uchar(d[1]) != 0xD8 || uchar(d[2]) != 0xFF)
        return std::nullopt;
    qsizetype at = 2;
    while (at + 4 <= d.size()) {
        if (uchar(d[at]) != 0xFF)
            return std::nullopt;
        const uchar marker = uchar(d[at + 1]);
        // A marker may be preceded by any number of 0xFF fill bytes.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone and have no length field, so reading one would take the data
        // behind them for a length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        // The image ended or its scan data began before a frame header was seen, so there is no
        // size to find.
        if (marker == 0xD9 || marker == 0xDA)
            return std::nullopt;
        const quint16 length = be16(d, at + 2);
        // The length includes its own two bytes, so a smaller value is malformed. A length of 16
        // moves the position by 18, over the marker as well.
        if (length < 2)
            return std::nullopt;
        // The three exceptions lie in the same range but are not frame headers: C4 holds Huffman
        // tables, C8 is reserved and CC sets arithmetic coding.
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
            && marker != 0xCC;
        if (startOfFrame) {
            if (at + 9 > d.size())
                return std::nullopt;
            // The frame header stores the height before the width. The width's last byte is at +
            // 8, hence the check for nine bytes.
            return PixelSize{be16(d, at + 7), be16(d, at + 5)};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<PixelSize> tiffSize(const QByteArray& d)
{
    if (d.size() < 8)
        return std::nullopt;
    // The length is given because the signature contains a zero byte, at which a plain C string
    // would end.
    const bool little = d.startsWith(QByteArray("II*\0", 4));
    const bool big = d.startsWith(QByteArray("MM\0*", 4));
    if (!little && !big)
        return std::nullopt;
    auto u16 = [&](qsizetype at) { return little ? le16(d, at) : be16(d, at); };
    auto u32 = [&](qsizetype at) { return little ? le32(d, at) : be32(d, at); };
    const quint32 ifd = u32(4);
    // An offset below 8 would point into the header itself. The offset is widened before the
    // addition so that a huge value cannot wrap around.
    if (ifd < 8 || qsizetype(ifd) + 2 > d.size())
        return std::nullopt;
    const quint16 count = u16(ifd);
    PixelSize size;
    // Looks through the first directory only. Entries take 12 bytes after the two-byte count, so
    // with a directory at 8 they start at 10, 22 and so on.
    for (quint16 e = 0; e < count; ++e) {
        const qsizetype entry = qsizetype(ifd) + 2 + qsizetype(e) * 12;
        if (entry + 12 > d.size())
            return std::nullopt;
        const quint16 tag = u16(entry);
        const quint16 type = u16(entry + 2);
        if (tag != 256 && tag != 257)
            continue;
        // Tags 256 and 257 are width and height; type 3 is a 16-bit value and type 4 a 32-bit one.
        // Another type gives 0, as does a missing tag, and validateRaster refuses that.
        const qint64 value = type == 3 ? qint64(u16(entry + 8)) : type == 4 ? qint64(u32(entry + 8)) : 0;
        (tag == 256 ? size.width : size.height) = value;
    }
    return size;
}

// The 30 bytes asked for reach the end of the size fields in each of the three chunk layouts
// below.
std::optional<PixelSize> webpSize(const QByteArray& d)
{
    if (d.size() < 30 || !d.startsWith("RIFF") || d.mid(8, 4) != "WEBP")
        return std::nullopt;
    const QByteArray chunk = d.mid(12, 4);
    if (chunk == "VP8 ") {
        if (uchar(d[23]) != 0x9D || uchar(d[24]) != 0x01 || uchar(d[25]) != 0x2A)
            return std::nullopt;
        // The lower 14 bits hold the size; the upper two are a scaling hint and must be masked
        // off.
        return PixelSize{le16(d, 26) & 0x3FFF, le16(d, 28) & 0x3FFF};
    }
    if (chunk == "VP8L") {
        if (uchar(d[20]) != 0x2F)
            return std::nullopt;
        // Width and height are packed as 14 bits each, stored less one, so all zero bits mean an
        // image of 1 by 1.
        const quint32 bits = le32(d, 21);
        return PixelSize{qint64(bits & 0x3FFF) + 1, qint64((bits >> 14) & 0x3FFF) + 1};
    }
    // The canvas size is stored as two 24-bit numbers, again less one.
    if (chunk == "VP8X")
        return PixelSize{qint64(le24(d, 24)) + 1, qint64(le24(d, 27)) + 1};
    return std::nullopt;
}

// HEIC and HEIF (not AVIF): the brands of the file type box, the size of the first image spatial
// extents property.
std::optional<PixelSize> heifSize(const QByteArray& d)
{
    if (d.size() < 16 || d.mid(4, 4) != "ftyp")
        return std::nullopt;
    static const QList<QByteArray> heifBrands{"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"};
    const QByteArray major = d.mid(8, 4);
    // Only the major brand counts; a file that names one of these merely among its compatible
    // brands is not recognised.
    if (!heifBrands.contains(major))
        return std::nullopt;
    // The property is found by searching for its name, not by walking the boxes. Four bytes of
    // version and flags follow the name, so the width is at + 8 and the height at + 12.
    const qsizetype ispe = d.indexOf("ispe", 16);
    if (ispe < 4 || ispe + 16 > d.size())
        return std::nullopt;
    return PixelSize{be32(d, ispe + 8), be32(d, ispe + 12)};
}

} // namespace

// The key must be in lower case, as parseTag stores it. An attribute without a value gives an
// empty string, which differs from the empty optional for one that is absent.
std::optional<QString> ParsedTag::attribute(const QString& key) const
{
    const auto it = attributes.constFind(key);
    if (it == attributes.constEnd())
        return std::nullopt;
    return *it;
}

bool isAllowedElement(const QString& name)
{
    static QSet<QString> storage;
    return set({"p",       "div", "span",   "br",         "h1",    "h2",    "h3",     "h4", "h5", "h6",
                "ul",      "ol",  "li",     "blockquote", "pre",   "code",  "strong", "b",  "em", "i",
                "u",       "s",   "strike", "table",      "thead", "tbody", "tfoot",  "tr", "th", "td",
                "caption", "hr",  "sub",    "sup",        "dl",    "dt",    "dd",     "a",  "img"},
               storage)
        .contains(name);
}

// These elements disappear together with their content, whereas one that is merely not allowed
// loses only its tags. Names are expected in lower case, hence foreignobject.
bool isSuppressedElement(const QString& name)
{
    static QSet<QString> storage;
    return set({"head", "script", "style", "iframe", "frame", "frameset", "object", "embed", "applet", "video", "audio",
                "canvas", "foreignobject", "svg", "math", "template", "noscript"},
               storage)
        .contains(name);
}

bool isVoidElement(const QString& name)
{
    static QSet<QString> storage;
    return set({"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track",
                "wbr"},
               storage)
        .contains(name);
}

// Returns the index of the ">" that ends the tag, skipping any inside a quoted value: in <a
// title="x>y"> it is the last one. A quote left open swallows the rest and gives nothing.
std::optional<qsizetype> findTagEnd(const QString& text, qsizetype lessThan)
{
    QChar quote;
    QChar lastSignificant = u'<';
    for (qsizetype i = lessThan + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
                lastSignificant = c;
            }
            continue;
        }
        if (c == u'>')
            return i;
        // A quote opens a value only right after "=", blanks aside. A stray apostrophe elsewhere
        // in the tag therefore cannot hide its end.
        if ((c == u'"' || c == u'\'') && lastSignificant == u'=')
            quote = c;
        if (!isWhitespaceOrNewline(c))
            lastSignificant = c;
    }
    return std::nullopt;
}

qsizetype nextTagStart(const QString& text, qsizetype p)
{
    const qsizetype next = text.indexOf(u'<', p);
    return next < 0 ? text.size() : next;
}

std::optional<qsizetype> commentEnd(const QString& text, qsizetype p)
{
    if (!QStringView(text).mid(p).startsWith(u"<!--"))
        return std::nullopt;
    // The search starts at the opening itself, so the short form <!--> closes at once and returns
    // p + 5. A comment that is never closed runs to the end of the text.
    const qsizetype close = text.indexOf(QLatin1String("-->"), p);
    return close < 0 ? text.size() : close + 3;
}

// Takes the text between the angle brackets. Declarations, processing instructions and anything
// that does not start with a name give nothing. Names come out in lower case, while values stay
// undecoded for the caller.
std::optional<ParsedTag> parseTag(QStringView inner)
{
    QStringView text = inner.trimmed();
    if (text.isEmpty() || text[0] == u'!' || text[0] == u'?')
        return std::nullopt;
    ParsedTag tag;
    if (text[0] == u'/') {
        tag.isClosing = true;
        text = text.mid(1).trimmed();
    }
    // The slash is removed before attributes are read, so for a href=x/ the tag counts as
    // self-closing and the value is x.
    if (!text.isEmpty() && text.back() == u'/') {
        tag.isSelfClosing = true;
        text.chop(1);
    }
    qsizetype i = 0;
    while (i < text.size() && isNameCharacter(text[i]))
        ++i;
    if (i == 0)
        return std::nullopt;
    tag.name = text.left(i).toString().toLower();
    // Attributes on a closing tag have no meaning and are not read.
    if (tag.isClosing)
        return tag;
    while (i < text.size()) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        if (i >= text.size())
            break;
        const qsizetype nameStart = i;
        while (i < text.size() && isNameCharacter(text[i]))
            ++i;
        // A character that cannot start a name is skipped singly; without this step the loop would
        // stand still.
        if (i == nameStart) {
            ++i;
            continue;
        }
        const QString name = text.mid(nameStart, i - nameStart).toString().toLower();
        while (i < text.size() && text[i].isSpace())
            ++i;
        QString value;
        if (i < text.size() && text[i] == u'=') {
            ++i;
            while (i < text.size() && text[i].isSpace())
                ++i;
            if (i < text.size() && (text[i] == u'"' || text[i] == u'\'')) {
                const QChar quote = text[i++];
                const qsizetype start = i;
                while (i < text.size() && text[i] != quote)
                    ++i;
                value = text.mid(start, i - start).toString();
                if (i < text.size())
                    ++i;
            } else {
                const qsizetype start = i;
                while (i < text.size() && !text[i].isSpace())
                    ++i;
                value = text.mid(start, i - start).toString();
            }
        }
        // The first of several attributes with the same name wins, as in browsers.
        if (!tag.attributes.contains(name))
            tag.attributes.insert(name, value);
    }
    return tag;
}

// Returns the raw content between start and the closing tag, and the position behind that tag. The
// name is matched in any letter case.
std::optional<ClosingTagMatch> findClosingTag(const QString& text, const QString& name, qsizetype start)
{
    const QString needle = QStringLiteral("</") + name;
    qsizetype from = start;
    while (true) {
        const qsizetype match = text.indexOf(needle, from, Qt::CaseInsensitive);
        if (match < 0)
            return std::nullopt;
        const qsizetype next = match + needle.size();
        // The name must end here, or "</styles>" would close a style element. At the end of the
        // text the null character fails the test as well.
        const QChar after = next < text.size() ? text[next] : QChar();
        if (after == u'>' || after == u'/' || after == u' ' || after == u'\t' || after == u'\n' || after == u'\f'
            || after == u'\r') {
            const auto end = findTagEnd(text, match);
            if (!end)
                return std::nullopt;
            const auto tag = parseTag(QStringView(text).mid(match + 1, *end - match - 1));
            if (tag && tag->isClosing && tag->name == name.toLower())
                return ClosingTagMatch{text.mid(start, match - start), *end + 1};
        }
        from = match + 1;
    }
}

std::optional<QString> decodeEntitiesStrictly(const QString& text) { return decode(text, true, {}); }

// The dereference cannot fail, since the lenient mode has no empty result.
QString decodeEntities(const QString& text, const CancelToken& cancel) { return *decode(text, false, cancel); }

bool isSelfReference(const QString& value)
{
    const auto decoded = decodeEntitiesStrictly(value);
    // A value that cannot be decoded strictly does not count as a self reference, so a base tag
    // carrying it is treated as a change.
    if (!decoded)
        return false;
    const QString t = trimmed(*decoded);
    return t.isEmpty() || t == u"." || t == u"./";
}

std::optional<QStringList> relationTokens(const QString& rel)
{
    const auto decoded = decodeEntitiesStrictly(rel);
    if (!decoded)
        return std::nullopt;
    // The tokens come out in lower case and without empty entries, so callers can compare them
    // directly.
    return decoded->toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// An empty result leaves the link's text in place without a target.
std::optional<QUrl> linkURL(const std::optional<QString>& href)
{
    if (!href)
        return std::nullopt;
    const QString value = trimmed(decodeEntities(*href));
    if (value.isEmpty() || pdfConversionDocumentRenderer::containsControlCharacters(value))
        return std::nullopt;
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // A fragment has no scheme and must be let through before the scheme test. A relative address
    // such as page.html has none either and is dropped there.
    if (value.startsWith(u'#'))
        return url;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto")
        return url;
    return std::nullopt;
}

// A quick text search that prefers a needless review to a missed one: "opacity:0" also matches an
// opacity of 0.5, and "width:0" matches max-width:0.5em.
bool styleNeedsReview(const QString& style)
{
    const QString text = decodeEntities(style).toLower();
    // Backslashes and comment marks are enough on their own, because they can break up a keyword
    // so that the search would not see it.
    if (text.contains(u'\\') || containsAny(text, {"/*", "*/", "var(", "expression(", "@import", "url(", "image-set("}))
        return true;
    // Blanks are removed so that "display : none" is found too.
    const QString compact = pdfConversionDocumentRenderer::removingWhitespace(text);
    return containsAny(compact,
                       {"display:none", "visibility:hidden", "visibility:collapse", "content-visibility:hidden",
                        "opacity:0", "font-size:0", "transform:scale(0", "filter:opacity(0", "color:transparent",
                        "clip-path:inset(100%", "width:0", "height:0"});
}

bool isHiddenElement(const ParsedTag& tag)
{
    // The mere presence of the attribute hides the element, whatever its value.
    if (tag.attributes.contains(QStringLiteral("hidden")))
        return true;
    if (const auto aria = tag.attribute(QStringLiteral("aria-hidden"));
        aria && trimmed(decodeEntities(*aria)).toLower() == u"true")
        return true;
    const auto style = tag.attribute(QStringLiteral("style"));
    // Every style that needs a review counts as hiding here, so native text leaves the element out
    // together with its content.
    return style && styleNeedsReview(*style);
}

// Escapes are collected as bytes first and decoded as UTF-8 at the end, since one character may
// span several: %C3%A9 is a single letter. An incomplete escape or invalid UTF-8 gives nothing.
std::optional<QString> percentDecoded(const QString& value)
{
    QByteArray bytes;
    const QByteArray utf8 = value.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes.append(utf8[i]);
            continue;
        }
        if (i + 2 >= utf8.size() || !isxdigit(uchar(utf8[i + 1])) || !isxdigit(uchar(utf8[i + 2])))
            return std::nullopt;
        bytes.append(char(utf8.mid(i + 1, 2).toInt(nullptr, 16)));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return out;
}

// Counts without converting: characters take 1, 2 or 3 bytes, and a surrogate pair takes 4 for its
// two units. A lone surrogate counts 3, the size of the replacement character.
qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80)
            bytes += 1;
        else if (u < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

// Accepts nothing but a bare file name in the document's own folder. An empty document path makes
// each lookup fail.
std::optional<LocalResource> loadLocalResource(const QString& value, const QString& documentPath)
{
    const auto decoded = decodeEntitiesStrictly(value);
    if (!decoded)
        return std::nullopt;
    const QString v = trimmed(*decoded);
    if (documentPath.isEmpty() || v.isEmpty() || v.startsWith(u'~'))
        return std::nullopt;
    for (QChar c : {u'&', u'?', u'#', u'/', u'\\'})
        if (v.contains(c))
            return std::nullopt;
    const auto name = percentDecoded(v);
    // The checks are repeated because decoding can bring back what was refused above: "..%2Fx.png"
    // holds no slash at first but turns into "../x.png". A remaining percent sign would mean a
    // doubly encoded name.
    if (!name || name->contains(u'%') || name->isEmpty() || *name == u"." || *name == u".." || name->contains(u'/')
        || pdfConversionDocumentRenderer::containsControlCharacters(*name))
        return std::nullopt;
    auto data = readLocalFile(*name, documentPath);
    if (!data)
        return std::nullopt;
    return LocalResource{*name, std::move(*data)};
}

// Expects a bare name that the caller has already checked; it does not look for separators itself.
std::optional<QByteArray> readLocalFile(const QString& name, const QString& documentPath)
{
    // Resolves links in the path of the folder. The result is empty when the folder does not
    // exist.
    const QString folder = QFileInfo(QFileInfo(documentPath).absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return std::nullopt;
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return std::nullopt;
    // Opening relative to the folder's descriptor ties the lookup to the folder just opened.
    // O_NOFOLLOW refuses a name that is a symbolic link, and O_NONBLOCK keeps a named pipe from
    // blocking the open.
    const int fd = ::openat(dirFd, QFile::encodeName(name).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    ::close(dirFd);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> result;
    struct stat st {};
    // The test looks at the opened descriptor, not at the name, so it applies to the very file
    // that is read. Empty files are refused along with those over the limit.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 1 && st.st_size <= maxLocalFileBytes) {
        QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
        qsizetype have = 0;
        // One read may return less than asked for. A file that shrinks meanwhile ends the loop
        // early, and the size comparison below then drops the partial data.
        while (have < data.size()) {
            const ssize_t got = ::read(fd, data.data() + have, size_t(data.size() - have));
            if (got <= 0)
                break;
            have += got;
        }
        if (have == data.size())
            result = std::move(data);
    }
    ::close(fd);
    return result;
}

// Returns the pixel count taken from the first header that fits; the image data itself is not
// decoded.
std::optional<qint64> validateRaster(const QByteArray& data)
{
    std::optional<PixelSize> size;
    for (auto reader : {pngSize, jpegSize, gifSize, tiffSize, webpSize, heifSize}) {
        size = reader(data);
        if (size)
            break;
    }
    // Dividing the limit avoids multiplying two large header values, which could overflow. The
    // zero test has to come first because the height is the divisor.
    if (!size || size->width <= 0 || size->height <= 0 || size->width > maxRasterPixels / size->height)
        return std::nullopt;
    return size->width * size->height;
}

std::optional<RasterAsset> loadImageSource(const QString& value, const QString& documentPath)
{
    const auto decoded = decodeEntitiesStrictly(value);
    if (!decoded)
        return std::nullopt;
    const QString v = trimmed(*decoded);
    if (v.isEmpty())
        return std::nullopt;
    QByteArray bytes;
    if (v.toLower().startsWith(u"data:image/")) {
        const qsizetype comma = v.indexOf(u',');
        if (comma < 0 || !v.left(comma).toLower().endsWith(u";base64"))
            return std::nullopt;
        const QString payload = v.mid(comma + 1);
        // Base64 with its padding comes in groups of four characters, so another length means that
        // something is missing.
        if (payload.size() % 4 != 0)
            return std::nullopt;
        auto result = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // The length comparison admits only ASCII, where each character is one UTF-8 byte. It
        // looks at the original payload because toLatin1 replaces characters it cannot hold.
        if (!result || result.decoded.isEmpty() || result.decoded.size() > maxLocalFileBytes
            || utf8Length(payload) != payload.size())
            return std::nullopt;
        bytes = std::move(result.decoded);
    } else {
        // Passes on the undecoded value, since loadLocalResource decodes for itself and a second
        // decoding could change the name.
        auto local = loadLocalResource(value, documentPath);
        if (!local)
            return std::nullopt;
        bytes = std::move(local->data);
    }
    const auto pixels = validateRaster(bytes);
    if (!pixels)
        return std::nullopt;
    return RasterAsset{std::move(bytes), *pixels};
}

QString stripCSSComments(const QString& css)
{
    QString out;
    out.reserve(css.size());
    qsizetype i = 0;
    while (i < css.size()) {
        const qsizetype open = css.indexOf(QLatin1String("/*"), i);
        if (open < 0) {
            out.append(QStringView(css).mid(i));
            break;
        }
        out.append(QStringView(css).mid(i, open - i));
        const qsizetype close = css.indexOf(QLatin1String("*/"), open + 2);
        if (close < 0)
            break;
        i = close + 2;
    }
    return out;
}

// Keeps what stands inside braces, plus imports outside them, and drops top-level selectors. From
// '@import "a.css"; p{color:red}' it leaves '@import "a.css"color:red', which is enough for
// finding references.
QString keepDeclarationsAndImports(const QString& css)
{
    QString out;
    int depth = 0;
    qsizetype i = 0;
    while (i < css.size()) {
        const QChar c = css[i];
        if (c == u'{') {
            ++depth;
            ++i;
            continue;
        }
        if (c == u'}') {
            // A stray closing brace must not take the depth below zero, or the next block would be
            // missed.
            depth = std::max(0, depth - 1);
            ++i;
            continue;
        }
        if (depth > 0) {
            out.append(c);
            ++i;
            continue;
        }
        if (startsWithAt(css, i, QLatin1String("@import"))) {
            qsizetype end = css.indexOf(u';', i);
            if (end < 0)
                end = css.size();
            out.append(QStringView(css).mid(i, end - i));
            i = end;
            continue;
        }
        ++i;
    }
    return out;
}

// Collects targets in order of appearance, duplicates included. From image-set("a.png" 1x,
// url(b.png) 2x) it takes a.png and b.png, while the depth goes from 1 to 2 and back to 0.
QStringList extractCSSReferences(const QString& css)
{
    QStringList references;
    auto trimSpacesAndTabs = [](QStringView value) {
        qsizetype a = 0, b = value.size();
        while (a < b && (value[a] == u' ' || value[a] == u'\t'))
            ++a;
        while (b > a && (value[b - 1] == u' ' || value[b - 1] == u'\t'))
            --b;
        return value.mid(a, b - a).toString();
    };
    // The position of the closing quote (or the end); the quoted text is collected.
    auto readQuoted = [&](qsizetype quoteAt, bool trim) {
        qsizetype end = css.indexOf(css[quoteAt], quoteAt + 1);
        if (end < 0)
            end = css.size();
        const QStringView value = QStringView(css).mid(quoteAt + 1, end - quoteAt - 1);
        references.append(trim ? trimSpacesAndTabs(value) : value.toString());
        return end;
    };
    auto isQuote = [&](qsizetype at) { return at < css.size() && (css[at] == u'"' || css[at] == u'\''); };
    // Inside image-set() (also -webkit-image-set()) a plain string names an image as url() does.
    int imageSetDepth = 0;
    qsizetype i = 0;
    while (i < css.size()) {
        if (startsWithAt(css, i, QLatin1String("url("))) {
            // The bracket of url( is counted too, because its closing one is met later and would
            // otherwise end the image-set early.
            if (imageSetDepth > 0)
                ++imageSetDepth;
            qsizetype j = i + 4;
            while (j < css.size() && css[j] == u' ')
                ++j;
            if (isQuote(j)) {
                // Continues behind the closing quote. If the quote was never closed, this lies
                // past the end and stops the loop.
                i = readQuoted(j, true) + 1;
            } else {
                qsizetype end = css.indexOf(u')', j);
                if (end < 0)
                    end = css.size();
                references.append(trimSpacesAndTabs(QStringView(css).mid(j, end - j)));
                i = end;
            }
            continue;
        }
        if (startsWithAt(css, i, QLatin1String("@import"))) {
            qsizetype j = i + 7;
            while (j < css.size() && css[j] == u' ')
                ++j;
            if (isQuote(j) && !startsWithAt(css, j, QLatin1String("url(")))
                i = readQuoted(j, false) + 1;
            else
                i = j;
            // For an import written with url(, the position now stands on that word and the next
            // round collects the target.
            continue;
        }
        if (startsWithAt(css, i, QLatin1String("image-set("))) {
            ++imageSetDepth;
            i += 10;
            continue;
        }
        if (imageSetDepth > 0) {
            if (css[i] == u'(')
                ++imageSetDepth;
            else if (css[i] == u')')
                --imageSetDepth;
            else if (isQuote(i)) {
                // Skips the whole string, so that brackets inside it do not disturb the depth.
                i = readQuoted(i, true) + 1;
                continue;
            }
        }
        ++i;
    }
    return references;
}

// Walks the references of a sheet and stops at the first that cannot be accepted. The visitor, if
// given, receives each accepted resource, and a status other than ok from it ends the walk and is
// passed on.
ScanStatus validateStylesheet(const QString& css, const QString& documentPath, int depth, const QSet<QString>& visited,
                              const CSSVisitor& visitor, const CancelToken& cancel)
{
    // A cancelled token can cut the decoded text short, so the result then speaks for only a part;
    // callers have to check the token.
    const QString prepared = keepDeclarationsAndImports(stripCSSComments(decodeEntities(css, cancel)));
    // An escape could spell url( in a form the search does not see, so a backslash refuses the
    // sheet. The top sheet has depth 0, which allows a chain of six.
    if (prepared.contains(u'\\') || depth >= 6)
        return ScanStatus::unsafeStyleResource;
    for (const QString& raw : extractCSSReferences(prepared)) {
        const QString reference = trimmed(raw);
        if (reference.isEmpty())
            continue;
        if (reference.toLower().startsWith(u"data:image/")) {
            // The empty path is enough here, as inline data needs no file.
            const auto asset = loadImageSource(reference, {});
            if (!asset)
                return ScanStatus::unsafeStyleResource;
            if (visitor)
                if (const ScanStatus s = visitor({CSSResource::Kind::inlineImage, {}, *asset, {}}); s != ScanStatus::ok)
                    return s;
            continue;
        }
        const auto local = loadLocalResource(reference, documentPath);
        if (!local)
            return ScanStatus::unsafeStyleResource;
        // The ending decides: .css is read as a sheet, and anything else must be an image. A
        // reference to a font therefore refuses the sheet.
        if (reference.toLower().endsWith(u".css")) {
            const QString key = local->name.toLower();
            if (visited.contains(key))
                return ScanStatus::unsafeStyleResource;
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = decoder.decode(local->data);
            if (decoder.hasError())
                return ScanStatus::unsafeStyleResource;
            // The visitor sees a sheet before the sheet's own references are checked, so it may
            // already hold resources when a later refusal comes.
            if (visitor)
                if (const ScanStatus s = visitor({CSSResource::Kind::stylesheet, local->name, {}, local->data});
                    s != ScanStatus::ok)
                    return s;
            // Each branch gets its own copy, so the set holds only the names on the way down to
            // this sheet. Two sheets may both import a third, while a cycle is refused.
            QSet<QString> deeper = visited;
            deeper.insert(key);
            // The document's path serves nested sheets too, since bare names keep them all in its
            // folder.
            if (const ScanStatus s = validateStylesheet(text, documentPath, depth + 1, deeper, visitor, cancel);
                s != ScanStatus::ok)
                return s;
            continue;
        }
        const auto pixels = validateRaster(local->data);
        if (!pixels)
            return ScanStatus::unsafeStyleResource;
        if (visitor)
            if (const ScanStatus s = visitor({CSSResource::Kind::localImage, local->name, {local->data, *pixels}, {}});
                s != ScanStatus::ok)
                return s;
    }
    return ScanStatus::ok;
}

} // namespace tolvane::pdfConversionHTMLSanitizer
