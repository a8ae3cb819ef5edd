#include "platform/JobService.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <semaphore>
#include <stdexcept>

using namespace tolvane;

namespace {

// What a run handed back, once its awaiting coroutine has resumed.
struct Delivery {
    bool arrived = false;
    std::optional<int> value;
    QThread* thread = nullptr;
};

QCoro::Task<> collect(QCoro::Task<std::optional<int>> run, std::shared_ptr<Delivery> into)
{
    const std::optional<int> value = co_await run;
    into->arrived = true;
    into->value = value;
    into->thread = QThread::currentThread();
}

// Waits, on its worker, until `token` is cancelled (ten seconds at most).
bool waitForCancel(const CancelToken& token)
{
    QElapsedTimer clock;
    clock.start();
    while (!token.isCancelled() && clock.elapsed() < 10000)
        QThread::msleep(5);
    return token.isCancelled();
}

// A live receiver gets the result on the GUI thread; a receiver gone by the end, or a work that throws,
// gets nothing, and nothing touches the gone receiver.
TEST(JobService, HandsTheResultBackOnlyToALiveReceiver)
{
    JobService jobs;
    enum class Case { alive, receiverGone, workThrows };
    for (const Case c : {Case::alive, Case::receiverGone, Case::workThrows}) {
        SCOPED_TRACE(int(c));
        auto receiver = std::make_unique<QObject>();
        std::binary_semaphore release(0);
        std::atomic<QThread*> worker = nullptr;
        auto work = [&](const CancelToken&) -> int {
            worker = QThread::currentThread();
            release.acquire();
            if (c == Case::workThrows)
                throw std::runtime_error("a failure the work did not report");
            return 42;
        };
        auto delivery = std::make_shared<Delivery>();
        collect(jobs.run(receiver.get(), work), delivery);
        EXPECT_EQ(jobs.runsInFlight(), 1);
        if (c == Case::receiverGone)
            receiver.reset(); // the sheet closes mid-run
        release.release();
        ASSERT_TRUE(test::waitFor([&] { return delivery->arrived; }, 5000));
        EXPECT_NE(worker.load(), QCoreApplication::instance()->thread());
        EXPECT_EQ(delivery->thread, QCoreApplication::instance()->thread());
        EXPECT_EQ(delivery->value, c == Case::alive ? std::optional<int>(42) : std::nullopt);
        EXPECT_EQ(jobs.runsInFlight(), 0);
    }
}

// Quitting cancels the runs of both lanes and the jobs nobody awaits, returns only once they have ended, and
// hands nothing back after; a run started later sees its token cancelled from the start.
TEST(JobService, QuittingCancelsEveryRunAndWaitsForIt)
{
    JobService jobs;
    QObject receiver;
    std::atomic_int started = 0;
    std::atomic_int sawCancel = 0;
    std::atomic_int ended = 0;
    auto work = [&](const CancelToken& token) -> int {
        ++started;
        if (waitForCancel(token))
            ++sawCancel;
        QThread::msleep(50); // clean-up the quit waits for
        ++ended;
        return 1;
    };
    auto run = std::make_shared<Delivery>();
    auto load = std::make_shared<Delivery>();
    collect(jobs.run(&receiver, work), run);
    collect(jobs.run(&receiver, work, CancelToken::make(), JobService::Lane::loads), load);
    jobs.start([&](const CancelToken& token) { work(token); }, JobService::Lane::runs);
    ASSERT_TRUE(test::waitFor([&] { return started == 3; }, 5000));

    jobs.shutDown();
    EXPECT_EQ(ended, 3);
    EXPECT_EQ(sawCancel, 3);
    EXPECT_TRUE(jobs.isShutDown());
    ASSERT_TRUE(test::waitFor([&] { return run->arrived && load->arrived; }, 5000));
    EXPECT_EQ(run->value, std::nullopt);
    EXPECT_EQ(load->value, std::nullopt);

    std::atomic_bool cancelledAtStart = false;
    auto late = std::make_shared<Delivery>();
    collect(jobs.run(&receiver,
                     [&](const CancelToken& token) {
                         cancelledAtStart = token.isCancelled();
                         return 2;
                     }),
            late);
    ASSERT_TRUE(test::waitFor([&] { return late->arrived; }, 5000));
    EXPECT_TRUE(cancelledAtStart);
    EXPECT_EQ(late->value, std::nullopt);
    EXPECT_EQ(jobs.runsInFlight(), 0);
}

} // namespace
