/*
 * Keeps one current operation as an id and a token: beginning cancels the previous pair, and a
 * finished run clears them only while its own id is still the current one.
 */
#include "pdf/core/FMWEditorOperationController.h"

namespace tolvane {

FMWEditorOperationController::FMWEditorOperationController(JobService& jobs, QObject* parent)
    : QObject(parent), m_jobs(jobs)
{}

FMWEditorOperationController::~FMWEditorOperationController() { cancel(); }

QUuid FMWEditorOperationController::begin(const CancelToken& token)
{
    // Must come first, because it also clears the fields set next.
    cancel();
    m_operationID = QUuid::createUuid();
    m_token = token;
    return m_operationID;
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
