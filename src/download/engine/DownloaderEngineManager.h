#pragma once

#include "download/engine/EngineUpdate.h"
#include "platform/Expected.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

namespace tolvane {

class JobService;

// Engine operations without instances: the engine check, the update to the approved release, the reset to
// Debian's engine, the debug report, the activity log and link redaction.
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

    // Installs the approved release into the engine override folder and returns the version the driver then
    // reports; only a driver that loads the new copy counts as success. Each failure logs one
    // "update: FAILED — " line. Debian's own yt-dlp is never touched. Hashing, installing and tidying the files
    // run as jobs of `jobs`.
    static QCoro::Task<Expected<QString, EngineUpdateError>> updateToApprovedEngine(JobService& jobs);
    static QCoro::Task<Expected<QString, EngineUpdateError>> updateToApprovedEngine(JobService& jobs,
                                                                                    EngineUpdateConfig config);

    // Deletes <root>/EngineOverride with everything in it (a symbolic link there is removed, never followed),
    // as a job of `jobs`, so the driver loads Debian's engine again. Succeeds when nothing is left; fails when
    // the application quits meanwhile.
    static QCoro::Task<Expected<Ok, QString>> removeEngineOverride(JobService& jobs);

    // The plain-text report of engine, tools, last failure and recent activity; runs one engine check first.
    static QCoro::Task<QString> debugReport(QString urlInput, std::optional<QString> lastErrorCategory,
                                            std::optional<QString> lastErrorDomain);

    // What the report is made of; `debugReportText` is the pure part, for tests.
    struct DebugReportInputs {
        QString urlInput;
        std::optional<QString> lastErrorCategory;
        std::optional<QString> lastErrorDomain;
        std::optional<EngineInfo> info;
        std::optional<QString> ffmpegPath;
        bool ffmpegPresent = false;
        std::optional<QString> lastCommandAction;
        int lastCommandExitCode = 0;
        QString lastStderrExcerpt;
        QStringList activity;
        QString homePath;
        QString shortVersion;
        QString buildNumber;
        QString osName;
    };
    static QString debugReportText(const DebugReportInputs& inputs);

    // Adds "[HH:mm:ss.SSS] message" to the newest-60-lines activity log; any thread.
    static void appendLog(const QString& message);
    static QStringList activityLog();
    static constexpr int activityLogCapacity = 60;
    static QString activityLine(const QTime& time, const QString& message);

    // Links and header secrets masked for a log line or a report (redaction::redactSecrets).
    static QString redactURLs(const QString& text);
};

} // namespace tolvane
