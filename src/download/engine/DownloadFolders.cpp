/*
 * Works out the downloader's folders under the application data folder and reads and writes the
 * download preferences. Folder functions build on rootPath, which is empty when there is no data
 * folder, and each caller turns that into an error, false or nothing to do. Request files get a
 * stricter path through makePrivateFolder. The preference readers check what was stored against
 * the disk or the known values before using it.
 */
#include "download/engine/DownloadFolders.h"

#include "platform/Files.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tolvane::downloads {

namespace {

QString rootPath()
{
    const QString data = files::appDataFolder();
    if (data.isEmpty())
        return {};
    return QDir(data).filePath(u"DidoduzeViriruro"_s);
}

Expected<QString, QString> makeFolder(const QString& relative)
{
    // An empty root has to stop here, since joining onto it would give a path relative to the
    // working directory.
    const QString root = rootPath();
    if (root.isEmpty())
        return Unexpected(u"The user has no application data folder."_s);
    const QString path = relative.isEmpty() ? root : QDir(root).filePath(relative);
    if (!QDir().mkpath(path))
        return Unexpected(u"Could not create the folder %1."_s.arg(path));
    return path;
}

} // namespace

Expected<QString, QString> downloaderRootFolder() { return makeFolder({}); }

namespace {

// A folder only its owner may enter: created 0700, an existing one of this user narrowed to 0700.
Expected<QString, QString> makePrivateFolder(const QString& path)
{
    const QFileInfo info(path);
    // Only the parents come from mkpath; the last folder is made by mkdir so that it has mode 0700
    // from its first moment.
    if (!QDir().mkpath(info.absolutePath()))
        return Unexpected(u"Could not create the folder %1."_s.arg(info.absolutePath()));
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return Unexpected(u"Could not create the folder %1."_s.arg(path));
    struct stat status {};
    // lstat looks at the entry itself, so a symbolic link at this path fails S_ISDIR even when it
    // points to a folder. This also covers EEXIST above, which says only that something has that
    // name. The owner check comes before chmod.
    if (::lstat(name.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return Unexpected(u"Could not create the folder %1."_s.arg(path));
    // For example, an existing folder with mode 0755 is narrowed, and one already at 0700 is left
    // untouched.
    if ((status.st_mode & 0777) != 0700 && ::chmod(name.constData(), 0700) != 0)
        return Unexpected(u"Could not create the folder %1."_s.arg(path));
    return path;
}

QString legacyRequestsFolder()
{
    // Gives the path without creating the folder, so cleaning up does not bring an unused one into
    // being.
    const QString root = rootPath();
    return root.isEmpty() ? QString() : QDir(root).filePath(u"requests"_s);
}

int removeRequestFilesIn(const QString& folder, const QDateTime& before)
{
    if (folder.isEmpty())
        return 0;
    int removed = 0;
    const QDir dir(folder);
    // Nothing but request files (and a killed write's temporary copy of one) is ever in the folder.
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        // A file changed exactly at `before` stays. One that cannot be removed is skipped and not
        // counted.
        if (file.lastModified() < before && QFile::remove(file.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

} // namespace

Expected<QString, QString> requestsFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset or relative value falls through to the folder under the root.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return makePrivateFolder(QDir(runtime).filePath(u"tolvane"_s));
    const QString folder = legacyRequestsFolder();
    if (folder.isEmpty())
        return Unexpected(u"The user has no application data folder."_s);
    return makePrivateFolder(folder);
}

int removeLeftoverRequestFiles(const QDateTime& before)
{
    int removed = 0;
    // When no requests folder can be had, this pass is skipped and the older folder is still
    // tried. If both are the same folder, the second pass finds only what the first left, so no
    // file counts twice.
    if (const auto folder = requestsFolder())
        removed += removeRequestFilesIn(*folder, before);
    const QString legacy = legacyRequestsFolder();
    if (!legacy.isEmpty() && QFileInfo(legacy).isDir())
        removed += removeRequestFilesIn(legacy, before);
    return removed;
}

Expected<QString, QString> engineOverrideSitePackagesFolder() { return makeFolder(u"EngineOverride/site-packages"_s); }

bool engineOverrideExists()
{
    const QString root = rootPath();
    if (root.isEmpty())
        return false;
    // A dangling link counts as something being there.
    const QFileInfo info(QDir(root).filePath(u"EngineOverride"_s));
    // exists() follows links and is false for a dangling one, hence the separate isSymLink().
    return info.exists() || info.isSymLink();
}

QString defaultSaveFolder() { return files::downloadsFolder(); }

QString loadSaveFolder(const Preferences& preferences)
{
    const auto stored = preferences.stringValue(prefkeys::downloadSaveFolderPath);
    if (stored && !stored->isEmpty() && QFileInfo::exists(*stored))
        return *stored;
    return defaultSaveFolder();
}

void storeSaveFolder(Preferences& preferences, const QString& path)
{
    preferences.setString(prefkeys::downloadSaveFolderPath, path);
}

DownloadCookieSource loadCookieSource(const Preferences& preferences)
{
    const auto stored = preferences.stringValue(prefkeys::downloadCookieSource);
    if (!stored)
        return DownloadCookieSource::off;
    return fromRaw<DownloadCookieSource>(*stored).value_or(DownloadCookieSource::off);
}

void saveCookieSource(Preferences& preferences, DownloadCookieSource source)
{
    preferences.setString(prefkeys::downloadCookieSource, toRaw(source));
}

void useCustomCookieFile(Preferences& preferences, const QString& path)
{
    // The path goes in before the source, so customFile is not stored ahead of the file it refers
    // to.
    preferences.setString(prefkeys::downloadCookieCustomFilePath, path);
    saveCookieSource(preferences, DownloadCookieSource::customFile);
}

CookieArguments cookieArguments(const Preferences& preferences)
{
    const DownloadCookieSource source = loadCookieSource(preferences);
    switch (source) {
    case DownloadCookieSource::safari:
    case DownloadCookieSource::chrome:
    case DownloadCookieSource::firefox:
        // The browser is named by the source's raw value, the same text the preference holds.
        return {toRaw(source), std::nullopt};
    case DownloadCookieSource::customFile: {
        const auto path = preferences.stringValue(prefkeys::downloadCookieCustomFilePath);
        // Checked on every call, as the file may have gone since it was chosen; the request then
        // carries no cookie argument, while the stored choice stays.
        if (path && !path->isEmpty() && QFileInfo(*path).isFile())
            return {std::nullopt, *path};
        return {};
    }
    case DownloadCookieSource::off:
        break;
    }
    return {};
}

} // namespace tolvane::downloads
