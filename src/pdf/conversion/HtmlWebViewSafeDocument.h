#pragma once

// The web-view-safe document: an HTML document's markup filtered so that every resource it can load is
// inline data or a local file checked here, with those files' bytes and the raster budget spent. The
// confined web renderer writes it into its working folder; its request filter and navigation policy
// block everything else.

#include "pdf/conversion/HtmlScanning.h"

#include <QMap>

namespace tolvane::pdfConversionHTMLSanitizer {

struct WebViewSafeDocument {
    QString markup;
    QMap<QString, QByteArray> localAssets; // plain file name -> bytes
    qint64 consumedRasterBytes = 0;
    qint64 consumedRasterPixels = 0;
    int consumedImageReferenceCount = 0;
};

inline constexpr int maxImageReferences = 64;
inline constexpr int maxStylesheets = 64;
inline constexpr qint64 maxStylesheetBytes = 26'214'400;

// Builds the record for a document that needs the web view. Comments and tags that are no element
// (declarations, processing instructions, bogus comments) are dropped, except a plain doctype, since
// browsers end them where this scanner might not. Throws VaraVadidEdodError (the conversion's sentence)
// or OperationCancelled.
WebViewSafeDocument makeWebViewSafeDocument(const QString& text, const QString& documentPath,
                                            const CancelToken& cancel = {});

// The largest local file an iframe of the document names (path); throws "No local iframe target found.".
QString localIframeTarget(const QString& documentPath, const CancelToken& cancel = {});
// An iframe source resolved inside the document's folder (subfolders allowed), or nothing.
std::optional<QString> resolveIframeSource(const QString& value, const QString& documentPath);

} // namespace tolvane::pdfConversionHTMLSanitizer
