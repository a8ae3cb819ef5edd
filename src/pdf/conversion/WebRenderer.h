#pragma once

// The confined off-screen web renderer: HTML that needs a browser engine is laid out by Qt WebEngine
// (Chromium) in view-less pages on the GUI thread, settled, measured, frozen (canvases become images,
// scripts stop) and printed once as one tall page that qpdf cuts into page-sized bands. Every request
// other than this render's own working folder, data: and blob: is blocked; navigation is confined to
// the one document; windows, dialogs, permissions and downloads are refused.

#include "pdf/conversion/DocumentRenderer.h"
#include "pdf/conversion/HtmlWebViewSafeDocument.h"

#include <QVariant>
#include <optional>

namespace tolvane {

// Every limit of a render in one place; tests shorten them.
struct WebRenderLimits {
    double callerDeadlineSeconds = 90;
    double graceSeconds = 5;
    double pipelineSeconds = 75;
    double loadSeconds = 15;
    double scriptSeconds = 8;
    double captureSeconds = 12;
    double quietWaitSeconds = 10;
    qint64 quietAfterMilliseconds = 500;
    int quietPollMilliseconds = 150;
    int maxElements = 60'000;
    qint64 maxTextLength = 4'000'000;
    int maxImages = 64;
    qint64 maxImagePixels = 100'000'000;
    int maxCanvases = 16;
    qint64 rasterBytes = 104'857'600;
    qint64 rasterPixels = 100'000'000;
    qint64 maxFrozenMarkupBytes = 52'428'800;
    int maxPages = 120;
};

namespace pdfConversionHTMLWebViewRenderer {

// Renders the document onto pages of the layout's page size at `outputPath` and checks the result.
// Blocks the calling thread, which must not be the GUI thread, in 0.2 s slices; the work runs on the GUI
// thread. Throws VaraVadidEdodError with the renderer's sentences, or OperationCancelled.
void render(const pdfConversionHTMLSanitizer::WebViewSafeDocument& document, const PDFConversionPageLayout& layout,
            const QString& outputPath, const CancelToken& cancel = {}, const WebRenderLimits& limits = {});

// "This computer can't render web pages safely right now." when Chromium could not start its confined
// renderer here, which it answers by ending the whole application: as root or without user namespaces
// (unless the environment turned its sandbox off), or without its helper program. Nothing when it can.
std::optional<QString> confinedRendererUnavailable();

// Chromium switches the renderer relies on (the script heap cap), added to QTWEBENGINE_CHROMIUM_FLAGS.
// The first render calls it; Chromium reads them when the first web engine profile starts.
void prepareProcess();

// The steps' pure parts, for tests.
struct PageMeasurement {
    qint64 nodeCount = 0;
    qint64 textLength = 0;
    double scrollHeight = 0;
    qint64 imageCount = 0;
    qint64 maxImagePixels = 0;
    qint64 canvasCount = 0;
    qint64 canvasPixels = 0;
};
PageMeasurement readMeasurement(const QVariant& value); // throws when the value is no map
void checkMeasurementLimits(const PageMeasurement& measurement, const WebRenderLimits& limits);
int bandCount(double scrollHeight, double pageHeight, const WebRenderLimits& limits = {});
bool isSafeWorkingFileName(const QString& name);
// Cuts a one-page PDF laid out at `cssWidth` CSS pixels into `bands` pages of `pageSize` points, as form
// XObjects of that page (1 CSS pixel = 1 point; content beyond the right edge is cut).
void writeBands(const QByteArray& printedPdf, const QSizeF& pageSize, int bands, const QString& outputPath);

} // namespace pdfConversionHTMLWebViewRenderer

} // namespace tolvane
