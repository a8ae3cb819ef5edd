/*
 * Loads rich text from a single RTF file or from an RTFD folder and prepares it for the page size
 * the document states. In a single file, pictures are taken out before parsing, stand as tokens in
 * the text meanwhile, and are put back afterwards. In a package, the parser asks for each picture
 * by name and gets it from the open folder. Either way scanRTF sees the bytes before readRTF does.
 */
#include "pdf/conversion/DocumentReaders.h"
#include "pdf/conversion/PictureDecoding.h"
#include "pdf/conversion/RtfReader.h"
#include "pdf/conversion/RtfSafety.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tolvane::pdfConversionDocumentRenderer {

namespace {

// The most bytes one picture file of a package may have.
constexpr qint64 kMaximumGraphicBytes = 25 * 1024 * 1024;

QByteArray readAllOrThrow(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::system_error(EIO, std::generic_category(), file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::system_error(EIO, std::generic_category(), file.errorString().toStdString());
    return bytes;
}

// Reads a regular file of the folder by its plain name, never through a link, up to `limit` bytes.
std::optional<QByteArray> readPackageFile(int folder, const QByteArray& name, qint64 limit)
{
    // Only a direct entry of the folder is accepted. O_NOFOLLOW guards just the last part of a
    // path, so a name with a slash could otherwise lead through a linked folder.
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..")
        return std::nullopt;
    // O_NONBLOCK keeps the open from hanging on a named pipe, which the regular-file test then
    // refuses.
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    std::optional<QByteArray> out;
    // The test runs on the open descriptor, so the file that was checked is the one that is read,
    // even if its name is replaced meanwhile.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= limit) {
        QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        // A read may return fewer bytes than asked, hence the loop. A file that ends early or
        // fails midway gives no result rather than a partial one.
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        if (done == bytes.size())
            out = bytes;
    }
    ::close(fd);
    return out;
}

// Owns the descriptor of an open folder and closes it when it goes out of scope, also when fail()
// throws. The open may fail, so callers check fd() for a negative value first.
class FolderHandle {
public:
    explicit FolderHandle(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {}
    ~FolderHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// The size a picture is drawn at, from its goals (twips read as points) and its own size.
QSizeF goalSize(const RTFEmbeddedPicture& picture)
{
    TextAttachment probe;
    probe.image = picture.image;
    QSizeF size = probe.imageSize();
    const double w = size.width();
    const double h = size.height();
    const auto widthGoal = picture.widthPoints;
    const auto heightGoal = picture.heightPoints;
    // With one goal the other side follows the picture's proportions: 200 by 100 with a width goal
    // of 50 gives 50 by 25. Two goals are taken as they are, even if they distort. Goals of zero
    // or less leave the picture's own size.
    if (!widthGoal && heightGoal) {
        if (*heightGoal > 0)
            size = QSizeF(w * *heightGoal / h, *heightGoal);
    } else if (widthGoal && !heightGoal) {
        if (*widthGoal > 0)
            size = QSizeF(*widthGoal, h * *widthGoal / w);
    } else if (widthGoal && heightGoal) {
        if (*widthGoal > 0 && *heightGoal > 0)
            size = QSizeF(*widthGoal, *heightGoal);
    }
    return size;
}

LoadedDocument finish(const RTFReadResult& read, AttributedText text)
{
    // The layout comes first, because the text is prepared for the width and height left inside
    // its margins.
    const PDFConversionPageLayout layout = pageLayout(read.attributes);
    return LoadedDocument{preparedForRendering(text, layout.contentWidth(), layout.contentHeight()), layout};
}

} // namespace

LoadedDocument loadRichText(const QString& path, const CancelToken& cancel)
{
    if (QFileInfo(path).suffix().toLower() == u"rtfd")
        return loadRTFDPackage(path, cancel);
    validateInputFile(path);
    const QByteArray bytes = readAllOrThrow(path);
    scanRTF(bytes, false);
    // Pictures of \nonshppict groups are alternatives of ones that are shown: they are left out unread.
    const auto [rewritten,
                pictures] = replacePicturesWithPlaceholders(removingGroups(bytes, QStringLiteral("nonshppict")));
    RTFReadOptions options;
    options.cancel = cancel;
    const RTFReadResult read = readRTF(rewritten, options);
    AttributedText text = read.text;

    int restored = 0;
    for (const RTFEmbeddedPicture& picture : pictures) {
        // Pictures of a skipped \nonshppict group are alternatives of one that is shown.
        if (read.skippedAlternatives.contains(picture.token.toLatin1())) {
            ++restored;
            continue;
        }
        // Searched anew for each picture, since every replacement shifts the positions behind it.
        const qsizetype at = text.string().indexOf(picture.token);
        if (at < 0)
            continue;
        auto attachment = std::make_shared<TextAttachment>();
        attachment->image = picture.image;
        attachment->bounds = goalSize(picture);
        // The attachment takes over the attributes at the token, so it keeps the paragraph style
        // of the place it stands in.
        text.replace(int(at), int(picture.token.size()),
                     AttributedText::attachment(attachment, text.attributesAt(int(at))));
        ++restored;
    }
    // Each picture must be accounted for, either placed or known to be a skipped alternative. A
    // token that didn't reach the text stops the conversion instead of silently dropping a
    // picture.
    if (restored != pictures.size())
        fail(QStringLiteral("An embedded RTF image could not be restored without losing document content."));
    return finish(read, text);
}

LoadedDocument loadRTFDPackage(const QString& path, const CancelToken& cancel)
{
    const QString unreadable = QStringLiteral("The RTFD package could not be read.");
    const FolderHandle folder(path);
    if (folder.fd() < 0)
        fail(unreadable);
    // closedir closes the descriptor it was given, so the listing works on a duplicate and
    // `folder` stays open for the reads below.
    DIR* listing = ::fdopendir(::dup(folder.fd()));
    if (!listing)
        fail(unreadable);
    qint64 total = 0;
    QList<QByteArray> candidates;
    bool tooLarge = false;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.'))
            continue;
        struct stat status {};
        // A symbolic link is examined as itself and so isn't a regular file: links and subfolders
        // are neither counted nor considered.
        if (::fstatat(folder.fd(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        total += status.st_size;
        if (total > maximumInputBytes) {
            // Only noted here, so that the listing is closed before fail() throws.
            tooLarge = true;
            break;
        }
        if (QFileInfo(QString::fromLocal8Bit(name)).suffix().toLower() == u"rtf")
            candidates.append(name);
    }
    ::closedir(listing);
    if (tooLarge)
        fail(QStringLiteral("This file is larger than the 100 MB local conversion limit."));
    if (candidates.size() != 1)
        fail(QStringLiteral("The RTFD package does not contain exactly one RTF document."));
    const auto bytes = readPackageFile(folder.fd(), candidates.first(), maximumInputBytes);
    if (!bytes)
        fail(unreadable);
    scanRTF(*bytes, true);
    RTFReadOptions options;
    options.cancel = cancel;
    const int folderFd = folder.fd();
    // The descriptor is borrowed from `folder`, which outlives the parse. A picture that can't be
    // read or decoded comes back null, and the reader then leaves it out.
    options.graphic = [folderFd](const QString& name) {
        const auto picture = readPackageFile(folderFd, QFile::encodeName(name), kMaximumGraphicBytes);
        return picture ? decodePicture(*picture) : QImage();
    };
    const RTFReadResult read = readRTF(*bytes, options);
    return finish(read, read.text);
}

} // namespace tolvane::pdfConversionDocumentRenderer
