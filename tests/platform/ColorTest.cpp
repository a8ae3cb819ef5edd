#include "platform/Palette.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {
// The code of a C++ source with its comments blanked out (strings, raw strings and characters kept), so a
// colour named in a comment is not taken for one written in code. Line breaks stay where they were.
QString withoutComments(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (c == u'/' && next == u'/') {
            while (i < text.size() && text[i] != u'\n')
                ++i;
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = text.indexOf(u"*/"_s, i + 2);
            const qsizetype stop = end < 0 ? text.size() : end + 2;
            for (; i < stop; ++i)
                if (text[i] == u'\n')
                    out += u'\n';
        } else if (c == u'R' && next == u'"') {
            const qsizetype open = text.indexOf(u'(', i + 2);
            const QString close = u')' + text.mid(i + 2, open - i - 2) + u'"';
            const qsizetype end = open < 0 ? -1 : text.indexOf(close, open);
            const qsizetype stop = end < 0 ? text.size() : end + close.size();
            out += text.mid(i, stop - i);
            i = stop;
        } else if (c == u'"' || c == u'\'') {
            qsizetype j = i + 1;
            while (j < text.size() && text[j] != c && text[j] != u'\n')
                j += text[j] == u'\\' ? 2 : 1;
            const qsizetype stop = std::min(j + 1, text.size());
            out += text.mid(i, stop - i);
            i = stop;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}
} // namespace

TEST(HexColor, ParsesLikeAHexScanner)
{
    struct Case {
        const char16_t* text;
        QRgb expected;
    };
    const Case cases[] = {
        {u"24304A", 0x24304A},
        {u"#24304A", 0x24304A},
        {u"0x24304A", 0x24304A},
        {u"0X24304A", 0x24304A},
        {u"  24304A  ", 0x24304A},
        {u"\t#24304a\n", 0x24304A},
        {u"FF24304A", 0x24304A}, // only the low 24 bits count
        {u"FFF", 0x000FFF}, // no short form
        {u"24 30 4A", 0x000024}, // scanning stops at the first blank
        {u"", 0x000000},
        {u"zzz", 0x000000}, // no hex digits: black
        {u"#", 0x000000},
        {u"12G45", 0x000012}, // stops at the first non-hex character
        {u"FFFFFFFFFFFFFFFFFF", 0xFFFFFF}, // overflow saturates
    };
    for (const Case& c : cases) {
        const QColor color = colorFromHex(QStringView(c.text));
        EXPECT_EQ(color.rgb() & 0xFFFFFF, c.expected) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(color.alpha(), 255);
        EXPECT_EQ(color.spec(), QColor::Rgb);
    }
}

TEST(Palette, NamedColoursHaveTheirSwatches)
{
    EXPECT_EQ(palette::appBackground(), QColor(0xFB, 0xF8, 0xF1));
    EXPECT_EQ(palette::accent(), palette::textPrimary());
    EXPECT_EQ(palette::heroBackground(), QColor(0x2B, 0x3D, 0x5C));
    EXPECT_NEAR(palette::textOnDarkSecondary().alphaF(), 0.78, 0.01);
    // Aliases are separate constants with equal values.
    EXPECT_NE(&palette::taupe(), &palette::textTertiary());
    EXPECT_EQ(palette::taupe(), palette::textTertiary());
    EXPECT_EQ(palette::fixedColors().size(), 36u);
    EXPECT_EQ(palette::adaptiveColors().size(), 18u);
}

