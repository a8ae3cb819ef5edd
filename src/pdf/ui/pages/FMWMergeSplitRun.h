#pragma once

#include "pdf/core/PdfOperationSupport.h"
#include "pdf/core/VaraVadidEdodModels.h"

#include <QString>

namespace tolvane {

// What the merge and split sheets share about how their runs end.
namespace fmwSheetRuns {

// The error a finished run shows: a cancelled run ends as `unknown` carrying the cancellation's description.
VaraVadidEdodError errorForRun(const PdfOperationFailure& failure);
// The description a cancelled run carries.
QString cancellationDescription();

} // namespace fmwSheetRuns

} // namespace tolvane
