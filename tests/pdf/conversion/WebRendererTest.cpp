/*
 * Turns small HTML pages into PDF files and checks what comes out, what is refused, and what is
 * left on disk. The rendering tests build a document or input file, run the conversion on a worker
 * thread while the test's own thread spins an event loop, then compare the failure text and
 * inspect the PDF through helpers and tools such as pdfinfo and qpdf. Leftover working folders are
 * looked for by name in the system temp folder, so those checks hold only while no other render is
 * using it. The sandbox test starts this same test program again as a child and reads its answer
 * from standard output.
 */
#include "pdf/conversion/WebRenderer.h"
#include "pdf/conversion/DocumentConversion.h"
#include "pdf/core/ConvertToPDF.h"

#include "ConversionTestSupport.h"
#include "HtmlTestFiles.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tolvane;
using namespace tolvane::test;
namespace web = tolvane::pdfConversionHTMLWebViewRenderer;
using tolvane::pdfConversionHTMLSanitizer::WebViewSafeDocument;

namespace {

// Runs `work` on a worker thread while this (GUI) thread runs the event loop, as Convert to PDF does.
void runOnWorker(const std::function<void()>& work)
{
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create(work));
    // Connected before start(), so even a worker that ends at once gets its quit through. The
    // signal comes from the worker while the loop belongs to this thread, so the call is queued
    // and runs once exec() is spinning.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // finished is emitted slightly before the thread has really ended, and destroying a QThread
    // that still runs aborts the program, so this wait must come before the unique_ptr lets go.
    worker->wait();
}

// "" on success, else the failure's sentence or "cancelled".
QString renderOnWorker(const WebViewSafeDocument& document, const QString& out, const WebRenderLimits& limits = {},
                       const CancelToken& cancel = {}, const PDFConversionPageLayout& layout = {})
{
    // Written on the worker and read here without a lock. That holds because runOnWorker() returns
    // only after wait(), when the worker can no longer touch it.
    QString result;
    runOnWorker([&] {
        // Caught inside the worker because an exception can't cross to the thread that started it;
        // one that left the thread function would end the process. Other exception types are not
        // turned into a result.
        try {
            web::render(document, layout, out, cancel, limits);
        } catch (const VaraVadidEdodError& e) {
            result = e.text();
        } catch (const OperationCancelled&) {
            result = QStringLiteral("cancelled");
        }
    });
    return result;
}

// Fills the document by hand, so markup reaches the renderer just as the test wrote it, with its
// scripts and remote links still in place. The asset keys are the names the markup uses, such as
// a.css.
WebViewSafeDocument documentOf(const QString& markup, QMap<QString, QByteArray> assets = {})
{
    WebViewSafeDocument document;
    document.markup = markup;
    document.localAssets = std::move(assets);
    return document;
}

// Shorter limits so the failures that wait come quickly.
WebRenderLimits quickLimits()
{
    // The values are nested: load, script and quiet wait add up to 5 + 3 + 2 = 10 seconds, below
    // the pipeline's 20, which is below the caller's 25. Keep that order when changing one, or an
    // outer limit may end a render before the inner one under test.
    WebRenderLimits limits;
    limits.loadSeconds = 5;
    limits.scriptSeconds = 3;
    limits.quietWaitSeconds = 2;
    limits.pipelineSeconds = 20;
    limits.callerDeadlineSeconds = 25;
    return limits;
}

// An empty list is how the tests show that a render removed its folder. The name pattern must stay
// in step with the renderer's own folder names, or these checks would pass without seeing
// anything.
QStringList workingFolders()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("TolvaneHTMLConversion-*")}, QDir::Dirs);
}

} // namespace

