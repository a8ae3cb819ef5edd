/*
 * Works out where the running install lives and changes it on disk, either by replacing it with a
 * staged release or by copying it under the user's root. Both changes prepare a complete tree
 * beside its final place, bring it in with one renameat2 call and then start the program found
 * there. The result of that start decides whether the change is kept or undone. The launcher and
 * the write check are passed in by the caller, and no state is kept between calls.
 */
#include "settings/updater/InstallLocation.h"

#include "platform/Autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tolvane {

InstallRoots InstallRoots::standard() { return {u"/opt"_s, QDir::homePath() + u"/.local/opt"_s}; }

// Works on the path text alone: /opt/Tolvane/bin/tolvane gives /opt/Tolvane. At least three parts
// are needed, so /bin/tolvane gives an empty result instead of the root folder, as does a program
// whose parent folder is not named bin.
QString installFolderOf(const QString& executablePath)
{
    const QString path = QDir::cleanPath(QFileInfo(executablePath).absoluteFilePath());
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() < 3 || parts.at(parts.size() - 2) != u"bin"_s)
        return {};
    return u"/"_s + parts.mid(0, parts.size() - 2).join(u'/');
}

QString currentInstallFolder() { return installFolderOf(QCoreApplication::applicationFilePath()); }

bool isInApplicationsFolder(const QString& installFolder, const InstallRoots& roots)
{
    QString path = QDir::cleanPath(installFolder);
    if (path.isEmpty())
        return false;
    // The added slash keeps /optional/app from matching /opt, and also means that a root itself
    // does not count as an install. An empty root is skipped because it would turn into "/" and
    // match every absolute path.
    for (const QString& root : {roots.system, roots.user})
        if (!root.isEmpty() && path.startsWith(root + u'/'))
            return true;
    return false;
}

bool launchDetached(const QString& program) { return QProcess::startDetached(program, {}); }

// For /opt/Tolvane and version 2.1 this gives /opt/.Tolvane-2.1.staging. Staying in the same
// parent matters because renameat2 cannot exchange trees across file systems.
QString stagingFolderFor(const QString& installFolder, const QString& version)
{
    return QFileInfo(installFolder).absolutePath() + u"/.Tolvane-"_s + version + u".staging"_s;
}

namespace {

// Swaps the two paths atomically, so neither name is missing at any moment. Both must exist, and
// calling it again with the same paths undoes the swap.
bool exchange(const QString& a, const QString& b)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                       RENAME_EXCHANGE)
        == 0;
}

// Copies a tree: folders, regular files (with their permissions) and links as links.
bool copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    // Hidden and System bring in dot files and broken links, which a plain listing leaves out.
    // Links to folders are not followed, so the walk stays within the tree.
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QFileInfo info = it.fileInfo();
        const QString target = to + source.mid(from.size());
        // Links are tested first because isDir and isFile look at what a link points to.
        if (info.isSymLink()) {
            char buffer[4096];
            // readlink adds no terminating zero and cuts long targets silently, so a completely
            // filled buffer is treated as a failure.
            const ssize_t length = ::readlink(QFile::encodeName(source).constData(), buffer, sizeof buffer);
            if (length <= 0 || length >= ssize_t(sizeof buffer)
                || ::symlink(QByteArray(buffer, length).constData(), QFile::encodeName(target).constData()) != 0)
                return false;
        } else if (info.isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (info.isFile()) {
            if (!QFile::copy(source, target))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

bool isWritableFolder(const QString& folder) { return ::access(QFile::encodeName(folder).constData(), W_OK) == 0; }

Expected<Ok, UpdaterError> installStagedRelease(const QString& stagingFolder, const QString& installFolder,
                                                const Launcher& launch, const WritableCheck& writable)
{
    // The exchange renames entries in the parent, and the install folder becomes the staging tree
    // that is removed later, so both must be writable.
    const QString parent = QFileInfo(installFolder).absolutePath();
    if (!writable(parent) || !writable(installFolder))
        return Unexpected(UpdaterError::of(UpdaterError::needsAdministrator, parent));
    if (!exchange(stagingFolder, installFolder))
        return Unexpected(UpdaterError::of(UpdaterError::installFailed, QString::fromLocal8Bit(strerror(errno))));
    // The new tree is in place; the old one now sits at the staging path.
    if (!launch(installFolder + u"/bin/tolvane"_s)) {
        // If this second exchange fails, nothing is deleted: the new tree stays in place and the
        // old one stays at the staging path.
        if (!exchange(stagingFolder, installFolder))
            return Unexpected(UpdaterError::of(UpdaterError::installFailed, u"swap back failed"_s));
        QDir(stagingFolder).removeRecursively();
        return Unexpected(UpdaterError::of(UpdaterError::installFailed, u"the new version did not start"_s));
    }
    QDir(stagingFolder).removeRecursively();
    return Ok{};
}

bool moveToApplicationsFolder(const QString& installFolder, const InstallRoots& roots, const Launcher& launch)
{
    if (isInApplicationsFolder(installFolder, roots))
        return true;
    if (installFolder.isEmpty() || roots.user.isEmpty())
        return false;
    const QString destination = roots.user + u'/' + QFileInfo(installFolder).fileName();
    // exists() follows links and is false for a dangling one, so a link is tested for separately.
    if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
        return false;
    // The random name keeps two attempts apart, and placing it under the user's root allows the
    // final rename without another copy.
    const QString temporary = roots.user + u"/.Tolvane-move-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces)
        + u".partial"_s;
    if (!copyTree(installFolder, temporary)) {
        QDir(temporary).removeRecursively();
        return false;
    }
    // RENAME_NOREPLACE makes the rename fail if something took the destination's name while the
    // copy was running.
    if (::renameat2(AT_FDCWD, QFile::encodeName(temporary).constData(), AT_FDCWD,
                    QFile::encodeName(destination).constData(), RENAME_NOREPLACE)
        != 0) {
        QDir(temporary).removeRecursively();
        return false;
    }
    // The applications menu starts the moved copy from now on; a menu without the entry is no reason to fail.
    const QString program = destination + u"/bin/tolvane"_s;
    const bool listed = autostart::desktopEntry::writeMenuEntry(program).hasValue();
    if (!launch(program)) {
        // The original install was only read, so undoing the move means removing the copy and, if
        // this call wrote it, the menu entry.
        QDir(destination).removeRecursively();
        if (listed)
            QFile::remove(autostart::desktopEntry::menuEntryPath());
        return false;
    }
    return true;
}

} // namespace tolvane
