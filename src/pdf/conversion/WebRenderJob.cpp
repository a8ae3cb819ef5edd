// The web renderer's engine half, loaded on the first HTML conversion (see WebRenderJob.h): a render job
// drives Qt WebEngine pages on the GUI thread and reports to the caller through the shared outcome.
#include "pdf/conversion/WebRenderJob.h"

#include "pdf/conversion/WebRenderer.h"

#include "pdf/conversion/GeneratedPDFCheck.h"
#include "pdf/core/VaraVadidEdodModels.h"
#include "platform/Files.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPointer>
#include <QSemaphore>
#include <QStringDecoder>
#include <QThread>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QLibraryInfo>

#include <cerrno>
#include <cmath>
#include <mutex>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolvane {

namespace pdfConversionHTMLWebViewRenderer {

namespace {

using pdfConversionDocumentRenderer::fail;
namespace sanitizer = pdfConversionHTMLSanitizer;

// An alias for the header's sentence, so that both time checks, stopPoint and wait, fail with the
// same text.
const QString& tooLong = tooLongSentence;
const QString loadFailedSentence = QStringLiteral("The HTML document failed to load.");
const QString encodingSentence = QStringLiteral("This HTML document could not be encoded for conversion.");

// CSS pixels per point when Chromium prints (96 per inch against 72).
constexpr double printPointsPerPixel = 0.75;

// The neutraliser runs in the page's own world in every frame: no peer connections, no capture.
const QString neutralizingScript = QStringLiteral(R"JS((function () {
  if (window.__tvwNeutralized) { return; }
  window.__tvwNeutralized = true;
  window.__tvwLastMutation = Date.now();
  try {
    new MutationObserver(function () { window.__tvwLastMutation = Date.now(); })
      .observe(document, { childList: true, subtree: true, attributes: true, characterData: true });
  } catch (e) {}
  try { Object.defineProperty(window, 'RTCPeerConnection', { get: function () { return undefined; }, configurable: false }); } catch (e) {}
  try { Object.defineProperty(window, 'webkitRTCPeerConnection', { get: function () { return undefined; }, configurable: false }); } catch (e) {}
  try {
    if (window.navigator && window.navigator.mediaDevices) {
      var devices = window.navigator.mediaDevices;
      devices.getUserMedia = function () { return Promise.reject(new Error('blocked')); };
      devices.getDisplayMedia = function () { return Promise.reject(new Error('blocked')); };
    }
  } catch (e) {}
})();)JS");

// The mutation stamp of the renderer's own world, which page code cannot reach or fake. A view-less page
// has no viewport width, so the root element is held at the page width as soon as it exists.
QString stampScript(double pageWidth)
{
    // The observer restamps on each mutation and retries size() until a root element exists.
    // Setting the width is itself an attribute mutation, so `sized` is raised first; otherwise the
    // observer would keep writing the style in answer to its own change.
    return QStringLiteral(R"JS((function () {
  if (window.__tvwStamped) { return; }
  window.__tvwStamped = true;
  window.__tvwLastMutation = Date.now();
  var sized = false;
  function size() {
    if (!sized && document.documentElement) {
      sized = true;
      document.documentElement.style.setProperty('width', '%1px', 'important');
    }
  }
  try {
    new MutationObserver(function () { window.__tvwLastMutation = Date.now(); size(); })
      .observe(document, { childList: true, subtree: true, attributes: true, characterData: true });
  } catch (e) {}
  size();
})();)JS")
        .arg(pageWidth);
}

// Has to run in the application world, where stampScript keeps its variable. If the stamp is
// missing, the `|| 0` makes the result the whole epoch time, so the page counts as quiet instead
// of being waited on.
const QString quietProbeScript = QStringLiteral("Date.now() - (window.__tvwLastMutation || 0);");

