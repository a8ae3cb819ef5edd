/*
 * Turns an audio file into 16-bit PCM through FFmpeg, or measures its length. Both entry points
 * open an AudioInput, which must succeed before its decode loop or accessors are used. The loop
 * feeds packets to the codec and hands each decoded frame to a callback, whose return value
 * decides whether to go on. The full decode resamples every frame into one growing byte array,
 * while the probe stops at the first frame with samples and then looks for a declared duration.
 */
#include "reactions/AudioDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
void quietLogs()
{
    // The initializer of a function-local static runs once, even with several threads, so later
    // calls cost nothing. The level is global to FFmpeg in this process.
    static const bool done = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)done;
}

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// FFmpeg's free functions take the address of the pointer so they can null it; here that clears
// only the deleter's own copy, which is enough because unique_ptr drops its pointer itself.
struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct SwrFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

// One opened audio stream with its decoder.
class AudioInput {
public:
    Expected<Ok, QString> open(const QString& path)
    {
        quietLogs();
        AVFormatContext* raw = nullptr;
        const QByteArray local = QFile::encodeName(path);
        int rc = avformat_open_input(&raw, local.constData(), nullptr, nullptr);
        if (rc < 0)
            return Unexpected(u"cannot open: "_s + avError(rc));
        // Ownership starts only here: when avformat_open_input fails it frees the context itself
        // and leaves `raw` null.
        m_format.reset(raw);
        if ((rc = avformat_find_stream_info(raw, nullptr)) < 0)
            return Unexpected(u"no stream information: "_s + avError(rc));
        const AVCodec* codec = nullptr;
        m_stream = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (m_stream < 0 || !codec)
            return Unexpected(u"no audio stream"_s);
        m_codec.reset(avcodec_alloc_context3(codec));
        if (!m_codec)
            return Unexpected(u"out of memory"_s);
        if ((rc = avcodec_parameters_to_context(m_codec.get(), raw->streams[m_stream]->codecpar)) < 0)
            return Unexpected(u"bad codec parameters: "_s + avError(rc));
        if ((rc = avcodec_open2(m_codec.get(), codec, nullptr)) < 0)
            return Unexpected(u"cannot open decoder: "_s + avError(rc));
        // Later code builds the resampler from these values and multiplies and divides by them, so
        // a stream without them is refused here.
        if (m_codec->sample_rate <= 0 || m_codec->ch_layout.nb_channels <= 0)
            return Unexpected(u"no sample rate or channels"_s);
        return Ok{};
    }

    // Calls `onFrame` for every decoded frame until it returns false or the input ends.
    Expected<Ok, QString> decode(const std::function<bool(const AVFrame*)>& onFrame)
    {
        std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
        std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
        if (!packet || !frame)
            return Unexpected(u"out of memory"_s);
        bool flushing = false;
        // Each round sends at most one packet and then takes out every frame it yields, since one
        // packet may give none, one or several. Emptying the decoder each time leaves it room for
        // the next packet.
        while (true) {
            if (!flushing) {
                const int rc = av_read_frame(m_format.get(), packet.get());
                if (rc < 0) {
                    flushing = true;
                    // A null packet switches the decoder to draining: it gives out the frames it
                    // still holds and then reports AVERROR_EOF, which ends the loop below. Any
                    // read error leads here, not just the end of the file.
                    avcodec_send_packet(m_codec.get(), nullptr);
                } else {
                    if (packet->stream_index == m_stream) {
                        const int sent = avcodec_send_packet(m_codec.get(), packet.get());
                        // A packet rejected as invalid data is skipped, so one damaged spot does
                        // not end the decoding.
                        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                            av_packet_unref(packet.get());
                            return Unexpected(u"decoding failed: "_s + avError(sent));
                        }
                    }
                    // The packet is reused for the next read, so its data must be released each
                    // round, including for packets of other streams.
                    av_packet_unref(packet.get());
                }
            }
            while (true) {
                const int rc = avcodec_receive_frame(m_codec.get(), frame.get());
                if (rc == AVERROR(EAGAIN))
                    break;
                if (rc == AVERROR_EOF)
                    return Ok{};
                if (rc < 0)
                    return Unexpected(u"decoding failed: "_s + avError(rc));
                // The frame is only lent to the callback: its data is released right after, so
                // whatever is needed must be copied during the call.
                const bool more = onFrame(frame.get());
                av_frame_unref(frame.get());
                if (!more)
                    return Ok{};
            }
        }
    }

    AVFormatContext* format() const { return m_format.get(); }
    AVCodecContext* codec() const { return m_codec.get(); }
    // Valid only after open() has succeeded; before that there is no format and the index is -1.
    AVStream* stream() const { return m_format->streams[m_stream]; }

