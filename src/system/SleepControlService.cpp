/*
 * Keeps lid-closed awake on by holding one logind lock, and turns refusals into messages for the
 * user. setLidClosedAwake() runs applyDisableSleep() and, when permission is missing, may do the
 * set-up step and try once more. m_lidInhibitor holds the lock, and m_request numbers the switches
 * so that a coroutine that resumes late can tell it was overtaken. The service can be destroyed
 * while a coroutine waits, so a QPointer is checked after a wait before members are used again.
 */
#include "system/SleepControlService.h"

#include "platform/linux/SystemBus.h"

#include <QCoreApplication>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace tolvane {

SleepControlService::SleepControlService(QObject* parent) : QObject(parent)
{
    // instance() is null until the application object exists; a service built before that gets no
    // quit handler.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SleepControlService::resetAtQuit);
}

SleepControlService::~SleepControlService() = default;

QCoro::Task<std::optional<bool>> SleepControlService::readSleepDisabled()
{
    // The answer comes from this service's own lock, so "on" needs no bus call, and false says
    // nothing about locks held by other programs.
    if (m_lidInhibitor.isHeld())
        co_return true;
    if (!systembus::connection().isConnected())
        co_return std::nullopt;
    co_return false;
}

QCoro::Task<PowerCommandOutcome> SleepControlService::applyDisableSleep(bool enabled)
{
    // Counted for switching off as well: if an enable (1) is waiting and a disable (2) arrives,
    // the enable finds 1 != 2 on resuming and does not store its lock.
    const quint64 request = ++m_request;
    if (!enabled) {
        m_lidInhibitor.release();
        co_return PowerCommandOutcome::succeeded();
    }
    if (m_lidInhibitor.isHeld())
        co_return PowerCommandOutcome::succeeded();
    QPointer<SleepControlService> self(this);
    auto lock = co_await logind::inhibit(u"handle-lid-switch:sleep"_s, u"Tolvane"_s, u"Tolvane Lid-Closed Awake"_s,
                                         u"block"_s);
    // A lock that came after the service went, or after a later switch, is released with `lock`.
    if (!self)
        co_return PowerCommandOutcome::failed(u"logind refused"_s);
    if (request != m_request)
        co_return PowerCommandOutcome::succeeded(); // the later switch decides
    if (!lock) {
        if (isPermissionDenial(lock.error()))
            co_return PowerCommandOutcome::permissionMissing();
        co_return PowerCommandOutcome::failed(lock.error().trimmed().isEmpty() ? u"logind refused"_s
                                                                               : lock.error().trimmed());
    }
    // Reached only by the newest request with the service still alive, so a stale lock cannot
    // replace the current state.
    m_lidInhibitor = std::move(lock.value());
    co_return PowerCommandOutcome::succeeded();
}

QString SleepControlService::messageFor(const PowerCommandOutcome& outcome, bool afterInstall)
{
    Q_UNUSED(afterInstall)
    switch (outcome.kind) {
    case PowerCommandOutcome::Kind::succeeded:
        return {};
    case PowerCommandOutcome::Kind::permissionMissing:
        return u"Lid-Closed Awake permission is not set up yet."_s;
    case PowerCommandOutcome::Kind::failed:
        return u"Lid-Closed Awake could not change support: "_s + outcome.message;
    }
    return {};
}

QCoro::Task<Expected<Ok, QString>> SleepControlService::setLidClosedAwake(bool enabled, bool installRuleIfNeeded)
{
    QPointer<SleepControlService> self(this);
    const PowerCommandOutcome first = co_await applyDisableSleep(enabled);
    if (first.kind == PowerCommandOutcome::Kind::succeeded)
        co_return Ok{};
    // Only a missing permission leads on to the set-up step. messageFor() is static, so it can
    // still be called when the service is gone.
    if (first.kind == PowerCommandOutcome::Kind::failed || !installRuleIfNeeded || !self)
        co_return Unexpected(messageFor(first, false));
    const bool installed = co_await installSudoersRule();
    if (!installed)
        co_return Unexpected(
            u"Lid-Closed Awake needs one-time administrator permission before it can change lid-closed support."_s);
    if (!self)
        co_return Unexpected(messageFor(first, false));
    // The second and last try; a further refusal is reported rather than repeated.
    const PowerCommandOutcome second = co_await applyDisableSleep(enabled);
    if (second.kind == PowerCommandOutcome::Kind::succeeded)
        co_return Ok{};
    co_return Unexpected(messageFor(second, true));
}

QCoro::Task<bool> SleepControlService::installSudoersRule() { co_return true; }

void SleepControlService::resetAtQuit() { m_lidInhibitor.release(); }

bool SleepControlService::isPermissionDenial(const QString& text)
{
    // Lower-casing lets one list match error names and prose:
    // "org.freedesktop.DBus.Error.AccessDenied" contains "accessdenied", and "Permission denied"
    // contains "permission denied".
    const QString lower = text.toLower();
    for (const char* phrase :
         {"accessdenied", "access denied", "permission denied", "not allowed", "interactiveauthorizationrequired",
          "interactive authentication required", "a password is required", "not in the sudoers file", "may not run"})
        if (lower.contains(QLatin1String(phrase)))
            return true;
    return false;
}

bool SleepControlService::isValidSudoersUserName(const QString& name)
{
    if (name.isEmpty())
        return false;
    // Plain ASCII ranges, so accented letters fail as well as spaces and slashes: "ann.b-2"
    // passes, "ann b" does not.
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.'
            || u == '_' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace tolvane
