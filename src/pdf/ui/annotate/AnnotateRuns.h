#pragma once

#include "pdf/core/PdfOperationSupport.h"
#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/core/VaraVadidEdodModels.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tolvane::annotateRuns {

// What a run of these sheets hands back: the file it wrote, or the error its failure card shows.
using Outcome = Expected<QString, VaraVadidEdodError>;

// The error a failure card shows for any way a run can fail (a cancelled run too).
VaraVadidEdodError errorFor(const PdfOperationFailure& failure);

// Runs `work` (which returns the file it wrote) and captures how it ended.
Outcome capture(const std::function<QString()>& work);

// Awaits a run whose receiver is the history and records the file it wrote under `tool`, also when the sheet has
// closed meanwhile. Nothing when the application quits before the run ends.
QCoro::Task<std::optional<Outcome>> recorded(QCoro::Task<std::optional<Outcome>> run,
                                             QPointer<VaraVadidEdodHistoryStore> history, VaraVadidEdodTool tool,
                                             QStringList names);

// "<n> page" or "<n> pages".
QString pageCountText(int count);

} // namespace tolvane::annotateRuns
