#include "platform/JobService.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <semaphore>
#include <stdexcept>
#include <vector>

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

// Quitting cancels the runs of every lane and the jobs nobody awaits, returns only once they have ended, and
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
    auto background = std::make_shared<Delivery>();
    collect(jobs.run(&receiver, work), run);
    collect(jobs.run(&receiver, work, CancelToken::make(), JobService::Lane::loads), load);
    collect(jobs.run(&receiver, work, CancelToken::make(), JobService::Lane::background), background);
    jobs.start([&](const CancelToken& token) { work(token); }, JobService::Lane::runs);
    ASSERT_TRUE(test::waitFor([&] { return started == 4; }, 5000));

    jobs.shutDown();
    EXPECT_EQ(ended, 4);
    EXPECT_EQ(sawCancel, 4);
    EXPECT_TRUE(jobs.isShutDown());
    ASSERT_TRUE(test::waitFor([&] { return run->arrived && load->arrived && background->arrived; }, 5000));
    EXPECT_EQ(run->value, std::nullopt);
    EXPECT_EQ(load->value, std::nullopt);
    EXPECT_EQ(background->value, std::nullopt);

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

// The background lane (the decode checks of finished downloads) runs at most two jobs at a time, on threads of
// low priority, whatever the machine's cores.
TEST(JobService, TheBackgroundLaneRunsTwoAtATimeAtLowPriority)
{
    JobService jobs;
    QObject receiver;
    std::mutex mutex;
    int running = 0;
    int most = 0;
    std::atomic_int lowPriority = 0;
    auto work = [&](const CancelToken&) {
        {
            const std::lock_guard lock(mutex);
            most = std::max(most, ++running);
        }
        if (QThread::currentThread()->priority() == QThread::LowPriority)
            ++lowPriority;
        QThread::msleep(30);
        const std::lock_guard lock(mutex);
        --running;
        return 1;
    };
    std::vector<std::shared_ptr<Delivery>> deliveries;
    for (int i = 0; i < 6; ++i) {
        deliveries.push_back(std::make_shared<Delivery>());
        collect(jobs.run(&receiver, work, CancelToken::make(), JobService::Lane::background), deliveries.back());
    }
    ASSERT_TRUE(test::waitFor([&] { return jobs.runsInFlight() == 0; }, 5000));
    for (const auto& delivery : deliveries)
        EXPECT_EQ(delivery->value, std::optional<int>(1));
    EXPECT_EQ(most, 2);
    EXPECT_EQ(lowPriority, 6);
}

} // namespace
