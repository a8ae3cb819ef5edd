/*
 * Decides whether a finished media file can be used. validateOutput() goes from cheap checks to
 * costly ones: existence and size, then an ffprobe run whose JSON becomes a MediaProbeResult,
 * then, for MP4 video, real decoding of short windows with the FFmpeg libraries in a background
 * job. The first failure ends the sequence with a kind that MediaCheckError::description() turns
 * into a sentence. Tool processes and the decoder can share one cancellation: processes are
 * attached to it and cancelled by it, while the decoder keeps asking it.
 */
#include "download/engine/MediaProcessingService.h"

#include "download/engine/DownloaderService.h"
#include "platform/JobService.h"
#include "platform/ProcessSession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSet>

#include <cmath>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {

// The codecs an MP4 may carry to pass, compared lower-cased.
const QSet<QString>& mp4VideoCodecs()
{
    static const QSet<QString> codecs{u"h264"_s};
    return codecs;
}
const QSet<QString>& mp4AudioCodecs()
{
    static const QSet<QString> codecs{u"aac"_s};
    return codecs;
}

std::shared_ptr<ProcessSession> makeSession(const QString& program, const QStringList& arguments, double timeout,
                                            const MediaProcessingService::Options& options);

// A folder given in the options wins over the runtime's own. With neither, the path is empty,
// which isExecutableFile() refuses and probe() answers with no result.
QString toolPath(const MediaProcessingService::Options& options, const QString& name)
{
    const auto folder = options.toolsDirectory ? options.toolsDirectory : MediaProcessingService::toolsDirectory();
    return folder ? QDir(*folder).filePath(name) : QString();
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

// A decimal floating-point text as a whole ("12.5"); blanks around it, "N/A" or a non-finite value give none.
std::optional<double> parseDuration(const QString& text)
{
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    bool ok = false;
    // The C locale reads "12.5" the same way whatever decimal sign the user's locale has. Text
    // such as "inf" or "nan" can parse successfully, hence the separate test for a finite value.
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Lowers the calling thread's scheduling weight (Linux keeps a nice value per thread; the decoder's own
// threads inherit it).
void lowerThisThreadsPriority()
{
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    // A nice value of 10 or more is left alone, so this call does not raise a thread's priority.
    // getpriority() also returns -1 on failure, which falls below 10 and leads to the same attempt
    // to set it. The new value stays with the thread afterwards.
    const int current = ::getpriority(PRIO_PROCESS, tid);
    if (current < 10)
        ::setpriority(PRIO_PROCESS, tid, 10);
}

// The checks answer with a reason; FFmpeg's own complaints about a broken file would only fill the
// terminal. Left alone when someone chose a level already.
void quietLibraryLog()
{
    // The log level belongs to the whole process, so it is touched once and not by each decoder.
    // AV_LOG_INFO is FFmpeg's default, so finding it is taken to mean that nobody chose a level.
    static std::once_flag once;
    std::call_once(once, [] {
        if (av_log_get_level() == AV_LOG_INFO)
            av_log_set_level(AV_LOG_FATAL);
    });
}

// One opened file with the decoder of its first video stream, stopped by a deadline, a cancellation or the
// application quitting (`job`, the token of the job it runs in).
class VideoDecoder {
public:
    VideoDecoder(const QString& path, QDeadlineTimer deadline,
                 std::shared_ptr<MediaProcessingService::Cancellation> cancellation, CancelToken job)
        : m_deadline(deadline), m_cancellation(std::move(cancellation)), m_job(std::move(job))
    {
        // Each early return below leaves m_ready false, and the destructor still runs and frees
        // what was allocated up to then. Callers only need to ask isPlayable().
        quietLibraryLog();
        m_format = avformat_alloc_context();
        if (!m_format)
            return;
        // The context is allocated by hand so that the callback is in place before the file is
        // opened; a stop can then interrupt the opening and the search for streams too. It holds
        // `this`, so the object must stay at its address, which the deleted copy operations
        // ensure.
        m_format->interrupt_callback.callback = &VideoDecoder::interrupted;
        m_format->interrupt_callback.opaque = this;
        const QByteArray name = QFile::encodeName(path);
        if (avformat_open_input(&m_format, name.constData(), nullptr, nullptr) < 0) {
            m_format = nullptr; // freed by avformat_open_input on failure
            return;
        }
        if (avformat_find_stream_info(m_format, nullptr) < 0)
            return;
        // The first video stream, as a player's video track.
        for (unsigned i = 0; i < m_format->nb_streams; ++i) {
            if (m_format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                m_streamIndex = static_cast<int>(i);
                break;
            }
        }
        if (m_streamIndex < 0)
            return;
        m_stream = m_format->streams[m_streamIndex];
        const AVCodec* codec = avcodec_find_decoder(m_stream->codecpar->codec_id);
        if (!codec)
            return;
        m_codec = avcodec_alloc_context3(codec);
        if (!m_codec || avcodec_parameters_to_context(m_codec, m_stream->codecpar) < 0)
            return;
        // Zero lets FFmpeg choose the number of threads; it has to be set before avcodec_open2(),
        // which starts them.
        m_codec->thread_count = 0;
        if (avcodec_open2(m_codec, codec, nullptr) < 0)
            return;
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        m_ready = m_packet && m_frame;
    }

    ~VideoDecoder()
    {
        // These functions all accept a null pointer, so a decoder whose constructor stopped
        // halfway is torn down in the same way as a complete one.
        sws_freeContext(m_scaler);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
    }

    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Opens, has stream information and a decoder for its first video stream.
    bool isPlayable() const { return m_ready; }

    // Decodes up to 30 frames whose time stamps fall in the window, each converted to BGRA.
    bool decodesWindow(MediaProcessingService::TimeRange window)
    {
        if (!m_ready || stopped())
            return false;
        const AVRational base = m_stream->time_base;
        const int64_t origin = m_stream->start_time != AV_NOPTS_VALUE ? m_stream->start_time : 0;
        // Seconds count from the stream's own start. With a time base of 1/90000 and a start time
        // of 90000, second 2.5 is 225000 ticks plus 90000, that is 315000.
        auto toStreamTime = [&](double seconds) {
            return origin + av_rescale_q(std::llround(seconds * 1e6), AV_TIME_BASE_Q, base);
        };
        Window state{toStreamTime(window.start), toStreamTime(window.start + window.length)};
        // The backward flag lands on a key frame at or before the window, because later frames
        // cannot be decoded without it; take() drops the frames in between. A failed seek is
        // accepted only when the window does not start after 0.
        if (av_seek_frame(m_format, m_streamIndex, state.first, AVSEEK_FLAG_BACKWARD) < 0 && window.start > 0)
            return false;
        // Clears frames and references left from an earlier window. It also ends the drained state
        // that the null packet below causes; without it the decoder would refuse new packets.
        avcodec_flush_buffers(m_codec);

        while (!state.ended && state.frames < MediaProcessingService::maxFramesPerWindow) {
            if (stopped())
                return false;
            // Take what the decoder has ready, then feed it the next packet of the stream.
            const int received = avcodec_receive_frame(m_codec, m_frame);
            // One packet can yield several frames, so the loop asks again before it reads more.
            // The frame is released before the result is looked at, so no path keeps its buffers.
            if (received == 0) {
                const bool taken = take(state);
                av_frame_unref(m_frame);
                if (!taken)
                    return false;
                continue;
            }
            // Comes once the drained decoder has handed out its last frame. A window that reaches
            // past the end of the file is then judged by the frames it got.
            if (received == AVERROR_EOF)
                break;
            // EAGAIN only means that the decoder needs more input; other errors fail the window.
            if (received != AVERROR(EAGAIN))
                return false;
            const int read = av_read_frame(m_format, m_packet);
            if (read == AVERROR_EOF) {
                if (avcodec_send_packet(m_codec, nullptr) < 0)
                    return false; // the decoder is drained from here on
                continue;
            }
            if (read < 0)
                return false;
            // Packets of other streams, such as audio, are read and dropped. The packet is
            // released before `sent` is tested, so the failing return does not keep its data.
            const int sent = m_packet->stream_index == m_streamIndex ? avcodec_send_packet(m_codec, m_packet) : 0;
            av_packet_unref(m_packet);
            if (sent < 0)
                return false;
        }
        if (stopped())
            return false;
        // No frame at all fails, and a single frame passes. From two frames on, time has to move
        // at least once: stamps 0, 0, 512 pass, while 0, 0, 0 fail.
        return state.frames == 1 || (state.frames >= 2 && state.advanced);
    }

private:
    // Progress of one decodesWindow() call. Both borders are in the stream's time base, including
    // its start time, so they compare directly with frame time stamps.
    struct Window {
        int64_t first = 0; // stream time of the window's start
        int64_t end = 0; // and of its end (excluded)
        int frames = 0;
        bool advanced = false; // a frame's time stamp was later than the one before
        bool ended = false; // a frame at or after the end came out
        // Stays as it is when a frame has no time stamp, so the next stamped frame is compared
        // with the last known one.
        std::optional<int64_t> previous;
    };

    // Counts the decoded frame when it lies in the window; false when it cannot be converted.
    bool take(Window& state)
    {
        // FFmpeg's best guess at the presentation time. It can be missing, and such a frame counts
        // as lying in the window.
        const int64_t pts = m_frame->best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE && pts < state.first)
            return true; // the lead-in from the key frame before the window
        if (pts != AV_NOPTS_VALUE && pts >= state.end) {
            // A frame past the end is no failure: it is not counted and only tells the loop to
            // stop.
            state.ended = true;
            return true;
        }
        // Only frames inside the window are converted, so a long lead-in costs decoding but no
        // scaling.
        if (!toBgra())
            return false;
        if (state.frames > 0 && state.previous && pts != AV_NOPTS_VALUE && pts > *state.previous)
            state.advanced = true;
        if (pts != AV_NOPTS_VALUE)
            state.previous = pts;
        ++state.frames;
        return true;
    }

    // A nonzero result makes FFmpeg give up the blocking operation it is in, so a stop also takes
    // effect during a long read and not only between the steps of the loop.
    static int interrupted(void* opaque) { return static_cast<VideoDecoder*>(opaque)->stopped() ? 1 : 0; }

    bool stopped() const
    {
        // The cancellation is optional, so it is tested for null; the deadline and the job token
        // are always present.
        return m_deadline.hasExpired() || (m_cancellation && m_cancellation->isCancelled()) || m_job.isCancelled();
    }

    // The frame as 32-bit BGRA pixels, as a player's video output would take it.
    bool toBgra()
    {
        const int width = m_frame->width;
        const int height = m_frame->height;
        if (width <= 0 || height <= 0)
            return false;
        // Gives back the same scaler while size and format stay the same, and frees and replaces
        // it when a frame changes them. The old pointer may be gone after the call, so the result
        // has to go into m_scaler. Source and target sizes are equal, so only the pixel format is
        // converted.
        m_scaler = sws_getCachedContext(m_scaler, width, height, static_cast<AVPixelFormat>(m_frame->format), width,
                                        height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
        if (!m_scaler)
            return false;
        // Four bytes for each pixel, without padding: 1920x1080 has a stride of 7680 and needs
        // 8294400 bytes. The buffer is kept from frame to frame and its contents are not read;
        // only the success of the conversion counts.
        const int stride = width * 4;
        m_pixels.resize(static_cast<qsizetype>(stride) * height);
        uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(m_pixels.data()), nullptr, nullptr, nullptr};
        const int strides[4] = {stride, 0, 0, 0};
        // sws_scale() returns the number of lines it wrote, so anything but the full height is a
        // failure.
        return sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, height, planes, strides) == height;
    }

    QDeadlineTimer m_deadline;
    std::shared_ptr<MediaProcessingService::Cancellation> m_cancellation;
    CancelToken m_job;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVStream* m_stream = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwsContext* m_scaler = nullptr;
    QByteArray m_pixels;
    int m_streamIndex = -1;
    bool m_ready = false;
};

