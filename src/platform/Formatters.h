#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QtGlobal>

namespace tolvane::format {

// The one byte-count rule of the application: decimal units as a file-size formatter shows them.
// 0 → "Zero KB", 1 → "1 byte", 999 → "999 bytes", 250000 → "250 KB", 1000000 → "1 MB",
// 104857600 → "104.9 MB", 1500000000 → "1.5 GB". KB without decimals, MB one, GB and up two;
// trailing zeros dropped.
QString byteCount(qint64 bytes);

// A moment as history lists show it: the medium date (abbreviated month, no weekday) and the short time of
// `locale` (the user's by default), in local time: "Dec 16, 2026, 11:07 AM" in American English.
QString mediumDateShortTime(const QDateTime& moment, const QLocale& locale = QLocale::system());

} // namespace tolvane::format
