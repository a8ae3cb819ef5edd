/*
 * Covers the two ways HTML is made ready for conversion: tokenize, which yields events and a
 * status for native rendering, and makeWebViewSafeDocument, which rewrites the markup and lists
 * the local files it needs. The cases are tables of markup and expected outcome, with kinds and
 * builderFailure reducing results to strings that can be compared at a glance. Many cases depend
 * on files created beforehand in the test's own folder, because a reference is judged by where it
 * points as well as how it is written. Limits are tested in pairs, with the last accepted value
 * next to the first refused one. The final test looks for a local iframe target.
 */
#include "pdf/conversion/HtmlSanitizer.h"
#include "pdf/conversion/HtmlWebViewSafeDocument.h"
#include "pdf/core/VaraVadidEdodModels.h"

#include "HtmlTestFiles.h"

#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::pdfConversionHTMLSanitizer;
using namespace tolvane::test;

namespace {

// Flattens events to one line, joined by single spaces. Text is copied as it is, so a text event
// ending in a space shows up as two spaces in the expected strings, as in "t:a  t:< b and c".
QString kinds(const QList<Event>& events)
{
    QStringList out;
    for (const Event& e : events) {
        switch (e.kind) {
        case Event::Kind::text:
            out << "t:" + e.text;
            break;
        case Event::Kind::start:
            out << "<" + e.name;
            break;
        case Event::Kind::end:
            out << "/" + e.name;
            break;
        case Event::Kind::image:
            out << "img:" + e.text;
            break;
        }
    }
    return out.join(u' ');
}

// The sentence a builder failure carries, or "" when the builder succeeded.
QString builderFailure(const QString& html, const QString& document)
{
    try {
        // The returned document is ignored, since what matters is whether the call throws. Other
        // exception types pass through and fail the test.
        makeWebViewSafeDocument(html, document);
        return {};
    } catch (const VaraVadidEdodError& e) {
        return e.reportDetail();
    }
}

// These sentences are compared whole, so rewording them in the builder means changing them here
// too.
const QString embedded = QStringLiteral(
    "This HTML document uses an embedded document element that can't be converted this way.");
const QString unsafeResource = QStringLiteral(
    "This HTML document references a resource that can't be proven safe to load locally.");
const QString imagesLimit = QStringLiteral("This HTML document's images exceed the limit for local conversion.");

} // namespace

TEST(HtmlTokenizer, EventsAndSuppression)
{
    struct Case {
        const char* html;
        const char* events;
    };
    // A self-closed p yields a start and an end, while br and hr yield a start alone, and a
    // closing br acts as another br. Hidden elements vanish with their children, and the br inside
    // one must not upset the depth count, or "after" would be lost. The short comment "<!-->" ends
    // at once, but an unclosed one swallows the rest. A "<" followed by a space is text and begins
    // a new text event. An unknown tag disappears but keeps its content.
    const Case cases[] = {
        {"<p/>x<br>y</br><hr/>", "<p /p t:x <br t:y <hr"},
        {"<a href='https://e.org'>l</a>", "<a t:l /a"},
        {"<noscript><div></div><p>gone</p></noscript><p>kept", "<p t:kept"},
        {"<div hidden><br><p>gone</p></div>after", "t:after"},
        {"<p style='opacity:0.5'>gone</p>after", "t:after"},
        {"a<!-- c -->b<!-->c", "t:a t:b t:c"},
        {"a<!-- never closed <p>b", "t:a"},
        {"a < b and c", "t:a  t:< b and c"},
        {"<script>x<p>y</p></script><template><p>t</p></template>z", "t:z"},
        {"<style>p{color:red}</style><p>x", "<p t:x"},
        {"<custom>in</custom>", "t:in"},
    };
    for (const Case& c : cases) {
        const auto result = tokenize(QString::fromUtf8(c.html), {});
        EXPECT_EQ(result.status, ScanStatus::ok) << c.html;
        EXPECT_EQ(kinds(result.events), QString::fromUtf8(c.events)) << c.html;
    }
}