bool decodeAll(const QString& path, const QList<MediaProcessingService::TimeRange>& windows,
               const MediaProcessingService::Options& options, const CancelToken& job = {})
{
    // One deadline, started before the file is opened, covers the opening and all windows
    // together; a slow first window leaves less time for the second.
    const auto deadline = QDeadlineTimer(static_cast<qint64>(options.decodeTimeoutSeconds * 1000));
    VideoDecoder decoder(path, deadline, options.cancellation, job);
    if (!decoder.isPlayable())
        return false;
    for (const auto& window : windows)
        if (!decoder.decodesWindow(window))
            return false;
    return true;
}

std::shared_ptr<ProcessSession> makeSession(const QString& program, const QStringList& arguments, double timeout,
                                            const MediaProcessingService::Options& options)
{
    auto session = ProcessSession::create(program, arguments, std::nullopt, timeout);
    // If the cancellation has already happened, attach() cancels the session at once, before the
    // caller gets to start it.
    if (options.cancellation)
        options.cancellation->attach(session);
    return session;
}

} // namespace

void MediaCheckCancellation::cancel()
{
    // The flag is set before the lock is taken, and attach() reads it under that lock. A session
    // is therefore either in the list before the swap, or its attach() sees the flag and cancels
    // it; none slips through in between.
    m_cancelled = true;
    std::vector<std::weak_ptr<ProcessSession>> sessions;
    {
        const std::lock_guard lock(m_mutex);
        sessions.swap(m_sessions);
    }
    // Works on the swapped-out list without the lock, so a session whose cancelling leads back to
    // this object does not block on the mutex. The list holds weak pointers, so sessions that are
    // already gone are skipped.
    for (const auto& weak : sessions)
        if (const auto session = weak.lock())
            session->cancel();
}

