#pragma once

#include "platform/Expected.h"
#include "platform/linux/LogindInhibitor.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace tolvane {

// The result of one switch of lid-closed awake.
struct PowerCommandOutcome {
    enum class Kind { succeeded, permissionMissing, failed };
    Kind kind = Kind::succeeded;
    QString message; // for `failed`
    static PowerCommandOutcome succeeded() { return {Kind::succeeded, {}}; }
    static PowerCommandOutcome permissionMissing() { return {Kind::permissionMissing, {}}; }
    static PowerCommandOutcome failed(QString message) { return {Kind::failed, std::move(message)}; }
};

// Lid-closed awake: a logind "handle-lid-switch:sleep" block inhibitor held while it is on, released when
// it is turned off and when the application quits. logind lets the session's own user take it, so there is
// no administrator rule to install: the one-time set-up step succeeds at once.
class SleepControlService : public QObject {
    Q_OBJECT
public:
    explicit SleepControlService(QObject* parent = nullptr);
    ~SleepControlService() override;

    // Whether lid-closed awake is on (the inhibitor is held); nothing when logind cannot be asked.
    QCoro::Task<std::optional<bool>> readSleepDisabled();
    // Switches it; the error is the message to show.
    QCoro::Task<Expected<Ok, QString>> setLidClosedAwake(bool enabled, bool installRuleIfNeeded);
    // One switch with no set-up step; a later switch wins over one still waiting for logind.
    QCoro::Task<PowerCommandOutcome> applyDisableSleep(bool enabled);
    // The one-time set-up: nothing to install with logind.
    QCoro::Task<bool> installSudoersRule();

    bool isHeld() const { return m_lidInhibitor.isHeld(); }
    // Releases the inhibitor (also run when the application quits).
    void resetAtQuit();

    // Whether a refusal from logind (a D-Bus error name or message) means the user may not take the lock.
    static bool isPermissionDenial(const QString& text);
    // The rule's principal check, kept for user names that reach privileged scripts.
    static bool isValidSudoersUserName(const QString& name);

    static QString messageFor(const PowerCommandOutcome& outcome, bool afterInstall);

private:
    logind::InhibitorLock m_lidInhibitor;
    quint64 m_request = 0;
};

} // namespace tolvane
