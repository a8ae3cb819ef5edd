/*
 * Judges a ZIP archive by its central directory alone, going by the sizes and counts declared
 * there. Both archive checks open the file, bound its size, let locateDirectory find the end
 * record in the tail and load the directory into memory, then step through it with readHeader
 * until too few bytes remain for another header. They differ in what a defect means: the prefix
 * search answers yes, while the package check returns a status for it.
 */
#include "pdf/conversion/ZipInspection.h"

#include "pdf/conversion/DocumentRenderer.h"

#include <QFile>
#include <QStringDecoder>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace tolvane::pdfConversionDocumentRenderer {

namespace {

// An end record is 22 bytes plus a comment of at most 65,535, so it starts within the last 65,557
// bytes of a file.
constexpr qint64 kTailBytes = 66'000;
constexpr int kMaximumEntries = 100'000;
constexpr qint64 kMaximumUncompressed = 2'147'483'648LL;
constexpr qint64 kRatioCheckedFrom = 65'536;
constexpr qint64 kMaximumRatio = 200;
constexpr int kHeaderBytes = 46;
constexpr int kEndRecordBytes = 22;

// Little-endian, without a bounds check: the caller must know that `at + 1` is inside. Bytes 34 12
// give 0x1234; the result is 32 bits wide so that u32 can shift the upper half.
quint32 u16(const QByteArray& b, qsizetype at) { return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8; }

quint32 u32(const QByteArray& b, qsizetype at) { return u16(b, at) | u16(b, at + 2) << 16; }

// A file descriptor closed on every path.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path) : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {}
    ~ReadOnlyFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    bool isOpen() const { return m_fd >= 0; }
    // Gives -1 on failure, which the callers' minimum size turns away. Moving the file position is
    // harmless because `read` passes its own offsets.
    qint64 size() const { return ::lseek(m_fd, 0, SEEK_END); }
    // Exactly `count` bytes at `offset`, or nothing.
    std::optional<QByteArray> read(qint64 offset, qint64 count) const
    {
        QByteArray out(count, Qt::Uninitialized);
        qint64 done = 0;
        while (done < count) {
            // One call may deliver less than asked, so the loop goes on from `done`. Zero means
            // the file ended early, for example because it shrank after its size was taken.
            const ssize_t n = ::pread(m_fd, out.data() + done, size_t(count - done), off_t(offset + done));
            if (n <= 0)
                return std::nullopt;
            done += n;
        }
        return out;
    }

private:
    int m_fd;
};

struct CentralDirectory {
    quint32 total = 0;
    QByteArray bytes;
};

std::optional<CentralDirectory> locateDirectory(const ReadOnlyFile& file, qint64 size)
{
    const qint64 tailLength = std::min(size, kTailBytes);
    const auto tail = file.read(size - tailLength, tailLength);
    if (!tail || tail->size() < kEndRecordBytes)
        return std::nullopt;
    // Searched from the back, since the record closes the archive.
    const qsizetype at = tail->lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    if (at < 0 || tail->size() - at < kEndRecordBytes)
        return std::nullopt;
    CentralDirectory directory;
    directory.total = u16(*tail, at + 10);
    const qint64 directorySize = u32(*tail, at + 12);
    const qint64 offset = u32(*tail, at + 16);
    // The 32-bit fields are held in 64 bits, so offset plus size cannot wrap. A directory of zero
    // bytes is turned away too, so an archive without entries counts as unreadable.
    if (directorySize < 1 || directorySize > size || offset >= size || offset + directorySize > size)
        return std::nullopt;
    const auto bytes = file.read(offset, directorySize);
    if (!bytes)
        return std::nullopt;
    directory.bytes = *bytes;
    return directory;
}

struct Header {
    QByteArray name;
    quint32 uncompressed = 0;
    qsizetype next = 0;
};

enum class HeaderStep { ok, badSignature, nameOutside };

// Needs the fixed 46 bytes at `at` to be inside `d`, which both walks check before each call.
// `header` is filled only on `ok`.
HeaderStep readHeader(const QByteArray& d, qsizetype at, Header& header)
{
    if (d.mid(at, 4) != QByteArrayView("PK\x01\x02", 4))
        return HeaderStep::badSignature;
    const qsizetype n = u16(d, at + 28);
    const qsizetype x = u16(d, at + 30);
    const qsizetype c = u16(d, at + 32);
    if (at + kHeaderBytes + n > d.size())
        return HeaderStep::nameOutside;
    header.name = d.mid(at + kHeaderBytes, n);
    header.uncompressed = u32(d, at + 24);
    // Skips name, extra field and comment: a header at 0 with an 8-byte name and neither of the
    // others leads to 54. The result may lie past the end, which stops the walk.
    header.next = at + kHeaderBytes + n + x + c;
    return HeaderStep::ok;
}

} // namespace