TEST(Palette, AdaptiveColoursFollowTheAppearance)
{
    const AdaptiveColor& background = palette::adaptiveBackground();
    EXPECT_EQ(background.resolve(Appearance::dark), QColor(0x1C, 0x1A, 0x16));
    EXPECT_EQ(background.resolve(Appearance::light), QColor(0xFB, 0xF8, 0xF1));
    EXPECT_EQ(background.resolve(Appearance::other), QColor(0xFB, 0xF8, 0xF1));

    const QColor border = palette::adaptiveBorder().resolve(Appearance::dark);
    EXPECT_EQ(border.rgb() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NEAR(border.alphaF(), 0.08, 0.005);

    appearance::setOverride(Appearance::dark);
    EXPECT_EQ(palette::adaptiveTextPrimary().current(), QColor(0xF3, 0xF1, 0xEA));
    appearance::setOverride(Appearance::light);
    EXPECT_EQ(palette::adaptiveTextPrimary().current(), QColor(0x24, 0x30, 0x4A));
    appearance::setOverride(std::nullopt);
}

namespace {
// Every match of `pattern` in the code (comments left out) of the sources outside the palette, as
// "path:line text"; `files` counts the sources read.
QStringList matchesOutsideThePalette(const QRegularExpression& pattern, int& files)
{
    const QString root = QStringLiteral(TOLVANE_SOURCE_DIR);
    QStringList found;
    files = 0;
    QDirIterator it(root + u"/src"_s, {u"*.cpp"_s, u"*.h"_s, u"*.inc"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        if (relative.startsWith(u"src/platform/Palette"_s))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << path.toStdString();
            continue;
        }
        ++files;
        const QString code = withoutComments(QString::fromUtf8(file.readAll()));
        for (auto match = pattern.globalMatch(code); match.hasNext();) {
            const auto m = match.next();
            const int line = int(code.left(m.capturedStart()).count(u'\n')) + 1;
            found << u"%1:%2 %3"_s.arg(relative).arg(line).arg(m.captured());
        }
    }
    return found;
}
} // namespace

// Colours come from the palette: no source outside it writes one as hex, whether "#RRGGBB" (style sheets and
// colour texts), QColor(0x…) or colorFromHex with literal text.
TEST(Palette, NoColourIsWrittenAsHexOutsideThePalette)
{
    static const QRegularExpression hexColour(
        uR"re(#[0-9A-Fa-f]{6}(?:[0-9A-Fa-f]{2})?\b|\bQColor\(\s*0[xX]|\b(?:QColor::fromRgba?|qRgba?)\(\s*0[xX]|)re"
        uR"re(\bcolorFromHex\(\s*(?:u|QStringLiteral\(\s*|QLatin1String\(\s*)?"|\bQColor\(\s*(?:u|QStringLiteral\(\s*)?"#)re"_s);
    int files = 0;
    const QStringList found = matchesOutsideThePalette(hexColour, files);
    EXPECT_GT(files, 100);
    EXPECT_TRUE(found.isEmpty()) << found.join(u"\n"_s).toStdString();
}

// Pages read the palette when they paint: no source outside it keeps a copy of a colour in a static, where a
// change of the palette would never reach it.
TEST(Palette, NoColourIsKeptInAStaticOutsideThePalette)
{
    static const QRegularExpression frozen(
        uR"re(\bstatic\s+(?:const\s+)?(?:QColor|QBrush|QPen)\s+\w+\s*(?:\[[^\]]*\]\s*)?[={;]|)re"
        uR"re(\bstatic\s+(?:const\s+)?auto\s*&?\s*\w+\s*=[^;]*\b(?:palette|colors)::)re"_s);
    int files = 0;
    const QStringList found = matchesOutsideThePalette(frozen, files);
    EXPECT_GT(files, 100);
    EXPECT_TRUE(found.isEmpty()) << found.join(u"\n"_s).toStdString();
}

TEST(Palette, TheSourceScanSkipsCommentsOnly)
{
    const QString code = u"a(\"#24304A\"); // #FFFFFF\n/* QColor(0x12, 0, 0)\n */ b('/'); c(\"//\" \"#E7DCC8\");"_s;
    const QString kept = withoutComments(code);
    EXPECT_TRUE(kept.contains(u"#24304A"_s));
    EXPECT_FALSE(kept.contains(u"#FFFFFF"_s));
    EXPECT_FALSE(kept.contains(u"QColor(0x12"_s));
    EXPECT_TRUE(kept.contains(u"#E7DCC8"_s)); // a "//" inside a string starts no comment
    EXPECT_EQ(kept.count(u'\n'), code.count(u'\n'));
}