void MediaCheckCancellation::attach(const std::shared_ptr<ProcessSession>& session)
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_cancelled) {
            m_sessions.push_back(session);
            return;
        }
    }
    session->cancel();
}

std::optional<QString> MediaProcessingService::toolsDirectory()
{
    const auto runtime = DownloaderService::architectureRuntimeURL();
    if (!runtime)
        return std::nullopt;
    return QDir(*runtime).filePath(u"bin"_s);
}

QCoro::Task<bool> MediaProcessingService::toolsAvailable(Options options)
{
    const QString ffmpeg = toolPath(options, u"ffmpeg"_s);
    const QString ffprobe = toolPath(options, u"ffprobe"_s);
    if (!isExecutableFile(ffmpeg) || !isExecutableFile(ffprobe))
        co_return false;
    // Both start now and run side by side; the awaits only collect their ends.
    auto first = makeSession(ffmpeg, {u"-version"_s}, options.versionTimeoutSeconds, options);
    auto second = makeSession(ffprobe, {u"-version"_s}, options.versionTimeoutSeconds, options);
    first->start();
    second->start();
    const SystemProcessResult ffmpegResult = co_await first->run();
    const SystemProcessResult ffprobeResult = co_await second->run();
    // Both results are awaited before either is judged, so a failing ffmpeg does not leave the
    // ffprobe run uncollected.
    co_return ffmpegResult.succeeded() && ffprobeResult.succeeded();
}