TEST(HtmlTokenizer, VerdictsAndRoutes)
{
    DocumentFolder folder;
    // Both files must exist beside the document, because several verdicts below turn on a
    // reference being local.
    folder.write("a.css", "p { color: red }");
    folder.write("a.png", pngBytes());
    const QString doc = folder.writeDocument("<p>x</p>");
    struct Case {
        const char* html;
        ScanStatus status;
        bool native;
    };
    // Native rendering needs printable text as well as an ok status, so a lone no-break space, or
    // a paragraph lost in an unclosed head, is ok but not native. The rel value is split into
    // words and compared without regard to case. An icon link is ignored even when remote. A local
    // image in a style element needs the web view, while the same image in a style attribute
    // doesn't. An unclosed style counts as unsafe, an unclosed script as over the limit.
    const Case cases[] = {
        {"<p>text</p>", ScanStatus::ok, true},
        {"<p> &nbsp; </p>\n", ScanStatus::ok, false},
        {"<head><title>t</title><p>never closed head", ScanStatus::ok, false},
        {"<img src=a.png>", ScanStatus::ok, true},
        {"<base href='./'><p>x", ScanStatus::ok, true},
        {"<head><base href='https://e.org/'></head><p>x", ScanStatus::baseChanged, false},
        {"<link rel='PRELOAD Stylesheet' href=a.css><p>x", ScanStatus::needsWebView, false},
        {"<link rel=stylesheet href=sub/a.css><p>x", ScanStatus::unsafeStyleResource, false},
        {"<link rel=stylesheet href=https://e.org/a.css><p>x", ScanStatus::unsafeStyleResource, false},
        {"<link rel=icon href=https://e.org/i.png><p>x", ScanStatus::ok, true},
        {"<style>p{background:url(a.png)}</style><p>x", ScanStatus::needsWebView, false},
        {"<style>p{background:url(http://e.org/a.png)}</style><p>x", ScanStatus::unsafeStyleResource, false},
        {"<p>x<style>p{color:red}", ScanStatus::unsafeStyleResource, false},
        {"<p>x<script>while(1){}", ScanStatus::limitExceeded, false},
        {"<p style='background:url(a.png)'>x</p>y", ScanStatus::ok, true},
        {"<p style='background:url(https://e.org/a.png)'>x</p>", ScanStatus::unsafeStyleResource, false},
    };
    for (const Case& c : cases) {
        const auto result = tokenize(QString::fromUtf8(c.html), doc);
        EXPECT_EQ(result.status, c.status) << c.html;
        EXPECT_EQ(canRenderNatively(result.events, result.status), c.native) << c.html;
    }
}

TEST(HtmlTokenizer, ImagesBecomeAltTextBeyondTheirRules)
{
    DocumentFolder folder;
    folder.write("a.png", pngBytes());
    // This file exists, so its alt text in the result comes from the subfolder in its path, not
    // from a failed read.
    folder.write("sub/b.png", pngBytes());
    const QString doc = folder.writeDocument({});
    // Entities in alt are decoded, so "A&amp;" becomes "A&", and "%2E" in a source is decoded to a
    // dot, which makes it the same file as the first.
    const auto result = tokenize(
        QStringLiteral("<img src=a.png alt='A&amp;'><img src='a%2Epng' alt=B><img src=https://e.org/x.png alt=R>"
                       "<img src=sub/b.png alt=S><img alt=N>"),
        doc);
    EXPECT_EQ(kinds(result.events), QStringLiteral("img:A& img:B t:R t:S t:N"));
    EXPECT_EQ(result.events[0].data, pngBytes());

    QString many;
    // Alt texts run from 0 to 64. The first 64 images stay images, and the 65th, at index 64, is
    // reduced to its alt text "64".
    for (int i = 0; i < 65; ++i)
        many += QStringLiteral("<img src=a.png alt=%1>").arg(i);
    const auto capped = tokenize(many, doc);
    EXPECT_EQ(capped.events.size(), 65);
    EXPECT_EQ(capped.events[63].kind, Event::Kind::image);
    EXPECT_EQ(kinds({capped.events[64]}), QStringLiteral("t:64"));
}

