/*
 * Checks the SVG sanitizer on byte strings, then the rendering of SVG files to PDF. Sanitizing
 * gives either a document rebuilt in one fixed form or an exception, so the first tests compare
 * exact output or the mere fact of refusal. The rendering tests write an input file, convert it
 * and inspect the page size and single pixels of the result. They also cover drawings without
 * extent, runaway references and a cancelled token.
 */
#include "pdf/conversion/SvgSanitizer.h"

#include "ConversionTestSupport.h"
#include "HtmlTestFiles.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;
namespace renderer = tolvane::pdfConversionDocumentRenderer;

namespace {

const char unsafe[] = "The SVG could not be rendered safely.";
// Declares the xlink prefix so that test content may use xlink:href. The rebuilt output drops this
// declaration, which is why the expected strings begin differently.
const QByteArray open = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">";

// Turns a refusal into an empty optional, losing the message; tests that care which refusal it was
// call the sanitizer directly. An exception of another type still escapes and fails the test.
std::optional<QByteArray> clean(const QByteArray& svg)
{
    try {
        return renderer::sanitizedSVGData(svg);
    } catch (const VaraVadidEdodError&) {
        return std::nullopt;
    }
}

QByteArray body(const QByteArray& inner) { return open + inner + "</svg>"; }

} // namespace

