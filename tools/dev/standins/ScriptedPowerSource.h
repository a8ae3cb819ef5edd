#pragma once

#include "platform/PowerSource.h"

namespace tolvane {

// A source whose state the caller sets (tests, simulations). The system's sources are in
// platform/linux/PowerSupply.h.
class ScriptedPowerSource final : public PowerSource {
    Q_OBJECT
public:
    using PowerSource::PowerSource;
    bool start() override { return true; }
    std::optional<PowerSnapshot> snapshot() const override { return m_snapshot; }
    QString name() const override { return QStringLiteral("scripted"); }
    void setSnapshot(const PowerSnapshot& snapshot)
    {
        m_snapshot = snapshot;
        emit changed();
    }

private:
    PowerSnapshot m_snapshot;
};

} // namespace tolvane