TEST(WebRenderer, BandsAreExactPagesInOrder)
{
    const QString folder = makeTempFolder(QStringLiteral("web"));
    const QString out = folder + "/out.pdf";
    // The stylesheet sets the body margin to 0, which drops the browser's default margin from the
    // page height. The canvas is drawn by script, so the page needs both its local asset and
    // script to look right.
    const QString markup = QStringLiteral(
        "<!DOCTYPE html><html><head><link rel=stylesheet href=a.css></head><body>"
        "<p class=first>FIRSTPAGE</p><div style='height:1500px'></div><p>LASTPAGE</p>"
        "<canvas id=c width=100 height=50></canvas>"
        "<script>var g=document.getElementById('c').getContext('2d');g.fillStyle='#00ff00';g.fillRect(0,0,100,50);"
        "</script></body></html>");
    ASSERT_EQ(renderOnWorker(documentOf(markup, {{"a.css", "body{margin:0} .first{color:#0000ff}"}}), out), QString());
    // The expected text includes pdfinfo's column padding, so it has to match to the space.
    QByteArray info;
    runCommand("pdfinfo", {out}, &info);
    EXPECT_TRUE(info.contains("Pages:           3")) << info.toStdString();
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(pdfPageSize(out, page), QSizeF(612, 792));
    EXPECT_TRUE(pdfPageText(out, 1).contains("FIRSTPAGE"));
    // Text height depends on the fonts installed, and the last paragraph follows a tall spacer, so
    // it may land on either of the last two pages. The page count and the place of the first
    // paragraph are fixed.
    EXPECT_TRUE(pdfPageText(out, 2).contains("LASTPAGE") || pdfPageText(out, 3).contains("LASTPAGE"));
    // qpdf --check exits with 0 only if it finds neither errors nor warnings, so a damaged but
    // still readable file fails here too.
    EXPECT_EQ(runCommand("qpdf", {"--check", out}), 0);
    EXPECT_TRUE(workingFolders().isEmpty());
}

