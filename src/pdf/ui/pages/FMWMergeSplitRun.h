#pragma once

#include "pdf/core/FMWEditorOperationController.h"
#include "pdf/core/PdfOperationSupport.h"
#include "platform/Expected.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <functional>
#include <memory>

class QThreadPool;

namespace tolvane {

// What the merge and split sheets share about their work off the GUI thread.
namespace fmwSheetRuns {

// The pool the sheets' operation controllers run on. Quitting cancels every registered sheet's work and
// waits here for the runs to clean up, so no ".partial" file and no partial set of outputs outlives the
// program.
QThreadPool* runPool();
// The bounded pool of the merge cards' loads: at most as many at a time as the machine has cores.
QThreadPool* loadPool();

// `cancel` runs when the application is about to quit while `owner` lives.
void cancelOnQuit(QObject* owner, std::function<void()> cancel);
// What quitting does: every registered sheet cancels its work, then the runs are waited for. The
// application calls it through QCoreApplication::aboutToQuit; tests call it directly.
void prepareForQuit();

// The error a finished run shows: a cancelled run ends as `unknown` carrying the cancellation's description.
VaraVadidEdodError errorForRun(const PdfOperationFailure& failure);
// The description a cancelled run carries.
QString cancellationDescription();

// Runs `work` as the controller's one operation and hands its result back through the returned future.
// The future always finishes; without a result only when the pool dropped the job.
template <typename T>
QFuture<T> runThrough(FMWEditorOperationController& controller, std::function<T(const CancelToken&)> work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    controller.run([promise, work = std::move(work)](const CancelToken& token) {
        promise->addResult(work(token));
        promise->finish();
    });
    return future;
}

} // namespace fmwSheetRuns

} // namespace tolvane
