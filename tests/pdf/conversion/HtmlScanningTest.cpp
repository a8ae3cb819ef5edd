/*
 * Checks the helpers that pick HTML and CSS apart as plain strings and decide which links, styles,
 * pictures and stylesheets are accepted. The first tests pass literals to the tag, entity, link
 * and style functions. The later ones write files beside a doc.html in a DocumentFolder and pass
 * that document's path, because a resource name is resolved against the document's folder. A
 * refusal is an empty result, or for stylesheets a ScanStatus other than ok.
 */
#include "pdf/conversion/HtmlScanning.h"

#include "HtmlTestFiles.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::pdfConversionHTMLSanitizer;
using namespace tolvane::test;

TEST(HtmlScanning, TagsEndAfterQuotedValuesAndParseLikeBrowsers)
{
    // The ">" inside the quoted title, at index 11, must not end the tag; the expected result is
    // the one at 23, right after the quote that closes href.
    const QString text = QStringLiteral("<a title=\"x>y\" href='z'>rest");
    ASSERT_EQ(findTagEnd(text, 0), text.indexOf(u"'>") + 1);
    // A quote opens only after "=": an apostrophe in a bare word does not hide the ">".
    EXPECT_EQ(findTagEnd(QStringLiteral("<p don't>x'>"), 0), 8);
    EXPECT_FALSE(findTagEnd(QStringLiteral("<p class=\"open>"), 0));

    // parseTag gets what stands between the angle brackets. The last slash marks the tag as
    // self-closing and is not part of the unquoted value, which stays "x".
    const auto img = parseTag(u"img alt=x/");
    ASSERT_TRUE(img);
    EXPECT_TRUE(img->isSelfClosing);
    EXPECT_EQ(img->attribute("alt"), QStringLiteral("x"));
    // Names are lowercased, so Class and class are one attribute and the first value wins. An
    // attribute without a value reads as an empty string.
    const auto twice = parseTag(u"DIV Class=first class=second hidden");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->name, QStringLiteral("div"));
    EXPECT_EQ(twice->attribute("class"), QStringLiteral("first"));
    EXPECT_EQ(twice->attribute("hidden"), QString());
    const auto closing = parseTag(u" / P ");
    ASSERT_TRUE(closing);
    EXPECT_TRUE(closing->isClosing);
    for (const char* refused : {"", "!doctype html", "?xml version", " =x"})
        EXPECT_FALSE(parseTag(QString::fromLatin1(refused))) << refused;
}

TEST(HtmlScanning, ClosingTagsMatchWholeNamesOnly)
{
    // The search starts at 8, the length of "<script>". "</scripts>" begins with the same letters
    // but names another element, so it stays in the content; the real end may differ in case and
    // have a space before its ">".
    const QString text = QStringLiteral("<script>a</scripts>b</SCRIPT >c");
    const auto match = findClosingTag(text, QStringLiteral("script"), 8);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->content, QStringLiteral("a</scripts>b"));
    EXPECT_EQ(text.mid(match->after), QStringLiteral("c"));
    EXPECT_FALSE(findClosingTag(QStringLiteral("<style>x"), QStringLiteral("style"), 7));
}

