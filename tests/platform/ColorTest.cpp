#include "platform/Palette.h"

#include <gtest/gtest.h>

using namespace tolvane;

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
    EXPECT_EQ(palette::fixedColors().size(), 26u);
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
