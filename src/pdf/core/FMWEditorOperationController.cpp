#include "pdf/core/FMWEditorOperationController.h"

#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace tolvane {

namespace {

QCoro::Task<> awaitRun(QPointer<FMWEditorOperationController> controller, QFuture<void> run, QUuid id,
                       std::function<void(const QUuid&)> ended)
{
    co_await run;
    if (controller)
        ended(id);
}

} // namespace

FMWEditorOperationController::FMWEditorOperationController(QThreadPool* pool, QObject* parent)
    : QObject(parent), m_pool(pool ? pool : QThreadPool::globalInstance())
{}

FMWEditorOperationController::~FMWEditorOperationController() { cancel(); }

void FMWEditorOperationController::run(Operation operation)
{
    cancel();
    const QUuid id = QUuid::createUuid();
    const CancelToken token = CancelToken::make();
    m_operationID = id;
    m_token = token;
    auto job = [operation = std::move(operation), token] {
        try {
            operation(token);
        } catch (...) {
            // The operation reports its own failures; nothing escapes into the pool.
        }
    };
    auto ended = [this](const QUuid& run) { runEnded(run); };
    awaitRun(QPointer(this), QtConcurrent::run(m_pool, job), id, ended);
}

void FMWEditorOperationController::cancel()
{
    m_token.cancel();
    m_token = {};
    m_operationID = {};
}

void FMWEditorOperationController::runEnded(const QUuid& id)
{
    if (m_operationID != id)
        return; // replaced or cancelled: the newer state stays
    m_token = {};
    m_operationID = {};
}

} // namespace tolvane
