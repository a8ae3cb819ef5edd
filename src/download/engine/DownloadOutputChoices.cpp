/*
 * Holds the four output choices and emits a choice's signal only when its value really changes, so
 * setting the current value again is silent.
 */
#include "download/engine/DownloadOutputChoices.h"

#include "download/engine/DownloadLinkCheck.h"

namespace tolvane {

void DownloadOutputChoices::setMode(DownloadMode value)
{
    if (m_mode == value)
        return;
    m_mode = value;
    emit modeChanged();
}

void DownloadOutputChoices::setVideoQuality(VideoQuality value)
{
    if (m_videoQuality == value)
        return;
    m_videoQuality = value;
    emit videoQualityChanged();
}

void DownloadOutputChoices::setVideoFormat(VideoOutputFormat value)
{
    if (m_videoFormat == value)
        return;
    m_videoFormat = value;
    emit videoFormatChanged();
}

void DownloadOutputChoices::setAudioFormat(AudioOutputFormat value)
{
    if (m_audioFormat == value)
        return;
    m_audioFormat = value;
    emit audioFormatChanged();
}

// Computed on each call and without the video quality, so the same video asked for in another
// quality still counts as a duplicate.
QString DownloadOutputChoices::currentOutputType() const { return outputType(m_mode, m_audioFormat, m_videoFormat); }

} // namespace tolvane