TEST(HtmlScanning, CharacterReferencesStrictAndLenient)
{
    struct Case {
        QString in;
        std::optional<QString> strict;
        QString lenient;
    };
    // One "&" and 63 letters put the ";" at index 64; one letter more puts it at 65. Neither name
    // exists, so both cases fail alike here, and the numeric references below show where the limit
    // lies.
    const QString semicolonAt64 = u'&' + QString(63, u'a') + u';';
    const QString semicolonAt65 = u'&' + QString(64, u'a') + u';';
    // &#+68; decodes to D: a plus sign before the digits is accepted. D800 is a surrogate and
    // 110000 lies just past the last Unicode code point, so neither stands for a character.
    const QList<Case> cases{
        {"a&amp;b", "a&b", "a&b"},
        {"&nbsp;", QString(QChar(0xA0)), QString(QChar(0xA0))},
        {"&#x41;&#66;&#X43;&#+68;", "ABCD", "ABCD"},
        {"&amp b", std::nullopt, "&amp b"},
        {"&#xD800;", std::nullopt, "&#xD800;"},
        {"&#x110000;", std::nullopt, "&#x110000;"},
        {"&#;", std::nullopt, "&#;"},
        {"&nosuchname;", std::nullopt, "&nosuchname;"},
        {"", "", ""},
        {semicolonAt64, std::nullopt, semicolonAt64}, // closes, but names nothing
        {semicolonAt65, std::nullopt, semicolonAt65},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeEntitiesStrictly(c.in), c.strict) << c.in.toStdString();
        EXPECT_EQ(decodeEntities(c.in), c.lenient) << c.in.toStdString();
    }
    // A ";" exactly 64 characters on still closes a numeric reference.
    EXPECT_EQ(decodeEntitiesStrictly(QStringLiteral("&#") + QString(60, u'0') + QStringLiteral("65;")),
              QStringLiteral("A"));
    // With 61 zeros the ";" sits at index 65 and the reference is refused, though its value would
    // still be 65.
    EXPECT_FALSE(decodeEntitiesStrictly(QStringLiteral("&#") + QString(61, u'0') + QStringLiteral("65;")));
    const CancelToken cancelled = CancelToken::make();
    cancelled.cancel();
    EXPECT_EQ(decodeEntities(QStringLiteral("abc"), cancelled), QString());
}

TEST(HtmlScanning, LinksStylesAndHiddenElements)
{
    EXPECT_EQ(linkURL(QStringLiteral(" https://example.org/a ")), QUrl("https://example.org/a"));
    EXPECT_EQ(linkURL(QStringLiteral("mailto:a@b.c")), QUrl("mailto:a@b.c"));
    EXPECT_EQ(linkURL(QStringLiteral("#top")), QUrl("#top"));
    for (const char* refused : {"javascript:alert(1)", "file:///etc/passwd", "page.html", "", "   "})
        EXPECT_FALSE(linkURL(QString::fromLatin1(refused))) << refused;
    EXPECT_FALSE(linkURL(std::nullopt));

    EXPECT_FALSE(styleNeedsReview(QStringLiteral("color: red; font-weight: bold")));
    // Mere signs are enough to ask for review: escapes, comments, imports, functions that load or
    // substitute, and values that can hide content. Spaces and case do not matter, and &#x74; is
    // the letter t, so the last entry spells transparent.
    for (const char* review :
         {"content: '\\41'", "opacity:0.5", "max-width: 0px", "background:URL(a.png)", "display : none", "x: var(--a)",
          "@import 'a.css'", "/* c */", "background: -webkit-image-set('a.png' 1x)", "color:&#x74;ransparent"})
        EXPECT_TRUE(styleNeedsReview(QString::fromLatin1(review))) << review;

    EXPECT_TRUE(isHiddenElement(*parseTag(u"div hidden")));
    EXPECT_TRUE(isHiddenElement(*parseTag(u"div aria-hidden=' TRUE '")));
    EXPECT_FALSE(isHiddenElement(*parseTag(u"div aria-hidden=false")));
    EXPECT_TRUE(isHiddenElement(*parseTag(u"div style='border-width:0'")));
    EXPECT_TRUE(isSelfReference(QStringLiteral(" ./ ")));
    EXPECT_FALSE(isSelfReference(QStringLiteral("..")));
    EXPECT_FALSE(isSelfReference(QStringLiteral("&bogus;")));
}

