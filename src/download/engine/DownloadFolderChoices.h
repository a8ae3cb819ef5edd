#pragma once

#include "download/engine/DownloadModels.h"

#include <QObject>
#include <QString>

namespace tolvane {

class Preferences;

// Where downloads are saved and where sign-in cookies come from: both read from the stored choices when the
// queue is made, in the preferences it is given. A part of DownloadQueueController; GUI thread only.
class DownloadFolderChoices : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString saveFolder READ saveFolder WRITE setSaveFolder NOTIFY saveFolderChanged)

public:
    explicit DownloadFolderChoices(Preferences& preferences);

    // The folder the next download run writes to.
    const QString& saveFolder() const { return m_saveFolder; }
    void setSaveFolder(const QString& value);
    DownloadCookieSource cookieSource() const { return m_cookieSource; }
    // Also stores the choice.
    void setCookieSource(DownloadCookieSource value);

    // A folder or cookies.txt file the user chose on the page: stored for the next runs and used from now on.
    void useSaveFolder(const QString& folder);
    void useCustomCookieFile(const QString& path);

signals:
    void saveFolderChanged();
    void cookieSourceChanged();

private:
    Preferences& m_preferences;
    QString m_saveFolder;
    DownloadCookieSource m_cookieSource = DownloadCookieSource::off;
};

} // namespace tolvane
