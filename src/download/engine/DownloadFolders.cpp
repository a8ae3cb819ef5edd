#include "download/engine/DownloadFolders.h"

#include "platform/Files.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFileInfo>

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

Expected<QString, QString> requestsFolder() { return makeFolder(u"requests"_s); }

Expected<QString, QString> engineOverrideSitePackagesFolder() { return makeFolder(u"EngineOverride/site-packages"_s); }

bool engineOverrideExists()
{
    const QString root = rootPath();
    if (root.isEmpty())
        return false;
    // A dangling link counts as something being there.
    const QFileInfo info(QDir(root).filePath(u"EngineOverride"_s));
    return info.exists() || info.isSymLink();
}

QString defaultSaveFolder() { return files::downloadsFolder(); }

QString loadSaveFolder()
{
    const auto stored = Preferences::shared().stringValue(prefkeys::downloadSaveFolderPath);
    if (stored && !stored->isEmpty() && QFileInfo::exists(*stored))
        return *stored;
    return defaultSaveFolder();
}

void storeSaveFolder(const QString& path) { Preferences::shared().setString(prefkeys::downloadSaveFolderPath, path); }

DownloadCookieSource loadCookieSource()
{
    const auto stored = Preferences::shared().stringValue(prefkeys::downloadCookieSource);
    if (!stored)
        return DownloadCookieSource::off;
    return fromRaw<DownloadCookieSource>(*stored).value_or(DownloadCookieSource::off);
}

void saveCookieSource(DownloadCookieSource source)
{
    Preferences::shared().setString(prefkeys::downloadCookieSource, toRaw(source));
}

void useCustomCookieFile(const QString& path)
{
    Preferences::shared().setString(prefkeys::downloadCookieCustomFilePath, path);
    saveCookieSource(DownloadCookieSource::customFile);
}

CookieArguments cookieArguments()
{
    switch (loadCookieSource()) {
    case DownloadCookieSource::safari:
    case DownloadCookieSource::chrome:
    case DownloadCookieSource::firefox:
        return {toRaw(loadCookieSource()), std::nullopt};
    case DownloadCookieSource::customFile: {
        const auto path = Preferences::shared().stringValue(prefkeys::downloadCookieCustomFilePath);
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
