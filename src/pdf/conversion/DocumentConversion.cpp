#include "pdf/conversion/DocumentConversion.h"

#include <mutex>

namespace tolvane {

DocumentConversionBackend makeDocumentConversionBackend()
{
    DocumentConversionBackend backend;
    // Each reader family adds its renderers here; the output check is set by the generated-PDF check.
    return backend;
}

void installDocumentConversion()
{
    static std::once_flag once;
    std::call_once(once, [] {
        setDocumentConversionBackend(
            std::make_shared<const DocumentConversionBackend>(makeDocumentConversionBackend()));
    });
}

} // namespace tolvane