TEST(WebRenderer, LimitsAtTheirBoundaries)
{
    // Default limits, not quickLimits(), because the numbers below are the real boundaries. The
    // functions called here are plain calculations and run on this thread without a worker.
    const WebRenderLimits limits;
    // Heights round up to whole pages, and an empty page still counts as one. With a page height
    // of 792, a content height of 793 needs 2 pages, 95,040 fills exactly 120, and 95,041 is
    // refused.
    EXPECT_EQ(web::bandCount(0, 792), 1);
    EXPECT_EQ(web::bandCount(792, 792), 1);
    EXPECT_EQ(web::bandCount(793, 792), 2);
    EXPECT_EQ(web::bandCount(792.0 * 120, 792), 120);
    expectConversionFailed([] { web::bandCount(792.0 * 120 + 1, 792); },
                           "The HTML document exceeds the maximum supported page count.");
    // A page height of zero is reported as a margin problem rather than reaching a division.
    expectConversionFailed([] { web::bandCount(10, 0); }, "The document has invalid page margins.");

    // The brace lists below fill PageMeasurement in its declared order, so adding or moving one of
    // its members changes what the rows mean.
    struct Case {
        web::PageMeasurement m;
        const char* failure; // nullptr: passes
    };
    // The first row puts five measurements exactly on their limits at once and must pass. Each
    // later row pushes a single one over by 1, such as 65 after 64 or 17 after 16, so a failure
    // points to the limit concerned.
    const Case cases[] = {
        {{60'000, 4'000'000, 0, 64, 100'000'000, 16, 0}, nullptr},
        {{60'001, 1, 0, 0, 0, 0, 0}, "The HTML document exceeds safe local conversion limits."},
        {{1, 4'000'001, 0, 0, 0, 0, 0}, "The HTML document exceeds safe local conversion limits."},
        {{1, 1, 0, 65, 0, 0, 0}, "This HTML document's images exceed the limit for local conversion."},
        {{1, 1, 0, 1, 100'000'001, 0, 0}, "This HTML document's images exceed the limit for local conversion."},
        {{1, 1, 0, 0, 0, 17, 0}, "This HTML document's canvas content exceeds the limit for local conversion."},
    };
    for (const Case& c : cases) {
        if (c.failure)
            expectConversionFailed([&] { web::checkMeasurementLimits(c.m, limits); }, c.failure);
        else
            EXPECT_NO_THROW(web::checkMeasurementLimits(c.m, limits));
    }
    // The values come back from script as loosely typed variants. A number is taken as it is,
    // while the string "7" counts as 0 instead of being parsed.
    const auto m = web::readMeasurement(QVariantMap{{"nodeCount", 3.0}, {"textLength", "7"}, {"scrollHeight", 10.5}});
    EXPECT_EQ(m.nodeCount, 3);
    EXPECT_EQ(m.textLength, 0);
    EXPECT_EQ(m.scrollHeight, 10.5);
    // A result that is not a map at all is an error, unlike a single field of the wrong type.
    expectConversionFailed([] { web::readMeasurement(QVariant(5)); },
                           "The HTML document could not be measured for safe conversion.");

    // Covers the empty name, the two dot folders, a leading dot, both kinds of slash and a control
    // character. The list is printed with the failure, so a wrongly accepted name can be told
    // apart.
    for (const char* bad : {"", ".", "..", ".hidden", "a/b", "a\\b", "a\tb"})
        EXPECT_FALSE(web::isSafeWorkingFileName(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(web::isSafeWorkingFileName(QStringLiteral("photo-1.png")));
}

TEST(WebRenderer, RefusesBadAssetsCancelledCallersAndTheInterfaceThread)
{
    const QString out = makeTempFolder(QStringLiteral("web")) + "/out.pdf";
    // The leading dot breaks the file name rule tested above. The render fails as a whole instead
    // of carrying on without the asset.
    EXPECT_EQ(renderOnWorker(documentOf("<p>x</p>", {{".htaccess", "x"}}), out),
              QStringLiteral("This HTML document references an asset that can't be safely converted locally."));
    // Cancelled before the render begins, so the result can't depend on how quickly a page loads.
    const CancelToken cancelled = CancelToken::make();
    cancelled.cancel();
    EXPECT_EQ(renderOnWorker(documentOf("<p>x</p>"), out, {}, cancelled), QStringLiteral("cancelled"));
    // Called directly instead of through runOnWorker(), so it runs on the thread that would
    // otherwise be spinning the event loop, and has to throw.
    expectConversionFailed([&] { web::render(documentOf("<p>x</p>"), {}, out); },
                           "The HTML renderer must not run on the interface thread.");
    EXPECT_TRUE(workingFolders().isEmpty());
    // A title alone does not count as content: the body is empty, so there is nothing to print and
    // the render reports that instead of writing a blank page.
    EXPECT_EQ(renderOnWorker(documentOf("<html><head><title>t</title></head><body></body></html>"), out),
              QStringLiteral("The HTML document contains no printable content."));
}

TEST(WebRenderer, NoConnectionLeavesTheRender)
{
    // Port 0 lets the system pick a free port, so parallel listeners don't collide. The real
    // number is known only after listen() and is read from serverPort() below.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    // Counts on accept, before any protocol data is exchanged, so an https or ftp address that
    // reached this plain listener would count just like an http one. The handler runs on this
    // thread and therefore needs its event loop, which runOnWorker() and the settle loop below
    // provide.
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        // One signal may stand for several waiting connections, so the queue is drained until it
        // returns null.
        while (QTcpSocket* socket = listener.nextPendingConnection()) {
            ++connections;
            socket->close();
            socket->deleteLater();
        }
    });
    const QString port = QString::number(listener.serverPort());
    QString markup = QStringLiteral(R"HTML(<!DOCTYPE html><html><head>
<link rel=stylesheet href="http://H/a.css"><link rel=prefetch href="http://H/prefetch">
<link rel=preconnect href="http://H"><link rel=dns-prefetch href="http://H"><link rel=preload as=image href="https://H/p.png">
<meta http-equiv=refresh content="0;url=http://H/refresh">
<style>@import url(http://H/i.css); body { background: url(https://H/bg.png) } @font-face { font-family: f; src: url(ftp://H/f.woff) } p { font-family: f }</style>
<script src="http://H/s.js"></script>
</head><body>
<p>VISIBLE</p>
<img src="http://H/img.png"><img srcset="https://H/s.png 2x"><video src="http://H/v.mp4" poster="http://H/poster.png" autoplay></video>
<audio src="https://H/a.mp3" autoplay></audio><object data="http://H/o"></object><embed src="http://H/e">
<iframe src="http://H/frame"></iframe><a id=l href="http://H/link" ping="http://H/ping">link</a>
<form id=f action="http://H/form" method=post><input name=a value=b></form>
<script>
var u = function (s, p) { return s + '://H/' + p; };
try { fetch(u('http', 'fetch')); } catch (e) {}
try { var x = new XMLHttpRequest(); x.open('GET', u('http', 'xhr')); x.send(); } catch (e) {}
try { navigator.sendBeacon(u('http', 'beacon'), 'x'); } catch (e) {}
try { new EventSource(u('http', 'events')); } catch (e) {}
try { new WebSocket(u('ws', 'ws')); } catch (e) {}
try { new WebSocket(u('wss', 'wss')); } catch (e) {}
try { new RTCPeerConnection({ iceServers: [{ urls: 'turn:H?transport=tcp', username: 'u', credential: 'c' }] }).createDataChannel('d'); } catch (e) {}
try { new Worker(u('http', 'worker.js')); } catch (e) {}
try { import(u('https', 'module.js')).catch(function () {}); } catch (e) {}
try { new Image().src = u('https', 'image.png'); } catch (e) {}
try { window.open(u('http', 'open')); } catch (e) {}
try { var f = document.createElement('iframe'); f.src = u('http', 'made-frame'); document.body.appendChild(f); } catch (e) {}
try { var l = document.createElement('link'); l.rel = 'preconnect'; l.href = u('http', ''); document.head.appendChild(l); } catch (e) {}
try { document.getElementById('l').click(); } catch (e) {}
setTimeout(function () { try { document.getElementById('f').submit(); } catch (e) {} }, 10);
setTimeout(function () { location.href = u('ftp', 'location'); }, 20);
</script></body></html>)HTML");
    markup.replace(QStringLiteral("H"), QStringLiteral("127.0.0.1:") + port);
    const QString out = makeTempFolder(QStringLiteral("web")) + "/out.pdf";
    // The render has to succeed as well: resources that can't be fetched leave the page printable
    // and don't turn into an error.
    EXPECT_EQ(renderOnWorker(documentOf(markup), out, quickLimits()), QString());
    // Spins the event loop for one more second after the render, so that a connection made late is
    // still delivered to the listener and counted.
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_EQ(connections, 0);
    EXPECT_TRUE(pdfPageText(out).contains("VISIBLE"));
    EXPECT_TRUE(workingFolders().isEmpty());
}

TEST(WebRenderer, NothingOutsideTheWorkingFolderIsRead)
{
    // This folder stands for the user's other files. The text file would show itself by its token,
    // and the stylesheet and image by pure red, so a leak can be seen in the printed text or in
    // the pixels.
    const QString outside = makeTempFolder(QStringLiteral("canary"));
    const QString token = QStringLiteral("CANARYTOKEN");
    QFile text(outside + "/canary.txt");
    text.open(QIODevice::WriteOnly);
    text.write(token.toUtf8());
    text.close();
    QFile css(outside + "/canary.css");
    css.open(QIODevice::WriteOnly);
    css.write("body { background: #ff0000 !important }");
    css.close();
    QFile png(outside + "/canary.png");
    png.open(QIODevice::WriteOnly);
    png.write(pngBytes(200, 200, Qt::red));
    png.close();

    // Tries absolute file addresses and relative ones that climb out with "..", through links,
    // images, frames, objects and script requests. The script's show() adds whatever it managed to
    // read to the page, so text that leaked would end up in the PDF.
    QString markup = QStringLiteral(R"HTML(<html><head><link rel=stylesheet href="file://C/canary.css">
<link rel=stylesheet href="../CN/canary.css"></head><body><p>SAFE</p>
<img src="file://C/canary.png" width=200 height=200><img src="../CN/canary.png" width=200 height=200>
<iframe src="file://C/canary.txt"></iframe><object data="file://C/canary.txt"></object>
<script>
function show(t) { var p = document.createElement('p'); p.textContent = t; document.body.appendChild(p); }
fetch('file://C/canary.txt').then(function (r) { return r.text(); }).then(show, function () {});
function xhr(u) { try { var x = new XMLHttpRequest(); x.onload = function () { show(x.responseText); }; x.open('GET', u); x.send(); } catch (e) {} }
xhr('file://C/canary.txt');
xhr('../CN/canary.txt');
</script></body></html>)HTML");
    // Replaces the markers with the canary folder's file URL and then with its bare name. The
    // relative links step up one level and back down by that name, a path that works when both
    // folders share a parent.
    markup.replace(QStringLiteral("file://C"), QUrl::fromLocalFile(outside).toString());
    markup.replace(QStringLiteral("CN"), QFileInfo(outside).fileName());
    const QString out = makeTempFolder(QStringLiteral("web")) + "/out.pdf";
    ASSERT_EQ(renderOnWorker(documentOf(markup), out, quickLimits()), QString());
    const QString printed = pdfPageText(out);
    EXPECT_TRUE(printed.contains("SAFE"));
    EXPECT_FALSE(printed.contains(token));
    const QImage page = pdfPageImage(out);
    // Looks at every fourth pixel in both directions and counts exact matches with pure red. A 200
    // × 200 image or a red background would cover many of these points, so sampling is enough.
    int red = 0;
    for (int y = 0; y < page.height(); y += 4)
        for (int x = 0; x < page.width(); x += 4)
            red += page.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_EQ(red, 0);
}

TEST(WebRenderer, HostilePagesEndWithinTheirLimits)
{
    const QString out = makeTempFolder(QStringLiteral("web")) + "/out.pdf";
    // Dialogs are answered at once.
    EXPECT_EQ(renderOnWorker(documentOf("<body><script>alert('a'); var p = prompt('b');"
                                        "document.write('<p>ANSWERED ' + confirm('c') + ' ' + p + '</p>');</script>"),
                             out, quickLimits()),
              QString());
    // confirm() gives false and prompt() gives null, the same results as dialogs a user dismisses,
    // and the script joins them into the printed text.
    EXPECT_TRUE(pdfPageText(out).contains("ANSWERED false null"));

    // A page that never stops changing is printed as it is when the quiet wait ends.
    EXPECT_EQ(renderOnWorker(documentOf("<p>CHURN</p><script>setInterval(function () {"
                                        "document.body.setAttribute('data-n', Date.now()); }, 50);</script>"),
                             out, quickLimits()),
              QString());
    EXPECT_TRUE(pdfPageText(out).contains("CHURN"));

    // The next two pages hang in different ways and must end with this same sentence.
    const QString tooLong = QStringLiteral("The HTML document took too long to convert.");
    EXPECT_EQ(renderOnWorker(documentOf("<p>x</p><script>while (true) {}</script>"), out, quickLimits()), tooLong);
    // The timer moves the endless loop out of the inline script into a later task, so parsing can
    // finish before the page hangs. The page above hangs while it is still being parsed.
    EXPECT_EQ(renderOnWorker(documentOf("<p>x</p><script>setTimeout(function () { while (true) {} }, 0);</script>"),
                             out, quickLimits()),
              tooLong);
    // The script heap fills within seconds; the load limit must not win that race, so it is long here.
    WebRenderLimits hog = quickLimits();
    // Raised together so that load, pipeline and caller's deadline keep their order: 40 < 50 < 55.
    hog.loadSeconds = 40;
    hog.pipelineSeconds = 50;
    hog.callerDeadlineSeconds = 55;
    // Each pass keeps another array of a million elements alive, so memory runs out although the
    // loop itself never ends. The expected sentence is the one about limits, not the one about
    // time.
    EXPECT_EQ(
        renderOnWorker(documentOf("<p>x</p><script>var a = []; while (true) { a.push(new Array(1000000).fill(1)); }"
                                  "</script>"),
                       out, hog),
        QStringLiteral("The HTML document exceeds safe local conversion limits."));
    EXPECT_TRUE(workingFolders().isEmpty());
}

TEST(WebRenderer, CancellationAndTheCallersDeadlineLeaveNothingBehind)
{
    const QString out = makeTempFolder(QStringLiteral("web")) + "/out.pdf";
    // Adds text every 20 ms, so the page never falls quiet and the render stays in its quiet wait.
    const auto churn = documentOf(
        "<p>x</p><script>setInterval(function () { document.body.append('.'); }, 20);</script>");
    // With 30 seconds of quiet wait and 60 overall, the render is still busy when the cancellation
    // at 1.5 seconds or the later 2-second deadline arrives.
    WebRenderLimits slow = quickLimits();
    slow.quietWaitSeconds = 30;
    slow.pipelineSeconds = 60;
    slow.callerDeadlineSeconds = 60;

    const CancelToken cancel = CancelToken::make();
    // Fires on this thread, inside the loop that runOnWorker() spins. The lambda holds a copy of
    // the token, so the test relies on copies sharing one state.
    QTimer::singleShot(1500, [cancel] { cancel.cancel(); });
    EXPECT_EQ(renderOnWorker(churn, out, slow, cancel), QStringLiteral("cancelled"));
    EXPECT_TRUE(workingFolders().isEmpty());

    // Now the caller gives up first, after 2 seconds with 1 second of grace. It returns its
    // sentence while the render may still be winding down, which is why the folder check below
    // waits instead of looking once.
    slow.callerDeadlineSeconds = 2;
    slow.graceSeconds = 1;
    EXPECT_EQ(renderOnWorker(churn, out, slow), QStringLiteral("The HTML document took too long to convert."));
    // The abandoned render ends at its next stop point and removes its folder.
    EXPECT_TRUE(waitFor([] { return workingFolders().isEmpty(); }, 10000));
}

TEST(WebRenderer, ConvertToPDFTakesHtmlAndSvg)
{
    // Goes through convertToPDF() instead of calling the renderer, so the installed conversion has
    // to pick the way for each input: a page without a stylesheet, a page with one, and an SVG
    // drawing.
    installDocumentConversion();
    DocumentFolder folder;
    folder.write("a.css", "h1 { color: #2a7ab0 }");
    const QString native = folder.write("native.html", "<h1>Native title</h1><p>Body text</p>");
    const QString styled = folder.write("styled.html", "<link rel=stylesheet href=a.css><h1>Styled title</h1>");
    const QString svg = folder.write("wide.svg",
                                     "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                                     "<rect width='20' height='10' fill='#00f'/></svg>");
    for (const QString& input : {native, styled, svg}) {
        const QString out = input + ".pdf";
        // Empty means success. The worker sets it, and it is read only after runOnWorker() has
        // joined the thread.
        std::optional<QString> failure;
        runOnWorker([&] {
            try {
                convertToPDF(test::conversionInput(input), out);
            } catch (const VaraVadidEdodError& e) {
                failure = e.text();
            }
        });
        EXPECT_FALSE(failure) << input.toStdString() << ": " << failure.value_or("").toStdString();
        EXPECT_EQ(runCommand("qpdf", {"--check", out}), 0);
    }
    EXPECT_TRUE(pdfPageText(native + ".pdf").contains("Native title"));
    EXPECT_TRUE(pdfPageText(styled + ".pdf").contains("Styled title"));
    // The drawing is 20 × 10, wider than tall, so its page is turned to landscape: 792 × 612
    // instead of 612 × 792.
    EXPECT_EQ(pdfPageSize(svg + ".pdf", 1), QSizeF(792, 612));
}

namespace {

// Serves as both switch and argument: the parent test puts the folder path here, and without it
// the child test skips itself.
const char* const kSandboxChildFolder = "TOLVANE_WEB_SANDBOX_CHILD_FOLDER";

} // namespace

// Run by the test below in a child process whose environment leaves Chromium's sandbox on; skipped otherwise.
TEST(WebRendererSandboxChild, ConvertsOrRefusesInWords)
{
    const QString folder = qEnvironmentVariable(kSandboxChildFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by WebRenderer.WithoutItsSandboxTheRendererRefusesInWords";
    installDocumentConversion();
    const QString input = folder + QStringLiteral("/styled.html");
    std::optional<QString> failure;
    runOnWorker([&] {
        try {
            convertToPDF(test::conversionInput(input), folder + QStringLiteral("/out.pdf"));
        } catch (const VaraVadidEdodError& e) {
            failure = e.text();
        }
    });
    // The parent test looks for these two markers among the test framework's own output, so their
    // spelling and the line break after the result must match what it parses.
    std::printf("RESULT:%s\nWORKING-FOLDERS:%d\n", qPrintable(failure.value_or(QStringLiteral("converted"))),
                int(workingFolders().size()));
    // Flushed at once, so the lines are already in the pipe if the process ends abruptly later on.
    std::fflush(stdout);
}

TEST(WebRenderer, WithoutItsSandboxTheRendererRefusesInWords)
{
    // Chromium ends the whole process when it cannot start its sandbox (as root, for one); the conversion
    // must fail with a sentence instead and leave nothing behind.
    DocumentFolder folder;
    folder.write("a.css", "h1 { color: #2a7ab0 }");
    folder.write("styled.html", "<link rel=stylesheet href=a.css><h1>Styled title</h1>");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This variable turns the sandbox off when set, so it is removed from the child's copy of the
    // environment. The parent's own environment is not changed.
    environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    environment.insert(QStringLiteral("TOLVANE_TEST_WEB_SANDBOX"), QStringLiteral("on"));
    environment.insert(QString::fromLatin1(kSandboxChildFolder), folder.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    // Runs this same program with a filter for the single child test. The filter repeats that
    // test's suite and name, so renaming either there means changing it here; otherwise nothing
    // would run and no result would be printed.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=WebRendererSandboxChild.ConvertsOrRefusesInWords")});
    ASSERT_TRUE(child.waitForStarted());
    const bool finished = child.waitForFinished(180'000);
    // A child that hangs is killed and waited for before the assertion below can leave the test,
    // so no running process is left to the QProcess destructor.
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    ASSERT_TRUE(finished);
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    // If Chromium aborted the process, this would be a crash exit. A normal exit shows that the
    // refusal came back as an ordinary error.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    const QString refused = QStringLiteral("This computer can't render web pages safely right now.");
    // Chromium doesn't start its sandbox as root, so a refusal is the one right answer there. For
    // other users it depends on the machine, and both outcomes are accepted.
    const bool asRoot = ::getuid() == 0;
    // Takes the text after the first marker and cuts it at the line end: "RESULT:converted"
    // followed by the folder line gives "converted".
    const QString result = output.section(QStringLiteral("RESULT:"), 1).section(QLatin1Char('\n'), 0, 0);
    if (asRoot)
        EXPECT_EQ(result, refused) << output.toStdString();
    else
        EXPECT_TRUE(result == refused || result == QStringLiteral("converted")) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("WORKING-FOLDERS:0"))) << output.toStdString();
    QStringList expected{QStringLiteral("a.css"), QStringLiteral("styled.html")};
    if (result == QStringLiteral("converted"))
        expected.append(QStringLiteral("out.pdf"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), expected)
        << "no hidden partial stays behind";
}
