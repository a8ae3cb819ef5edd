/*
 * Takes a downloaded release from an unchecked file to an unpacked tree. One function compares the
 * file with its feed item and signature, and the other clears the destination and streams the
 * archive into it through libarchive. The two do not call each other, and unpacking does not
 * repeat the signature check, so a caller has to verify first. Each entry's path, link target and
 * type are checked before it is written, and the first failure ends the unpack and removes the
 * partial tree.
 */
#include "settings/updater/ReleaseArchive.h"

#include "settings/updater/Ed25519.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace tolvane {

// The checks run from cheap to costly: size, then hash, then signature. The hash ties the file to
// the feed item, while the signature ties it to the holder of the key.
Expected<Ok, UpdaterError> verifyRelease(const QString& path, const UpdateItem& item, const QByteArray& publicKey)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Unexpected(UpdaterError::of(UpdaterError::downloadFailed, file.errorString()));
    if (file.size() != item.length)
        return Unexpected(UpdaterError::of(UpdaterError::validationFailed, u"length differs"_s));
    // An empty file cannot be mapped, so it fails here even when the feed item gives a length of
    // 0. The mapping belongs to the file object, and the view over it must not be used after that
    // object is gone.
    uchar* mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr;
    if (!mapped)
        return Unexpected(UpdaterError::of(UpdaterError::validationFailed, u"cannot map the release"_s));
    const QByteArrayView bytes(reinterpret_cast<const char*>(mapped), file.size());
    if (QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) != item.sha256)
        return Unexpected(UpdaterError::of(UpdaterError::validationFailed, u"SHA-256 differs"_s));
    if (!ed25519::verify(publicKey, bytes, item.ed25519))
        return Unexpected(UpdaterError::of(UpdaterError::signatureError, u"release signature"_s));
    return Ok{};
}

namespace {

// Whether an archive path is relative and has no "..", "." or empty part.
bool isPlainRelative(const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'/'))
        return false;
    // Folder entries usually end in a slash, and tar often writes a leading "./", so both are
    // dropped before the parts are tested. "./bin/tolvane" and "lib/" pass, while "a//b", "a/../b"
    // and a bare "./" do not.
    QString trimmed = path;
    while (trimmed.endsWith(u'/'))
        trimmed.chop(1);
    if (trimmed.startsWith(u"./"_s))
        trimmed = trimmed.mid(2);
    for (const QString& part : trimmed.split(u'/'))
        if (part.isEmpty() || part == u".."_s || part == u"."_s)
            return false;
    return !trimmed.isEmpty();
}

// Whether a link at `entryPath` pointing to `target` resolves inside the tree.
bool linkStaysInside(const QString& entryPath, const QString& target)
{
    if (target.isEmpty() || target.startsWith(u'/'))
        return false;
    // Starts in the folder that holds the link and walks the target on the text alone. For
    // lib/a.so, the target ../bin/x goes from [lib] to [] and then to [bin, x], which is accepted;
    // ../../x needs a second step up from an empty stack and is refused.
    QStringList stack = entryPath.split(u'/', Qt::SkipEmptyParts);
    if (!stack.isEmpty())
        stack.removeLast();
    for (const QString& part : target.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"."_s)
            continue;
        if (part == u".."_s) {
            if (stack.isEmpty())
                return false;
            stack.removeLast();
        } else {
            stack.append(part);
        }
    }
    return true;
}

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;

