/*
 * Renders Markdown strings to attributed text and checks the characters, the styles and the
 * pictures in it. The source itself is not written to disk; render passes only a path, doc.md in
 * the fixture's folder, because picture paths are resolved from there. Pictures a test needs are
 * therefore written first with writeFile.
 */
#include "fixtures/DocumentFixtures.h"
#include "pdf/conversion/MarkdownRenderer.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace tolvane;
using namespace tolvane::test;
namespace md = tolvane::pdfConversionMarkdownRenderer;
namespace fx = tolvane::documentFixtures;

namespace {

class Markdown : public ::testing::Test {
protected:
    QString folder = makeTempFolder(QStringLiteral("Markdown"));
    AttributedText render(const QByteArray& source, double width = 504)
    {
        return md::attributedString(source, folder + QStringLiteral("/doc.md"), width);
    }
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        // Parent folders are made first, so a name may hold a subfolder or "..". A failed ASSERT
        // leaves this helper only, not the test that called it.
        QDir().mkpath(QFileInfo(folder + QLatin1Char('/') + name).absolutePath());
        QFile file(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(Markdown, WidthMustBePositiveAndFinite)
{
    // NaN makes every ordered comparison false, so a plain "width <= 0" would let it through; -0.0
    // compares equal to 0.
    for (const double width : {0.0, -0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        try {
            render("x", width);
            ADD_FAILURE() << width;
        } catch (const md::RendererError& error) {
            EXPECT_STREQ(error.what(), "The maximum Markdown image width must be a positive, finite number.");
        }
    }
    EXPECT_NO_THROW(render("x", std::numeric_limits<double>::denorm_min()));
}

TEST_F(Markdown, BlocksSeparatorsAndMarkers)
{
    // Markers are part of the text: bullets, quote signs and table bars are characters. A hard
    // line break becomes U+2028 and a soft one a space. Table rulers are rewritten with three
    // dashes, so |:--|--:| comes out as | :--- | ---: |.
    const std::pair<const char*, QString> cases[] = {
        {"one\n\ntwo", QStringLiteral("one\n\ntwo")},
        {"```\ncode\n```\n\nafter", QStringLiteral("code\n\nafter")},
        {"- a\n- b", QStringLiteral("\u2022 a\n\u2022 b")},
        {"3. c\n4. d", QStringLiteral("3. c\n4. d")},
        {"- a\n\n  second\n- b", QStringLiteral("\u2022 a\n\n  second\n\u2022 b")},
        {"- outer\n  - inner", QStringLiteral("\u2022 outer\n    \u2022 inner")},
        {"> > deep", QStringLiteral("> > deep")},
        {"> - quoted item", QStringLiteral("> \u2022 quoted item")},
        {"a  \nb\nc", QStringLiteral("a\u2028b c")},
        {"---", QString(24, QChar(0x2500))},
        {"<b>raw</b>", QStringLiteral("<b>raw</b>")},
        {"| A | B |\n|:--|--:|\n| 1 | 2 |", QStringLiteral("| A | B |\n| :--- | ---: |\n| 1 | 2 |")},
        {"| A |\n|---|\n| 1 |\n\ntext", QStringLiteral("| A |\n| --- |\n| 1 |\n\ntext")},
    };
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(render(source).string(), expected) << source;
}

TEST_F(Markdown, StylesIndentsAndLinks)
{
    const AttributedText text = render("# Big\n\n###### Small\n\n***both*** `code` ~~gone~~ [web](https://example.com) "
                                       "[script](javascript:alert(1))\n\n- outer\n  - inner wraps\n\n> > quoted\n\n"
                                       "| H |\n|---|\n| c |");
    const QString s = text.string();
    // Gives the attributes at the first place where the needle occurs, so a needle must not appear
    // earlier in the rendered text.
    const auto at = [&](const char* needle) { return text.attributesAt(int(s.indexOf(QString::fromUtf8(needle)))); };
    EXPECT_EQ(at("Big").font->pointSize, 26);
    EXPECT_TRUE(at("Big").font->bold);
    EXPECT_EQ(at("Small").font->pointSize, 13);
    EXPECT_TRUE(at("both").font->bold && at("both").font->italic);
    EXPECT_TRUE(at("code").font->fixedPitch);
    EXPECT_TRUE(at("code").background.has_value());
    EXPECT_TRUE(at("gone").strikethrough);
    EXPECT_EQ(at("web").link, QUrl(QStringLiteral("https://example.com")));
    EXPECT_TRUE(at("web").underline);
    EXPECT_FALSE(at("script").link) << "only web and mail links are kept";
    EXPECT_EQ(at("inner").paragraph->headIndent, 36);
    // At the second level the first line starts at 18 and wrapped lines at 36.
    EXPECT_EQ(at("inner").paragraph->firstLineHeadIndent, 18);
    EXPECT_EQ(at("quoted").paragraph->headIndent, 28);
    // The first line starts at 0 and carries the "> > " characters itself; wrapped lines are set
    // in by 28.
    EXPECT_EQ(at("quoted").paragraph->firstLineHeadIndent, 0);
    EXPECT_EQ(at("quoted").foreground, QColor::fromRgbF(0.28f, 0.30f, 0.34f));
    EXPECT_TRUE(at("H").font->bold) << "header cells are bold";
}

TEST_F(Markdown, PicturesOnlyFromBeneathTheFolder)
{
    writeFile(QStringLiteral("wide.png"), fx::pngBytes(1008, 100));
    writeFile(QStringLiteral("small.png"), fx::pngBytes(100, 50));
    writeFile(QStringLiteral("../outside.png"), fx::pngBytes(10, 10));
    writeFile(QStringLiteral("sub/inner.png"), fx::pngBytes(10, 10));
    writeFile(QStringLiteral("notes.png"), "not a picture");
    QFile::link(folder + QStringLiteral("/../outside.png"), folder + QStringLiteral("/link.png"));
    // The sibling's path is the folder's own path plus "2", so a bare prefix comparison would take
    // it for a path inside the folder.
    QDir().mkpath(folder + QStringLiteral("2"));
    const QString sibling = folder + QStringLiteral("2/sibling.png");
    QFile::copy(folder + QStringLiteral("/small.png"), sibling);
    // A, B and H are accepted. The others climb out with "..", follow a link out, are no picture,
    // are remote, name another host or lie in the sibling folder.
    const QByteArray source = "![A](wide.png) ![B](small.png) ![C](../outside.png) ![D](link.png) ![E](notes.png) "
                              "![F](https://example.com/x.png) ![G](file://otherhost"
        + QFile::encodeName(folder) + "/small.png) ![H](file://localhost" + QFile::encodeName(folder)
        + "/sub/inner.png) ![I](" + QFile::encodeName(sibling) + ")";
    const AttributedText text = render(source);
    QList<QSizeF> attached;
    for (const auto& run : text.runs()) {
        if (run.attributes.attachment)
            attached.append(run.attributes.attachment->bounds);
    }
    ASSERT_EQ(attached.size(), 3) << text.string().toStdString();
    // 1008 × 100 is scaled by 504 / 1008 = 0.5 to fit the render width; the smaller pictures keep
    // their size.
    EXPECT_EQ(attached[0], QSizeF(504, 50));
    EXPECT_EQ(attached[1], QSizeF(100, 50));
    EXPECT_EQ(attached[2], QSizeF(10, 10));
    for (const char* alt : {"C", "D", "E", "F", "G", "I"})
        EXPECT_TRUE(text.string().contains(QString::fromLatin1(alt))) << alt;
    EXPECT_TRUE(md::isInsideFolder(QStringLiteral("/a/docs/x"), QStringLiteral("/a/docs")));
    EXPECT_FALSE(md::isInsideFolder(QStringLiteral("/a/docs2/x"), QStringLiteral("/a/docs")));
    // The root already ends in a slash; adding another would compare with "//" and miss "/x".
    EXPECT_TRUE(md::isInsideFolder(QStringLiteral("/x"), QStringLiteral("/")));
}

} // namespace
