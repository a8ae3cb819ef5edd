#pragma once

#include <atomic>
#include <memory>

namespace tolvane {

// A cooperative stop request shared between the caller and an operation running on another thread.
// A default-made token is never cancelled.
class CancelToken {
public:
    CancelToken() = default;
    static CancelToken make()
    {
        CancelToken t;
        t.m_flag = std::make_shared<std::atomic_bool>(false);
        return t;
    }
    void cancel() const
    {
        if (m_flag)
            m_flag->store(true);
    }
    bool isCancelled() const { return m_flag && m_flag->load(); }

private:
    std::shared_ptr<std::atomic_bool> m_flag;
};

} // namespace tolvane
