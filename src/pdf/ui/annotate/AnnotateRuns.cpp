#include "pdf/ui/annotate/AnnotateRuns.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <atomic>

namespace tolvane::annotateRuns {

namespace {
std::atomic<int> g_inFlight{0};
} // namespace

int runsInFlight() { return g_inFlight.load(); }

VaraVadidEdodError errorFor(const PdfOperationFailure& failure)
{
    if (std::optional<VaraVadidEdodError> error = errorForFailure(failure))
        return *error;
    return VaraVadidEdodError::unknown(QStringLiteral("The operation was cancelled."));
}

Outcome capture(const std::function<QString()>& work)
{
    QString written;
    const Expected<Ok, PdfOperationFailure> result = captureFailure([&] { written = work(); });
    if (!result)
        return Unexpected(errorFor(result.error()));
    return written;
}

void deliver(QObject* receiver, const Outcome& outcome, std::function<void(const Outcome&)> finish)
{
    QMetaObject::invokeMethod(
        receiver, [outcome, finish = std::move(finish)] { finish(outcome); }, Qt::QueuedConnection);
}

void runDetached(std::function<QString()> work, QObject* receiver, std::function<void(const Outcome&)> finish)
{
    QPointer<QObject> guard(receiver);
    ++g_inFlight;
    QThreadPool::globalInstance()->start([work = std::move(work), guard, finish = std::move(finish)]() mutable {
        const Outcome outcome = capture(work);
        if (!guard) {
            --g_inFlight;
            return;
        }
        deliver(guard.data(), outcome, [finish = std::move(finish)](const Outcome& o) {
            finish(o);
            --g_inFlight;
        });
    });
}

QString pageCountText(int count)
{
    return count == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(count);
}

} // namespace tolvane::annotateRuns
