#pragma once

#include "download/engine/DownloadModels.h"
#include "platform/Expected.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace tolvane {

class JobService;
class ProcessSession;

// Stops a check from another place (the queue removing its entry): a running ffprobe or ffmpeg is
// cancelled, the decode worker stops at its next packet. A cancelled check fails.
class MediaCheckCancellation {
public:
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

    // A session started for this check; cancelled at once when the check is cancelled already.
    void attach(const std::shared_ptr<ProcessSession>& session);

private:
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::vector<std::weak_ptr<ProcessSession>> m_sessions;
};

struct MediaCheckOptions {
    // The folder holding "ffmpeg" and "ffprobe"; none: toolsDirectory().
    std::optional<QString> toolsDirectory;
    // A hung tool or decode is a failed run, not a check that never ends.
    double versionTimeoutSeconds = 20;
    double probeTimeoutSeconds = 120;
    double decodeTimeoutSeconds = 120;
    std::shared_ptr<MediaCheckCancellation> cancellation;
};

// Why a finished file failed the media checks, in the order they run.
struct MediaCheckError {
    enum class Kind {
        missing,
        empty,
        probeFailed,
        noDuration,
        noAudio,
        noVideo,
        notMp4Container, // detail: the container's format name
        unplayableVideoCodec, // detail: the codec, empty when ffprobe named none
        unplayableAudioCodec, // detail: likewise
        decodeFailed,
    };
    Kind kind = Kind::missing;
    QString detail;

    // The reason the entry's report and the activity log give (MediaProcessingService's reason texts).
    QString description() const;
    bool operator==(const MediaCheckError&) const = default;
};

// The checks of finished downloads and of the media tools. Stateless: ffprobe and ffmpeg from the runtime's
// tools folder run through ProcessSession with time-outs; the decode check of an MP4 reads a few frames with
// libavformat/libavcodec/libswscale as a job of the `jobs` it is handed, on the service's low-priority lane
// (`JobService::Lane::background`). Nothing here throws or logs: a check answers with an error, a Boolean or
// nothing.
class MediaProcessingService {
public:
    MediaProcessingService() = delete;

    struct MediaProbeResult {
        std::optional<double> durationSeconds;
        std::optional<QString> formatName;
        std::optional<qint64> fileSizeBytes;
        bool hasVideoStream = false;
        bool hasAudioStream = false;
        std::optional<QString> videoCodec;
        std::optional<QString> audioCodec;
        bool operator==(const MediaProbeResult& other) const = default;
    };

    using Cancellation = MediaCheckCancellation;
    using Options = MediaCheckOptions;

    // One decode window, in seconds.
    struct TimeRange {
        double start = 0;
        double length = 0;
        bool operator==(const TimeRange& other) const = default;
    };

    // <architecture runtime>/bin; none when there is no runtime folder.
    static std::optional<QString> toolsDirectory();

    // Both programs are executable files in the tools folder and answer "-version" (run side by side).
    static QCoro::Task<bool> toolsAvailable(Options options = {});
    // ffprobe's format and stream headers of a file; none when the run or its JSON fails.
    static QCoro::Task<std::optional<MediaProbeResult>> probe(QString path, Options options = {});
    // Ok when the file passes; otherwise the first failing check.
    static QCoro::Task<Expected<Ok, MediaCheckError>> validateOutput(JobService& jobs, QString path, DownloadMode mode,
                                                                     Options options = {});
    // The decode check of a file of `durationSeconds`, over decodeWindows(), as a job of `jobs` on a low-priority
    // worker; false when the application quits meanwhile, as for a cancelled check.
    static QCoro::Task<bool> decodesContinuously(JobService& jobs, QString path, double durationSeconds,
                                                 Options options = {});
    // Blocking: decodes at most 30 frames of the first video stream in `window` (BGRA); true for one frame,
    // or for two or more whose time stamps advanced at least once.
    static bool decodesTimeRange(const QString& path, TimeRange window, Options options = {});

    // 0 s to min(d, 1 s); when d > 2 s also from min(10 s, d/4) for min(d − start, 1 s).
    static QList<TimeRange> decodeWindows(double durationSeconds);
    // The size of the entry at the path (not following a final symlink); none when it cannot be read.
    static std::optional<qint64> fileSize(const QString& path);
    // A "video" stream that is not an attached picture (disposition.attached_pic an integer other than 0).
    static bool isMainVideoStream(const QJsonObject& stream);
    // ffprobe's JSON output read into a result (file size left absent); none when it is not the expected form.
    static std::optional<MediaProbeResult> parseProbeOutput(const QByteArray& json);

    // The reasons of the failed checks (MediaCheckError::description).
    static QString reasonMissing();
    static QString reasonEmpty();
    static QString reasonProbeFailed();
    static QString reasonNoDuration();
    static QString reasonNoAudio();
    static QString reasonNoVideo();
    static QString reasonNotMp4Container(const QString& formatName);
    static QString reasonUnplayableVideoCodec(const std::optional<QString>& codec);
    static QString reasonUnplayableAudioCodec(const std::optional<QString>& codec);
    static QString reasonDecodeFailed();

    static constexpr int maxFramesPerWindow = 30;
};

} // namespace tolvane
