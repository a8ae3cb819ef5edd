/*
 * Keeps a map of the running jobs' cancel tokens behind one mutex, and three thread pools that the
 * lanes choose between. A job enters its token when it starts and takes it out when it ends;
 * shutDown() cancels those present, then waits for the pools.
 */
#include "platform/JobService.h"

#include <QThread>
#include <malloc.h>

namespace tolvane {

JobService::Tracked::Tracked(State& state, const CancelToken& token) : m_state(state)
{
    QMutexLocker lock(&m_state.mutex);
    m_id = ++m_state.nextID;
    m_state.tokens.emplace(m_id, token);
    // Read under the mutex that shutDown() holds while setting the flag: a token is either in the
    // map for its loop or cancelled here, never missed.
    if (m_state.shutDown.load())
        token.cancel();
}

JobService::Tracked::~Tracked()
{
    QMutexLocker lock(&m_state.mutex);
    m_state.tokens.erase(m_id);
}

JobService::ReturnsFreedMemory::~ReturnsFreedMemory() { ::malloc_trim(0); }

JobService::JobService(QObject* parent)
    : QObject(parent), m_state(std::make_shared<State>()), m_runs(std::make_unique<QThreadPool>()),
      m_loads(std::make_unique<QThreadPool>()), m_background(std::make_unique<QThreadPool>())
{
    m_runs->setMaxThreadCount(qMax(2, QThread::idealThreadCount()));
    // The merge cards' loads: at most as many at a time as the machine has cores.
    m_loads->setMaxThreadCount(qMax(1, QThread::idealThreadCount()));
    m_background->setMaxThreadCount(2);
    m_background->setThreadPriority(QThread::LowPriority);
}

JobService::~JobService() { shutDown(); }

QThreadPool* JobService::pool(Lane lane) const
{
    switch (lane) {
    case Lane::loads:
        return m_loads.get();
    case Lane::background:
        return m_background.get();
    case Lane::runs:
        break;
    }
    return m_runs.get();
}

void JobService::shutDown()
{
    State* state = m_state.get();
    if (!state)
        return;
    {
        // The lock ends with this block, before the waits: ending jobs need it in ~Tracked, so
        // holding it would deadlock.
        QMutexLocker lock(&state->mutex);
        state->shutDown.store(true);
        for (const auto& [id, token] : state->tokens)
            token.cancel();
    }
    // The jobs clean up after themselves (no temporary file stays behind) before the application goes.
    m_runs->waitForDone();
    m_loads->waitForDone();
    m_background->waitForDone();
}

} // namespace tolvane

#include "moc_JobService.cpp"
