#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <qcoro/qcorotask.h>

namespace tolvane::systembus {

// The system bus the Linux clients (logind, UDisks2) talk to. Tests point it at a private bus.
QDBusConnection connection();
// An empty address means the real system bus.
void setAddress(const QString& address);
QString address();

// Sends a method call on connection() without blocking and awaits the answer: the reply, or an error
// message (also when the bus cannot be reached or the call times out).
QCoro::Task<QDBusMessage> call(QDBusMessage message, int timeoutMs);

} // namespace tolvane::systembus