TEST(SvgSanitizer, RebuildsAllowedContentCanonically)
{
    const QByteArray ns = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    struct Case {
        QByteArray in;
        QByteArray out;
    };
    // The fixed form has attributes in alphabetical order, double quotes, an explicit end tag for
    // empty elements, plain href for xlink:href, and the standard letter case of names such as
    // viewBox. Comments and CDATA sections vanish while the text beside them stays.
    const QList<Case> cases{
        {body("<rect y='1' x='2' width='3' height='4'/>"),
         ns + "<rect height=\"4\" width=\"3\" x=\"2\" y=\"1\"></rect></svg>"},
        {body("<use xlink:href='#a'/><use href='#b'/>"), ns + "<use href=\"#a\"></use><use href=\"#b\"></use></svg>"},
        {body("<rect fill='URL( #grad )'/>"), ns + "<rect fill=\"URL( #grad )\"></rect></svg>"},
        {body("<text font-family='a&quot;b&amp;c'>x &lt; y</text>"),
         ns + "<text font-family=\"a&quot;b&amp;c\">x &lt; y</text></svg>"},
        {body("<title><![CDATA[<script>]]>t</title><!-- c -->"), ns + "<title>t</title></svg>"},
        {"<SVG xmlns='http://www.w3.org/2000/svg' viewbox='0 0 1 1'><LinearGradient/></SVG>",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1 1\"><linearGradient></linearGradient></svg>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clean(c.in).value_or("refused").toStdString(), c.out.toStdString());

    // A value of exactly the maximum length passes, and one more byte is refused.
    const QByteArray limit(PDFConversionSVGSanitizer::maxAttributeValueBytes, '1');
    EXPECT_TRUE(clean(body("<path d='" + limit + "'/>")));
    EXPECT_FALSE(clean(body("<path d='" + limit + "1'/>")));
}

TEST(SvgSanitizer, RefusesTheWholeFile)
{
    // One forbidden item refuses the document; it is not cut out while the rest is kept. Several
    // entries are near misses of accepted input: url(#grad) passes as a whole value but not with
    // "red" behind it, and href='#a' passes on use but not on image.
    const QList<QByteArray> refused{
        "<g xmlns='http://www.w3.org/2000/svg'/>",
        body("<svg/>"),
        body("<use href='other.svg#a'/>"),
        body("<use href='#a b'/>"),
        body("<rect fill='url(#grad) red'/>"),
        body("<rect fill='url(other.svg#grad)'/>"),
        body("<rect style='fill:red'/>"),
        body("<rect class='a'/>"),
        body("<rect onload='x()'/>"),
        body("<style>rect{}</style>"),
        body("<image href='#a'/>"),
        body("<foreignObject/>"),
        body("<script>1</script>"),
        body("<rect font-family='a@b'/>"),
        body("<rect id='a\\b'/>"),
        body("<rect id='a/*b'/>"),
        body("<text x='javascript:1'/>"),
        body("<rect xmlns='http://www.w3.org/1999/xhtml'/>"),
        body("<?xml-stylesheet href='a.css'?>"),
        body("<rect>&ent;</rect>"),
        open + "<g>",
        "",
        "not xml",
    };
    for (const QByteArray& svg : refused)
        EXPECT_FALSE(clean(svg)) << svg.toStdString();

    expectConversionFailed([] { renderer::sanitizedSVGData("<!DocType svg [<!ENTITY a 'b'>]>" + body("")); }, unsafe);
    // The content is otherwise acceptable, so the encoding alone causes the refusal, and it has
    // its own message.
    const QByteArray utf16 = QStringEncoder(QStringEncoder::Utf16,
                                            QStringEncoder::Flag::WriteBom)(QString::fromUtf8(body("<rect/>")));
    expectConversionFailed([&] { renderer::sanitizedSVGData(utf16); }, "The SVG must use UTF-8 text encoding.");
}

TEST(SvgToPdf, FitsAndCentresOnAPortraitOrLandscapePage)
{
    const QString folder = makeTempFolder(QStringLiteral("svg"));
    struct Case {
        QByteArray size;
        QSizeF page;
        QRect drawing; // in points, from the top left
    };
    // The page is landscape when the drawing is wider than tall, otherwise portrait, with 54
    // points of margin. For 100 by 50 the width is 792 - 2 * 54 = 684, the height half of that,
    // 342, and the top (612 - 342) / 2 = 135. A viewBox alone also supplies the proportions.
    const QList<Case> cases{
        {"width='100' height='50'", {792, 612}, {54, 135, 684, 342}},
        {"width='50' height='100'", {612, 792}, {135, 54, 342, 684}},
        {"viewBox='0 0 10 10'", {612, 792}, {54, 144, 504, 504}},
    };
    for (const Case& c : cases) {
        const QString in = folder + "/in.svg";
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The rectangle reaches far past the canvas on every side, so red outside the expected
        // area would mean the drawing was not clipped.
        f.write("<svg xmlns='http://www.w3.org/2000/svg' " + c.size
                + "><rect x='-1000' y='-1000' width='3000' height='3000' fill='#ff0000'/></svg>");
        f.close();
        const QString out = folder + "/out.pdf";
        EXPECT_EQ(renderer::renderSVG(in, out), 1);
        EXPECT_EQ(pdfPageSize(out, 1), c.page) << c.size.toStdString();
        const QImage page = pdfPageImage(out);
        // The page image has one pixel per point, which lets the rectangles in points serve as
        // pixel positions below.
        ASSERT_EQ(page.size(), c.page.toSize());
        const QRect r = c.drawing;
        EXPECT_EQ(page.pixelColor(r.center()), QColor(Qt::red)) << c.size.toStdString();
        // Probes stay a few pixels away from the edges, where blended colours could appear.
        EXPECT_EQ(page.pixelColor(r.left() + 2, r.top() + 2), QColor(Qt::red));
        EXPECT_EQ(page.pixelColor(r.left() - 3, r.top() + 2), QColor(Qt::white));
        EXPECT_EQ(page.pixelColor(r.left() + 2, r.top() - 3), QColor(Qt::white));
        EXPECT_EQ(page.pixelColor(r.right() + 3, r.bottom() - 2), QColor(Qt::white));
    }
}

TEST(SvgToPdf, RefusalsAndBombsEnd)
{
    const QString folder = makeTempFolder(QStringLiteral("svg"));
    // Each call overwrites the same input file and returns its path; the file closes on return,
    // before the renderer reads it.
    auto write = [&](const QByteArray& svg) {
        QFile f(folder + "/in.svg");
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(svg);
        return f.fileName();
    };
    const QString out = folder + "/out.pdf";
    // There is neither a size nor a viewBox, and the only shape is empty, so nothing gives the
    // page its proportions.
    expectConversionFailed([&] { renderer::renderSVG(write(body("<rect width='0' height='0'/>")), out); }, unsafe);
    expectConversionFailed(
        [&] { renderer::renderSVG(write("<svg xmlns='http://www.w3.org/2000/svg' width='0' height='10'/>"), out); },
        unsafe);

    // Ten levels of ten uses each: librsvg's reference limit ends it, by a page or a refusal.
    QByteArray bomb = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><defs><rect id='l0' width='1' "
                      "height='1'/>";
    // Each level refers ten times to the one below, so about a hundred use elements stand for
    // 10^10 rectangles once expanded.
    for (int level = 1; level <= 10; ++level) {
        bomb += "<g id='l" + QByteArray::number(level) + "'>";
        for (int i = 0; i < 10; ++i)
            bomb += "<use href='#l" + QByteArray::number(level - 1) + "'/>";
        bomb += "</g>";
    }
    bomb += "</defs><use href='#l10'/></svg>";
    try {
        EXPECT_EQ(renderer::renderSVG(write(bomb), out), 1);
    } catch (const VaraVadidEdodError& e) {
        EXPECT_EQ(e.text(), QString::fromLatin1(unsafe));
    }

    // The token is cancelled before the call, and the expected exception is the cancellation type,
    // distinct from a refusal of the drawing.
    const CancelToken cancel = CancelToken::make();
    cancel.cancel();
    EXPECT_THROW(renderer::renderSVG(write(body("<rect width='1' height='1'/>")), out, cancel), OperationCancelled);
}