// Images are reported by the largest single one, canvases by their sum: two 100 by 50 images give
// maxImagePixels 5000, two canvases of that size give canvasPixels 10000. The pipeline runs this
// before freeze, so the limits are checked before any canvas is exported.
const QString measuringScript = QStringLiteral(R"JS((function () {
  var images = document.images, largest = 0;
  for (var i = 0; i < images.length; i++) {
    var p = (images[i].naturalWidth || 0) * (images[i].naturalHeight || 0);
    if (p > largest) { largest = p; }
  }
  var canvases = document.getElementsByTagName('canvas'), canvasPixels = 0;
  for (var j = 0; j < canvases.length; j++) { canvasPixels += (canvases[j].width || 0) * (canvases[j].height || 0); }
  return {
    nodeCount: document.getElementsByTagName('*').length,
    textLength: document.body ? document.body.innerText.length : 0,
    scrollHeight: document.documentElement ? (document.documentElement.scrollHeight || 0) : 0,
    imageCount: images.length,
    maxImagePixels: largest,
    canvasCount: canvases.length,
    canvasPixels: canvasPixels
  };
})();)JS");

const QString canvasCountScript = QStringLiteral("document.getElementsByTagName('canvas').length;");

// The index is the canvas's place in document order, the same numbering freezingScript uses for
// its image names. The result is null when the canvas is gone or when toDataURL throws, as it does
// for a canvas tainted by content from another origin.
QString canvasExportScript(int index)
{
    return QStringLiteral("(function () { var c = document.getElementsByTagName('canvas')[%1]; if (!c) { return null; }"
                          " try { return c.toDataURL('image/png'); } catch (e) { return null; } })();")
        .arg(index);
}

// Canvases become their images; what could still navigate or run without scripts (scripts themselves,
// noscript fallbacks that would show, refreshes, frames and plugins: kept as empty boxes of their size)
// goes; the page is held at the page width, printed without margins and without shrinking what overflows.
QString freezingScript(double pageWidth)
{
    // The canvas list is copied first because getElementsByTagName returns a live list, which
    // would shrink with each replacement and make the loop skip elements. Frames are measured
    // before they are swapped, since a detached element has no size. The single arg() fills both
    // %1 markers with the page width.
    return QStringLiteral(R"JS((function () {
  var canvases = Array.prototype.slice.call(document.getElementsByTagName('canvas'));
  for (var i = 0; i < canvases.length; i++) {
    var c = canvases[i], img = document.createElement('img');
    img.src = '__tvw_canvas_' + i + '.png';
    img.width = c.width;
    img.height = c.height;
    if (c.parentNode) { c.parentNode.replaceChild(img, c); }
  }
  var inert = document.querySelectorAll('script, noscript, meta[http-equiv], base');
  for (var k = 0; k < inert.length; k++) { if (inert[k].parentNode) { inert[k].parentNode.removeChild(inert[k]); } }
  var frames = Array.prototype.slice.call(document.querySelectorAll('iframe, frame, object, embed'));
  for (var f = 0; f < frames.length; f++) {
    var box = document.createElement('div');
    box.style.width = frames[f].offsetWidth + 'px';
    box.style.height = frames[f].offsetHeight + 'px';
    box.style.display = getComputedStyle(frames[f]).display === 'block' ? 'block' : 'inline-block';
    if (frames[f].parentNode) { frames[f].parentNode.replaceChild(box, frames[f]); }
  }
  var root = document.documentElement;
  root.style.setProperty('width', '%1px', 'important');
  root.style.setProperty('max-width', '%1px', 'important');
  root.style.setProperty('overflow', 'hidden', 'important');
  var style = document.createElement('style');
  style.className = 'tolvane-print';
  style.textContent = '@page { margin: 0 }';
  (document.head || root).appendChild(style);
  return root.outerHTML;
})();)JS")
        .arg(pageWidth);
}

