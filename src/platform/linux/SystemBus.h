#pragma once

#include <QDBusConnection>
#include <QString>

namespace tolvane::systembus {

// The system bus the Linux clients (logind, UDisks2) talk to. Tests point it at a private bus.
QDBusConnection connection();
// An empty address means the real system bus.
void setAddress(const QString& address);
QString address();

} // namespace tolvane::systembus
