#pragma once

#include "download/engine/DownloadFolders.h"
#include "download/engine/DownloadModels.h"
#include "download/engine/DownloaderError.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <variant>

namespace tolvane {

// One parsed line of the downloader driver.
struct DriverEvent {
    struct Info {
        FetchedVideoInfo info;
        bool operator==(const Info&) const = default;
    };
    struct Progress {
        DownloadProgressSnapshot snapshot;
        bool operator==(const Progress&) const = default;
    };
    struct PostProcessing {
        QString name;
        bool operator==(const PostProcessing&) const = default;
    };
    struct Done {
        std::optional<QString> filePath;
        std::optional<QString> title;
        std::optional<QString> videoID;
        bool operator==(const Done&) const = default;
    };
    struct Error {
        DownloaderError error;
        QString raw;
        bool operator==(const Error&) const = default;
    };
    struct EngineStatus {
        QString version;
        QString source;
        QString sourceDetail;
        QString packagePath;
        bool operator==(const EngineStatus&) const = default;
    };

    std::variant<Info, Progress, PostProcessing, Done, Error, EngineStatus> value;

    // "done", "error" and "engine_status" end a run.
    bool isTerminal() const;
    template <typename T>
    const T* as() const
    {
        return std::get_if<T>(&value);
    }
    bool operator==(const DriverEvent&) const = default;
};

namespace driver {

// One complete output line (without its line feed) as an event; empty, malformed or unknown lines give nothing.
std::optional<DriverEvent> parseLine(QByteArrayView line);

// The event the runner delivers when the driver ended with a failure status and no terminal event.
DriverEvent endOfRunError(bool overrideExists, const QString& standardError);

// Requests. `cookies` comes from downloads::cookieArguments(preferences) at the time the request is built.
QJsonObject checkEngineRequest();
QJsonObject fetchInfoRequest(const QString& typedUrl, const QString& outputDir,
                             const downloads::CookieArguments& cookies);
struct DownloadOptions {
    QString sourceURL;
    QString outputDir;
    DownloadMode mode = DownloadMode::video;
    bool allowPlaylist = false;
    AudioOutputFormat audioFormat = AudioOutputFormat::mp3;
    VideoQuality videoQuality = VideoQuality::best;
    VideoOutputFormat videoFormat = VideoOutputFormat::mp4;
};
QJsonObject downloadRequest(const DownloadOptions& options, const downloads::CookieArguments& cookies);

} // namespace driver
} // namespace tolvane