// Expects the root folder to exist already and leaves cleaning up to its caller. Every early
// return frees both archive handles through their owners.
Expected<Ok, UpdaterError> unpackInto(const QString& archivePath, const QString& root)
{
    auto fail = [](const QString& why) { return Unexpected(UpdaterError::of(UpdaterError::unpackFailed, why)); };
    ReadArchive reader(archive_read_new(), &archive_read_free);
    // Just the xz filter and the tar format are enabled, so a zip or gzip file is refused.
    archive_read_support_filter_xz(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 1 << 16) != ARCHIVE_OK)
        return fail(QString::fromUtf8(archive_error_string(reader.get())));
    WriteArchive writer(archive_write_disk_new(), &archive_write_free);
    // ARCHIVE_EXTRACT_OWNER is left out, so owners recorded in the archive are not applied. With
    // PERM, the mode set on each entry is used without the umask.
    archive_write_disk_set_options(writer.get(),
                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                       | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_NO_OVERWRITE);
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const QString path = QString::fromUtf8(archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry)
                                                                                  : archive_entry_pathname(entry));
        if (!isPlainRelative(path))
            return fail(u"unsafe path: "_s + path);
        const mode_t type = archive_entry_filetype(entry);
        // Hard links are tested before the type, because a tar hard link can also report itself as
        // a regular file. Its target is counted from the top of the archive and needs the root in
        // front; a symbolic link's target is relative to the link and is stored unchanged.
        if (const char* hardlink = archive_entry_hardlink(entry)) {
            const QString target = QString::fromUtf8(hardlink);
            if (!isPlainRelative(target))
                return fail(u"unsafe link: "_s + path);
            archive_entry_copy_hardlink(entry, QFile::encodeName(root + u'/' + target).constData());
        } else if (type == AE_IFLNK) {
            const char* symlink = archive_entry_symlink(entry);
            if (!symlink || !linkStaysInside(path, QString::fromUtf8(symlink)))
                return fail(u"link leads out: "_s + path);
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return fail(u"unsupported entry: "_s + path);
        }
        // Done after the checks, which expect the relative path. Without the root in front, the
        // entry would land in the process's working directory.
        archive_entry_copy_pathname(entry, QFile::encodeName(root + u'/' + path).constData());
        // Files belong to the installing user; no set-user-id or set-group-id bit survives.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return fail(QString::fromUtf8(archive_error_string(writer.get())));
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int read = ARCHIVE_OK;
        // The block belongs to the reader and is valid until the next read, so it is written at
        // once. The offset keeps the holes of sparse files in the right place.
        while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK)
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                return fail(QString::fromUtf8(archive_error_string(writer.get())));
        if (read != ARCHIVE_EOF)
            return fail(QString::fromUtf8(archive_error_string(reader.get())));
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return fail(QString::fromUtf8(archive_error_string(writer.get())));
    }
    // The loop also ends on damaged or truncated input and on warnings; only a regular end of the
    // archive counts as success.
    if (status != ARCHIVE_EOF)
        return fail(QString::fromUtf8(archive_error_string(reader.get())));
    // Closing applies the folder permissions and times that libarchive holds back until the end.
    // An error here would go unnoticed if the handle were simply freed.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return fail(QString::fromUtf8(archive_error_string(writer.get())));
    // isFile and isExecutable follow links, so the link test is what requires the program to be a
    // real file.
    const QFileInfo program(root + u"/bin/tolvane"_s);
    if (!program.isFile() || program.isSymLink() || !program.isExecutable())
        return fail(u"no bin/tolvane in the release"_s);
    return Ok{};
}

} // namespace

Expected<Ok, UpdaterError> unpackRelease(const QString& archivePath, const QString& destination)
{
    // Leftovers of an earlier attempt would otherwise mix with the new tree, since existing files
    // are not overwritten.
    if (QFileInfo::exists(destination) && !QDir(destination).removeRecursively())
        return Unexpected(UpdaterError::of(UpdaterError::unpackFailed, u"cannot clear the staging folder"_s));
    if (!QDir().mkpath(destination))
        return Unexpected(UpdaterError::of(UpdaterError::unpackFailed, u"cannot make the staging folder"_s));
    Expected<Ok, UpdaterError> result = unpackInto(archivePath, QFileInfo(destination).absoluteFilePath());
    if (!result)
        QDir(destination).removeRecursively();
    return result;
}

} // namespace tolvane
