#include "platform/Files.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane::files {

Expected<Ok, QString> writeAtomically(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return Unexpected(QStringLiteral("Could not create folder %1").arg(info.absolutePath()));
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return Unexpected(file.errorString());
    if (file.write(bytes) != bytes.size())
        return Unexpected(file.errorString());
    if (!file.commit())
        return Unexpected(file.errorString());
    return Ok{};
}

Expected<Ok, QString> writeJsonAtomically(const QString& path, const QJsonDocument& document,
                                          QJsonDocument::JsonFormat format)
{
    return writeAtomically(path, document.toJson(format));
}

QString isoDate(const QDateTime& dateTime)
{
    return dateTime.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> parseIsoDate(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})Z$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

std::optional<QDateTime> parseIsoDateWithOffset(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})(?:Z|([+-])(\\d{2}):?(\\d{2}))$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto local = parseIsoDate(match.captured(1) + QLatin1Char('Z'));
    if (!local)
        return std::nullopt;
    if (match.captured(2).isEmpty())
        return local;
    const int hours = match.captured(3).toInt();
    const int minutes = match.captured(4).toInt();
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    const int sign = match.captured(2) == QLatin1String("-") ? -1 : 1;
    // 04:35:30+01:00 is 03:35:30 in UTC.
    return local->addSecs(-sign * (hours * 3600 + minutes * 60));
}

namespace {
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
}

MoveResult fromErrno(int err)
{
    switch (err) {
    case EEXIST:
    case ENOTEMPTY:
        return {MoveError::destinationExists, err};
    case ENOENT:
        return {MoveError::sourceMissing, err};
    case EXDEV:
        return {MoveError::crossDevice, err};
    default:
        return {MoveError::other, err};
    }
}
} // namespace

MoveResult moveNoReplace(const QString& from, const QString& to)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    if (renameNoReplace(src, dst) == 0)
        return {};
    const int err = errno;
    if (err != EXDEV)
        return fromErrno(err);

    // Another file system: copy beside the destination, then link into place without replacing.
    const QFileInfo source(from);
    if (!source.isFile())
        return {MoveError::crossDevice, err};
    const QFileInfo target(to);
    if (target.exists() || target.isSymLink())
        return {MoveError::destinationExists, EEXIST};
    const QString staging = partialPathFor(target.absoluteFilePath());
    if (!QFile::copy(from, staging)) {
        QFile::remove(staging);
        return {MoveError::other, EIO};
    }
    if (::link(QFile::encodeName(staging).constData(), dst.constData()) != 0) {
        const int linkErr = errno;
        QFile::remove(staging);
        return fromErrno(linkErr);
    }
    QFile::remove(staging);
    QFile::remove(from);
    return {};
}

QString partialPathFor(const QString& destination)
{
    const QFileInfo info(destination);
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QLatin1Char('.') + uuid
                               + QStringLiteral(".partial"));
}

bool isPartialFileName(const QString& fileName)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\..+\\.[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.partial\\z"));
    return pattern.match(fileName).hasMatch();
}

int removeStalePartials(const QString& folder, std::chrono::seconds minimumAge)
{
    // Names are matched and removed relative to one open folder, so a renamed or replaced parent
    // cannot send the removal elsewhere.
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    DIR* listing = ::fdopendir(::dup(folderFd));
    if (!listing) {
        ::close(folderFd);
        return 0;
    }
    const time_t newest = ::time(nullptr) - static_cast<time_t>(minimumAge.count());
    const uid_t me = ::geteuid();
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!isPartialFileName(name))
            continue;
        struct stat info {};
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
            || info.st_uid != me || info.st_mtime > newest)
            continue;
        if (::unlinkat(folderFd, entry->d_name, 0) == 0) {
            ++removed;
            log::info(QStringLiteral("[Tolvane] Files: removed a partial file a stopped run left behind: %1")
                          .arg(QDir(folder).filePath(name)));
        }
    }
    ::closedir(listing);
    ::close(folderFd);
    return removed;
}

QString availablePath(const QString& folder, const QString& baseName, const QString& extension,
                      const std::function<bool(const QString&)>& exists)
{
    const QString suffix = extension.isEmpty() ? QString() : QStringLiteral(".") + extension;
    const QString dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QString candidate = dir + baseName + suffix;
    for (int n = 2; exists(candidate); ++n)
        candidate = dir + baseName + QStringLiteral(" ") + QString::number(n) + suffix;
    return candidate;
}

QString availablePath(const QString& folder, const QString& baseName, const QString& extension)
{
    return availablePath(folder, baseName, extension, [](const QString& path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    });
}

QString makePrivateTempFolder(const QString& purpose)
{
    const QString path = QDir::tempPath() + QStringLiteral("/Tolvane") + purpose + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        return {};
    return path;
}

QString appDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tolvane");
}

QString appConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tolvane");
}

QString downloadsFolder()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!location.isEmpty())
        return location;
    return QDir::homePath() + QStringLiteral("/Downloads");
}

} // namespace tolvane::files
