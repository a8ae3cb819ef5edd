/*
 * Exercises the reading of RTF, RTFD packages and plain text in stages, from raw bytes to a
 * finished PDF. The first tests feed byte strings straight to the scanner, the control word reader
 * and the picture replacement step. Later ones write small documents into a temporary folder, load
 * them, and compare the resulting string, its attributes and its page layout. Two of them carry on
 * to a PDF and read that back, so a loss in the last stage shows as well. Expected failures are
 * matched by their message, which tells one kind of refusal from another.
 */
#include "fixtures/DocumentFixtures.h"
#include "pdf/conversion/DocumentConversion.h"
#include "pdf/conversion/DocumentReaders.h"
#include "pdf/conversion/RtfReader.h"
#include "pdf/conversion/RtfSafety.h"
#include "pdf/core/ConvertToPDF.h"

#include "ConversionTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;
namespace dr = tolvane::pdfConversionDocumentRenderer;
using tolvane::documentFixtures::pngBytes;

namespace {

// Builds a PNG picture group. The goals go directly behind \pngblip, so they must be control words
// with their own backslashes, or empty. The newline before the hex ends the last control word;
// without it the first digits of the data would be read as that word's number.
QByteArray pictGroup(const QByteArray& png, const QByteArray& goals)
{
    // Each inserted newline lengthens the array, so the step is 65: 64 digits plus the break just
    // added. The size is read again on each turn, and data of exactly 64 digits gets no break.
    QByteArray hex = png.toHex();
    // Wrapped over many lines, as writers do.
    for (qsizetype at = 64; at < hex.size(); at += 65)
        hex.insert(at, '\n');
    return "{\\pict\\pngblip" + goals + "\n" + hex + "}";
}

// Returns the full path of the new file. The QFile closes as it goes out of scope, so the bytes
// are on disk before the caller opens the path.
QString writeFile(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

TEST(RtfScan, GroupsBinaryAndBlockedWords)
{
    const QString unbalanced = QStringLiteral("The RTF contains unbalanced groups.");
    const QString binary = QStringLiteral("The RTF contains malformed binary data.");
    const QString linked = QStringLiteral(
        "Linked or external RTF content is not supported for private local conversion.");
    // Empty input has no groups to balance and passes. Escaped braces are text and do not count as
    // groups.
    EXPECT_NO_THROW(dr::scanRTF({}, false));
    EXPECT_NO_THROW(dr::scanRTF("{\\rtf1 a \\{ b \\} c}", false));
    // One closing brace too many and one too few are separate cases with the same message.
    expectConversionFailed([] { dr::scanRTF("{\\rtf1 a}}", false); }, unbalanced);
    expectConversionFailed([] { dr::scanRTF("{\\rtf1 {a}", false); }, unbalanced);
    // The space after \bin5 is its delimiter, and the next five bytes, "{}}{x", are data. Their
    // braces must not be counted, so the last brace closes the document. Counting them would
    // report unbalanced groups.
    EXPECT_NO_THROW(dr::scanRTF("{\\rtf1 \\bin5 {}}{x}", false));
    // Only three bytes follow the delimiter where five are announced. The binary message is
    // expected here, not the one for unbalanced groups.
    expectConversionFailed([] { dr::scanRTF("{\\rtf1 \\bin5 {}}", false); }, binary);
    // A \bin without a number gives no length to skip and is refused, while an explicit zero is a
    // valid length.
    expectConversionFailed([] { dr::scanRTF("{\\rtf1 \\bin x}", false); }, binary);
    EXPECT_NO_THROW(dr::scanRTF("{\\rtf1 \\bin0 x}", false));
    // The capitals in the first two words check that matching ignores case. The \* before each
    // word marks a destination that readers may skip, and the scan must refuse it all the same.
    for (const char* word : {"FIELD", "Object", "objdata", "objclass", "fldinst", "template", "htmltag"}) {
        expectConversionFailed([&] { dr::scanRTF(QByteArray("{\\rtf1 {\\*\\") + word + " x}}", false); }, linked);
    }
    // The second argument decides about \NeXTGraphic: the same bytes are refused with false and
    // accepted with true.
    expectConversionFailed([] { dr::scanRTF("{\\rtf1 {\\NeXTGraphic a.png}}", false); }, linked);
    EXPECT_NO_THROW(dr::scanRTF("{\\rtf1 {\\NeXTGraphic a.png}}", true));

    // The end offset is 7 because the space that ends the word belongs to it: backslash at 0, "fs"
    // at 1 and 2, "-24" at 3 to 5, space at 6.
    const auto word = dr::readRTFControlWord("\\fs-24 x", 0);
    EXPECT_EQ(word.word, QStringLiteral("fs"));
    EXPECT_EQ(word.parameter, -24);
    EXPECT_EQ(word.end, 7);
    // A minus sign with no digit behind it is no number, so the parameter stays empty instead of
    // becoming zero.
    EXPECT_FALSE(dr::readRTFControlWord("\\b- x", 0).parameter);
    EXPECT_EQ(dr::readRTFControlWord("\\'e9", 0).word, QStringLiteral("'"));
}

TEST(RtfScan, PicturePlaceholders)
{
    const QByteArray png = pngBytes(300, 150);
    // One picture sits in \shppict with a width goal, the other in a plain group after a line
    // break and without goals. Both forms must be found.
    const QByteArray rtf = "{\\rtf1 before {\\*\\shppict " + pictGroup(png, "\\picwgoal2880") + "} middle {\n  "
        + pictGroup(png, "") + "} after}";
    const auto [rewritten, pictures] = dr::replacePicturesWithPlaceholders(rtf);
    // Stops the test on a wrong count, since the lines below index the list.
    ASSERT_EQ(pictures.size(), 2);
    EXPECT_NE(pictures[0].token, pictures[1].token);
    EXPECT_EQ(pictures[0].token.size(), 47);
    // Goals are in twips, 20 to the point: 2880 / 20 = 144. The height was not given and stays
    // empty here; it is not yet worked out from the image.
    EXPECT_EQ(pictures[0].widthPoints, 144);
    EXPECT_FALSE(pictures[0].heightPoints);
    EXPECT_EQ(pictures[0].image.size(), QSize(300, 150));
    // The token stands inside the braces of the picture group it replaces, so the nesting around
    // it is unchanged.
    EXPECT_TRUE(rewritten.startsWith("{\\rtf1 before {\\*\\shppict {TOLVANEPDFIMAGE"));
    EXPECT_TRUE(rewritten.endsWith("} after}"));
    // The trailing backslash matters in this search: \shppict is followed by a space and survives
    // the rewriting, whereas the original picture groups contain "pict\pngblip".
    EXPECT_FALSE(rewritten.contains("pict\\"));

    const QByteArray plain = "{\\rtf1 no pictures here}";
    EXPECT_EQ(dr::replacePicturesWithPlaceholders(plain).first, plain);
    const QString bad = QStringLiteral("The RTF contains an embedded image that could not be rendered.");
    // Fourteen hex digits make seven whole bytes, and seventeen leave half a byte over. Both give
    // the image message; the unclosed group further down has a message of its own.
    expectConversionFailed([] { dr::replacePicturesWithPlaceholders("{\\pict 0123456789abcd}"); }, bad);
    expectConversionFailed([] { dr::replacePicturesWithPlaceholders("{\\pict 0123456789abcdef0}"); }, bad);
    expectConversionFailed([] { dr::replacePicturesWithPlaceholders("{\\rtf1 {\\pict 0123"); },
                           "The RTF contains a malformed embedded picture group.");
}

TEST(RichTextReader, FormattingEncodingsAndPageSetUp)
{
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl\\f0\\fswiss Helvetica;\\f1\\fmodern Courier;}"
                           "{\\colortbl;\\red255\\green0\\blue0;}"
                           "\\paperw11906\\paperh16838\\margl1440\\margr1440\\margt720\\margb720"
                           "\\f0\\fs28 {\\b Bold} {\\i it} \\cf1 red\\cf0  \\'cf\\'f0\\'e8 \\u8364?euro"
                           "\\par {\\f1 mono}\\tab x\\line y\\page z\\par}";
    const auto read = dr::readRTF(rtf);
    const QString s = read.text.string();
    // \par, \line and \page become a newline, U+2028 and a form feed, so each kind of break stays
    // distinguishable in the string.
    EXPECT_TRUE(s.startsWith(QStringLiteral("Bold it red \u041F\u0440\u0438 \u20ACeuro\nmono\tx\u2028y\fz\n")))
        << s.toStdString();
    EXPECT_TRUE(read.text.attributesAt(0).font->bold);
    EXPECT_EQ(read.text.attributesAt(0).font->pointSize, 14);
    EXPECT_EQ(read.text.attributesAt(0).font->family, QStringLiteral("Helvetica"));
    EXPECT_TRUE(read.text.attributesAt(int(s.indexOf(QStringLiteral("it")))).font->italic);
    EXPECT_EQ(read.text.attributesAt(int(s.indexOf(QStringLiteral("red")))).foreground, QColor(255, 0, 0));
    EXPECT_TRUE(read.text.attributesAt(int(s.indexOf(QStringLiteral("mono")))).font->fixedPitch);
    const auto layout = dr::pageLayout(read.attributes);
    // 11906 twips / 20 = 595.3 points, which has no exact binary form, hence the tolerance. The
    // margins, 1440 / 20 = 72 and 720 / 20 = 36, compare exactly.
    EXPECT_NEAR(layout.pageSize.width(), 595.3, 0.01);
    EXPECT_EQ(layout.leftMargin, 72);
    EXPECT_EQ(layout.topMargin, 36);
}

TEST(RichTextReader, PicturesComeBackAtTheirGoals)
{
    const QString folder = makeTempFolder(QStringLiteral("Rtf"));
    const QByteArray png = pngBytes(300, 150);
    // Four pictures go in and three are expected back, because the one in \nonshppict is skipped
    // without making the load fail.
    const QString path = writeFile(folder, QStringLiteral("pictures.rtf"),
                                   "{\\rtf1 one " + pictGroup(png, "\\picwgoal2880\\pichgoal1440") + " two "
                                       + pictGroup(png, "\\picwgoal2880") + " three " + pictGroup(png, "\\picwgoal0")
                                       + "{\\nonshppict " + pictGroup(png, "") + "}\\par}");
    const auto loaded = dr::loadRichText(path);
    QList<QSizeF> sizes;
    for (const auto& run : loaded.text.runs()) {
        if (run.attributes.attachment)
            sizes.append(run.attributes.attachment->bounds);
    }
    ASSERT_EQ(sizes.size(), 3) << loaded.text.string().toStdString();
    EXPECT_EQ(sizes[0], QSizeF(144, 72));
    // With only a width goal the height follows the image's proportions: 144 * 150 / 300 = 72.
    EXPECT_EQ(sizes[1], QSizeF(144, 72));
    // A goal of zero counts as no goal, so the picture keeps its 300 by 150 size.
    EXPECT_EQ(sizes[2], QSizeF(300, 150));

    const QString output = folder + QStringLiteral("/pictures.pdf");
    const auto sample = dr::convertLoaded(loaded, output, {});
    // The returned sample holds the words alone, with no trace of the pictures between them.
    EXPECT_EQ(sample, QStringLiteral("one two three"));
    QByteArray images;
    runCommand(QStringLiteral("pdfimages"), {QStringLiteral("-list"), output}, &images);
    EXPECT_GE(images.count("image"), 3) << images.toStdString();

    // A picture inside a skipped destination cannot come back: the conversion fails rather than lose it.
    const QString lost = writeFile(folder, QStringLiteral("lost.rtf"),
                                   "{\\rtf1 x {\\*\\shpinst " + pictGroup(png, "") + "}}");
    expectConversionFailed([&] { dr::loadRichText(lost); },
                           "An embedded RTF image could not be restored without losing document content.");
}

TEST(RichTextReader, RtfdPackages)
{
    const QString folder = makeTempFolder(QStringLiteral("Rtfd"));
    const auto package = [&](const QString& name, const QList<std::pair<QString, QByteArray>>& files) {
        const QString path = folder + QLatin1Char('/') + name;
        QDir().mkpath(path);
        for (const auto& [file, bytes] : files) {
            // Makes the parent folder too, since opening a file does not create it; the nested
            // package below needs "sub".
            QDir().mkpath(QFileInfo(path + QLatin1Char('/') + file).absolutePath());
            writeFile(path, file, bytes);
        }
        return path;
    };
    const QByteArray rtf = "{\\rtf1 Package text {{\\NeXTGraphic pic.png \\width2880 \\height1440}\\'ac} end\\par}";
    // The upper-case suffix and the hidden file must not disturb loading: the extra file is
    // neither a document nor a picture of the text.
    const QString good = package(QStringLiteral("Good.RTFD"),
                                 {{QStringLiteral("TXT.rtf"), rtf},
                                  {QStringLiteral("pic.png"), pngBytes(40, 20)},
                                  {QStringLiteral(".hidden"), QByteArray(64, 'x')}});
    const auto loaded = dr::loadRichText(good);
    EXPECT_TRUE(loaded.text.string().startsWith(QStringLiteral("Package text \uFFFC end")))
        << loaded.text.string().toStdString();
    const int at = int(loaded.text.string().indexOf(QChar(kAttachmentCharacter)));
    // The size comes from \width and \height, 2880 / 20 by 1440 / 20 points, and not from the 40
    // by 20 image.
    EXPECT_EQ(loaded.text.attributesAt(at).attachment->bounds, QSizeF(144, 72));

    // A graphic reached through a link is left out, never followed.
    const QString linked = package(QStringLiteral("Linked.rtfd"), {{QStringLiteral("TXT.rtf"), rtf}});
    // The link points at a valid picture, so a missing target cannot be the reason it is left out.
    QFile::link(good + QStringLiteral("/pic.png"), linked + QStringLiteral("/pic.png"));
    EXPECT_FALSE(dr::loadRichText(linked).text.string().contains(QChar(kAttachmentCharacter)));

    const QString exactlyOne = QStringLiteral("The RTFD package does not contain exactly one RTF document.");
    const QString two = package(QStringLiteral("Two.rtfd"),
                                {{QStringLiteral("TXT.rtf"), rtf}, {QStringLiteral("notes.RTF"), rtf}});
    // The second document's upper-case extension counts as well, making two.
    expectConversionFailed([&] { dr::loadRichText(two); }, exactlyOne);
    // A document in a subfolder is not looked for, so this package holds none.
    const QString nested = package(QStringLiteral("Nested.rtfd"), {{QStringLiteral("sub/TXT.rtf"), rtf}});
    expectConversionFailed([&] { dr::loadRichText(nested); }, exactlyOne);
}

TEST(RichTextReader, SymbolFontCodesBecomeTheCharactersTheyDraw)
{
    installDocumentConversion();
    const QString folder = makeTempFolder(QStringLiteral("Symbols"));
    // The document group stays open here; each use appends its body and the closing brace.
    const QByteArray fonts = "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}{\\f1\\fcharset2 Symbol;}{\\f2\\fcharset2 "
                             "Wingdings;}}";
    // Symbol's bullet alone; Symbol's alpha; Wingdings' square, arrowhead and check mark. A code a symbol font
    // does not define stays what it was (and no face draws it).
    const struct {
        const char* name;
        QByteArray body;
        // Ordinary letters typed in the symbol font, such as "and" in the second case, stay
        // letters; the private-use codes are what gets translated.
        QString expected;
    } cases[] = {
        {"bullet", "\\f1\\u-3913?\\par", QStringLiteral("\u2022")},
        {"alpha", "\\f1\\u-3999? and \\u-3867?\\f0  text\\par", QStringLiteral("\u03B1 and \u2211 text")},
        {"wingdings", "\\f2\\u-3929? \\u-3880? \\u-3844?\\par", QStringLiteral("\u25AA \u27A2 \u2713")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString input = writeFile(folder, QLatin1String(c.name) + QStringLiteral(".rtf"), fonts + c.body + "}");
        const QString text = dr::loadRichText(input).text.string();
        EXPECT_EQ(text.trimmed(), c.expected);
        const QString output = folder + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".pdf");
        convertToPDF(test::conversionInput(input), output);
        // The text layer keeps every character (the gaps between symbols may read as no space).
        EXPECT_EQ(dr::removingWhitespace(pdfPageText(output)), dr::removingWhitespace(c.expected));
    }
    const QString undefined = writeFile(folder, QStringLiteral("undefined.rtf"), fonts + "Item \\f1\\u-3856?}");
    EXPECT_EQ(dr::loadRichText(undefined).text.string(), QStringLiteral("Item \uF0F0"));
}

TEST(PlainTextReader, EncodingsAndEmptyText)
{
    EXPECT_EQ(dr::decodePlainText("\xEF\xBB\xBFh\xC3\xA9"), QStringLiteral("h\u00E9"));
    // The length is passed explicitly because the data contains zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(dr::decodePlainText(QByteArray("\xFF\xFEh\x00\xE9\x00", 6)), QStringLiteral("h\u00E9"));
    EXPECT_EQ(dr::decodePlainText(QByteArray("\xFE\xFF\x00h\x00\xE9", 6)), QStringLiteral("h\u00E9"));
    EXPECT_EQ(dr::decodePlainText("h\xC3\xA9"), QStringLiteral("h\u00E9"));
    // E9 followed by a space is not valid UTF-8, so the bytes are read as Windows-1252, where 80
    // is the euro sign.
    EXPECT_EQ(dr::decodePlainText("h\xE9 \x80"), QStringLiteral("h\u00E9 \u20AC"));

    const QString folder = makeTempFolder(QStringLiteral("Plain"));
    expectConversionFailed([&] { dr::loadPlainText(writeFile(folder, QStringLiteral("blank.txt"), " \n\n\t ")); },
                           "The text document contains no printable content.");
    const auto loaded = dr::loadPlainText(writeFile(folder, QStringLiteral("lead.txt"), "\n\nText after blanks"));
    // Leading blank lines are kept once there is something to print.
    EXPECT_TRUE(loaded.text.string().startsWith(QStringLiteral("\n\nText")));
    EXPECT_EQ(loaded.layout, PDFConversionPageLayout::defaultLayout());
}

} // namespace