private:
    std::unique_ptr<AVFormatContext, FormatCloser> m_format;
    std::unique_ptr<AVCodecContext, CodecFreer> m_codec;
    int m_stream = -1;
};

// The container's duration counts in AV_TIME_BASE units (microseconds), so 2500000 gives 2.5 s. A
// stream counts in its own time base: 110250 ticks of 1/44100 s are also 2.5 s. Unknown and
// non-positive values count as undeclared.
std::optional<double> declaredDuration(const AudioInput& input)
{
    if (input.format()->duration != AV_NOPTS_VALUE && input.format()->duration > 0)
        return double(input.format()->duration) / AV_TIME_BASE;
    const AVStream* stream = input.stream();
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return double(stream->duration) * av_q2d(stream->time_base);
    return std::nullopt;
}
} // namespace

Expected<PcmAudio, QString> decodeAudioFile(const QString& path, double maxSeconds)
{
    AudioInput input;
    if (auto opened = input.open(path); !opened)
        return Unexpected(opened.error());

    PcmAudio pcm;
    pcm.sampleRate = input.codec()->sample_rate;
    // Mono stays mono; anything wider is mixed down to stereo by the resampler. The rate is kept,
    // so only sample format and channel layout change.
    pcm.channels = std::min(input.codec()->ch_layout.nb_channels, 2);
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, pcm.channels);
    SwrContext* rawSwr = nullptr;
    int rc = swr_alloc_set_opts2(&rawSwr, &outLayout, AV_SAMPLE_FMT_S16, pcm.sampleRate, &input.codec()->ch_layout,
                                 input.codec()->sample_fmt, input.codec()->sample_rate, 0, nullptr);
    std::unique_ptr<SwrContext, SwrFreer> swr(rawSwr);
    if (rc < 0 || (rc = swr_init(swr.get())) < 0)
        return Unexpected(u"cannot convert samples: "_s + avError(rc));

    // Rounded up to whole sample frames: 0.0001 s at 44100 Hz is 4.41, so 5. Zero means no limit.
    const qint64 frameLimit = maxSeconds > 0 ? qint64(std::ceil(maxSeconds * pcm.sampleRate)) : 0;
    QString convertError;
    auto decoded = input.decode([&](const AVFrame* frame) {
        // An upper bound on what this frame can produce, used to size the buffer before
        // converting; the array is cut back to the real count afterwards.
        const int capacity = swr_get_out_samples(swr.get(), frame->nb_samples);
        if (capacity <= 0)
            return true;
        const qsizetype before = pcm.samples.size();
        // Sizes are in bytes: 2 per sample and channel, so 1024 stereo frames take 4096. The write
        // pointer is fetched after this call because resizing may move the data.
        pcm.samples.resize(before + qsizetype(capacity) * 2 * pcm.channels);
        auto* out = reinterpret_cast<uint8_t*>(pcm.samples.data() + before);
        const int converted = swr_convert(swr.get(), &out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                          frame->nb_samples);
        if (converted < 0) {
            // Stopping the loop from the callback counts as success in decode(), so the failure is
            // carried out through this variable.
            convertError = u"cannot convert samples: "_s + avError(converted);
            return false;
        }
        pcm.samples.resize(before + qsizetype(converted) * 2 * pcm.channels);
        return frameLimit == 0 || pcm.frameCount() < frameLimit;
    });
    if (!decoded)
        return Unexpected(decoded.error());
    if (!convertError.isEmpty())
        return Unexpected(convertError);
    // The limit is checked only after a whole decoded frame. With a limit of 44100 and frames of
    // 1024, decoding stops at 45056 and the last 956 are cut here.
    if (frameLimit > 0 && pcm.frameCount() > frameLimit)
        pcm.samples.truncate(qsizetype(frameLimit) * 2 * pcm.channels);
    if (pcm.samples.isEmpty())
        return Unexpected(u"no audio frames"_s);
    return pcm;
}

Expected<double, QString> probeAudioDuration(const QString& path)
{
    AudioInput input;
    if (auto opened = input.open(path); !opened)
        return Unexpected(opened.error());
    bool gotFrame = false;
    auto first = input.decode([&](const AVFrame* frame) {
        // Frames without samples prove nothing, so decoding goes on until one has some or the
        // input ends.
        gotFrame = frame->nb_samples > 0;
        return !gotFrame;
    });
    if (!first)
        return Unexpected(first.error());
    if (!gotFrame)
        return Unexpected(u"no audio frames"_s);
    if (const auto duration = declaredDuration(input))
        return *duration;
    // No duration in the container: measure the whole stream (files are at most 10 MB here).
    auto pcm = decodeAudioFile(path);
    if (!pcm)
        return Unexpected(pcm.error());
    return pcm->durationSeconds();
}

} // namespace tolvane