TEST(HtmlTokenizer, LimitsAtTheirBoundaries)
{
    // The length counted is what lies between the angle brackets: 9 characters of "p title='",
    // maxTagBytes - 10 of x and the closing quote make exactly maxTagBytes. The next case has one
    // x more and goes over.
    const QString bigTag = QStringLiteral("<p title='") + QString(maxTagBytes - 10, u'x') + QStringLiteral("'>");
    EXPECT_EQ(tokenize(bigTag + "x", {}).status, ScanStatus::ok);
    EXPECT_EQ(tokenize(QStringLiteral("<p title='") + QString(maxTagBytes - 9, u'x') + QStringLiteral("'>"), {}).status,
              ScanStatus::limitExceeded);

    QString tags;
    for (int i = 0; i < maxTags; ++i)
        tags += QStringLiteral("<i>");
    // Exactly maxTags tags are allowed. The comparison is with limitExceeded alone, as this case
    // is about the count and no other verdict.
    EXPECT_NE(tokenize(tags, {}).status, ScanStatus::limitExceeded);
    EXPECT_EQ(tokenize(tags + "<b>", {}).status, ScanStatus::limitExceeded);

    // Escaped text is counted as markup: "&" as five bytes.
    const qsizetype room = maxMarkupBytes - 12 - 14;
    // Five times room / 5 can't exceed room, and one more "&" must exceed it, so the pair
    // straddles the limit whatever the remainder of the division.
    EXPECT_EQ(tokenize(QString(room / 5, u'&'), {}).status, ScanStatus::ok);
    EXPECT_EQ(tokenize(QString(room / 5 + 1, u'&'), {}).status, ScanStatus::limitExceeded);

    const CancelToken cancel = CancelToken::make();
    cancel.cancel();
    // A cancelled scan returns a status instead of throwing, so callers can't tell cancellation
    // from a real limit by the status alone.
    EXPECT_EQ(tokenize(QStringLiteral("<p>x"), {}, cancel).status, ScanStatus::limitExceeded);
}

TEST(HtmlWebViewSafeDocument, KeepsDropsOrRefusesEachReference)
{
    DocumentFolder folder;
    folder.write("a.png", pngBytes());
    folder.write("a.css", "p { background: url(a.png) }");
    const QString doc = folder.writeDocument({});
    // The 2 by 2 image gives the pixel count of 4 expected further down.
    const QString inlinePng = "data:image/png;base64," + QString::fromLatin1(pngBytes(2, 2).toBase64());
    struct Case {
        QString html;
        QString markup; // expected markup, or the failure sentence
        bool fails = false;
    };
    // An img that is remote, in a subfolder or missing is dropped quietly, but a remote poster
    // refuses the whole document. Ordinary links and form targets stay. A data URL is accepted in
    // an img source, yet refused in a link even when it holds a valid image, and the bare text
    // "data:" in a title is enough to refuse. An input goes as a whole element, so its value is
    // not examined. Comments and processing instructions are removed, while the doctype and the
    // script element are kept unchanged.
    const QList<Case> cases{
        {"<img src=https://e.org/a.png><img src=sub/a.png><img src=missing.png>x", "x"},
        {"<video poster=https://e.org/p.png></video>", unsafeResource, true},
        {"<a href=https://e.org/page>l</a><form action=/abs></form>",
         "<a href=https://e.org/page>l</a><form action=/abs></form>"},
        {"<a href='data:text/html,x'>l</a>", unsafeResource, true},
        {"<a href='" + inlinePng + "'>l</a>", unsafeResource, true},
        {"<p title='see data: here'>x</p>", unsafeResource, true},
        {"<input value='data:x'>y", "y"},
        {"<img src='" + inlinePng + "'>", "<img src='" + inlinePng + "'>"},
        {"<link rel='dns-prefetch stylesheet' href=a.css>x", "x"},
        {"<iframe src=a.html></iframe>", embedded, true},
        {"<!DOCTYPE html><!--[if x]><img src=http://e.org/x.png><![endif]--><?php x?><p>y", "<!DOCTYPE html><p>y"},
        {"<script src=https://e.org/s.js>fetch('https://e.org')</script>",
         "<script src=https://e.org/s.js>fetch('https://e.org')</script>"},
    };
    for (const Case& c : cases) {
        if (c.fails) {
            EXPECT_EQ(builderFailure(c.html, doc), c.markup) << c.html.toStdString();
            continue;
        }
        EXPECT_EQ(makeWebViewSafeDocument(c.html, doc).markup, c.markup) << c.html.toStdString();
    }

    // An inline image is budgeted but is no asset; a local one is both; a stylesheet brings its image.
    const auto inlined = makeWebViewSafeDocument("<img src='" + inlinePng + "'>", doc);
    EXPECT_TRUE(inlined.localAssets.isEmpty());
    EXPECT_EQ(inlined.consumedRasterPixels, 4);
    const auto linked = makeWebViewSafeDocument("<link rel=stylesheet href=a.css><link rel=stylesheet href=a.css>"
                                                "<img src=a.png>",
                                                doc);
    EXPECT_EQ(linked.localAssets.keys(), QStringList({"a.css", "a.png"}));
    // Each of the two stylesheet links counts the image inside it, and the img adds a third. The
    // assets and the byte total still hold the file once.
    EXPECT_EQ(linked.consumedImageReferenceCount, 3);
    EXPECT_EQ(linked.consumedRasterBytes, pngBytes().size());
}

