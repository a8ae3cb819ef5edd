/*
 * Holds the current choices in memory and signals only when a value differs. setSaveFolder changes
 * memory alone, while useSaveFolder writes the preference first, so a listener reading preferences
 * finds the new folder.
 */
#include "download/engine/DownloadFolderChoices.h"

#include "download/engine/DownloadFolders.h"

namespace tolvane {

DownloadFolderChoices::DownloadFolderChoices(Preferences& preferences) : m_preferences(preferences)
{
    m_saveFolder = downloads::loadSaveFolder(m_preferences);
    m_cookieSource = downloads::loadCookieSource(m_preferences);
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
    downloads::saveCookieSource(m_preferences, value);
    emit cookieSourceChanged();
}

void DownloadFolderChoices::useSaveFolder(const QString& folder)
{
    downloads::storeSaveFolder(m_preferences, folder);
    setSaveFolder(folder);
}

void DownloadFolderChoices::useCustomCookieFile(const QString& path)
{
    // The path is stored here because setCookieSource knows only the source and returns early when
    // that is customFile already.
    downloads::useCustomCookieFile(m_preferences, path);
    setCookieSource(DownloadCookieSource::customFile);
}

} // namespace tolvane