// Evaluated on the live page after freezingScript has changed it, so the height is that of the
// layout with canvases and frames already replaced.
const QString scrollHeightScript = QStringLiteral("document.documentElement.scrollHeight || 0;");

// The canonical folder of this render: requests are allowed only inside it.
class ConfinedRequestInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    // The added slash makes the prefix test stop at a folder boundary: without it, a folder /tmp/a
    // would also admit /tmp/ab/x. The folder passed in must already be canonical, because it is
    // compared with canonical paths.
    explicit ConfinedRequestInterceptor(QString folder, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), m_folder(std::move(folder) + u'/')
    {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme().toLower();
        // These two schemes carry content the page already holds, so they need no folder test.
        // Schemes other than these and file stay blocked.
        bool allowed = scheme == u"data" || scheme == u"blob";
        if (scheme == u"file" && url.host().isEmpty()) {
            // canonicalFilePath resolves symbolic links and ".." parts, so a link inside the
            // folder that points outside is judged by its target. It returns an empty string for a
            // file that does not exist, and that is refused too.
            const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
            allowed = !path.isEmpty() && path.startsWith(m_folder);
        }
        if (!allowed)
            info.block(true);
    }

private:
    const QString m_folder;
};

// A view-less page confined to one document: no other navigation, no windows, every dialog answered
// at once, every permission denied, no file chooser.
class ConfinedPage : public QWebEnginePage {
public:
    ConfinedPage(QWebEngineProfile* profile, const QUrl& allowed, QObject* parent)
        : QWebEnginePage(profile, parent), m_allowed(allowed.adjusted(QUrl::NormalizePathSegments))
    {
        connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
            setFeaturePermission(origin, feature, PermissionDeniedByUser);
        });
        connect(this, &QWebEnginePage::fullScreenRequested, this,
                [](QWebEngineFullScreenRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
                [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    }

protected:
    // The fragment is dropped from both sides, so a jump to index.html#part passes, while another
    // file, or the same file with a query, is refused.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        return url.isLocalFile()
            && url.adjusted(QUrl::NormalizePathSegments | QUrl::RemoveFragment)
            == m_allowed.adjusted(QUrl::RemoveFragment);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    const QUrl m_allowed;
};

// One pending wait: finished at most once, by a callback or not at all; a callback that comes after the
// wait was given up finds it gone.
class Completion : public QObject {
    Q_OBJECT
public:
    // The first call wins and later ones change nothing. The flag is set before the signal is
    // queued, so a wait that begins after this call sees the result at once and does not depend on
    // catching the signal.
    void finish(const QVariant& value, std::optional<QString> failure = std::nullopt)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_value = value;
        m_failure = std::move(failure);
        // Resume from the event loop, never inside WebEngine's own callback.
        QMetaObject::invokeMethod(this, &Completion::done, Qt::QueuedConnection);
    }
    bool isFinished() const { return m_finished; }
    const QVariant& value() const { return m_value; }
    const std::optional<QString>& failure() const { return m_failure; }

Q_SIGNALS:
    void done();

private:
    bool m_finished = false;
    QVariant m_value;
    std::optional<QString> m_failure;
};

// The markup refers to the canvas images by file name, so both must be written to the same folder
// before the frozen page is loaded. The height is in CSS pixels.
struct FrozenPage {
    QString markup;
    QList<std::pair<QString, QByteArray>> canvasImages;
    double scrollHeight = 0;
};

// One render from start to finish, run as a single coroutine that owns its pages, profile and
// working folder. It shares only the outcome and the cancel token with the caller, and deletes
// itself when run ends, so nobody else may delete it.
class RenderJob : public QObject {
public:
    RenderJob(sanitizer::WebViewSafeDocument document, PDFConversionPageLayout layout, QString outputPath,
              CancelToken cancel, WebRenderLimits limits, std::shared_ptr<SharedOutcome> outcome)
        : m_document(std::move(document)), m_layout(layout), m_outputPath(std::move(outputPath)),
          m_cancel(std::move(cancel)), m_limits(limits), m_outcome(std::move(outcome))
    {}

