/*
 * Exercises a prefetcher that computes items in the background while the caller takes them by
 * index. The producers share atomic counters with the test thread, which show how far the work ran
 * ahead.
 */
#include "pdf/core/OrderedPrefetch.h"

#include "PdfTestSupport.h"

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace tolvane;

TEST(OrderedPrefetch, HandsBackInOrderNeverTooFarAheadAndRethrows)
{
    std::atomic_int taken{0};
    std::atomic_int furthestAhead{0};
    OrderedPrefetch<int> prefetch(40, 4, 3, [&](int i) {
        furthestAhead = std::max(furthestAhead.load(), i - taken.load());
        std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 500)); // finish out of order
        if (i == 30)
            throw std::runtime_error("item 30");
        return i * i;
    });
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(prefetch.take(i), i * i);
        // Raised only after take has returned, so a producer may see it one behind.
        taken = i + 1;
    }
    EXPECT_LE(furthestAhead.load(), 3);
    // The failure stays with its own item: 31 can still be taken afterwards.
    EXPECT_THROW(prefetch.take(30), std::runtime_error);
    EXPECT_EQ(prefetch.take(31), 31 * 31);
}

TEST(OrderedPrefetch, StopsWaitingOnCancelAndSkipsTheRestWhenDestroyed)
{
    std::atomic_int produced{0};
    std::atomic_bool release{false};
    const CancelToken token = CancelToken::make();
    {
        OrderedPrefetch<int> prefetch(100, 2, 4, [&](int i) {
            ++produced;
            while (i == 0 && !release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return i;
        });
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            token.cancel();
        });
        EXPECT_TRUE(test::cancels([&] { prefetch.take(0, token); }));
        canceller.join();
        // Item 0 spins until this is set, so it must come before the prefetcher goes out of scope.
        release = true;
    }
    EXPECT_LE(produced.load(), 4); // no further than the window past the item waited for
}