TEST(HtmlScanning, LocalResourcesStayInTheDocumentsFolder)
{
    DocumentFolder folder;
    folder.writeDocument("<p>x</p>");
    folder.write("a.png", pngBytes());
    folder.write("a b.png", pngBytes());
    folder.write("sub/c.png", pngBytes());
    folder.write("empty.png", {});
    // This file lies in a separate temporary folder and is reachable from the document's folder
    // through the symbolic link made below.
    const QString outside = makeTempFolder(QStringLiteral("outside")) + QStringLiteral("/secret.png");
    QFile(outside).open(QIODevice::WriteOnly), QFile::remove(outside);
    {
        QFile f(outside);
        f.open(QIODevice::WriteOnly);
        f.write(pngBytes());
    }
    QFile::link(outside, folder.path() + QStringLiteral("/link.png"));

    EXPECT_EQ(loadLocalResource(QStringLiteral("a.png"), folder.document())->name, QStringLiteral("a.png"));
    EXPECT_EQ(loadLocalResource(QStringLiteral("a%20b.png"), folder.document())->name, QStringLiteral("a b.png"));
    // ./a.png and sub/c.png are refused although both files exist: the name must be a plain one.
    // Percent escapes are decoded too, so %2e%2e is ".." and sub%2Fc.png holds a slash. link.png
    // has a plain name but leads out of the folder.
    for (const char* refused : {"./a.png", "sub/c.png", "%2e%2e", "a%25.png", "~a.png", "a.png?x", "a.png#f",
                                "link.png", "empty.png", "missing.png", "..", "sub%2Fc.png", "a\\b.png", "a%zz"})
        EXPECT_FALSE(loadLocalResource(QString::fromLatin1(refused), folder.document())) << refused;
    EXPECT_FALSE(loadLocalResource(QStringLiteral("a.png"), QString()));

    // Bounded before reading: 25 MiB passes, one byte more does not.
    folder.write("big.bin", QByteArray(maxLocalFileBytes, 'x'));
    EXPECT_TRUE(readLocalFile(QStringLiteral("big.bin"), folder.document()));
    folder.write("big.bin", QByteArray(maxLocalFileBytes + 1, 'x'));
    EXPECT_FALSE(readLocalFile(QStringLiteral("big.bin"), folder.document()));
}

