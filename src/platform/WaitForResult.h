#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace tolvane {

namespace detail {
template <typename T>
QCoro::Task<> storeResult(QCoro::Task<T> task, std::optional<T>* result)
{
    result->emplace(co_await std::move(task));
}
} // namespace detail

// Runs a nested event loop until `task` has finished and returns its result. QCoro::waitFor does the same
// for results with a default value; an Expected has none. For tests and command-line probes only: the
// application awaits its tasks.
template <typename T>
T waitForResult(QCoro::Task<T> task)
{
    std::optional<T> result;
    QCoro::waitFor(detail::storeResult(std::move(task), &result));
    return std::move(*result);
}

} // namespace tolvane