    // Every exception from the pipeline is caught here and handed over as a pointer, because
    // nobody awaits this task. The order at the end matters: the error must be stored before the
    // semaphore is released, since the release tells the waiting side that the outcome can be
    // read. deleteLater leaves the object alive until this coroutine has finished with it.
    QCoro::Task<> run()
    {
        m_pipelineDeadline = QDeadlineTimer(qint64(m_limits.pipelineSeconds * 1000));
        std::exception_ptr error;
        try {
            co_await pipeline();
        } catch (...) {
            error = std::current_exception();
        }
        tearDown();
        m_outcome->error = error;
        m_outcome->signalled.release();
        deleteLater();
    }

private:
    bool stopped() const { return m_cancel.isCancelled() || m_outcome->abandoned.isCancelled(); }
    // Called between steps, where no wait is polling. Cancellation is tested first, so a job that
    // is both cancelled and out of time reports the cancellation.
    void stopPoint() const
    {
        if (stopped())
            throw OperationCancelled{};
        if (m_pipelineDeadline.hasExpired())
            fail(tooLong);
    }

    // Waits for the completion within `seconds` (and the pipeline's limit), polling cancellation.
    QCoro::Task<QVariant> wait(Completion* completion, double seconds)
    {
        // The earlier deadline wins: with 5 seconds left in the pipeline, a 30 second wait ends
        // after 5. Fractions survive the conversion, so 0.25 seconds becomes 250 milliseconds.
        QDeadlineTimer deadline(qint64(seconds * 1000));
        if (m_pipelineDeadline.deadline() < deadline.deadline())
            deadline = m_pipelineDeadline;
        while (!completion->isFinished()) {
            // Returns on the signal or after 100 milliseconds, whichever comes first, so a
            // cancellation, crash or timeout is noticed within about that time even if the engine
            // never calls back.
            co_await qCoro(completion, &Completion::done, std::chrono::milliseconds(100));
            // A finished result is taken before the other checks, so an answer that arrives
            // together with a cancellation or the deadline still counts.
            if (completion->isFinished())
                break;
            if (stopped())
                throw OperationCancelled{};
            if (m_crashed)
                fail(limitsSentence);
            if (deadline.hasExpired())
                fail(tooLong);
        }
        // Repeated after the loop because a completion may have finished although the render
        // process has died; its result is then not used.
        if (m_crashed)
            fail(limitsSentence);
        if (completion->failure())
            fail(*completion->failure());
        co_return completion->value();
    }

    // Runs the script in the application world, so it sees stampScript's variables and not the
    // page's own. The completion belongs to this coroutine and goes when it ends, also by an
    // exception, which clears the guarded pointer held by the callback. Callers have to check the
    // type of the value they get back.
    QCoro::Task<QVariant> evaluate(QWebEnginePage* page, const QString& script)
    {
        auto* completion = new Completion;
        std::unique_ptr<Completion> owner(completion);
        QPointer<Completion> target(completion);
        const auto callback = [target](const QVariant& value) {
            if (target)
                target->finish(value);
        };
        page->runJavaScript(script, QWebEngineScript::ApplicationWorld, callback);
        co_return co_await wait(completion, m_limits.scriptSeconds);
    }

