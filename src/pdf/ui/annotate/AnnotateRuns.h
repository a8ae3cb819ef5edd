#pragma once

#include "pdf/core/PdfOperationSupport.h"
#include "pdf/core/VaraVadidEdodModels.h"

#include <QString>
#include <functional>

namespace tolvane::annotateRuns {

// What a run of these sheets hands back: the file it wrote, or the error its failure card shows.
using Outcome = Expected<QString, VaraVadidEdodError>;

// The error a failure card shows for any way a run can fail (a cancelled run too).
VaraVadidEdodError errorFor(const PdfOperationFailure& failure);

// Runs `work` (which returns the file it wrote) and captures how it ended.
Outcome capture(const std::function<QString()>& work);

// "<n> page" or "<n> pages".
QString pageCountText(int count);

} // namespace tolvane::annotateRuns
