/*
 * Prepares documents for conversion: it guards the input file, turns a document's own page
 * attributes into a layout, and rewrites styled text so that it can be drawn. preparedForRendering
 * is the main path: it maps symbol-font codes first, then settles fonts over whole ranges, then
 * fills in colours and shrinks attachments run by run. It works on copies, so the caller's text
 * stays as it was. Layout values that cannot be used fall back to defaults instead of failing,
 * while a bad input file ends in an exception. The remaining functions are small text and painting
 * helpers that keep no state between calls.
 */
#include "pdf/conversion/DocumentRenderer.h"

#include "pdf/core/VaraVadidEdodModels.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <system_error>

namespace tolvane::pdfConversionDocumentRenderer {

void fail(const QString& sentence) { throw VaraVadidEdodError::conversionFailed(sentence); }

void validateInputFile(const QString& path)
{
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file passes and the size tested below is
    // the target's.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        throw std::system_error(errno, std::generic_category(), path.toStdString());
    // Folders, pipes and devices stop here, before their size, which says nothing about their
    // content, is looked at.
    if (!S_ISREG(status.st_mode))
        throw VaraVadidEdodError(VaraVadidEdodError::Kind::unsupportedConversionFileType);
    // A file of exactly 104857600 bytes still passes; one byte more fails.
    if (status.st_size > maximumInputBytes)
        fail(QStringLiteral("This file is larger than the 100 MB local conversion limit."));
}

namespace {

// Accepts a value by its stored type, not by whether QVariant could convert it, so the string "54"
// or a bool gives nothing and the caller falls back to its default.
std::optional<double> numberValue(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

} // namespace

double marginValue(const QString& key, const std::optional<DocumentAttributes>& attributes, double defaultValue)
{
    if (!attributes)
        return defaultValue;
    const auto found = attributes->constFind(key);
    if (found == attributes->constEnd())
        return defaultValue;
    const auto number = numberValue(*found);
    // An infinite or NaN margin would spread into the content size, so it counts as absent.
    if (!number || !std::isfinite(*number))
        return defaultValue;
    // A negative margin becomes 0, not the default: -10 gives 0, while a missing key gives
    // defaultValue.
    return std::max(*number, 0.0);
}

// Falls back as a whole: once the paper or the remaining content area is refused, the document's
// margins are dropped with it. Attributes without a paper size are fine and keep their own margins
// on 612 by 792.
PDFConversionPageLayout pageLayout(const std::optional<DocumentAttributes>& attributes)
{
    if (!attributes)
        return PDFConversionPageLayout::defaultLayout();
    QSizeF paper(612, 792);
    // A missing key gives an invalid QVariant, which matches neither size type below, so the paper
    // set above stays.
    const QVariant value = attributes->value(documentAttributes::paperSize);
    if (value.metaType().id() == QMetaType::QSizeF)
        paper = value.toSizeF();
    else if (value.metaType().id() == QMetaType::QSize)
        paper = QSizeF(value.toSize());
    const double width = paper.width();
    const double height = paper.height();
    if (!std::isfinite(width) || !std::isfinite(height))
        return PDFConversionPageLayout::defaultLayout();
    // Both ends count: 288 to 2880 points is 4 to 40 inches at 72 points to the inch.
    const auto inRange = [](double side) { return side >= 288 && side <= 2880; };
    if (!inRange(width) || !inRange(height))
        return PDFConversionPageLayout::defaultLayout();
    PDFConversionPageLayout layout;
    layout.pageSize = QSizeF(width, height);
    layout.topMargin = marginValue(documentAttributes::topMargin, attributes, 54);
    layout.leftMargin = marginValue(documentAttributes::leftMargin, attributes, 54);
    layout.bottomMargin = marginValue(documentAttributes::bottomMargin, attributes, 54);
    layout.rightMargin = marginValue(documentAttributes::rightMargin, attributes, 54);
    // Margins are checked together with the paper, because each may be fine alone. On a page 288
    // wide, side margins of 108 leave 72 and pass; margins of 110 leave 68 and the default layout
    // is used.
    if (layout.contentWidth() >= 72 && layout.contentHeight() >= 72)
        return layout;
    return PDFConversionPageLayout::defaultLayout();
}

// Matches the marker as a prefix, so longer family names that begin with it are replaced too. An
// empty result tells the caller to keep the font it has.
std::optional<TextFont> replacementFont(const TextFont& font, bool textContainsNonASCII)
{
    if (!font.family.startsWith(textFonts::systemUIFamily()))
        return std::nullopt;
    // Fixed pitch survives only for pure ASCII text; a single other character in the range sends
    // the whole range to the proportional face.
    const bool monospaced = font.fixedPitch && !textContainsNonASCII;
    const QString& family = monospaced ? textFonts::monospacedFamily() : textFonts::proportionalFamily();
    if (!textFonts::isAvailable(family))
        return std::nullopt;
    // The last value follows the face chosen here and not the original font, so a fixed-pitch font
    // moved to the proportional face loses the flag.
    return TextFont{family, font.pointSize, font.bold, font.italic, monospaced};
}

namespace {

// Symbol (Adobe's symbol set) as the characters it draws, from code 0x20 to 0xFF; 0 where it draws none.
constexpr char16_t kSymbolCharacters[224] = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212,
    0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399,
    0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9,
    0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F, 0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5,
    0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
    0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
    0x2190, 0x2191, 0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260,
    0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,
    0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F,
    0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0x00AE, 0x00A9,
    0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA, 0,      0x232A,
    0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0};

// The Wingdings codes with a Unicode equivalent in the Basic Multilingual Plane: list bullets, check marks,
// hands, stars and signs, circled numbers and arrows.
char16_t wingdingsCharacter(char16_t code)
{
    // Built once, on the first call, and only read afterwards.
    static const QHash<char16_t, char16_t> table = [] {
        QHash<char16_t, char16_t> t = {
            {0x22, 0x2702}, {0x28, 0x260E}, {0x36, 0x231B}, {0x37, 0x2328}, {0x41, 0x270C}, {0x45, 0x261C},
            {0x46, 0x261E}, {0x47, 0x261D}, {0x48, 0x261F}, {0x4A, 0x263A}, {0x4C, 0x2639}, {0x4E, 0x2620},
            {0x51, 0x2708}, {0x52, 0x263C}, {0x54, 0x2744}, {0x58, 0x2720}, {0x59, 0x2721}, {0x5A, 0x262A},
            {0x5B, 0x262F}, {0x5C, 0x0950}, {0x5D, 0x2638}, {0x6C, 0x25CF}, {0x6D, 0x274D}, {0x6E, 0x25A0},
            {0x6F, 0x25A1}, {0x71, 0x2751}, {0x72, 0x2752}, {0x73, 0x2B27}, {0x74, 0x29EB}, {0x75, 0x25C6},
            {0x76, 0x2756}, {0x77, 0x2B25}, {0x78, 0x2327}, {0x7A, 0x2318}, {0x80, 0x24EA}, {0x8B, 0x24FF},
            {0xA1, 0x25CB}, {0xA7, 0x25AA}, {0xD8, 0x27A2}, {0xEF, 0x21E6}, {0xF0, 0x21E8}, {0xF1, 0x21E7},
            {0xF2, 0x21E9}, {0xFB, 0x2717}, {0xFC, 0x2713}, {0xFD, 0x2612}, {0xFE, 0x2611}};
        // Twelve codes in a row, 0x5E to 0x69, map to 0x2648 to 0x2653.
        for (char16_t i = 0; i < 12; ++i)
            t.insert(char16_t(0x5E + i), char16_t(0x2648 + i)); // the zodiac
        // Two runs of ten: 0x81 to 0x8A and 0x8C to 0x95. The codes just before each run, 0x80 and
        // 0x8B, are in the list above.
        for (char16_t i = 0; i < 10; ++i) {
            t.insert(char16_t(0x81 + i), char16_t(0x2460 + i)); // ① … ⑩
            t.insert(char16_t(0x8C + i), char16_t(0x2776 + i)); // ❶ … ❿
        }
        return t;
    }();
    // A code without an entry gives 0, which the callers take as "leave the character alone".
    return table.value(code, 0);
}

// Documents written for the symbol fonts keep their symbols at private-use codes U+F020 … U+F0FF (the
// font's own code plus 0xF000). The character a run in `family` means by such a code, or 0.
char16_t symbolFontCharacter(const QString& family, char16_t c)
{
    // This range also keeps the table index below in bounds: 0xF020 leads to index 0 and 0xF0FF to
    // 223, the last of 224 entries. For example, 0xF0B7 becomes code 0xB7 and index 151.
    if (c < 0xF020 || c > 0xF0FF)
        return 0;
    const char16_t code = c - 0xF000;
    // The whole family name must match, in any case; a longer name that merely starts with it is
    // not mapped.
    if (family.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0)
        return kSymbolCharacters[code - 0x20];
    if (family.compare(QLatin1String("Wingdings"), Qt::CaseInsensitive) == 0)
        return wingdingsCharacter(code);
    return 0;
}

// The text with the symbol fonts' private-use codes written as the characters they draw, in the text
// face (which, unlike the symbol font, has them or falls back to a face that does).
AttributedText withSymbolCodesMapped(const AttributedText& text)
{
    // Runs are read from the source while the copy is changed. Each character is replaced by
    // exactly one other, so lengths stay equal and the source's offsets remain valid in the copy.
    AttributedText mapped = text;
    for (const auto& run : text.runs()) {
        if (!run.attributes.font)
            continue;
        const TextFont& font = *run.attributes.font;
        QString characters = text.string().mid(run.start, run.length);
        bool changed = false;
        for (QChar& c : characters) {
            // Characters that have no mapping stay as they are, within the same run.
            if (const char16_t unicode = symbolFontCharacter(font.family, c.unicode())) {
                c = QChar(unicode);
                changed = true;
            }
        }
        if (!changed)
            continue;
        TextAttributes attributes = run.attributes;
        // The whole run changes face, including characters that were not mapped; size, bold and
        // italic carry over.
        attributes.font = textFonts::proportional(font.pointSize, font.bold, font.italic);
        mapped.replace(run.start, run.length, AttributedText(characters, attributes));
    }
    return mapped;
}

} // namespace

AttributedText preparedForRendering(const AttributedText& source, double contentWidth, double contentHeight)
{
    // 0. Symbol fonts' private-use codes become the characters they stand for.
    const AttributedText text = withSymbolCodesMapped(source);
    // Ranges are measured on `text` and changes go into `prepared`, so the decisions never depend
    // on fonts already replaced.
    AttributedText prepared = text;
    // 1. Fonts, decided per range of equal font (the run's text as a whole decides the face).
    struct FontRange {
        // One past the last character of the range.
        int end;
        // Empty means that the run's own font stays.
        std::optional<TextFont> font;
    };
    QList<FontRange> fontRanges;
    text.forEachRange([](const TextAttributes& a) { return a.font; },
                      [&](int start, int length) {
                          const auto font = text.attributesAt(start).font;
                          std::optional<TextFont> replacement;
                          if (!font)
                              replacement = textFonts::proportional(12);
                          else
                              replacement = replacementFont(
                                  *font, containsNonASCII(QStringView(text.string()).mid(start, length)));
                          fontRanges.append({start + length, replacement});
                      });
    // This cursor only moves forward, which relies on runs arriving in ascending order, as the
    // ranges were collected. It saves a search through all ranges for each run.
    qsizetype range = 0;
    prepared.modifyRuns([&](int start, int, TextAttributes& a) {
        while (range < fontRanges.size() && fontRanges[range].end <= start)
            ++range;
        if (range < fontRanges.size() && fontRanges[range].font)
            a.font = fontRanges[range].font;
        // 2. Colours: black where none is set.
        if (!a.foreground)
            a.foreground = QColor(Qt::black);
        // 3. Attachments shrink to the content area, never grow.
        if (!a.attachment || a.attachment->image.isNull())
            return;
        const QSizeF bounds = a.attachment->bounds;
        // Bounds count only when both sides are positive; otherwise the picture's own size is the
        // starting point.
        const QSizeF size = bounds.width() > 0 && bounds.height() > 0 ? bounds : a.attachment->imageSize();
        // Written as a negation so that a NaN side is refused as well, before it is used as a
        // divisor.
        if (!(size.width() > 0 && size.height() > 0))
            return;
        // The smallest of both ratios and 1 keeps the proportions. In a 504 by 684 area, a 600 by
        // 400 picture gets min(0.84, 1, 1.71) = 0.84 and becomes 504 by 336.
        const double scale = std::min(std::min(contentWidth / size.width(), 1.0), contentHeight / size.height());
        if (a.attachment->bounds == size * scale)
            return;
        // The attachment is shared with the source text through its pointer, so the new bounds go
        // into a copy; changing it in place would resize the caller's picture too.
        auto scaled = std::make_shared<TextAttachment>(*a.attachment);
        scaled->bounds = size * scale;
        a.attachment = std::move(scaled);
    });
    return prepared;
}

bool hasPrintableContent(const AttributedText& text)
{
    // U+FFFC alone does not count as content, since it may stand without an attachment; the runs
    // below settle that case.
    for (const QChar c : text.string()) {
        if (!c.isSpace() && c != QChar(kAttachmentCharacter))
            return true;
    }
    for (const auto& run : text.runs()) {
        if (run.attributes.attachment)
            return true;
    }
    return false;
}

void drawImage(QPainter& painter, const QImage& image, const QRectF& destination)
{
    painter.save();
    // Source mode also writes transparency: clear pixels replace what is beneath instead of
    // letting it show through. The save and restore around it keep this mode from affecting the
    // caller's later drawing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setOpacity(1.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(destination, image);
    painter.restore();
}

namespace {

template <typename Test>
bool anyScalar(const QString& text, const Test& test)
{
    // Goes through UCS-4 so that a surrogate pair is tested as one character; its halves alone
    // would have the wrong category.
    for (const char32_t scalar : text.toUcs4()) {
        if (test(scalar))
            return true;
    }
    return false;
}

} // namespace

bool containsControlCharacters(const QString& text)
{
    // Tabs and line feeds are control characters too, so text of several lines gives true, as do
    // invisible format characters such as the zero-width joiner.
    return anyScalar(text, [](char32_t c) {
        const auto category = QChar::category(c);
        return category == QChar::Other_Control || category == QChar::Other_Format;
    });
}

bool containsNonASCII(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 128)
            return true;
    }
    return false;
}

QString removingWhitespace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            out += c;
    }
    return out;
}

QString normalizedWhitespace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            // The space is only remembered here and written once another character follows.
            // Leading and trailing white space therefore vanish, and "  a \n b " becomes "a b".
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out += QLatin1Char(' ');
        pendingSpace = false;
        out += c;
    }
    return out;
}

} // namespace tolvane::pdfConversionDocumentRenderer
