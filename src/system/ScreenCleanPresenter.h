#pragma once

#include <QString>

#include <functional>

namespace tolvane {

// What the desktop controls need of screen-clean mode: black windows over every screen that take the keys
// until the user holds Esc (then `onDismiss` runs) or stop() is called. The application hands in the
// windowed implementation; tests hand in a stand-in.
class ScreenCleanPresenter {
public:
    virtual ~ScreenCleanPresenter() = default;
    // True once the mode runs (or already ran: then only the action is replaced); false without a screen.
    virtual bool start(std::function<void()> onDismiss, const QString& warning = {}) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

// Screen-clean mode without windows, for probes and tests: start() succeeds, dismiss() acts as a held Esc.
class HeadlessScreenClean final : public ScreenCleanPresenter {
public:
    bool start(std::function<void()> onDismiss, const QString& = {}) override
    {
        m_onDismiss = std::move(onDismiss);
        m_running = true;
        return true;
    }
    void stop() override
    {
        m_running = false;
        m_onDismiss = nullptr;
    }
    bool isRunning() const override { return m_running; }
    void dismiss()
    {
        auto action = std::move(m_onDismiss);
        stop();
        if (action)
            action();
    }

private:
    std::function<void()> m_onDismiss;
    bool m_running = false;
};

} // namespace tolvane
