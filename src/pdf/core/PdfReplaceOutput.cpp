/*
 * Splits a save into two steps around a private temporary file: an exclusive POSIX open creates
 * it, and chmod followed by rename puts it in place under the final name.
 */
#include "pdf/core/PdfReplaceOutput.h"

#include "pdf/core/PdfOperationSupport.h"
#include "platform/Files.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane {

void createPrivateFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw VaraVadidEdodError::unknown(QStringLiteral("Could not create the output file."));
    ::close(fd);
}

void replaceWithTemporary(const QString& temporary, const QString& destination)
{
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(destination);
    struct stat existing {};
    // Only a regular file passes on its permission bits; otherwise 0666 less the umask applies, so
    // 022 gives 0644.
    const mode_t mode = ::stat(to.constData(), &existing) == 0 && S_ISREG(existing.st_mode) ? (existing.st_mode & 0777)
                                                                                            : (0666 & ~files::currentUmask());
    // The mode is set first, so the destination never appears with the temporary file's 0600.
    if (::chmod(from.constData(), mode) != 0 || ::rename(from.constData(), to.constData()) != 0)
        throw FileSystemError{FileSystemError::Code::moveFailed, destination, errno};
}

} // namespace tolvane
