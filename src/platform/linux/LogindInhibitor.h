#pragma once

#include "platform/Expected.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace tolvane::logind {

// A held systemd-logind inhibitor lock: the lock lasts while the file descriptor is open.
class InhibitorLock {
public:
    InhibitorLock() = default;
    explicit InhibitorLock(int fd) : m_fd(fd) {}
    ~InhibitorLock() { release(); }
    InhibitorLock(InhibitorLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    InhibitorLock& operator=(InhibitorLock&& other) noexcept;
    InhibitorLock(const InhibitorLock&) = delete;
    InhibitorLock& operator=(const InhibitorLock&) = delete;

    bool isHeld() const { return m_fd >= 0; }
    void release();

private:
    int m_fd = -1;
};

// org.freedesktop.login1.Manager.Inhibit(what, who, why, mode) on the system bus (systembus::connection()),
// without blocking. The error is the D-Bus error's message. A lock that arrives after its awaiter is gone
// is released at once.
QCoro::Task<Expected<InhibitorLock, QString>> inhibit(QString what, QString who, QString why, QString mode);

struct InhibitorInfo {
    QString what, who, why, mode;
};
// ListInhibitors(), for diagnostics.
QCoro::Task<Expected<QList<InhibitorInfo>, QString>> listInhibitors();

} // namespace tolvane::logind
