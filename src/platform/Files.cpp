#include "platform/Files.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimeZone>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane::files {

Expected<Ok, QString> writeAtomically(const QString& path, const QByteArray& bytes, FileAccess access)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return Unexpected(QStringLiteral("Could not create folder %1").arg(info.absolutePath()));
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return Unexpected(file.errorString());
    // Narrowed before any byte is in it; the rename keeps the temporary file's permissions.
    if (access == FileAccess::ownerOnly && ::fchmod(file.handle(), 0600) != 0) {
        file.cancelWriting();
        return Unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (file.write(bytes) != bytes.size())
        return Unexpected(file.errorString());
    if (!file.commit())
        return Unexpected(file.errorString());
    return Ok{};
}

namespace {
// One thread, so the writes keep their order. What is queued is on disk before the application object goes (and
// so before anything its owner removes after it), and at the latest when the program ends.
QThreadPool& backgroundWriter()
{
    static QThreadPool pool;
    static const bool single = [] {
        pool.setMaxThreadCount(1);
        qAddPostRoutine([] { pool.waitForDone(); });
        return true;
    }();
    Q_UNUSED(single);
    return pool;
}
} // namespace

void writeAtomicallyInBackground(const QString& path, const QByteArray& bytes, FileAccess access,
                                 const QString& failureLine)
{
    backgroundWriter().start([path, bytes, access, failureLine] {
        const auto written = writeAtomically(path, bytes, access);
        if (!written)
            log::warning(failureLine + written.error());
    });
}

void waitForBackgroundWrites() { backgroundWriter().waitForDone(); }

Expected<Ok, QString> writeJsonAtomically(const QString& path, const QJsonDocument& document,
                                          QJsonDocument::JsonFormat format, FileAccess access)
{
    return writeAtomically(path, document.toJson(format), access);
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
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QLatin1Char('.') + QString::number(::getpid())
                               + QLatin1Char('-') + uuid + QStringLiteral(".partial"));
}

namespace {

const QRegularExpression& partialNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "^\\..+\\.(?:(?<pid>[1-9][0-9]{0,9})-)?[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"
        "(?:\\.partial|(?<legacy>\\.partial\\.pdf))\\z"));
    return pattern;
}

// Whether the process that wrote a partial file still runs (one of another user counts as running).
bool processRuns(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

const QString kUnnamedPrefix = QStringLiteral("/proc/self/fd/");

// Raises the soft limit of open descriptors to the hard one; whether it rose.
bool raiseDescriptorLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return false;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// Descriptors an unnamed partial file leaves free for the writers that open the files, and the rest of the
// process: above them a partial file is a hidden one, which holds no descriptor.
constexpr rlim_t kDescriptorsKeptFree = 64;

bool nearDescriptorLimit(int descriptor)
{
    struct rlimit limit {};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && rlim_t(descriptor) + kDescriptorsKeptFree >= limit.rlim_cur;
}

} // namespace

mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return static_cast<mode_t>(value & 0777);
            }
        }
    }
    return 022;
}

bool isPartialFileName(const QString& fileName)
{
    const auto match = partialNamePattern().match(fileName);
    // The older Convert to PDF name carried no writer.
    return match.hasMatch() && !(match.hasCaptured(u"pid") && match.hasCaptured(u"legacy"));
}

std::optional<qint64> partialWriterOf(const QString& fileName)
{
    const auto match = partialNamePattern().match(fileName);
    if (!match.hasMatch() || !match.hasCaptured(u"pid") || match.hasCaptured(u"legacy"))
        return std::nullopt;
    return match.captured(u"pid").toLongLong();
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
            || info.st_uid != me)
            continue;
        const std::optional<qint64> writer = partialWriterOf(name);
        const bool writerGone = writer && !processRuns(*writer);
        if (!writerGone && info.st_mtime > newest)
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

bool isUnnamedPartialPath(const QString& path)
{
    if (!path.startsWith(kUnnamedPrefix))
        return false;
    bool ok = false;
    path.mid(kUnnamedPrefix.size()).toInt(&ok);
    return ok;
}