// The path and the options are copies, because the coroutine still uses them after its wait, when
// the caller's own may be gone.
QCoro::Task<std::optional<MediaProcessingService::MediaProbeResult>> MediaProcessingService::probe(QString path,
                                                                                                   Options options)
{
    const QString ffprobe = toolPath(options, u"ffprobe"_s);
    if (ffprobe.isEmpty())
        co_return std::nullopt;
    auto session = makeSession(
        ffprobe, {u"-v"_s, u"error"_s, u"-print_format"_s, u"json"_s, u"-show_format"_s, u"-show_streams"_s, path},
        options.probeTimeoutSeconds, options);
    const SystemProcessResult result = co_await session->run();
    if (!result.succeeded())
        co_return std::nullopt;
    auto parsed = parseProbeOutput(result.standardOutput.toUtf8());
    // The size is read from the file system; parseProbeOutput() sees only the JSON and does not
    // fill it in.
    if (parsed)
        parsed->fileSizeBytes = fileSize(path);
    co_return parsed;
}

// Gives none only when the text is not a JSON object with a "format" object in it. Other missing
// or wrongly typed fields leave just their own value unset, and validateOutput() decides what that
// means.
std::optional<MediaProcessingService::MediaProbeResult> MediaProcessingService::parseProbeOutput(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject top = document.object();
    const QJsonValue formatValue = top.value(u"format"_s);
    if (!formatValue.isObject())
        return std::nullopt;
    const QJsonObject format = formatValue.toObject();

    // The stream list counts only as a whole list of objects.
    QList<QJsonObject> streams;
    const QJsonValue streamsValue = top.value(u"streams"_s);
    if (streamsValue.isArray()) {
        for (const QJsonValue& stream : streamsValue.toArray()) {
            if (!stream.isObject()) {
                streams.clear();
                break;
            }
            streams.append(stream.toObject());
        }
    }

    MediaProbeResult result;
    const QJsonValue duration = format.value(u"duration"_s);
    if (duration.isString())
        result.durationSeconds = parseDuration(duration.toString());
    const QJsonValue formatName = format.value(u"format_name"_s);
    if (formatName.isString())
        result.formatName = formatName.toString();

    // A stream without a readable codec name still counts as present, only with no codec.
    auto codecOf = [](const QJsonObject& stream) -> std::optional<QString> {
        const QJsonValue name = stream.value(u"codec_name"_s);
        return name.isString() ? std::optional(name.toString()) : std::nullopt;
    };
    for (const QJsonObject& stream : streams) {
        if (isMainVideoStream(stream)) {
            result.hasVideoStream = true;
            result.videoCodec = codecOf(stream);
            break;
        }
    }
    // The first audio stream decides, even if later ones use another codec.
    for (const QJsonObject& stream : streams) {
        if (stream.value(u"codec_type"_s) == QJsonValue(u"audio"_s)) {
            result.hasAudioStream = true;
            result.audioCodec = codecOf(stream);
            break;
        }
    }
    return result;
}

