/*
 * Decides where the PDF tools put their results and what the files are called. A stored folder is
 * used while it still exists, otherwise the default; a separate check, run on the folder before
 * writing, creates the default if needed and refuses one that cannot be written to.
 */
#include "pdf/core/OutputFolder.h"

#include "pdf/core/VaraVadidEdodModels.h"

#include "platform/Files.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

namespace tolvane::pdfOutput {

QString defaultOutputFolderPath()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty())
        return documents;
    return QDir(QDir::homePath()).filePath(QStringLiteral("Documents"));
}

QString outputFolderPath(const Preferences& preferences)
{
    const std::optional<QString> stored = preferences.stringValue(prefkeys::pdfOutputFolderPath);
    // A stored folder that is gone, or is now a plain file, reads as absent; the preference stays.
    if (stored && !stored->isEmpty() && QFileInfo(*stored).isDir())
        return *stored;
    return defaultOutputFolderPath();
}

void prepareOutputFolder(const QString& folder)
{
    // Both paths are made absolute and cleaned, so a trailing slash or a ".." does not hide that
    // this is the default folder.
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const bool isDefault = path == QDir::cleanPath(QFileInfo(defaultOutputFolderPath()).absoluteFilePath());
    // Only the default folder is created; another missing folder ends in the error below. mkpath's
    // result can be ignored because the next test looks at the folder itself.
    if (isDefault && !QFileInfo::exists(path))
        QDir().mkpath(path); // a home without its Documents folder yet
    // Adding a file to a directory needs search permission (X_OK) as well as write permission.
    const bool writable = QFileInfo(path).isDir() && ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
    if (!writable)
        throw VaraVadidEdodError::conversionBlocked(QStringLiteral("Choose an existing output folder and try again."));
}

void storeOutputFolder(Preferences& preferences, const QString& folder)
{
    // Stored unchecked; outputFolderPath tests the folder each time it reads it.
    preferences.setString(prefkeys::pdfOutputFolderPath, folder);
}

Expected<QString, QString> supportFolderPath()
{
    const QString base = files::appDataFolder();
    if (base.isEmpty())
        return Unexpected(QStringLiteral("No application data folder."));
    const QString folder = QDir(base).filePath(QStringLiteral("VaraVadidEdod"));
    // mkpath also succeeds when the folder already exists, so repeated calls work.
    if (!QDir().mkpath(folder))
        return Unexpected(QStringLiteral("Could not create \"%1\".").arg(folder));
    return folder;
}

QString outputBaseName(const QString& name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("document") : trimmed;
}

QString availableOutputPath(const QString& folder, const QString& name, const QString& suffix, const QString& extension)
{
    QString base = outputBaseName(name);
    // " report " with suffix "merged" gives "report-merged"; an empty suffix adds no dash.
    if (!suffix.isEmpty())
        base += QLatin1Char('-') + suffix;
    return files::availablePath(folder, base, extension);
}

} // namespace tolvane::pdfOutput
