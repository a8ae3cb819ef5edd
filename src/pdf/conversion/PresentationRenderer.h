#pragma once

#include "pdf/conversion/DocumentRenderer.h"
#include "pdf/conversion/OfficeSandbox.h"

namespace tolvane::pdfConversionDocumentRenderer {

// The most slides a presentation may have.
inline constexpr int maximumSlideCount = 500;

// PowerPoint (PPTX) to PDF, one page per slide: the package check, then the office program in its
// sandbox writes a PDF whose pages are checked (1 to 500, the first page 36 to 6000 pt on each side) and
// boxed to the first page's size before it is written once to `outputPath`. Returns the page count.
int renderPresentation(const QString& input, const QString& outputPath, const CancelToken& cancel = {},
                       const OfficeSandboxOptions& options = {});

// The package check alone (throws the refusal of the status).
void checkPresentationPackage(const QString& input);

// Word 97-2004 through the office program in its sandbox, into OpenDocument text read by our reader.
LoadedDocument readWordBinaryDocumentWith(const QString& path, const CancelToken& cancel,
                                          const OfficeSandboxOptions& options);

} // namespace tolvane::pdfConversionDocumentRenderer
