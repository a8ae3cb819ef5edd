#pragma once

#include "pdf/conversion/DocumentRenderer.h"

#include <QByteArray>
#include <functional>

namespace tolvane::pdfConversionDocumentRenderer {

// What the RTF reader made of a document.
struct RTFReadResult {
    AttributedText text;
    DocumentAttributes attributes;
    // The raw text of the skipped \nonshppict groups (the pictures there are alternatives).
    QByteArray skippedAlternatives;
};

struct RTFReadOptions {
    // Resolves a NeXTGraphic file name of an .rtfd package to its picture (null: left out).
    std::function<QImage(const QString& name)> graphic;
    CancelToken cancel;
};

// Reads RTF (already scanned by `scanRTF`): character formatting, fonts and colours, paragraphs,
// \u and \'hh characters (by \ansicpg or the font's character set), paper and margins, tables as lines,
// NeXTGraphic pictures. Unknown destinations and \nonshppict alternatives are skipped.
RTFReadResult readRTF(const QByteArray& bytes, const RTFReadOptions& options = {});

// Decodes bytes of a Windows code page through iconv (Windows-1252 when the page is unknown).
QString decodeCodePage(const QByteArray& bytes, int codePage);

} // namespace tolvane::pdfConversionDocumentRenderer
