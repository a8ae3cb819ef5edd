/*
 * Decides whether a link may go to the downloader and supplies the captions and format keys of the
 * download choices. checkLink trims and parses the text, tests scheme and host, and asks
 * isLoopbackHost only when the policy admits loopback; other hosts are left to
 * downloads::isLocalOrPrivateHost. The format functions end in the two single-format captions,
 * which outputType lower-cases, so caption and key stay in step. Nothing here keeps state.
 */
#include "download/engine/DownloadLinkCheck.h"

#include "download/engine/HostCheck.h"

#include <arpa/inet.h>

#include <array>
#include <cstring>

using namespace Qt::StringLiterals;

namespace tolvane {

bool isLoopbackHost(const QString& host)
{
    QString name = host;
    // inet_pton takes the bare address, so "[::1]" becomes "::1"; the size test demands at least
    // one character between the brackets.
    if (name.size() >= 3 && name.startsWith(u'[') && name.endsWith(u']'))
        name = name.sliced(1, name.size() - 2);
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name.compare("localhost"_L1, Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = name.toLatin1();
    std::array<unsigned char, 16> bytes{};
    if (inet_pton(AF_INET, text.constData(), bytes.data()) == 1)
        return bytes[0] == 127;
    if (inet_pton(AF_INET6, text.constData(), bytes.data()) != 1)
        return false;
    static constexpr std::array<unsigned char, 16> loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static constexpr std::array<unsigned char, 12> mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (bytes == loopback)
        return true;
    return std::memcmp(bytes.data(), mapped.data(), mapped.size()) == 0 && bytes[12] == 127;
}

CheckedLink checkLink(const QString& text, DownloadLinkPolicy policy)
{
    CheckedLink result;
    result.link = text.trimmed();
    const QUrl url(result.link, QUrl::StrictMode);
    if (result.link.isEmpty() || !url.isValid())
        return result;
    const QString scheme = url.scheme().toLower();
    if (scheme != "http"_L1 && scheme != "https"_L1)
        return result;
    const QString host = url.host();
    if (host.isEmpty())
        return result;
    // Set for valid and for local or private links; the invalid returns above leave it empty.
    result.url = url;
    const bool admitted = policy == DownloadLinkPolicy::admitLoopback && isLoopbackHost(host);
    result.check = !admitted && downloads::isLocalOrPrivateHost(host) ? LinkCheck::localOrPrivate : LinkCheck::valid;
    return result;
}

QString linkDomain(const QString& link)
{
    const QString host = QUrl(link.trimmed()).host();
    return host.isEmpty() ? u"unknown"_s : host;
}

QString modeLabel(DownloadMode mode) { return mode == DownloadMode::audio ? u"Audio Only"_s : u"Video"_s; }

QString formatLabel(AudioOutputFormat format) { return format == AudioOutputFormat::m4a ? u"M4A"_s : u"MP3"_s; }

QString formatLabel(VideoOutputFormat format)
{
    switch (format) {
    case VideoOutputFormat::mp4:
        return u"MP4"_s;
    case VideoOutputFormat::original:
        return u"Original"_s;
    case VideoOutputFormat::mkv:
        return u"MKV"_s;
    }
    return u"MP4"_s;
}

QString formatLabel(DownloadMode mode, AudioOutputFormat audio, VideoOutputFormat video)
{
    return mode == DownloadMode::audio ? formatLabel(audio) : formatLabel(video);
}

QString formatLabel(const DownloadItem& item) { return formatLabel(item.mode, item.audioFormat, item.videoFormat); }

QString outputType(DownloadMode mode, AudioOutputFormat audio, VideoOutputFormat video)
{
    // History records are matched on this text exactly, so a changed caption would no longer match
    // records already stored.
    return formatLabel(mode, audio, video).toLower();
}

QString outputType(const DownloadItem& item) { return formatLabel(item).toLower(); }

} // namespace tolvane
