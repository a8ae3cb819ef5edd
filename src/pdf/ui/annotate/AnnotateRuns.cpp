/*
 * Turns the ways a sheet's run can end into one Outcome, a written path or a displayable error,
 * and enters successful runs in the history.
 */
#include "pdf/ui/annotate/AnnotateRuns.h"

#include "pdf/ui/home/FMWToolSheetModel.h"

namespace tolvane::annotateRuns {

VaraVadidEdodError errorFor(const PdfOperationFailure& failure) { return FMWToolSheetModel::errorFor(failure); }

Outcome capture(const std::function<QString()>& work)
{
    QString written;
    const Expected<Ok, PdfOperationFailure> result = captureFailure([&] { written = work(); });
    if (!result)
        return Unexpected(errorFor(result.error()));
    return written;
}

QCoro::Task<std::optional<Outcome>> recorded(QCoro::Task<std::optional<Outcome>> run,
                                             QPointer<VaraVadidEdodHistoryStore> history, VaraVadidEdodTool tool,
                                             QStringList names)
{
    // The history is tested after the wait because it may be destroyed meanwhile. An empty outcome
    // or an error is passed on unrecorded.
    std::optional<Outcome> outcome = co_await run;
    if (outcome && *outcome && history)
        history->add(tool, names, QUrl::fromLocalFile(**outcome));
    co_return outcome;
}

QString pageCountText(int count)
{
    return count == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(count);
}

} // namespace tolvane::annotateRuns
