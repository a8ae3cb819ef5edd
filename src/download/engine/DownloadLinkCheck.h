#pragma once

#include "download/engine/DownloadModels.h"

#include <QString>
#include <QUrl>

namespace tolvane {

// Which hosts a link may name. Only tests and tolvane-dev admit loopback hosts (never a preference, a variable
// or a flag of the application): the loopback media server stands in for a web site there.
enum class DownloadLinkPolicy { publicHostsOnly, admitLoopback };

// The one link test of the download feature.
enum class LinkCheck { invalid, localOrPrivate, valid };

struct CheckedLink {
    LinkCheck check = LinkCheck::invalid;
    QString link; // the text trimmed of white space and new lines
    QUrl url;
};

// Trimmed text, a URL with scheme http or https and a non-empty host, and a host that is not local or private
// (under the policy).
CheckedLink checkLink(const QString& text, DownloadLinkPolicy policy = DownloadLinkPolicy::publicHostsOnly);

// 127.0.0.0/8, ::1 (also bracketed or IPv4-mapped) and "localhost".
bool isLoopbackHost(const QString& host);

// The host of a link parsed as URL components, or "unknown" when it has none.
QString linkDomain(const QString& link);

// The captions of the choices as the page, the queue and the reports show them: "Video", "Audio Only"; "MP3",
// "M4A"; "MP4", "Original", "MKV".
QString modeLabel(DownloadMode mode);
QString formatLabel(AudioOutputFormat format);
QString formatLabel(VideoOutputFormat format);
// The entry's output format: the audio format's caption for audio entries, else the video format's.
QString formatLabel(DownloadMode mode, AudioOutputFormat audio, VideoOutputFormat video);
QString formatLabel(const DownloadItem& item);
// The format label lower-cased: what queue and history compare.
QString outputType(DownloadMode mode, AudioOutputFormat audio, VideoOutputFormat video);
QString outputType(const DownloadItem& item);

} // namespace tolvane
