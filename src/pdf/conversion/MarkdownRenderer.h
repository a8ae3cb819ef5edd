#pragma once

#include "pdf/conversion/AttributedText.h"

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace tolvane::pdfConversionMarkdownRenderer {

// The one error of the renderer itself.
class RendererError : public std::runtime_error {
public:
    RendererError() : std::runtime_error("The maximum Markdown image width must be a positive, finite number.") {}
};

// The largest picture file a Markdown document may show.
inline constexpr qint64 maximumImageBytes = 25LL * 1024 * 1024;

// Styled text of a Markdown file (CommonMark with tables and strikethrough): headings, paragraphs, lists
// with visible markers, quotes, code, rules and tables as text with pipes. Pictures beside the file (opened
// beneath its folder, never through a link) become attachments no wider than `maximumImageWidth`; any
// other picture shows its alternative text. Links are kept for http, https and mailto only. Raw HTML is
// shown as text. Throws RendererError for a width that is not finite and positive.
AttributedText attributedString(const QByteArray& markdown, const QString& sourcePath, double maximumImageWidth);

// Whether `candidate` is `folder` or lies beneath it (by path; a sibling sharing a prefix is outside).
bool isInsideFolder(const QString& candidate, const QString& folder);

} // namespace tolvane::pdfConversionMarkdownRenderer
