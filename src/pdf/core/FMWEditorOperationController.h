#pragma once

#include "pdf/core/PdfOperationSupport.h"

#include <QObject>
#include <QUuid>
#include <functional>

class QThreadPool;

namespace tolvane {

// Runs the one long operation of a tool sheet at a time. `run` cancels the current run and starts the
// new one on a thread pool with a fresh CancelToken; the operation watches the token and reports its
// own progress and outcome. Cancelling only asks: nothing waits for the operation. A run that ends after
// it was replaced or cancelled leaves the newer state alone. GUI thread only; destroying the controller
// cancels the current run, whose later end then touches nothing.
class FMWEditorOperationController : public QObject {
    Q_OBJECT
public:
    using Operation = std::function<void(const CancelToken& cancel)>;

    // `pool` null: the application's global thread pool.
    explicit FMWEditorOperationController(QThreadPool* pool = nullptr, QObject* parent = nullptr);
    ~FMWEditorOperationController() override;

    void run(Operation operation);
    void cancel();
    bool isRunning() const { return !m_operationID.isNull(); }
    QUuid operationID() const { return m_operationID; }

private:
    void runEnded(const QUuid& id);

    QThreadPool* m_pool;
    CancelToken m_token;
    QUuid m_operationID;
};

} // namespace tolvane
