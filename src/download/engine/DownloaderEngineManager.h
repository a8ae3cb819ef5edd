#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

namespace tolvane {

// Engine operations without instances: the engine check, the activity log and link redaction.
class DownloaderEngineManager {
public:
    DownloaderEngineManager() = delete;

    struct EngineInfo {
        QString version;
        bool isManaged = false;
        QString sourceDetail;
        QString packagePath;
        bool operator==(const EngineInfo&) const = default;
    };

    // Asks the driver which engine it loads; absent when it could not start, reported an error or said nothing.
    static QCoro::Task<std::optional<EngineInfo>> currentEngineInfo();

    // Adds "[HH:mm:ss.SSS] message" to the newest-60-lines activity log; any thread.
    static void appendLog(const QString& message);
    static QStringList activityLog();
    static constexpr int activityLogCapacity = 60;
    static QString activityLine(const QTime& time, const QString& message);

    // Links and header secrets masked for a log line or a report (redaction::redactSecrets).
    static QString redactURLs(const QString& text);
};

} // namespace tolvane
