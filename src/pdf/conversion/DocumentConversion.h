#pragma once

#include "pdf/core/ConvertToPDF.h"

namespace tolvane {

// Builds the document conversion backend: every renderer this layer has and the generated-PDF check.
DocumentConversionBackend makeDocumentConversionBackend();

// Installs that backend into the PDF tools core (convertToPDF). Safe to call more than once.
void installDocumentConversion();

} // namespace tolvane