    // Applied to the profile and again to each page, so a page's script setting is decided by
    // makePage and not by the profile.
    void configure(QWebEngineSettings* settings, bool javascript)
    {
        using S = QWebEngineSettings;
        settings->setAttribute(S::JavascriptEnabled, javascript);
        // File access between local files is needed for the page to load its sibling assets; the
        // request interceptor narrows that access to the working folder. Background printing keeps
        // colours and images that Chromium leaves out by default.
        for (auto on : {S::LocalContentCanAccessFileUrls, S::WebRTCPublicInterfacesOnly, S::PlaybackRequiresUserGesture,
                        S::PrintElementBackgrounds, S::AutoLoadImages})
            settings->setAttribute(on, true);
        for (auto off : {S::LocalContentCanAccessRemoteUrls, S::ErrorPageEnabled, S::JavascriptCanOpenWindows,
                         S::JavascriptCanAccessClipboard, S::JavascriptCanPaste, S::PluginsEnabled, S::PdfViewerEnabled,
                         S::ScreenCaptureEnabled, S::DnsPrefetchEnabled, S::HyperlinkAuditingEnabled,
                         S::AutoLoadIconsForPage, S::TouchIconsEnabled, S::WebGLEnabled})
            settings->setAttribute(off, false);
    }

    // Must run after m_folder has been made canonical, because the interceptor takes its own copy
    // of the path here.
    void makeProfile()
    {
        m_profile = new QWebEngineProfile(this); // no storage name: off the record
        m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        m_profile->setSpellCheckEnabled(false);
        m_profile->setUrlRequestInterceptor(new ConfinedRequestInterceptor(m_folder, m_profile));
        // Scripts are off for the profile as a whole; makePage turns them on for the live page
        // alone.
        configure(m_profile->settings(), false);
        connect(m_profile, &QWebEngineProfile::downloadRequested, this,
                [](QWebEngineDownloadRequest* download) { download->cancel(); });
    }

    // The page gets no parent: m_pages holds it until tearDown deletes it. Scripts are inserted
    // before the caller loads anything, because document creation is their injection point and a
    // later insert would miss the document.
    ConfinedPage* makePage(const QString& file, bool javascript)
    {
        auto* page = new ConfinedPage(m_profile, QUrl::fromLocalFile(file), nullptr);
        m_pages.append(page);
        configure(page->settings(), javascript);
        if (javascript) {
            QWebEngineScript neutralizer;
            neutralizer.setName(QStringLiteral("tolvane-neutralizer"));
            neutralizer.setSourceCode(neutralizingScript);
            neutralizer.setInjectionPoint(QWebEngineScript::DocumentCreation);
            neutralizer.setWorldId(QWebEngineScript::MainWorld);
            // Subframes have their own window objects, so each one needs its own neutralising.
            neutralizer.setRunsOnSubFrames(true);
            page->scripts().insert(neutralizer);
            QWebEngineScript stamp;
            stamp.setName(QStringLiteral("tolvane-stamp"));
            stamp.setSourceCode(stampScript(m_layout.pageSize.width()));
            stamp.setInjectionPoint(QWebEngineScript::DocumentCreation);
            stamp.setWorldId(QWebEngineScript::ApplicationWorld);
            // Main frame only: this script forces the root element to the page width, which would
            // distort the layout inside frames, and the quiet probe reads the main frame's stamp.
            stamp.setRunsOnSubFrames(false);
            page->scripts().insert(stamp);
        }
        // Only the flag is set here. The wait in progress reads it at its next poll and fails from
        // inside the coroutine, where the exception reaches run.
        connect(page, &QWebEnginePage::renderProcessTerminated, this,
                [this](QWebEnginePage::RenderProcessTerminationStatus, int) { m_crashed = true; });
        return page;
    }

