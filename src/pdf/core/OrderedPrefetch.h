#pragma once

#include "pdf/core/PdfOperationSupport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tolvane {

// Runs `produce(i)` for every i in [0, count) on up to `workers` threads, never more than `ahead` items
// past the one the caller takes next, and hands the results back in order. Memory is bounded by
// `ahead` results. Destroying it skips what has not started and waits for what has.
template <typename T>
class OrderedPrefetch {
public:
    OrderedPrefetch(int count, int workers, int ahead, std::function<T(int)> produce)
        : m_produce(std::move(produce)), m_slots(static_cast<size_t>(std::max(0, count))), m_ahead(std::max(1, ahead))
    {
        const int threads = std::clamp(workers, 1, std::max(1, count));
        for (int i = 0; i < threads && count > 0; ++i)
            m_threads.emplace_back([this] { work(); });
    }

    ~OrderedPrefetch()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    OrderedPrefetch(const OrderedPrefetch&) = delete;
    OrderedPrefetch& operator=(const OrderedPrefetch&) = delete;

    // Item `index` (taken in order 0, 1, 2 …), waiting for it; rethrows what producing it threw, and
    // throws OperationCancelled as soon as `cancel` is seen while waiting.
    T take(int index, const CancelToken& cancel = {})
    {
        std::unique_lock lock(m_mutex);
        m_taken = index;
        m_changed.notify_all();
        Slot& slot = m_slots.at(static_cast<size_t>(index));
        while (!slot.done) {
            if (cancel.isCancelled())
                throw OperationCancelled();
            m_changed.wait_for(lock, std::chrono::milliseconds(50));
        }
        if (slot.error)
            std::rethrow_exception(slot.error);
        T value = std::move(*slot.value);
        slot.value.reset();
        return value;
    }

private:
    struct Slot {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
    };

    void work()
    {
        for (;;) {
            int index = 0;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] {
                    return m_stopping || m_next >= static_cast<int>(m_slots.size()) || m_next < m_taken + m_ahead;
                });
                if (m_stopping || m_next >= static_cast<int>(m_slots.size()))
                    return;
                index = m_next++;
            }
            Slot result;
            try {
                result.value.emplace(m_produce(index));
            } catch (...) {
                result.error = std::current_exception();
            }
            {
                std::lock_guard lock(m_mutex);
                Slot& slot = m_slots[static_cast<size_t>(index)];
                slot.value = std::move(result.value);
                slot.error = result.error;
                slot.done = true;
            }
            m_changed.notify_all();
        }
    }

    std::function<T(int)> m_produce;
    std::vector<Slot> m_slots;
    const int m_ahead;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_next = 0;
    int m_taken = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace tolvane
