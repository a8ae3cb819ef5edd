#include "pdf/ui/pages/FMWMergeSplitRun.h"

namespace tolvane::fmwSheetRuns {

QString cancellationDescription() { return QStringLiteral("The operation was cancelled."); }

VaraVadidEdodError errorForRun(const PdfOperationFailure& failure)
{
    if (auto error = errorForFailure(failure))
        return *error;
    return VaraVadidEdodError::unknown(cancellationDescription());
}

} // namespace tolvane::fmwSheetRuns