// A cover picture is a video stream too, marked with "attached_pic" 1; without this test a song
// with a cover would seem to have video. Only a nonzero whole number marks a cover: 0, 0.5, "1" as
// text or a missing entry all leave the stream a real video.
bool MediaProcessingService::isMainVideoStream(const QJsonObject& stream)
{
    if (stream.value(u"codec_type"_s) != QJsonValue(u"video"_s))
        return false;
    const QJsonValue disposition = stream.value(u"disposition"_s);
    if (!disposition.isObject())
        return true;
    const QJsonValue picture = disposition.toObject().value(u"attached_pic"_s);
    // Only a whole number counts; JSON numbers arrive as doubles.
    if (!picture.isDouble() || picture.toDouble() != std::trunc(picture.toDouble()))
        return true;
    return picture.toDouble() == 0;
}

std::optional<qint64> MediaProcessingService::fileSize(const QString& path)
{
    // lstat() does not follow a symbolic link, so for a link this is the size of the link itself
    // and not of the file it names.
    struct stat info {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return static_cast<qint64>(info.st_size);
}

// The first second, and for files longer than 2 seconds another second a quarter of the way in,
// but no later than second 10. A 1.5 second file gets one window of 1 second; 8 seconds gives
// windows at 0 and 2; 100 seconds gives windows at 0 and 10.
QList<MediaProcessingService::TimeRange> MediaProcessingService::decodeWindows(double durationSeconds)
{
    const double d = durationSeconds;
    QList<TimeRange> windows{{0, std::min(d, 1.0)}};
    if (d > 2) {
        const double start = std::min(10.0, 0.25 * d);
        windows.append({start, std::min(d - start, 1.0)});
    }
    return windows;
}

// Decodes on the calling thread and returns only when that is over. There is no job token here, so
// only the deadline and the cancellation in the options can end it early.
bool MediaProcessingService::decodesTimeRange(const QString& path, TimeRange window, Options options)
{
    return decodeAll(path, {window}, options);
}

// `jobs` is held by reference across the wait and has to outlive the task.
QCoro::Task<bool> MediaProcessingService::decodesContinuously(JobService& jobs, QString path, double durationSeconds,
                                                              Options options)
{
    const auto windows = decodeWindows(durationSeconds);
    // The lambda has its own copies, so the background work uses nothing that belongs to the
    // coroutine. The priority is lowered before the decoder is created, since its threads take
    // over the value of the thread that starts them.
    auto work = [path, windows, options](const CancelToken& token) {
        lowerThisThreadsPriority();
        return decodeAll(path, windows, options, token);
    };
    // Nothing comes back when the application quits: like a cancelled check, that one fails.
    auto job = jobs.run(&jobs, work, CancelToken::make(), JobService::Lane::background);
    const std::optional<bool> decodes = co_await job;
    co_return decodes.value_or(false);
}

QCoro::Task<Expected<Ok, MediaCheckError>> MediaProcessingService::validateOutput(JobService& jobs, QString path,
                                                                                  DownloadMode mode, Options options)
{
    using K = MediaCheckError::Kind;
    auto failed = [](K kind, QString detail = {}) { return Unexpected(MediaCheckError{kind, std::move(detail)}); };
    // exists() follows symbolic links, so a link to nothing ends here as `missing`.
    if (!QFileInfo::exists(path))
        co_return failed(K::missing);
    const auto size = fileSize(path);
    if (!size || *size <= 0)
        co_return failed(K::empty);
    const auto probed = co_await probe(path, options);
    if (!probed)
        co_return failed(K::probeFailed);
    // The decode step below dereferences the duration without a test and relies on this check.
    if (!probed->durationSeconds || *probed->durationSeconds <= 0)
        co_return failed(K::noDuration);
    // Audio mode ends here: an audio stream is enough, and container and codec are not looked at.
    if (mode == DownloadMode::audio) {
        if (probed->hasAudioStream)
            co_return Ok{};
        co_return failed(K::noAudio);
    }
    if (!probed->hasVideoStream)
        co_return failed(K::noVideo);
    // Files with another suffix pass with a duration and a video stream alone. The suffix is
    // compared in lower case, so ".MP4" gets the strict checks too.
    if (QFileInfo(path).suffix().toLower() != "mp4"_L1)
        co_return Ok{};
    const QString formatName = probed->formatName.value_or(QString());
    // ffprobe reports the whole container family in one string, "mov,mp4,m4a,3gp,3g2,mj2", so the
    // name is searched for and not compared as a whole.
    if (!formatName.contains("mp4"_L1))
        co_return failed(K::notMp4Container, formatName);
    // A missing codec name fails like a wrong one and leaves the detail empty.
    if (!probed->videoCodec || !mp4VideoCodecs().contains(probed->videoCodec->toLower()))
        co_return failed(K::unplayableVideoCodec, probed->videoCodec.value_or(QString()));
    // A video without sound passes; the audio codec matters only when there is an audio stream.
    if (probed->hasAudioStream && (!probed->audioCodec || !mp4AudioCodecs().contains(probed->audioCodec->toLower())))
        co_return failed(K::unplayableAudioCodec, probed->audioCodec.value_or(QString()));
    // Comes last as the costliest step. It can catch a file whose headers look right but whose
    // frames do not decode.
    const bool decodes = co_await decodesContinuously(jobs, path, *probed->durationSeconds, options);
    if (!decodes)
        co_return failed(K::decodeFailed);
    co_return Ok{};
}

QString MediaCheckError::description() const
{
    using M = MediaProcessingService;
    // An empty detail stands for a codec name that was not reported; as none it lets the sentence
    // say "unknown".
    const auto codec = detail.isEmpty() ? std::nullopt : std::optional(detail);
    switch (kind) {
    case Kind::missing:
        return M::reasonMissing();
    case Kind::empty:
        return M::reasonEmpty();
    case Kind::probeFailed:
        return M::reasonProbeFailed();
    case Kind::noDuration:
        return M::reasonNoDuration();
    case Kind::noAudio:
        return M::reasonNoAudio();
    case Kind::noVideo:
        return M::reasonNoVideo();
    case Kind::notMp4Container:
        return M::reasonNotMp4Container(detail);
    case Kind::unplayableVideoCodec:
        return M::reasonUnplayableVideoCodec(codec);
    case Kind::unplayableAudioCodec:
        return M::reasonUnplayableAudioCodec(codec);
    case Kind::decodeFailed:
        return M::reasonDecodeFailed();
    }
    // Reached only for a value outside the enumeration, since each named kind returns above.
    return M::reasonMissing();
}

QString MediaProcessingService::reasonMissing() { return u"output file does not exist"_s; }
QString MediaProcessingService::reasonEmpty() { return u"output file is empty"_s; }
QString MediaProcessingService::reasonProbeFailed() { return u"could not read output file (ffprobe failed)"_s; }
QString MediaProcessingService::reasonNoDuration() { return u"output file has zero or unknown duration"_s; }
QString MediaProcessingService::reasonNoAudio() { return u"output file has no audio stream"_s; }
QString MediaProcessingService::reasonNoVideo() { return u"output file has no video stream"_s; }

QString MediaProcessingService::reasonNotMp4Container(const QString& formatName)
{
    // A Matroska file named ".mp4" ends in "(format=matroska,webm)"; when ffprobe gave no name,
    // nothing follows the "=".
    return u"file has .mp4 extension but is not actually an MP4 container (format="_s + formatName + u")"_s;
}

QString MediaProcessingService::reasonUnplayableVideoCodec(const std::optional<QString>& codec)
{
    // With "vp9" this reads "MP4 output has a vp9 video stream, …".
    return u"MP4 output has a "_s + codec.value_or(u"unknown"_s) + u" video stream, which common players cannot play"_s;
}

QString MediaProcessingService::reasonUnplayableAudioCodec(const std::optional<QString>& codec)
{
    return u"MP4 output has a "_s + codec.value_or(u"unknown"_s) + u" audio stream, which common players cannot play"_s;
}

// Also the answer when the check was cancelled or ran out of time, because decodeAll() returns the
// same false for those as for a broken file.
QString MediaProcessingService::reasonDecodeFailed()
{
    return u"MP4 output did not decode continuously via FFmpeg -- the decoder common players themselves would use to "
           u"play it"_s;
}

} // namespace tolvane
