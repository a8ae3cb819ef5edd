#pragma once

#include "platform/CancelToken.h"
#include "platform/Expected.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>

namespace tolvane {

// The application's work off the GUI thread, made once by the application and handed to every feature that
// has some (the PDF tools' sheets and loaded files, the image tool's controller, the power readings, the
// feedback attachments, the updater, emptying the Trash, the download thumbnails, checks and engine files,
// start-up tidying). Each job runs on one of three bounded pools under a cancel token that the service keeps
// while the job runs; its result comes back on the GUI thread to the coroutine that awaits it, and only while
// the job's receiver still lives (a sheet closed mid-run is handed nothing). Quitting (shutDown, also the
// destructor) cancels every job's token, waits for the pools, and hands nothing back after that.
//
//     auto task = jobs.run(this, work);          // started at once, on the pool
//     const auto result = co_await task;         // back on the GUI thread
//     if (!result)
//         co_return;                             // the receiver is gone, or the application quits
//
// The task is made in a statement of its own and then awaited: GCC 12 can destroy twice a temporary made among
// the arguments of a call inside `co_await` (a token, a moved work), which corrupts the heap.
class JobService : public QObject {
    Q_OBJECT
public:
    // Runs (writing outputs, conversions, encoding images) and loads (opening files, reading and previewing
    // added images, probing a lock, tidying at start-up); `background` holds long checks that must not slow
    // the GUI or the other jobs (the decode checks of finished downloads): at most two at a time, on threads
    // of low priority.
    enum class Lane { runs, loads, background };

    // What `run` hands back for a `Work`: its result, `Ok` for a work that returns nothing.
    template <typename Work>
    using ResultOf = std::conditional_t<std::is_void_v<std::invoke_result_t<Work&, const CancelToken&>>, Ok,
                                        std::invoke_result_t<Work&, const CancelToken&>>;

    explicit JobService(QObject* parent = nullptr);
    ~JobService() override;
    JobService(const JobService&) = delete;
    JobService& operator=(const JobService&) = delete;

    // The pool of a lane (for stores that run their own jobs on it, such as image previews).
    QThreadPool* pool(Lane lane = Lane::runs) const;

    // Starts `work(token)` on the lane's pool. The awaited result is nothing when `receiver` has gone or the
    // service has shut down by the time the job ends; `token` is cancelled by shutDown while the job runs
    // (at once when it starts after). `work` reports its failures in its result: a work that throws is
    // handed back as nothing.
    template <typename Work, typename T = ResultOf<Work>>
    QCoro::Task<std::optional<T>> run(QObject* receiver, Work work, CancelToken token = CancelToken::make(),
                                      Lane lane = Lane::runs);

    // Starts `work(token)` like `run` for a job whose end nobody awaits (tidying at start-up): quitting cancels
    // its token and waits for it like any other.
    template <typename Work>
    void start(Work work, Lane lane = Lane::loads)
    {
        run(this, std::move(work), CancelToken::make(), lane);
    }

    // Jobs started whose end has not come back to the GUI thread yet (tools and tests wait for none).
    int runsInFlight() const { return m_state->inFlight.load(); }
    bool isShutDown() const { return m_state->shutDown.load(); }
    // Cancels every running job, waits for every pool and from then on hands nothing back. The application
    // calls it when it quits; calling it again does nothing more.
    void shutDown();

private:
    struct State {
        QMutex mutex;
        std::map<quint64, CancelToken> tokens;
        quint64 nextID = 0;
        std::atomic_bool shutDown{false};
        std::atomic_int inFlight{0};
    };
    // Keeps a job's token in the state while the job runs (cancelled at once after shutDown).
    class Tracked {
    public:
        Tracked(State& state, const CancelToken& token);
        ~Tracked();
        Tracked(const Tracked&) = delete;
        Tracked& operator=(const Tracked&) = delete;

    private:
        State& m_state;
        quint64 m_id;
    };

    // Hands what a job freed back to the system when the job ends: a model freed on one pool thread is otherwise
    // kept in that thread's heap, beside what the next job allocates on another.
    struct ReturnsFreedMemory {
        ReturnsFreedMemory() = default;
        ~ReturnsFreedMemory();
        ReturnsFreedMemory(const ReturnsFreedMemory&) = delete;
        ReturnsFreedMemory& operator=(const ReturnsFreedMemory&) = delete;
    };

    std::shared_ptr<State> m_state;
    std::unique_ptr<QThreadPool> m_runs;
    std::unique_ptr<QThreadPool> m_loads;
    std::unique_ptr<QThreadPool> m_background;
};

template <typename Work, typename T>
QCoro::Task<std::optional<T>> JobService::run(QObject* receiver, Work work, CancelToken token, Lane lane)
{
    const QPointer<QObject> guard(receiver);
    const std::shared_ptr<State> state = m_state;
    state->inFlight.fetch_add(1);
    auto job = [state, token, work = std::move(work)]() -> std::optional<T> {
        const ReturnsFreedMemory returns; // after the work's own memory has gone
        const Tracked tracked(*state, token);
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Work&, const CancelToken&>>) {
                work(token);
                return Ok{};
            } else {
                return work(token);
            }
        } catch (...) {
            return std::nullopt; // nothing escapes into the pool
        }
    };
    const QFuture<std::optional<T>> future = QtConcurrent::run(pool(lane), std::move(job));
    // The result always comes back from the event loop, never inside the call that started the job: a job
    // that ends at once must not reach its receiver while the caller is still setting up.
    QFutureWatcher<std::optional<T>> watcher;
    watcher.setFuture(future);
    co_await qCoro(&watcher, &QFutureWatcherBase::finished);
    state->inFlight.fetch_sub(1);
    if (!guard || state->shutDown.load() || future.resultCount() == 0)
        co_return std::nullopt;
    co_return future.result();
}

} // namespace tolvane
