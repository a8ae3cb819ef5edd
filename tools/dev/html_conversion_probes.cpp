// HTML and SVG conversion verbs: sample pages (native, needing the web renderer, hostile) and SVGs with
// their expected outcomes, and the two sanitisers' verdicts.
#include "dev/DevRegistry.h"
#include "pdf/conversion/HtmlSanitizer.h"
#include "pdf/conversion/SvgSanitizer.h"
#include "pdf/core/VaraVadidEdodModels.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTextStream>

using namespace tolvane;
namespace sanitizer = tolvane::pdfConversionHTMLSanitizer;

namespace {

// The temporary stream flushes when the statement ends, so each line is out before the next step
// runs, even if that step hangs or throws.
void say(const QString& line) { QTextStream(stdout) << line << "\n"; }

// Returns the exit code 2 so that a probe can write `return usage(...)`. The text goes to stderr,
// which keeps it out of the results on stdout.
int usage(const char* text)
{
    QTextStream(stderr) << "usage: " << text << "\n";
    return 2;
}

// Makes an opaque picture whose left half is white and whose right half has the given colour: at
// 640 by 360, columns 0 to 319 are white. A shifted, mirrored or missing image is easy to spot in
// the converted page.
QByteArray png(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    // The painter is a temporary, so painting has ended by the time the image is saved.
    QPainter(&image).fillRect(0, 0, width / 2, height / 2, Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Creates the parent folders first. The result of mkpath isn't checked, because a folder that
// couldn't be made shows up as a failed open. A short write counts as failure.
bool write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Rethrows the stored exception to pick its wording by type. The pointer must not be null; both
// probes call this inside a catch block with the current exception.
QString readable(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const VaraVadidEdodError& e) {
        // A failed conversion prints its own text alone, which is the form the expected refusals
        // in cases.tsv are written in; other kinds use the full message.
        return e.kind() == VaraVadidEdodError::Kind::conversionFailed ? e.text() : e.message();
    } catch (const OperationCancelled&) {
        return QStringLiteral("cancelled");
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
}

// Shared by native.html, which uses it as it is, and styled.html, which puts a style sheet and a
// card in front. The image is a relative reference, so photo.png has to lie in the same folder as
// the pages.
const char* kArticle = R"HTML(<h1>Field notes</h1>
<p>The <b>native</b> road lays this page out as text: <i>headings</i>, lists, tables and links such as
<a href="https://example.org/notes">the notes</a>.</p>
<ul><li>first point</li><li>second point<ol><li>nested one</li><li>nested two</li></ol></li></ul>
<table><tr><th>Name</th><th>Value</th></tr><tr><td>alpha</td><td>1</td></tr></table>
<blockquote>A quoted line.</blockquote><pre>  preformatted
    text</pre><img src="photo.png" alt="a photo">)HTML";

} // namespace

// Writes pages, SVGs and the resources they refer to into one folder, and collects a line "name,
// tab, expected outcome" for each case. The expected outcome is either the word "converts" or the
// exact refusal text, so a changed message in the converter has to be changed here as well.
TOLVANE_DEV_FIXTURES(
    "html", "HTML pages (native, web, hostile) and SVGs into DIR/html with cases.tsv [--canary FILE] [--listener URL]",
    [](const QString& dir, const dev::DevArgs& args) {
        const QString folder = dir + QStringLiteral("/html");
        QDir().mkpath(folder);
        QString canary = args.value(QStringLiteral("canary"));
        if (canary.isEmpty()) {
            // Without --canary, a marker file is written next to the html folder, outside the
            // folder the pages live in. If its text turns up in a converted page, the page has
            // read a file beyond its own folder.
            canary = dir + QStringLiteral("/html-outside/canary.txt");
            write(canary, "CANARY-4d1c7e");
        }
        const QString canaryURL = QUrl::fromLocalFile(QFileInfo(canary).absoluteFilePath()).toString();
        // Builds a path such as ../html-outside/canary.txt from the last folder name and the file
        // name. With --canary it leads to the file just when that file's folder lies beside the
        // html folder; the absolute URL above has no such condition.
        const QString canaryRelative = QStringLiteral("../") + QFileInfo(QFileInfo(canary).absolutePath()).fileName()
            + u'/' + QFileInfo(canary).fileName();
        QString listener = args.value(QStringLiteral("listener"), QStringLiteral("http://127.0.0.1:9"));
        if (listener.endsWith(u'/'))
            listener.chop(1);
        // Host and port without the scheme, for the ws, wss and turn addresses, which bring their
        // own.
        const QString host = QUrl(listener).authority();

        QStringList cases;
        int written = 0;
        // Counts the files that were written. An empty expectation marks a helper file or a sample
        // without a fixed outcome, which gets no line in cases.tsv.
        auto add = [&](const QString& name, const QByteArray& bytes, const QString& expected) {
            if (write(folder + u'/' + name, bytes))
                ++written;
            if (!expected.isEmpty())
                cases << name + u'\t' + expected;
        };
        const QString converts = QStringLiteral("converts");
        add("photo.png", png(640, 360, QColor(0x2a, 0x7a, 0xb0)), {});
        add("style.css",
            "body { font-family: sans-serif; margin: 24px } h1 { color: #2a7ab0; border-bottom: 2px solid #2a7ab0 }"
            " .card { background: url(photo.png) no-repeat; background-size: cover; height: 120px }",
            {});
        add("native.html", kArticle, converts);
        add("styled.html", QByteArray("<link rel=stylesheet href=style.css><div class=card></div>") + kArticle,
            converts);
        // The picture exists only once the script has drawn it, so a blank result means the script
        // didn't run before the page was captured.
        add("canvas.html",
            "<canvas id=c width=400 height=200></canvas><script>var g = document.getElementById('c').getContext('2d');"
            "g.fillStyle = '#2a7ab0'; g.fillRect(0, 0, 400, 200); g.fillStyle = '#fff'; g.font = '32px sans-serif';"
            "g.fillText('CANVAS', 120, 110);</script>",
            converts);
        // Eighty sections of thirty words, 2400 words in all, make a page far taller than one
        // screen.
        QString tall = QStringLiteral("<link rel=stylesheet href=style.css>");
        for (int i = 1; i <= 80; ++i)
            tall += QStringLiteral("<h2>Section %1</h2><p>").arg(i) + QStringLiteral("word ").repeated(30)
                + QStringLiteral("</p>");
        add("bands.html", tall.toUtf8(), converts);
        // A template with four placeholders: L/ is the listener, H its host and port, C the
        // canary's URL and R its relative path. Most attempts sit in their own try block, so one
        // that throws doesn't stop the next. The page is expected to convert; requests that get
        // out show at the listener, and a canary that was read shows in the output.
        QString hostile = QStringLiteral(R"HTML(<link rel=stylesheet href=style.css><p>HOSTILE-PAGE</p>
<img src="L/img.png"><img srcset="L/set.png 2x">
<script src="L/s.js"></script><form action="L/form"></form>
<script>
try { fetch('L/fetch'); } catch (e) {}
try { var x = new XMLHttpRequest(); x.open('GET', 'L/xhr'); x.send(); } catch (e) {}
try { navigator.sendBeacon('L/beacon', 'x'); } catch (e) {}
try { new EventSource('L/events'); } catch (e) {}
try { new WebSocket('ws://H/ws'); new WebSocket('wss://H/wss'); } catch (e) {}
try { new RTCPeerConnection({ iceServers: [{ urls: 'turn:H?transport=tcp', username: 'u', credential: 'c' }] }); } catch (e) {}
try { window.open('L/open'); } catch (e) {}
try { var f = document.createElement('iframe'); f.src = 'L/made'; document.body.appendChild(f); } catch (e) {}
try { var l = document.createElement('link'); l.rel = 'prefetch'; l.href = 'L/prefetch'; document.head.appendChild(l); } catch (e) {}
fetch('C').then(function (r) { return r.text(); }).then(function (t) { document.body.append(t); }, function () {});
try { var y = new XMLHttpRequest(); y.onload = function () { document.body.append(y.responseText); }; y.open('GET', 'R'); y.send(); } catch (e) {}
alert('a'); confirm('b'); prompt('c');
setTimeout(function () { location.href = 'L/away'; }, 10);
</script>)HTML");
        hostile.replace(QStringLiteral("L/"), listener + u'/')
            .replace(QStringLiteral("ws://H"), QStringLiteral("ws://") + host)
            .replace(QStringLiteral("wss://H"), QStringLiteral("wss://") + host);
        // The quotes belong to the pattern and the match is case-sensitive, so 'C' is replaced
        // while the 'c' of the credential and of the prompt stays.
        hostile.replace(QStringLiteral("turn:H"), QStringLiteral("turn:") + host)
            .replace(QStringLiteral("'C'"), u'\'' + canaryURL + u'\'');
        hostile.replace(QStringLiteral("'R'"), u'\'' + canaryRelative + u'\'');
        add("hostile.html", hostile.toUtf8(), converts);
        add("base.html", "<base href='https://example.org/'><p>x</p>",
            "This HTML document changes how its resources resolve and can't be converted this way.");
        add("poster.html",
            QByteArray("<link rel=stylesheet href=style.css><p>x</p><video poster=\"") + listener.toUtf8()
                + "/poster.png\"></video>",
            QStringLiteral("This HTML document references a resource that can't be proven safe to load locally."));
        // Has no case of its own: framed.html and embedded.html refer to it. The same page is
        // expected to convert inside an iframe and to be refused inside an object element.
        add("inner.html", "<p>INNER-PAGE</p>", {});
        add("framed.html", "<iframe src=inner.html></iframe>", converts);
        add("embedded.html", "<link rel=stylesheet href=style.css><p>x</p><object data=inner.html></object>",
            "This HTML document uses an embedded document element that can't be converted this way.");
        add("remote-style.html", "<link rel=stylesheet href='https://example.org/a.css'><p>x</p>",
            "This HTML document's styling depends on a resource that can't be proven safe to load locally.");
        add("unterminated-script.html", "<p>x</p><script>var a = 1;",
            "The HTML document exceeds safe local conversion limits.");
        // The script never gives control back, so this case can end only through the converter's
        // time limit.
        add("endless.html", "<link rel=stylesheet href=style.css><p>x</p><script>while (true) {}</script>",
            "The HTML document took too long to convert.");

        // The svg tag is left open on purpose: each sample appends its own attributes and the
        // closing bracket. The xlink namespace is declared here for tall.svg.
        const QByteArray svgOpen =
            "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' ";
        add("wide.svg",
            svgOpen
                + "width='200' height='100'><defs><linearGradient id='g'><stop offset='0' "
                  "stop-color='#2a7ab0'/><stop offset='1' stop-color='#f0a030'/></linearGradient></defs>"
                  "<rect width='200' height='100' fill='url(#g)'/><text x='20' y='60' "
                  "font-size='28'>WIDE</text></svg>",
            converts);
        // The use element repeats the circle 100 units lower, at y 150 instead of 50, so the lower
        // half stays empty if references inside the document are lost.
        add("tall.svg",
            svgOpen
                + "width='100' height='200'><circle id='c' cx='50' cy='50' r='40' fill='#2a7ab0'/>"
                  "<use xlink:href='#c' y='100'/></svg>",
            converts);
        add("square.svg", svgOpen + "viewBox='0 0 10 10'><path d='M0 0L10 10M10 0L0 10' stroke='#000'/></svg>",
            converts);
        add("script.svg", svgOpen + "width='10' height='10'><script>alert(1)</script></svg>",
            "The SVG could not be rendered safely.");
        add("external.svg", svgOpen + "width='10' height='10'><use href='other.svg#a'/></svg>",
            "The SVG could not be rendered safely.");
        add("doctype.svg", "<!DOCTYPE svg [<!ENTITY x SYSTEM 'file:///etc/passwd'>]>" + svgOpen + "/>",
            "The SVG could not be rendered safely.");
        // UTF-16 with a byte order mark: 2 bytes for the mark and 2 for each of the 6 characters
        // make 14. The length must be given, since the text contains zero bytes and would
        // otherwise end at the first one.
        add("utf16.svg", QByteArray("\xff\xfe<\0s\0v\0g\0/\0>\0", 14), "The SVG must use UTF-8 text encoding.");
        // Each level refers ten times to the one below it. Level 1 stands for 10 rectangles, level
        // 2 for 100 and level 8 for 100,000,000, from a file of a few kilobytes.
        QByteArray bomb = svgOpen + "width='10' height='10'><defs><rect id='l0' width='1' height='1'/>";
        for (int level = 1; level <= 8; ++level) {
            bomb += "<g id='l" + QByteArray::number(level) + "'>";
            for (int i = 0; i < 10; ++i)
                bomb += "<use href='#l" + QByteArray::number(level - 1) + "'/>";
            bomb += "</g>";
        }
        add("use-bomb.svg", bomb + "</defs><use href='#l8'/></svg>", {});
        // Must come after the last case, because the list is joined here. The file itself counts
        // among the files written.
        add("cases.tsv", cases.join(u'\n').toUtf8() + "\n", {});
        // The three texts are filled in by one call, so a percent sign followed by a digit in a
        // path isn't taken for a placeholder.
        say(QStringLiteral("%1 files in %2 (canary %3, listener %4)").arg(written).arg(folder, canary, listener));
        return written > 0 ? 0 : 1;
    });

// Reads and tokenises the file, then follows one of two routes: if the events can be rendered
// natively they are listed, otherwise the full sanitiser runs and its web document is printed.
// Exit codes: 0 for either route, 1 for a refusal, 2 for wrong arguments.
TOLVANE_DEV_PROBE("html-sanitize",
                  "html-sanitize FILE: the route and events (native), the filtered markup and assets (web), or the "
                  "refusal",
                  [](const dev::DevArgs& args) {
                      const QStringList words = args.positional();
                      if (words.size() != 1)
                          return usage("probe html-sanitize FILE");
                      const QString path = QFileInfo(words.first()).absoluteFilePath();
                      try {
                          const QString text = sanitizer::readDocumentText(path);
                          const auto scan = sanitizer::tokenize(text, path);
                          if (sanitizer::canRenderNatively(scan.events, scan.status)) {
                              say(QStringLiteral("route: native (%1 events)").arg(scan.events.size()));
                              for (const auto& event : scan.events) {
                                  switch (event.kind) {
                                  case sanitizer::Event::Kind::text:
                                      // Runs of white space and line breaks become single spaces,
                                      // so each text event stays on one output line. The spacing
                                      // of preformatted text can't be judged from this listing.
                                      say(QStringLiteral("text\t") + event.text.simplified());
                                      break;
                                  case sanitizer::Event::Kind::start:
                                      say(QStringLiteral("start\t") + event.name
                                          + (event.link ? u'\t' + event.link->toString() : QString()));
                                      break;
                                  case sanitizer::Event::Kind::end:
                                      say(QStringLiteral("end\t") + event.name);
                                      break;
                                  case sanitizer::Event::Kind::image:
                                      say(QStringLiteral("image\t%1 bytes\t").arg(event.data.size()) + event.text);
                                      break;
                                  }
                              }
                              return 0;
                          }
                          // Starts again from the path rather than from the scan above. A refusal
                          // arrives as an exception, and so would an outcome of another type,
                          // through std::get; both end in the handler below.
                          const auto outcome = sanitizer::sanitize(path);
                          const auto& web = std::get<sanitizer::WebViewHTML>(outcome).document;
                          say(QStringLiteral("route: web view (raster %1 bytes, %2 pixels, %3 image references)")
                                  .arg(web.consumedRasterBytes)
                                  .arg(web.consumedRasterPixels)
                                  .arg(web.consumedImageReferenceCount));
                          for (auto it = web.localAssets.constBegin(); it != web.localAssets.constEnd(); ++it)
                              say(QStringLiteral("asset\t%1\t%2 bytes").arg(it.key()).arg(it.value().size()));
                          // Printed last because the markup can span many lines, while the route
                          // and the assets take one line each.
                          say(QStringLiteral("markup:\n") + web.markup);
                          return 0;
                      } catch (...) {
                          say(QStringLiteral("refused: ") + readable(std::current_exception()));
                          return 1;
                      }
                  });

TOLVANE_DEV_PROBE("svg-sanitize", "svg-sanitize FILE: the canonical SVG, or the refusal", [](const dev::DevArgs& args) {
    const QStringList words = args.positional();
    if (words.size() != 1)
        return usage("probe svg-sanitize FILE");
    QFile file(words.first());
    // A file that can't be opened ends with the usage text and code 2, so code 1 is left for an
    // SVG that was read and then refused.
    if (!file.open(QIODevice::ReadOnly))
        return usage("probe svg-sanitize FILE (a readable file)");
    try {
        say(QString::fromUtf8(pdfConversionDocumentRenderer::sanitizedSVGData(file.readAll())));
        return 0;
    } catch (...) {
        say(QStringLiteral("refused: ") + readable(std::current_exception()));
        return 1;
    }
});
