/*
 * Passes both calls straight to FMWToolSheetModel, so errors and cancellations read the same
 * wherever that model is used.
 */
#include "pdf/ui/pages/FMWMergeSplitRun.h"

#include "pdf/ui/home/FMWToolSheetModel.h"

namespace tolvane::fmwSheetRuns {

QString cancellationDescription() { return FMWToolSheetModel::cancelledRunDescription(); }

VaraVadidEdodError errorForRun(const PdfOperationFailure& failure) { return FMWToolSheetModel::errorFor(failure); }

} // namespace tolvane::fmwSheetRuns
