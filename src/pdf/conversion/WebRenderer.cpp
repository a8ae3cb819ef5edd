#include "pdf/conversion/WebRenderer.h"

#include "pdf/conversion/WebRenderJob.h"
#include "pdf/core/VaraVadidEdodModels.h"
#include "platform/Files.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QLibraryInfo>
#include <QOpenGLContext>
#include <QPageLayout>
#include <QThread>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cmath>
#include <mutex>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace tolvane {

namespace pdfConversionHTMLWebViewRenderer {

namespace {

using pdfConversionDocumentRenderer::fail;
namespace sanitizer = pdfConversionHTMLSanitizer;

qint64 numberOf(const QVariantMap& map, const char* key)
{
    const QVariant v = map.value(QString::fromLatin1(key));
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) && v.typeId() != QMetaType::QString ? qint64(d) : 0;
}

// The OpenGL context every WebEngine context shares, made as WebEngine makes it when it starts with the
// application (it is not loaded at start-up here, so the application starts without the graphics stack).
void shareGraphicsContext()
{
    if (qt_gl_global_share_context() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    static QOpenGLContext* context = nullptr;
    context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    // Let go of while the application ends, before its windowing system does.
    qAddPostRoutine([] {
        if (qt_gl_global_share_context() == context)
            qt_gl_set_global_share_context(nullptr);
        delete context;
        context = nullptr;
    });
}

// The engine half, loaded once and kept for the run; null when it could not be loaded.
StartWebRender engineEntry()
{
    static StartWebRender entry = []() -> StartWebRender {
        const QString name = QStringLiteral("tolvane_web_renderer");
        QStringList candidates{QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/tolvane/") + name,
                               QCoreApplication::applicationDirPath() + u'/' + name};
#ifdef TOLVANE_WEB_RENDERER_BUILD_PATH
        candidates << QStringLiteral(TOLVANE_WEB_RENDERER_BUILD_PATH);
#endif
        for (const QString& candidate : candidates) {
            QLibrary library(candidate);
            if (library.load())
                return reinterpret_cast<StartWebRender>(library.resolve(startWebRenderSymbol));
        }
        log::warning(QStringLiteral("[Tolvane] HTML renderer: could not load its web engine module"));
        return nullptr;
    }();
    return entry;
}

} // namespace

namespace {

// Whether this process may make a user namespace, which Chromium's renderer sandbox needs (its setuid
// helper is not used). Asked of a short-lived child, so this process stays as it is.
bool canCreateUserNamespace()
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
        ::_exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Chromium's helper program for its renderer processes, where Qt looks for it.
bool helperProgramPresent()
{
    const QString configured = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!configured.isEmpty())
        return QFileInfo(configured).isExecutable();
    for (const QString& folder :
         {QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath), QCoreApplication::applicationDirPath()}) {
        if (QFileInfo(folder + QStringLiteral("/QtWebEngineProcess")).isExecutable())
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> confinedRendererUnavailable()
{
    static const QString sentence = QStringLiteral("This computer can't render web pages safely right now.");
    if (!helperProgramPresent())
        return sentence;
    // The environment, not this application, may turn Chromium's sandbox off (as the tests do).
    const bool sandboxOff = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
        || qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ').contains("--no-sandbox");
    if (sandboxOff)
        return std::nullopt;
    // Chromium ends the whole process rather than start its sandbox as root, and cannot start it
    // without user namespaces.
    if (::getuid() == 0 || ::geteuid() == 0)
        return sentence;
    static const bool namespaces = canCreateUserNamespace();
    if (!namespaces)
        return sentence;
    return std::nullopt;
}

void render(const sanitizer::WebViewSafeDocument& document, const PDFConversionPageLayout& layout,
            const QString& outputPath, const CancelToken& cancel, const WebRenderLimits& limits)
{
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        fail(QStringLiteral("The HTML renderer must not run on the interface thread."));
    throwIfCancelled(cancel);
    // Checked before anything is written: the engine would otherwise end the application without a word.
    if (const std::optional<QString> reason = confinedRendererUnavailable())
        fail(*reason);
    // The process is readied once: Chromium's switches, then the graphics context WebEngine shares (made on
    // the GUI thread before the engine loads, as the engine expects of an application it starts with).
    static std::once_flag prepared;
    std::call_once(prepared, [app] {
        prepareProcess();
        QMetaObject::invokeMethod(app, &shareGraphicsContext, Qt::BlockingQueuedConnection);
    });
    // Loaded here, away from the GUI thread: the engine's libraries are large.
    const StartWebRender entry = engineEntry();
    if (!entry)
        fail(QStringLiteral("This computer can't render web pages safely right now."));
    auto outcome = std::make_shared<SharedOutcome>();
    const auto start = [=] { entry(WebRenderRequest{document, layout, outputPath, cancel, limits, outcome}); };
    QMetaObject::invokeMethod(app, start, Qt::QueuedConnection);

    const QDeadlineTimer deadline(qint64(limits.callerDeadlineSeconds * 1000));
    while (true) {
        if (outcome->signalled.tryAcquire(1, 200)) {
            if (cancel.isCancelled() && !outcome->error)
                throw OperationCancelled{};
            if (outcome->error)
                std::rethrow_exception(outcome->error);
            return;
        }
        if (cancel.isCancelled())
            outcome->abandoned.cancel();
        if (deadline.hasExpired()) {
            outcome->abandoned.cancel();
            outcome->signalled.tryAcquire(1, int(limits.graceSeconds * 1000));
            fail(tooLongSentence);
        }
    }
}

void prepareProcess()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // The script heap cap makes a memory hog end its renderer; view-less pages count as hidden, whose
    // timers Chromium would otherwise slow to one a second (the quiet wait must see a page's changes).
    for (const QByteArray& flag :
         {QByteArray("--js-flags=--max-old-space-size=512"), QByteArray("--disable-background-timer-throttling"),
          QByteArray("--disable-renderer-backgrounding")})
        if (!flags.contains(flag))
            flags += (flags.isEmpty() ? "" : " ") + flag;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

PageMeasurement readMeasurement(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        fail(QStringLiteral("The HTML document could not be measured for safe conversion."));
    const QVariantMap map = value.toMap();
    PageMeasurement m;
    m.nodeCount = numberOf(map, "nodeCount");
    m.textLength = numberOf(map, "textLength");
    const QVariant height = map.value(QStringLiteral("scrollHeight"));
    m.scrollHeight = height.typeId() == QMetaType::QString ? 0 : height.toDouble();
    m.imageCount = numberOf(map, "imageCount");
    m.maxImagePixels = numberOf(map, "maxImagePixels");
    m.canvasCount = numberOf(map, "canvasCount");
    m.canvasPixels = numberOf(map, "canvasPixels");
    return m;
}

void checkMeasurementLimits(const PageMeasurement& m, const WebRenderLimits& limits)
{
    if (m.nodeCount > limits.maxElements || m.textLength > limits.maxTextLength)
        fail(limitsSentence);
    if (m.imageCount > limits.maxImages || m.maxImagePixels > limits.maxImagePixels)
        fail(imagesSentence);
    if (m.canvasCount > limits.maxCanvases)
        fail(canvasSentence);
}

int bandCount(double scrollHeight, double pageHeight, const WebRenderLimits& limits)
{
    if (!(pageHeight > 0))
        fail(QStringLiteral("The document has invalid page margins."));
    const double n = std::ceil(scrollHeight / pageHeight);
    if (!(n >= 1))
        return 1;
    if (n > limits.maxPages)
        fail(QStringLiteral("The HTML document exceeds the maximum supported page count."));
    return int(n);
}

bool isSafeWorkingFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != u"." && name != u".."
        && !name.startsWith(u'.') && !pdfConversionDocumentRenderer::containsControlCharacters(name);
}

void writeBands(const QByteArray& printedPdf, const QSizeF& pageSize, int bands, const QString& outputPath)
{
    const QString notCaptured = QStringLiteral("A page of this HTML document could not be captured.");
    if (bands < 1)
        fail(noContentSentence);
    QPDF printed;
    try {
        printed.processMemoryFile("printed", printedPdf.constData(), size_t(printedPdf.size()));
    } catch (const std::exception&) {
        fail(notCaptured);
    }
    const auto pages = QPDFPageDocumentHelper(printed).getAllPages();
    if (pages.empty())
        fail(notCaptured);
    QPDFPageObjectHelper first = pages.front();
    const QPDFObjectHandle::Rectangle box = first.getMediaBox().getArrayAsRectangle();
    const double printedWidth = box.urx - box.llx;
    const double printedHeight = box.ury - box.lly;
    if (!(printedWidth > 0) || !(printedHeight > 0))
        fail(notCaptured);
    const double scale = pageSize.width() / printedWidth;
    const double bandHeight = pageSize.height() / scale; // in printed points

    QPDF out;
    out.emptyPDF();
    QPDFObjectHandle form = out.copyForeignObject(first.getFormXObjectForPage());
    QPDFPageDocumentHelper outPages(out);
    for (int b = 0; b < bands; ++b) {
        const double y0 = box.lly + printedHeight - (b + 1) * bandHeight;
        const QString content = QStringLiteral("q %1 0 0 %1 %2 %3 cm /Band Do Q\n")
                                    .arg(scale, 0, 'f', 6)
                                    .arg(-box.llx * scale, 0, 'f', 4)
                                    .arg(-y0 * scale, 0, 'f', 4);
        QPDFObjectHandle page = out.makeIndirectObject(
            QPDFObjectHandle::parse(QStringLiteral("<< /Type /Page /MediaBox [0 0 %1 %2] >>")
                                        .arg(pageSize.width(), 0, 'f', 4)
                                        .arg(pageSize.height(), 0, 'f', 4)
                                        .toStdString()));
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Band", form);
        resources.replaceKey("/XObject", xobjects);
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&out, content.toStdString()));
        outPages.addPage(QPDFPageObjectHelper(page), false);
    }
    try {
        const QByteArray writerName = QFile::encodeName(outputPath); // the writer keeps the pointer
        QPDFWriter writer(out, writerName.constData());
        writer.setStreamDataMode(qpdf_s_compress);
        writer.write();
    } catch (const std::exception&) {
        fail(QStringLiteral("Could not write the generated PDF to disk."));
    }
}

} // namespace pdfConversionHTMLWebViewRenderer

} // namespace tolvane