bool zipArchiveContainsEntry(const QByteArray& prefix, const QString& path)
{
    const ReadOnlyFile file(path);
    if (!file.isOpen())
        return true;
    const qint64 size = file.size();
    if (size < 23 || size > maximumInputBytes)
        return true;
    const auto directory = locateDirectory(file, size);
    if (!directory)
        return true;
    const QByteArray& d = directory->bytes;
    // Too short for even one header, so the only acceptable claim is zero entries.
    if (d.size() < kHeaderBytes)
        return directory->total != 0;
    qsizetype at = 0;
    quint32 walked = 0;
    while (true) {
        Header header;
        if (readHeader(d, at, header) != HeaderStep::ok)
            return true;
        if (walked >= quint32(kMaximumEntries))
            return true;
        if (header.name.startsWith(prefix))
            return true;
        ++walked;
        at = header.next;
        if (at + kHeaderBytes > d.size())
            break;
    }
    // Leftover bytes shorter than a header end the walk quietly; comparing with the declared count
    // exposes a directory that was cut short.
    return walked != directory->total;
}

ZipPackageStatus inspectZipPackage(const QString& path, const QByteArray& required)
{
    const ReadOnlyFile file(path);
    if (!file.isOpen())
        return ZipPackageStatus::unreadable;
    const qint64 size = file.size();
    if (size < 23)
        return ZipPackageStatus::unreadable;
    if (size > maximumInputBytes)
        return ZipPackageStatus::exceedsLimits;
    const auto directory = locateDirectory(file, size);
    if (!directory)
        return ZipPackageStatus::unreadable;
    const QByteArray& d = directory->bytes;
    if (d.size() < kHeaderBytes)
        return directory->total == 0 ? ZipPackageStatus::missingRequiredEntry : ZipPackageStatus::unreadable;
    qsizetype at = 0;
    quint32 walked = 0;
    qint64 uncompressed = 0;
    bool found = false;
    while (true) {
        Header header;
        const HeaderStep step = readHeader(d, at, header);
        if (step == HeaderStep::badSignature)
            return ZipPackageStatus::unreadable;
        // Tested between the two header failures, so entry 100,001 reports the limit even when its
        // name runs outside the directory.
        if (walked >= quint32(kMaximumEntries))
            return ZipPackageStatus::exceedsLimits;
        if (step == HeaderStep::nameOutside)
            return ZipPackageStatus::unreadable;
        if (!isSafeArchiveEntryName(header.name))
            return ZipPackageStatus::unsafeEntryName;
        // The walk goes on after a match, because a later entry can still have an unsafe name or
        // break a limit.
        if (header.name == required)
            found = true;
        // Checked after each addition of at most 4 GiB, so the 64-bit sum cannot overflow.
        uncompressed += header.uncompressed;
        if (uncompressed > kMaximumUncompressed)
            return ZipPackageStatus::exceedsLimits;
        ++walked;
        at = header.next;
        if (at + kHeaderBytes > d.size())
            break;
    }
    if (walked != directory->total)
        return ZipPackageStatus::unreadable;
    // Whole-number division against the size of the entire file: for 100,000 bytes, 20,099,999
    // unpacked gives 200 and passes, 20,100,000 gives 201 and fails.
    if (size >= kRatioCheckedFrom && uncompressed / size > kMaximumRatio)
        return ZipPackageStatus::exceedsLimits;
    return found ? ZipPackageStatus::valid : ZipPackageStatus::missingRequiredEntry;
}

bool isSafeArchiveEntryName(const QByteArray& name)
{
    if (name.isEmpty())
        return false;
    // Stateless makes a sequence cut off at the end of the name an error rather than something to
    // be continued. The conversion to QString runs the decoder, so hasError must come after it.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(name);
    if (decoder.hasError())
        return false;
    if (name.startsWith('/') || name.contains('\\'))
        return false;
    if (text.size() > 1 && text.at(1) == u':' && text.at(0).isLetter())
        return false;
    // Only whole components count: "a/../b" is refused, "a..b/c" is not.
    for (const QByteArray& component : name.split('/')) {
        if (component == "..")
            return false;
    }
    return !containsControlCharacters(text);
}

QString zipPackageStatusName(ZipPackageStatus status)
{
    switch (status) {
    case ZipPackageStatus::valid:
        return QStringLiteral("valid");
    case ZipPackageStatus::unreadable:
        return QStringLiteral("unreadable");
    case ZipPackageStatus::missingRequiredEntry:
        return QStringLiteral("missingRequiredEntry");
    case ZipPackageStatus::unsafeEntryName:
        return QStringLiteral("unsafeEntryName");
    case ZipPackageStatus::exceedsLimits:
        return QStringLiteral("exceedsLimits");
    }
    return {};
}

} // namespace tolvane::pdfConversionDocumentRenderer
