/*
 * Checks how HTML turns into attributed text, and which route a whole file takes. The first tests
 * run tokenize and hand its events and status to renderAttributedText, then look at the string,
 * the attributes of a run or the image bounds. Some failure cases skip the tokenizer and build the
 * event list by hand, to reach states that are awkward to write as markup. The last test starts
 * from files on disk and uses the type held in the result of loadHTML to tell the routes apart.
 */
#include "pdf/conversion/HtmlConversion.h"

#include "ConversionTestSupport.h"
#include "HtmlTestFiles.h"

#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;
using namespace tolvane::pdfConversionHTMLSanitizer;

namespace {

// Scans and renders in one step with a content width of 504 points. Without a document path the
// markup has no folder from which to load images.
AttributedText render(const QString& html, const QString& documentPath = {})
{
    const auto scan = tokenize(html, documentPath);
    return renderAttributedText(scan.events, scan.status, 504);
}

// Reads the attributes at the first occurrence of the part, so the part must be present and its
// first occurrence must be the one meant.
TextAttributes attributesOf(const AttributedText& text, const QString& part)
{
    return text.attributesAt(int(text.string().indexOf(part)));
}

} // namespace

TEST(HtmlAttributedText, LayoutRules)
{
    struct Case {
        const char* html;
        const char* text;
    };
    // Repeated breaks give one newline, while paragraphs are set apart by a blank line. Runs of
    // spaces shrink to one, even across tags, but stay as written inside pre. Nested list items
    // are indented by two spaces. A stray closing p does nothing at the start but ends the
    // paragraph after text. Leading space is dropped, yet one trailing space survives.
    const Case cases[] = {
        {"a<br><br>b", "a\nb"},
        {"<p>a</p><p>b</p>", "a\n\nb"},
        {"x<b>   </b>y", "x y"},
        {"<pre>  a\n   b</pre>", "  a\n   b"},
        {"<ul><li>one<ol><li>x</li><li>y</li></ol></li></ul>", "• one\n\n  1. x\n  2. y"},
        {"<li>loose</li>", "• loose"},
        {"<table><tr><th>a</th><td>b</td><td>c</td></tr><tr><td>d</td></tr></table>after", "a | b | c\nd\n\nafter"},
        {"<blockquote>q</blockquote><hr>z", "> q\n\n────────────────────────\n\nz"},
        {"<b>bold<span>both</b>span</span>", "boldbothspan"},
        {"</p>x", "x"},
        {"a</p>b", "a\n\nb"},
        {"  lead <i> it </i> trail  ", "lead it trail "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(render(QString::fromUtf8(c.html)).string(), QString::fromUtf8(c.text)) << c.html;
}

TEST(HtmlAttributedText, RunAttributesFollowTheOpenElements)
{
    const AttributedText text = render(
        "<h2><a href='https://e.org/'>Link</a></h2><pre>code</pre><p><code>café</code> <u>u</u> <s>s</s></p>"
        "<ul><li><blockquote>deep</blockquote></li></ul><b>B<span>S</span></b>");
    const TextAttributes link = attributesOf(text, "Link");
    EXPECT_EQ(link.link, QUrl("https://e.org/"));
    EXPECT_EQ(link.font->pointSize, 25.5);
    EXPECT_TRUE(link.font->bold);
    EXPECT_EQ(link.paragraph->paragraphSpacing, 4);
    // Both this word and "café" sit in code elements or pre blocks, but the accented one gets the
    // proportional font.
    const TextAttributes code = attributesOf(text, "code");
    EXPECT_EQ(code.font, textFonts::monospaced(12));
    EXPECT_EQ(code.paragraph->lineSpacing, 2);
    EXPECT_EQ(code.background, QColor(255, 255, 255, 191));
    EXPECT_EQ(attributesOf(text, "café").font, textFonts::proportional(12));
    EXPECT_TRUE(attributesOf(text, "u").underline);
    // The text reads "u s", and the space lies outside the struck element, so the letter itself is
    // looked up as well.
    EXPECT_TRUE(attributesOf(text, " s").strikethrough || attributesOf(text, "s").strikethrough);
    EXPECT_EQ(attributesOf(text, "deep").paragraph->headIndent, 34);
    // The span has no style of its own; its bold comes from the b element still open around it.
    EXPECT_TRUE(attributesOf(text, "S").font->bold);
}

TEST(HtmlAttributedText, ImagesAndFailures)
{
    DocumentFolder folder;
    folder.write("wide.png", pngBytes(1008, 100));
    folder.write("small.png", pngBytes(100, 50));
    folder.write("broken.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10garbage", 33));
    const QString doc = folder.writeDocument({});
    // The 1008-pixel image is halved to the 504-point width, which takes its height from 100 to
    // 50. The small one already fits and isn't enlarged. The one that can't be decoded is replaced
    // by its alt text instead of failing the document.
    const AttributedText text = render(
        "<img src=wide.png><img src=small.png><img src=small.png><img src=broken.png alt=ALT>", doc);
    QList<QSizeF> bounds;
    for (const auto& run : text.runs())
        if (run.attributes.attachment)
            for (int i = 0; i < run.length; ++i)
                bounds << run.attributes.attachment->bounds;
    EXPECT_EQ(bounds, QList<QSizeF>({{504, 50}, {100, 50}, {100, 50}}));
    EXPECT_TRUE(text.string().endsWith("ALT"));

    expectConversionFailed([] { render("  <p> </p>\n"); }, "The HTML document contains no printable content.");
    // The event list is empty too, yet the sentence is about limits, so the status is checked
    // before the content.
    expectConversionFailed([] { renderAttributedText({}, ScanStatus::needsWebView, 504); },
                           "The HTML document exceeds safe local conversion limits.");
    // NaN needs its own case, because a plain "width <= 0" test is false for it and would let it
    // through.
    for (double width : {0.0, -1.0, qInf(), qQNaN()})
        expectConversionFailed([&] { renderAttributedText({Event::makeText("x")}, ScanStatus::ok, width); },
                               "The HTML image layout is invalid.");
    // 1024 open elements are still accepted. The br added afterwards is one too many, although it
    // never has a closing tag.
    QList<Event> deep(1024, Event::makeStart("span"));
    deep << Event::makeText("x");
    EXPECT_EQ(renderAttributedText(deep, ScanStatus::ok, 504).string(), QStringLiteral("x"));
    deep << Event::makeStart("br");
    expectConversionFailed([&] { renderAttributedText(deep, ScanStatus::ok, 504); },
                           "The HTML document is nested too deeply.");
}

TEST(HtmlConversion, RoutesAndTheIframeRetry)
{
    namespace renderer = pdfConversionDocumentRenderer;
    DocumentFolder folder;
    folder.write("a.css", "p { color: red }");
    folder.write("inner.html", "<p>INNER</p>");
    const QString native = folder.write("native.html", "<p>text</p>");
    // The alternative held by the result is the route: RenderedHTML for markup handled natively,
    // WebViewHTML once a local stylesheet is involved.
    EXPECT_TRUE(std::holds_alternative<RenderedHTML>(renderer::loadHTML(native)));
    const QString styled = folder.write("styled.html", "<link rel=stylesheet href=a.css><p>x</p>");
    EXPECT_TRUE(std::holds_alternative<WebViewHTML>(renderer::loadHTML(styled)));
    const QString framed = folder.write("framed.html", "<iframe src=inner.html></iframe>");
    // The framing page has no text of its own, so the result comes from the file its iframe points
    // to.
    const auto retried = renderer::loadHTML(framed);
    ASSERT_TRUE(std::holds_alternative<RenderedHTML>(retried));
    EXPECT_TRUE(std::get<RenderedHTML>(retried).text.string().contains("INNER"));
    // With both a base element and an iframe, the sentence about the base is the one reported, not
    // one about the iframe.
    const QString based = folder.write("based.html", "<base href=https://e.org/><iframe src=https://e.org/></iframe>");
    expectConversionFailed([&] { renderer::loadHTML(based); },
                           "This HTML document changes how its resources resolve and can't be converted this way.");
}
