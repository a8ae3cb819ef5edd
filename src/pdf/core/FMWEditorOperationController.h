#pragma once

#include "platform/JobService.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

namespace tolvane {

// Runs the one long operation of a tool sheet at a time. `run` cancels the current run and starts the
// new one on the PDF jobs with a fresh CancelToken; the operation watches the token. Cancelling only asks:
// nothing waits for the operation. A run that ends after it was replaced or cancelled leaves the newer
// state alone. GUI thread only; destroying the controller cancels the current run.
class FMWEditorOperationController : public QObject {
    Q_OBJECT
public:
    explicit FMWEditorOperationController(JobService& jobs, QObject* parent = nullptr);
    ~FMWEditorOperationController() override;

    // Starts `work` as the controller's one operation; its result comes back as JobService::run hands it
    // back (nothing once `receiver` has gone or the application quits).
    template <typename Work, typename T = JobService::ResultOf<Work>>
    QCoro::Task<std::optional<T>> run(QObject* receiver, Work work);
    void cancel();
    bool isRunning() const { return !m_operationID.isNull(); }
    QUuid operationID() const { return m_operationID; }
    JobService& jobs() const { return m_jobs; }

private:
    QUuid begin(const CancelToken& token);
    void runEnded(const QUuid& id);

    JobService& m_jobs;
    CancelToken m_token;
    QUuid m_operationID;
};

template <typename Work, typename T>
QCoro::Task<std::optional<T>> FMWEditorOperationController::run(QObject* receiver, Work work)
{
    const CancelToken token = CancelToken::make();
    const QUuid id = begin(token);
    const QPointer<FMWEditorOperationController> self(this);
    QCoro::Task<std::optional<T>> job = m_jobs.run(receiver, std::move(work), token);
    std::optional<T> result = co_await job;
    if (self)
        self->runEnded(id);
    co_return result;
}

} // namespace tolvane