TEST(HtmlWebViewSafeDocument, ImageReferencesAreCountedEveryTime)
{
    DocumentFolder folder;
    folder.write("a.png", pngBytes());
    const QString doc = folder.writeDocument({});
    QString html;
    // Each round refers to the same file twice, once as an img and once in a style attribute, so
    // 32 rounds reach 64 references. One more img goes over the limit even though no new bytes are
    // needed.
    for (int i = 0; i < 32; ++i)
        html += QStringLiteral("<img src=a.png><p style='background:url(a.png)'>x</p>");
    const auto ok = makeWebViewSafeDocument(html, doc);
    EXPECT_EQ(ok.consumedImageReferenceCount, 64);
    EXPECT_EQ(ok.consumedRasterBytes, pngBytes().size());
    EXPECT_EQ(builderFailure(html + "<img src=a.png>", doc), imagesLimit);
}

TEST(HtmlWebViewSafeDocument, IframeTargetIsTheLargestLocalFile)
{
    DocumentFolder folder;
    folder.write("small.html", QByteArray(2000, 'x'));
    folder.write("sub/large.html", QByteArray(9000, 'x'));
    // This is the largest file of all, placed one level above the document, so choosing by size
    // alone would pick the wrong target.
    folder.write("../outside.html", QByteArray(50000, 'x'));
    const QString doc = folder.writeDocument(
        "<iframe src=small.html></iframe><iframe src='sub/large.html'></iframe><iframe src='../outside.html'>"
        "<iframe src=/etc/passwd><!-- <iframe src=sub/large.html> -->");
    // Of the two files inside the folder, the one of 9000 bytes wins over the one of 2000. A
    // subfolder is acceptable here, unlike for images.
    EXPECT_EQ(localIframeTarget(doc), folder.path() + "/sub/large.html");
    // Refused in turn are a path leading out of the folder, a directory and a name with a query.
    // The escape "%6C" in the last case is decoded to "l" before the file is looked up.
    EXPECT_FALSE(resolveIframeSource(QStringLiteral("../outside.html"), doc));
    EXPECT_FALSE(resolveIframeSource(QStringLiteral("sub"), doc));
    EXPECT_FALSE(resolveIframeSource(QStringLiteral("small.html?x"), doc));
    EXPECT_EQ(resolveIframeSource(QStringLiteral("sub/%6Carge.html"), doc), folder.path() + "/sub/large.html");

    const QString none = folder.write("none.html", "<iframe src=https://e.org/></iframe>");
    try {
        localIframeTarget(none);
        // Reached when no exception was thrown, which would mean a remote address had been taken
        // as a local target.
        ADD_FAILURE();
    } catch (const VaraVadidEdodError& e) {
        EXPECT_EQ(e.reportDetail(), QStringLiteral("No local iframe target found."));
    }
}