TEST(HtmlScanning, RasterChecksReadHeadersOfAcceptedTypes)
{
    for (const char* format : {"PNG", "JPEG", "GIF", "TIFF", "WEBP"}) {
        const QByteArray bytes = imageBytes(format, 5, 7);
        if (bytes.isEmpty())
            continue; // no writer for this format here
        EXPECT_EQ(validateRaster(bytes), 35) << format;
    }
    EXPECT_FALSE(validateRaster(QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>")));
    EXPECT_FALSE(validateRaster(imageBytes("BMP")));
    // Twenty bytes hold the PNG signature, the header chunk's length and name and the width, but
    // stop before the height.
    EXPECT_FALSE(validateRaster(pngBytes().left(20)));
    // The length is passed because the data holds zero bytes, which would end a C string. The
    // literal is split after \x1c since the "f" that follows is a hex digit and would become part
    // of the escape.
    QByteArray avif("\0\0\0\x1c"
                    "ftypavif\0\0\0\0mif1miaf",
                    28);
    EXPECT_FALSE(validateRaster(avif + QByteArray("\0\0\0\x14ispe\0\0\0\0\0\0\0\x10\0\0\0\x10", 20)));
    QByteArray heic("\0\0\0\x18"
                    "ftypheic\0\0\0\0mif1",
                    24);
    // Width 0x10 and height 0x08 give 16 × 8 = 128 pixels.
    EXPECT_EQ(validateRaster(heic + QByteArray("\0\0\0\x14ispe\0\0\0\0\0\0\0\x10\0\0\0\x08", 20)), 128);

    const QString inlinePng = "data:image/png;base64," + QString::fromLatin1(pngBytes().toBase64());
    EXPECT_EQ(loadImageSource(inlinePng, {})->pixelCount, 12);
    // The scheme and the base64 mark may be in capitals, and the declared type does not decide:
    // the decoded bytes are a 4 × 3 PNG, 12 pixels.
    EXPECT_EQ(
        loadImageSource("DATA:image/x-anything;BASE64," + QString::fromLatin1(pngBytes().toBase64()), {})->pixelCount,
        12);
    QString withBreak = inlinePng;
    // The prefix is 22 characters long, so index 40 falls inside the base64 data. A line break
    // there refuses the picture instead of being skipped.
    withBreak.insert(40, u'\n');
    EXPECT_FALSE(loadImageSource(withBreak, {}));
    EXPECT_FALSE(
        loadImageSource("data:image/svg+xml;base64,"
                            + QString::fromLatin1(QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>").toBase64()),
                        {}));
    EXPECT_FALSE(loadImageSource(QStringLiteral("data:image/png,rawbytes"), {}));
}

TEST(HtmlScanning, StylesheetsAndEveryResourceTheyReference)
{
    DocumentFolder folder;
    folder.writeDocument("<p>x</p>");
    folder.write("a.png", pngBytes());
    folder.write("self.css", "@import 'self.css';");
    folder.write("one.css", "@import url(two.css);");
    folder.write("two.css", "@import \"one.css\";");
    // n1 imports n2 and so on to n6, which holds a plain rule; the sheet a check starts from sets
    // how deep the chain goes.
    for (int i = 1; i <= 6; ++i)
        folder.write(QStringLiteral("n%1.css").arg(i),
                     i < 6 ? QStringLiteral("@import 'n%1.css';").arg(i + 1).toUtf8() : QByteArray("p{color:red}"));
    const QString doc = folder.document();
    auto check = [&](const QString& css) { return validateStylesheet(css, doc, 0, {}); };
    EXPECT_EQ(check("p { background: url( \"a.png\" ) }"), ScanStatus::ok);
    EXPECT_EQ(check("p { color: red }"), ScanStatus::ok);
    // A sheet that imports itself, or two that import each other, must end in a refusal instead of
    // an endless walk.
    EXPECT_EQ(check("@import 'self.css';"), ScanStatus::unsafeStyleResource);
    EXPECT_EQ(check("@import 'one.css';"), ScanStatus::unsafeStyleResource);
    EXPECT_EQ(check("@import 'n2.css';"), ScanStatus::ok); // five nested sheets below the first
    EXPECT_EQ(check("@import 'n1.css';"), ScanStatus::unsafeStyleResource); // six
    for (const char* refused :
         {"p{background:url(#frag)}", "p{background:url(https://e.org/a.png)}", "p{background:url(/etc/a.png)}",
          "p{background:url(sub/a.png)}", "p{content:'\\41'}", "p{background:image-set('https://e.org/a.png' 1x)}",
          "p{background:-webkit-image-set(\"missing.png\" 1x, url(a.png) 2x)}"})
        EXPECT_EQ(check(QString::fromLatin1(refused)), ScanStatus::unsafeStyleResource) << refused;
    EXPECT_EQ(check("p{background:image-set('a.png' 1x, url(a.png) 2x)}"), ScanStatus::ok);
    // Selectors are not references; comments go before the walk.
    EXPECT_EQ(check("a[href='http://x/'] { color: red } /* url(http://x) */"), ScanStatus::ok);

    QStringList seen;
    // The visitor gets the references in text order, and its status can stop the walk: a.png gives
    // ok, then the stylesheet gives limitExceeded, which comes back as the result.
    const CSSVisitor visitor = [&](const CSSResource& r) {
        seen << r.name;
        return r.kind == CSSResource::Kind::stylesheet ? ScanStatus::limitExceeded : ScanStatus::ok;
    };
    EXPECT_EQ(validateStylesheet("p{background:url(a.png)} @import 'n6.css';", doc, 0, {}, visitor),
              ScanStatus::limitExceeded);
    EXPECT_EQ(seen, QStringList({"a.png", "n6.css"}));
    // Spaces in a quoted import are kept, those in url() are trimmed even inside quotes, and a
    // url( that never closes still yields its name.
    EXPECT_EQ(extractCSSReferences(QStringLiteral("@import \" a.css\"; x:url( ' b.png ' ) y:url(c.png")),
              QStringList({" a.css", "b.png", "c.png"}));
}
