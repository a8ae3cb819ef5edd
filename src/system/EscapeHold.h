#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

namespace tolvane {

// Holding Esc to leave a mode that takes the keyboard (screen clean, keyboard lock): a hold starts when Esc
// goes down, ends when it comes up, and is complete once it has lasted the whole duration. Time comes from
// a monotonic clock in milliseconds that tests replace; the owner decides how often to look.
class EscapeHold {
public:
    using Clock = std::function<qint64()>;
    static constexpr qint64 durationMs = 3000;

    // The monotonic clock when `clock` is empty.
    explicit EscapeHold(Clock clock = {});
    void setClock(Clock clock);

    // Starts a hold. False while one runs: the key repeats of a held Esc never restart it.
    bool begin();
    void cancel();
    bool isHolding() const { return m_start.has_value(); }

    // How far the hold has come, 0…1 and always finite; 0 without a hold (also when the clock went back).
    double progress() const;
    bool completed() const { return isHolding() && remainingMs() == 0; }
    // Milliseconds still to hold; the whole duration without a hold.
    qint64 remainingMs() const;

private:
    qint64 heldMs() const;

    Clock m_clock;
    std::optional<qint64> m_start;
};

} // namespace tolvane
