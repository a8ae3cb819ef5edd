#pragma once

// Reading what an operation wrote to the downloader's activity log.

#include "download/engine/DownloaderEngineManager.h"

#include <QStringList>

namespace tolvane::test {

// The activity log lines written after `before` was taken (the log keeps the newest 60 lines).
inline QStringList linesSince(const QStringList& before)
{
    const QStringList now = DownloaderEngineManager::activityLog();
    if (before.isEmpty())
        return now;
    const qsizetype at = now.lastIndexOf(before.last());
    return now.mid(at < 0 ? 0 : at + 1);
}

// The lines without their "[HH:mm:ss.SSS] " stamps.
inline QStringList messages(const QStringList& lines)
{
    QStringList result;
    for (const QString& line : lines)
        result << line.mid(line.indexOf(QStringLiteral("] ")) + 2);
    return result;
}

} // namespace tolvane::test