    // Connects before loading so that no status is missed, with the completion as context so that
    // the connection ends with it. A start notice is ignored; success on a real page finishes the
    // wait, and every other status, or success on an error page, fails it.
    QCoro::Task<> load(QWebEnginePage* page, const QString& file)
    {
        auto* completion = new Completion;
        std::unique_ptr<Completion> owner(completion);
        QPointer<Completion> target(completion);
        // The outcome of the first navigation only.
        const auto onLoading = [target](const QWebEngineLoadingInfo& info) {
            if (!target)
                return;
            if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && !info.isErrorPage())
                target->finish(true);
            else if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                target->finish(false, loadFailedSentence);
        };
        connect(page, &QWebEnginePage::loadingChanged, completion, onLoading);
        page->load(QUrl::fromLocalFile(file));
        co_await wait(completion, m_limits.loadSeconds);
    }

    // The name is checked before it is joined to the folder. `badName` is the message for a
    // refused name, while a failed write reports its own error.
    void writeFile(const QString& name, const QByteArray& bytes, const QString& badName)
    {
        if (!isSafeWorkingFileName(name))
            fail(badName);
        if (const auto written = files::writeAtomically(m_folder + u'/' + name, bytes); !written)
            fail(written.error());
    }

    // QString::toUtf8 would silently replace an unpaired surrogate; the encoder records it as an
    // error, so such a document is refused and not altered.
    static QByteArray utf8Exactly(const QString& text)
    {
        QStringEncoder encoder(QStringEncoder::Utf8);
        QByteArray bytes = encoder.encode(text);
        if (encoder.hasError())
            fail(encodingSentence);
        return bytes;
    }

    // Returns normally in both cases, when the page has gone quiet and when the quiet wait runs
    // out, so a page that never stops changing is converted as it stands. The pipeline's limit
    // still throws, through stopPoint and evaluate.
    QCoro::Task<> waitForQuiet(QWebEnginePage* page)
    {
        QPointer<RenderJob> self(this);
        const QDeadlineTimer deadline(qint64(m_limits.quietWaitSeconds * 1000));
        while (true) {
            stopPoint();
            const QVariant value = co_await evaluate(page, quietProbeScript);
            bool isNumber = false;
            const double since = value.toDouble(&isNumber);
            if (isNumber && value.typeId() != QMetaType::QString && since >= double(m_limits.quietAfterMilliseconds))
                co_return;
            if (deadline.hasExpired())
                co_return;
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(m_limits.quietPollMilliseconds);
            co_await timer;
        }
    }

    // The order is fixed: canvases are counted and exported first, because freezingScript replaces
    // them with images, and the height is read last, from the frozen layout.
    QCoro::Task<FrozenPage> freeze(QWebEnginePage* page)
    {
        FrozenPage frozen;
        const QVariant countValue = co_await evaluate(page, canvasCountScript);
        const qint64 count = countValue.typeId() == QMetaType::QString ? 0 : qint64(countValue.toDouble());
        if (count > m_limits.maxCanvases)
            fail(canvasSentence);
        // Canvases share one budget with the rasters already counted for the document. With a
        // limit of 100 and 30 consumed, 70 is left for all canvases together; the clamp keeps an
        // overdrawn budget at zero.
        qint64 bytesLeft = std::max<qint64>(m_limits.rasterBytes - m_document.consumedRasterBytes, 0);
        qint64 pixelsLeft = std::max<qint64>(m_limits.rasterPixels - m_document.consumedRasterPixels, 0);
        const QString prefix = QStringLiteral("data:image/png;base64,");
        for (int i = 0; i < count; ++i) {
            stopPoint();
            const QVariant value = co_await evaluate(page, canvasExportScript(i));
            // A canvas that gives no PNG is skipped, not fatal. Its img element still appears in
            // the markup with the canvas's size, but no file is written for it.
            if (value.typeId() != QMetaType::QString || !value.toString().startsWith(prefix))
                continue;
            // Strict decoding gives up at the first invalid character; the lenient default would
            // drop it and yield different bytes.
            auto decoded = QByteArray::fromBase64Encoding(value.toString().mid(prefix.size()).toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                continue;
            const auto pixels = sanitizer::validateRaster(decoded.decoded);
            if (!pixels)
                continue;
            // Running out of budget fails the whole conversion, unlike an unreadable canvas, which
            // is merely left out.
            if (bytesLeft < decoded.decoded.size() || pixelsLeft < *pixels)
                fail(imagesSentence);
            bytesLeft -= decoded.decoded.size();
            pixelsLeft -= *pixels;
            // Named by the canvas's index, not by how many were kept: if canvas 0 was skipped,
            // canvas 1 is still __tvw_canvas_1.png, which is the name freezingScript writes into
            // the markup.
            frozen.canvasImages.append({QStringLiteral("__tvw_canvas_%1.png").arg(i), decoded.decoded});
        }
        const QVariant markup = co_await evaluate(page, freezingScript(m_layout.pageSize.width()));
        if (markup.typeId() != QMetaType::QString)
            fail(QStringLiteral("This HTML document could not be safely frozen for conversion."));
        frozen.markup = markup.toString();
        if (sanitizer::utf8Length(frozen.markup) > m_limits.maxFrozenMarkupBytes)
            fail(limitsSentence);
        const QVariant height = co_await evaluate(page, scrollHeightScript);
        frozen.scrollHeight = height.typeId() == QMetaType::QString ? 0 : height.toDouble();
        co_return frozen;
    }

    // Prints the document as one tall sheet, `bands` pages high, which writeBands then receives
    // with the same count. A page of 816 by 1056 pixels and 3 bands gives a sheet of 612 by 2376
    // points.
    QCoro::Task<QByteArray> print(QWebEnginePage* page, int bands)
    {
        auto* completion = new Completion;
        std::unique_ptr<Completion> owner(completion);
        QPointer<Completion> target(completion);
        const QSizeF printed(m_layout.pageSize.width() * printPointsPerPixel,
                             m_layout.pageSize.height() * printPointsPerPixel * bands);
        // The exact match keeps Qt from snapping the sheet to a nearby standard paper size, which
        // would shift the band boundaries.
        const QPageLayout pageLayout(QPageSize(printed, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
        const auto callback = [target](const QByteArray& pdf) {
            if (target)
                target->finish(pdf);
        };
        page->printToPdf(callback, pageLayout);
        // The time allowed grows with the sheet: 3 bands get three times the capture limit, still
        // capped by the pipeline's deadline.
        const QVariant value = co_await wait(completion, m_limits.captureSeconds * bands);
        co_return value.toByteArray();
    }

    // Renders in two passes: a live page runs the document's scripts until it settles, then its
    // frozen markup is loaded with scripts off and printed. Each failure throws, and run does the
    // clean-up, so no step here undoes its own work.
    QCoro::Task<> pipeline()
    {
        stopPoint();
        m_folder = files::makePrivateTempFolder(QStringLiteral("HTMLConversion"));
        if (m_folder.isEmpty())
            fail(QStringLiteral("Could not create a private working folder for this conversion."));
        // The interceptor compares canonical paths, so if the temporary folder lay behind a
        // symbolic link, an unresolved path here would block every file of the page.
        m_folder = QFileInfo(m_folder).canonicalFilePath();
        const QString assetSentence = QStringLiteral(
            "This HTML document references an asset that can't be safely converted locally.");
        // All names are checked before the first write, so one bad name stops the job with no
        // asset written.
        for (auto it = m_document.localAssets.constBegin(); it != m_document.localAssets.constEnd(); ++it)
            if (!isSafeWorkingFileName(it.key()))
                fail(assetSentence);
        for (auto it = m_document.localAssets.constBegin(); it != m_document.localAssets.constEnd(); ++it)
            writeFile(it.key(), it.value(), assetSentence);
        writeFile(QStringLiteral("index.html"), utf8Exactly(m_document.markup), assetSentence);

        makeProfile();
        stopPoint();
        ConfinedPage* live = makePage(m_folder + QStringLiteral("/index.html"), true);
        co_await load(live, m_folder + QStringLiteral("/index.html"));
        stopPoint();
        co_await waitForQuiet(live);
        stopPoint();
        const PageMeasurement measurement = readMeasurement(co_await evaluate(live, measuringScript));
        checkMeasurementLimits(measurement, m_limits);
        stopPoint();
        // Any one of the three is enough: a page with a single image and no text goes on.
        if (measurement.textLength <= 0 && measurement.imageCount <= 0 && measurement.canvasCount <= 0)
            fail(noContentSentence);
        const FrozenPage frozen = co_await freeze(live);
        stopPoint();
        // The images must be on disk before frozen.html is loaded, since its markup refers to them
        // by these names.
        for (const auto& [name, png] : frozen.canvasImages)
            writeFile(name, png, QStringLiteral("This HTML document's canvas output could not be safely converted."));
        if (sanitizer::utf8Length(frozen.markup) > m_limits.maxFrozenMarkupBytes)
            fail(limitsSentence);
        writeFile(QStringLiteral("frozen.html"), utf8Exactly(frozen.markup), encodingSentence);

        ConfinedPage* still = makePage(m_folder + QStringLiteral("/frozen.html"), false);
        co_await load(still, m_folder + QStringLiteral("/frozen.html"));
        stopPoint();
        // The height was measured on the live page in CSS pixels, the same unit as the layout's
        // page height, so the two can be compared without conversion.
        const int bands = bandCount(frozen.scrollHeight, m_layout.pageSize.height(), m_limits);
        const QByteArray printed = co_await print(still, bands);
        stopPoint();
        writeBands(printed, m_layout.pageSize, bands, m_outputPath);
        // Checked last, so the outcome stays free of an error only if the written file passes.
        pdfConversionDocumentRenderer::validateGeneratedPDF(m_outputPath, std::nullopt);
    }

    // Pages before their profile; the working folder before the caller wakes.
    void tearDown()
    {
        for (QWebEnginePage* page : std::as_const(m_pages)) {
            // Cut off first, so that stopping or deleting the page cannot signal back into the
            // job.
            page->disconnect(this);
            page->triggerAction(QWebEnginePage::Stop);
            delete page;
        }
        m_pages.clear();
        // May still be null when the pipeline failed before makeProfile; deleting null does
        // nothing.
        delete m_profile;
        m_profile = nullptr;
        // The test matters: QDir treats an empty path as the current directory, so without it a
        // failure to create the folder would end in deleting the process's working directory.
        if (!m_folder.isEmpty())
            QDir(m_folder).removeRecursively();
    }

    const sanitizer::WebViewSafeDocument m_document;
    const PDFConversionPageLayout m_layout;
    const QString m_outputPath;
    const CancelToken m_cancel;
    const WebRenderLimits m_limits;
    const std::shared_ptr<SharedOutcome> m_outcome;
    // Set at the start of run, before the pipeline; it also caps every single wait.
    QDeadlineTimer m_pipelineDeadline;
    // Empty until the pipeline creates the folder, then canonical and without a trailing slash.
    QString m_folder;
    QWebEngineProfile* m_profile = nullptr;
    QList<QWebEnginePage*> m_pages;
    // Never reset, so a crash of either page ends the whole job.
    bool m_crashed = false;
};

} // namespace

} // namespace pdfConversionHTMLWebViewRenderer

} // namespace tolvane

// C linkage keeps the symbol name unmangled, so it can be looked up by name in the loaded library.
// The job copies what it needs, so the request has to last only for this call.
extern "C" Q_DECL_EXPORT void tolvaneStartWebRender(
    const tolvane::pdfConversionHTMLWebViewRenderer::WebRenderRequest& request)
{
    using namespace tolvane::pdfConversionHTMLWebViewRenderer;
    auto* job = new RenderJob(request.document, request.layout, request.outputPath, request.cancel, request.limits,
                              request.outcome);
    // The task is dropped on purpose: QCoro starts it at once and it goes on from the event loop
    // after this function returns. Everything up to the first wait, including writing the assets
    // and creating the live page, happens inside this call.
    job->run();
}

#include "WebRenderJob.moc"
