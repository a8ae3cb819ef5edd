#pragma once

#include "pdf/core/PdfOperationSupport.h"
#include "pdf/core/VaraVadidEdodModels.h"

#include <QObject>
#include <QString>
#include <functional>

namespace tolvane::annotateRuns {

// What a run of these sheets hands back: the file it wrote, or the error its failure card shows.
using Outcome = Expected<QString, VaraVadidEdodError>;

// The error a failure card shows for any way a run can fail (a cancelled run too).
VaraVadidEdodError errorFor(const PdfOperationFailure& failure);

// Runs `work` (which returns the file it wrote) and captures how it ended.
Outcome capture(const std::function<QString()>& work);

// Runs `work` on the global thread pool, nothing holding or cancelling it (the application's exit waits
// for the pool), and hands its outcome to `finish` on `receiver`'s thread. `receiver` should outlive the
// sheet (the history store): `finish` runs even when the sheet that started the run is gone, and checks
// its own guard before it touches the sheet.
void runDetached(std::function<QString()> work, QObject* receiver, std::function<void(const Outcome&)> finish);

// Detached runs started and not yet finished (tools wait for them).
int runsInFlight();

// Posts `finish(outcome)` to `receiver`'s thread.
void deliver(QObject* receiver, const Outcome& outcome, std::function<void(const Outcome&)> finish);

// "<n> page" or "<n> pages".
QString pageCountText(int count);

} // namespace tolvane::annotateRuns
