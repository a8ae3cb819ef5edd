#pragma once

// What the web renderer's two halves share. The half that drives Qt WebEngine (WebRenderJob.cpp) is a
// module of its own, loaded on the first HTML conversion, so the application starts without the browser
// engine (and the graphics stack it brings up); `render` (WebRenderer.cpp) loads it and hands it each job.

#include "pdf/conversion/WebRenderer.h"

#include <QSemaphore>
#include <QString>
#include <exception>
#include <memory>

namespace tolvane::pdfConversionHTMLWebViewRenderer {

inline const QString tooLongSentence = QStringLiteral("The HTML document took too long to convert.");
inline const QString limitsSentence = QStringLiteral("The HTML document exceeds safe local conversion limits.");
inline const QString imagesSentence = QStringLiteral(
    "This HTML document's images exceed the limit for local conversion.");
inline const QString canvasSentence = QStringLiteral(
    "This HTML document's canvas content exceeds the limit for local conversion.");
inline const QString noContentSentence = QStringLiteral("The HTML document contains no printable content.");

struct SharedOutcome {
    QSemaphore signalled;
    std::exception_ptr error; // none: success
    CancelToken abandoned = CancelToken::make(); // set by the caller on its deadline or cancellation
};

struct WebRenderRequest {
    pdfConversionHTMLSanitizer::WebViewSafeDocument document;
    PDFConversionPageLayout layout;
    QString outputPath;
    CancelToken cancel;
    WebRenderLimits limits;
    std::shared_ptr<SharedOutcome> outcome;
};

// The module's one entry, called on the GUI thread: starts the job, which signals `request.outcome`.
using StartWebRender = void (*)(const WebRenderRequest& request);
inline constexpr const char* startWebRenderSymbol = "tolvaneStartWebRender";

} // namespace tolvane::pdfConversionHTMLWebViewRenderer
