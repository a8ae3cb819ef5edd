#pragma once

#include "download/engine/DownloadModels.h"

#include <QObject>
#include <QString>

namespace tolvane {

// The output the next queue entry asks for: video or audio, the quality and container of a video, the format of
// audio. A part of DownloadQueueController; GUI thread only.
class DownloadOutputChoices : public QObject {
    Q_OBJECT

public:
    DownloadOutputChoices() = default;

    DownloadMode mode() const { return m_mode; }
    void setMode(DownloadMode value);
    VideoQuality videoQuality() const { return m_videoQuality; }
    void setVideoQuality(VideoQuality value);
    VideoOutputFormat videoFormat() const { return m_videoFormat; }
    void setVideoFormat(VideoOutputFormat value);
    AudioOutputFormat audioFormat() const { return m_audioFormat; }
    void setAudioFormat(AudioOutputFormat value);

    // The output type of the current choices (what queue and history compare).
    QString currentOutputType() const;

signals:
    void modeChanged();
    void videoQualityChanged();
    void videoFormatChanged();
    void audioFormatChanged();

private:
    DownloadMode m_mode = DownloadMode::video;
    VideoQuality m_videoQuality = VideoQuality::best;
    VideoOutputFormat m_videoFormat = VideoOutputFormat::mp4;
    AudioOutputFormat m_audioFormat = AudioOutputFormat::mp3;
};

} // namespace tolvane
