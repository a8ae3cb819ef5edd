#pragma once

// The HTML sanitiser's tokeniser: one pass that polices a document and turns it into a flat event list,
// with the verdict that decides between native text and the confined web renderer.

#include "pdf/conversion/AttributedText.h"
#include "pdf/conversion/DocumentRenderer.h"
#include "pdf/conversion/HtmlWebViewSafeDocument.h"

#include <QList>
#include <variant>

namespace tolvane::pdfConversionHTMLSanitizer {

struct TokenizeResult {
    QList<Event> events;
    ScanStatus status = ScanStatus::ok;
};

// Limits of one tokenising pass.
inline constexpr qsizetype maxTagBytes = 100'000;
inline constexpr int maxTags = 100'000;
inline constexpr int maxEvents = 100'000;
inline constexpr int maxPlacedImages = 64;
inline constexpr qint64 maxElementContentBytes = 26'214'400;
inline constexpr qint64 maxMarkupBytes = 52'428'800;
inline constexpr qint64 maxRasterBytes = 104'857'600;

// Never throws: every problem becomes the status; a cancelled token ends the scan with limitExceeded.
// The document path locates local resources (empty: every local lookup fails).
TokenizeResult tokenize(const QString& text, const QString& documentPath, const CancelToken& cancel = {});

// True when the status is ok and an image or a text that is not blank after decoding survived.
bool canRenderNatively(const QList<Event>& events, ScanStatus status);

// How an HTML document becomes a PDF: text to paginate, or a document for the confined web renderer.
// Both carry the default layout.
struct RenderedHTML {
    AttributedText text;
    PDFConversionPageLayout layout;
};
struct WebViewHTML {
    WebViewSafeDocument document;
    PDFConversionPageLayout layout;
};
using HTMLRenderOutcome = std::variant<RenderedHTML, WebViewHTML>;

// Reads, polices and routes one HTML file. Throws VaraVadidEdodError (the sanitiser's sentences, the
// guard's errors) or OperationCancelled.
HTMLRenderOutcome sanitize(const QString& path, const CancelToken& cancel = {});

// The events as styled text (headings, lists, tables as " | " rows, quotes, rules, links, preformatted
// text, images scaled to the width). Throws conversionFailed or OperationCancelled.
AttributedText renderAttributedText(const QList<Event>& events, ScanStatus status, double maxImageWidth,
                                    const CancelToken& cancel = {});

// The whole file as text: UTF-8 when it decodes as such, else the encoding the document declares (byte
// order mark or meta charset), else Latin-1. Throws VaraVadidEdodError when the file cannot be read.
QString readDocumentText(const QString& path);

} // namespace tolvane::pdfConversionHTMLSanitizer
