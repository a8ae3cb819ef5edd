#include "download/engine/DownloadFolderChoices.h"

#include "download/engine/DownloadFolders.h"

namespace tolvane {

DownloadFolderChoices::DownloadFolderChoices()
{
    m_saveFolder = downloads::loadSaveFolder();
    m_cookieSource = downloads::loadCookieSource();
}

void DownloadFolderChoices::setSaveFolder(const QString& value)
{
    if (m_saveFolder == value)
        return;
    m_saveFolder = value;
    emit saveFolderChanged();
}

void DownloadFolderChoices::setCookieSource(DownloadCookieSource value)
{
    if (m_cookieSource == value)
        return;
    m_cookieSource = value;
    downloads::saveCookieSource(value);
    emit cookieSourceChanged();
}

void DownloadFolderChoices::useSaveFolder(const QString& folder)
{
    downloads::storeSaveFolder(folder);
    setSaveFolder(folder);
}

void DownloadFolderChoices::useCustomCookieFile(const QString& path)
{
    downloads::useCustomCookieFile(path);
    setCookieSource(DownloadCookieSource::customFile);
}

} // namespace tolvane