PartialFile::PartialFile(const QString& destination, PartialNaming naming)
    : m_destination(QFileInfo(destination).absoluteFilePath())
{
    const QByteArray folder = QFile::encodeName(QFileInfo(m_destination).absolutePath());
    if (naming == PartialNaming::unnamedWherePossible) {
        // A split into many parts holds one descriptor a part until all are checked, and each part's writer
        // opens one more: the process may use what the system allows, not only the soft limit (often 1,024).
        raiseDescriptorLimit();
        m_fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        // Descriptors are given lowest first, so a high one means few are left: more parts than the system
        // allows descriptors go by hidden names instead.
        if (m_fd >= 0 && nearDescriptorLimit(m_fd)) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    if (m_fd >= 0) {
        m_unnamed = true;
        m_path = kUnnamedPrefix + QString::number(m_fd);
        return;
    }
    // No unnamed files here (or few descriptors left): a hidden name the sweep knows. Its writer opens it by
    // that name, so it keeps no descriptor of its own.
    m_hiddenPath = partialPathFor(m_destination);
    m_path = m_hiddenPath;
    const int made = ::open(QFile::encodeName(m_hiddenPath).constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (made < 0) {
        m_openError = errno;
        return;
    }
    ::close(made);
    m_named = true;
}

PartialFile::~PartialFile() { discard(); }

void PartialFile::discard()
{
    if (!m_hiddenPath.isEmpty())
        ::unlink(QFile::encodeName(m_hiddenPath).constData());
    m_hiddenPath.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_named = false;
}

MoveResult PartialFile::commit()
{
    const QByteArray to = QFile::encodeName(m_destination);
    if (!m_unnamed) {
        // Also a hidden file the writer made itself when this object could not create it.
        const QByteArray from = QFile::encodeName(m_hiddenPath);
        if (m_hiddenPath.isEmpty() || ::chmod(from.constData(), 0666 & ~currentUmask()) != 0)
            return {MoveError::sourceMissing, m_hiddenPath.isEmpty() ? EBADF : errno};
        const MoveResult moved = moveNoReplace(m_hiddenPath, m_destination);
        if (!moved) {
            ::chmod(from.constData(), 0600);
            return moved;
        }
        m_hiddenPath.clear();
        discard();
        return moved;
    }
    if (m_fd < 0)
        return {MoveError::sourceMissing, EBADF};
    ::fchmod(m_fd, 0666 & ~currentUmask());
    // linkat never replaces. Through /proc as any user; AT_EMPTY_PATH where /proc is not mounted.
    int linked = ::linkat(AT_FDCWD, QFile::encodeName(m_path).constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT && !QFileInfo::exists(QStringLiteral("/proc/self/fd")))
        linked = ::linkat(m_fd, "", AT_FDCWD, to.constData(), AT_EMPTY_PATH);
    if (linked != 0) {
        const int err = errno;
        ::fchmod(m_fd, 0600);
        return fromErrno(err);
    }
    ::close(m_fd);
    m_fd = -1;
    return {};
}

MoveResult PartialFile::commitAt(const QString& destination)
{
    m_destination = QFileInfo(destination).absoluteFilePath();
    return commit();
}

MoveResult PartialFile::commitReplacing()
{
    if (!isOpen())
        return {MoveError::sourceMissing, m_openError ? m_openError : EBADF}; // the caller saw !isOpen()
    const QByteArray to = QFile::encodeName(m_destination);
    struct stat existing {};
    const mode_t mode = ::stat(to.constData(), &existing) == 0 && S_ISREG(existing.st_mode) ? (existing.st_mode & 0777)
                                                                                            : (0666 & ~currentUmask());
    if (m_unnamed) {
        // A name of its own first (rename cannot take an unnamed file), then over the destination.
        const QString hidden = partialPathFor(m_destination);
        if (::linkat(AT_FDCWD, QFile::encodeName(m_path).constData(), AT_FDCWD, QFile::encodeName(hidden).constData(),
                     AT_SYMLINK_FOLLOW)
            != 0)
            return fromErrno(errno);
        m_hiddenPath = hidden;
    }
    const QByteArray from = QFile::encodeName(m_hiddenPath);
    const auto setMode = [&](mode_t permissions) {
        return m_fd >= 0 ? ::fchmod(m_fd, permissions) : ::chmod(from.constData(), permissions);
    };
    if (setMode(mode) != 0 || ::rename(from.constData(), to.constData()) != 0) {
        const int err = errno;
        setMode(0600);
        return {MoveError::other, err};
    }
    m_hiddenPath.clear();
    discard();
    return {};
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
