#include "pdf/core/PdfDocument.h"

#include <QFile>
#include <climits>
#include <cstdio>
#include <cstring>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/FileInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <stdexcept>
#include <sys/stat.h>

namespace tolvane {

QSizeF PdfPageGeometry::displayedMediaSize() const
{
    const QSizeF size = mediaBox.size();
    return (rotation == 90 || rotation == 270) ? size.transposed() : size;
}

QTransform PdfPageGeometry::displayTransform() const
{
    const double x0 = mediaBox.left();
    const double y0 = mediaBox.top(); // the lower edge: QRectF's top is the smaller y
    const double x1 = mediaBox.right();
    const double y1 = mediaBox.bottom();
    switch (rotation) {
    case 90:
        return QTransform(0, -1, 1, 0, -y0, x1);
    case 180:
        return QTransform(-1, 0, 0, -1, x1, y1);
    case 270:
        return QTransform(0, 1, -1, 0, y1, -x0);
    default:
        return QTransform(1, 0, 0, 1, -x0, -y0);
    }
}

int normalizedRotation(long long degrees)
{
    long long r = degrees % 360;
    if (r < 0)
        r += 360;
    return static_cast<int>(r - (r % 90));
}

namespace {

QRectF rectFrom(QPDFObjectHandle box)
{
    if (!box.isRectangle())
        return {};
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    return QRectF(QPointF(r.llx, r.lly), QPointF(r.urx, r.ury)).normalized();
}

} // namespace

PdfPageGeometry pageGeometryOf(QPDFObjectHandle page)
{
    QPDFPageObjectHelper helper(page);
    PdfPageGeometry geometry;
    geometry.mediaBox = rectFrom(helper.getMediaBox(false));
    if (geometry.mediaBox.isEmpty())
        geometry.mediaBox = QRectF(0, 0, 612, 792);
    const QRectF crop = rectFrom(helper.getAttribute("/CropBox", false));
    geometry.cropBox = crop.isEmpty() ? geometry.mediaBox : crop;
    QPDFObjectHandle rotate = helper.getAttribute("/Rotate", false);
    if (rotate.isNumber())
        geometry.rotation = normalizedRotation(static_cast<long long>(rotate.getNumericValue()));
    return geometry;
}

PdfDocument PdfDocument::makeEmpty()
{
    auto qpdf = QPDF::create();
    qpdf->emptyPDF();
    return wrap(qpdf, {}, {});
}

namespace {

// What tells one version of a file from another without reading it: device, inode, size and change
// times. Empty when the path does not name a regular file.
QByteArray fileStampOf(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return QByteArray::number(static_cast<qulonglong>(info.st_dev)) + ':'
        + QByteArray::number(static_cast<qulonglong>(info.st_ino)) + ':'
        + QByteArray::number(static_cast<qlonglong>(info.st_size)) + ':'
        + QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_sec)) + '.'
        + QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_nsec)) + ':'
        + QByteArray::number(static_cast<qlonglong>(info.st_ctim.tv_sec)) + '.'
        + QByteArray::number(static_cast<qlonglong>(info.st_ctim.tv_nsec));
}

} // namespace

PdfDocument PdfDocument::wrap(std::shared_ptr<QPDF> qpdf, const QString& sourcePath, const QString& password)
{
    PdfDocument document;
    document.m_qpdf = std::move(qpdf);
    document.m_sourcePath = sourcePath;
    document.m_password = password;
    document.m_fileStamp = fileStampOf(sourcePath);
    return document;
}

bool PdfDocument::isEncrypted() const
{
    if (!m_qpdf)
        return m_summary && m_summary->encrypted;
    return m_qpdf->isEncrypted();
}

int PdfDocument::pageCount() const
{
    if (!m_qpdf)
        return m_summary ? static_cast<int>(m_summary->pages.size()) : 0;
    try {
        return static_cast<int>(m_qpdf->getAllPages().size());
    } catch (const std::exception&) {
        return 0;
    }
}

std::vector<QPDFObjectHandle> PdfDocument::pageObjects() const
{
    if (!m_qpdf)
        return {};
    return m_qpdf->getAllPages();
}

PdfPageGeometry PdfDocument::pageGeometry(int index) const
{
    if (!m_qpdf)
        return m_summary->pages.at(index);
    const auto& pages = m_qpdf->getAllPages();
    return pageGeometryOf(pages.at(static_cast<size_t>(index)));
}

QList<PdfPageGeometry> PdfDocument::pageGeometries() const
{
    if (!m_qpdf)
        return m_summary ? m_summary->pages : QList<PdfPageGeometry>();
    QList<PdfPageGeometry> geometries;
    try {
        const auto& pages = m_qpdf->getAllPages();
        geometries.reserve(qsizetype(pages.size()));
        for (const QPDFObjectHandle& page : pages) {
            try {
                geometries.append(pageGeometryOf(page));
            } catch (const std::exception&) {
                geometries.append(PdfPageGeometry{{0, 0, 612, 792}, {0, 0, 612, 792}, 0}); // unreadable boxes
            }
        }
    } catch (const std::exception&) {
        geometries.clear(); // a page tree that cannot be read has no pages, as pageCount() says of it
    }
    return geometries;
}

void PdfDocument::keepSourceAlive(const std::shared_ptr<QPDF>& source)
{
    if (source && source != m_qpdf)
        m_sources.push_back(source);
}

namespace {

const QString kNoDocument = QStringLiteral("There is no document to write.");

VaraVadidEdodError writeFailure(const std::exception& error)
{
    // qpdf's own exceptions come from reading the document (its data is broken); anything else from
    // the output (a full disk, a folder that is gone).
    if (dynamic_cast<const QPDFExc*>(&error))
        return VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF);
    return VaraVadidEdodError::unknown(QString::fromLocal8Bit(error.what()));
}

// The file a writer fills, checking for a cancel each time bytes come.
class CancellableFile final : public Pipeline {
public:
    CancellableFile(const QString& path, const CancelToken& cancel)
        : Pipeline("output file", nullptr), m_file(path), m_cancel(cancel)
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("Could not open the output file.");
    }
    void write(unsigned char const* data, size_t length) override
    {
        throwIfCancelled(m_cancel);
        if (m_file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(length))
            != static_cast<qint64>(length))
            throw std::runtime_error("Could not write the output file.");
    }
    void finish() override
    {
        if (!m_file.flush())
            throw std::runtime_error("Could not write the output file.");
    }

private:
    QFile m_file;
    CancelToken m_cancel;
};

} // namespace

void writeToFile(QPDFWriter& writer, const QString& path, const CancelToken& cancel)
{
    CancellableFile file(path, cancel);
    writer.setOutputPipeline(&file);
    writer.write();
}

Expected<Ok, VaraVadidEdodError> PdfDocument::save(const QString& path, const CancelToken& cancel) const
{
    if (!m_qpdf)
        return Unexpected(VaraVadidEdodError::unknown(kNoDocument));
    try {
        QPDFWriter writer(*m_qpdf);
        writer.setPreserveEncryption(false);
        // Streams pass through as stored: pages are copied, never decoded (nor a stream with a chain of
        // filters inflated to recompress it, which a small file can make take gigabytes).
        writer.setStreamDataMode(qpdf_s_preserve);
        if (!m_keepsObjectStreams)
            writer.setObjectStreamMode(qpdf_o_disable);
        writeToFile(writer, path, cancel);
        return Ok{};
    } catch (const std::exception& error) {
        return Unexpected(writeFailure(error));
    }
}

Expected<QByteArray, VaraVadidEdodError> PdfDocument::saveToMemory() const
{
    if (!m_qpdf)
        return Unexpected(VaraVadidEdodError::unknown(kNoDocument));
    try {
        QPDFWriter writer(*m_qpdf);
        writer.setOutputMemory();
        writer.setPreserveEncryption(false);
        writer.setStreamDataMode(qpdf_s_preserve);
        if (!m_keepsObjectStreams)
            writer.setObjectStreamMode(qpdf_o_disable);
        writer.write();
        auto buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                          static_cast<qsizetype>(buffer->getSize()));
    } catch (const std::exception& error) {
        return Unexpected(writeFailure(error));
    }
}

namespace {

// Files up to this size are read into memory in one pass: qpdf then parses them without a system call
// per seek and read (most of the time of merging and splitting many small pages). Larger files, mostly
// images, are read from disk as qpdf needs them, so their bytes are not held twice while rendering.
constexpr qint64 kReadWholeLimit = qint64(32) << 20;

// The read buffer of a larger file: qpdf seeks before every object it reads, and a seek within the buffer
// costs no system call, so objects stored near each other are read from memory.
constexpr size_t kReadBuffer = size_t(1) << 20;

// The buffer outlives the file: it is the first base, so it is destroyed after the file is closed.
struct ReadBuffer {
    std::unique_ptr<char[]> bytes = std::make_unique<char[]>(kReadBuffer);
};

// Both sources look at the cancel each time qpdf reads: a long document's opening (qpdf reads its objects as
// it needs them) ends with OperationCancelled within moments.
class BufferedFileInputSource final : private ReadBuffer, public FileInputSource {
public:
    BufferedFileInputSource(const char* description, FILE* file, const CancelToken& cancel)
        : FileInputSource(description, file, true), m_cancel(cancel)
    {
        std::setvbuf(file, bytes.get(), _IOFBF, kReadBuffer);
    }
    size_t read(char* buffer, size_t length) override
    {
        throwIfCancelled(m_cancel);
        return FileInputSource::read(buffer, length);
    }

private:
    CancelToken m_cancel;
};

class CancellableBufferInputSource final : public BufferInputSource {
public:
    CancellableBufferInputSource(const std::string& description, Buffer* buffer, const CancelToken& cancel)
        : BufferInputSource(description, buffer, true), m_cancel(cancel)
    {}
    size_t read(char* buffer, size_t length) override
    {
        throwIfCancelled(m_cancel);
        return BufferInputSource::read(buffer, length);
    }

private:
    CancelToken m_cancel;
};

// Opens `path` into `qpdf` (with `password` when given); throws what qpdf throws, and OperationCancelled.
void processPath(QPDF& qpdf, const QString& path, const QString& password, const CancelToken& cancel = {})
{
    const QByteArray name = QFile::encodeName(path);
    const QByteArray secret = password.toUtf8();
    const char* passwordOrNull = password.isEmpty() ? nullptr : secret.constData();
    const auto streamed = [&] {
        FILE* stream = std::fopen(name.constData(), "rb");
        if (!stream) {
            qpdf.processFile(name.constData(), passwordOrNull); // qpdf's own error for the file
            return;
        }
        qpdf.processInputSource(std::make_shared<BufferedFileInputSource>(name.constData(), stream, cancel),
                                passwordOrNull);
    };
    QFile file(path);
    const qint64 size = file.open(QIODevice::ReadOnly) ? file.size() : -1;
    if (size <= 0 || size > kReadWholeLimit || file.isSequential()) {
        streamed();
        return;
    }
    auto buffer = std::make_unique<Buffer>(static_cast<size_t>(size));
    if (file.read(reinterpret_cast<char*>(buffer->getBuffer()), size) != size) {
        // The file changed while it was read (it is being written): read as it is now, still seeing the
        // cancel on every read, so a reader that qpdf keeps busy on it can be stopped.
        streamed();
        return;
    }
    throwIfCancelled(cancel);
    auto source = std::make_shared<CancellableBufferInputSource>(name.toStdString(), buffer.release(), cancel);
    qpdf.processInputSource(source, passwordOrNull);
}

} // namespace

Expected<std::shared_ptr<QPDF>, PdfOpenFailure> openPdfModel(const QString& path, const QString& password,
                                                             const CancelToken& cancel)
{
    auto qpdf = QPDF::create();
    qpdf->setSuppressWarnings(true);
    try {
        processPath(*qpdf, path, password, cancel);
        (void)qpdf->getAllPages();
    } catch (const QPDFExc& error) {
        return Unexpected(error.getErrorCode() == qpdf_e_password ? PdfOpenFailure::locked : PdfOpenFailure::damaged);
    } catch (const std::exception&) {
        return Unexpected(PdfOpenFailure::damaged);
    }
    return qpdf;
}

QPDFObjectHandle pdfRectangle(const QRectF& r)
{
    return QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(r.left(), r.top(), r.right(), r.bottom()));
}

Expected<std::shared_ptr<QPDF>, VaraVadidEdodError> PdfDocument::workingCopy(const CancelToken& cancel) const
{
    const VaraVadidEdodError damaged(VaraVadidEdodError::Kind::damagedPDF);
    if (!m_qpdf)
        return Unexpected(damaged);
    if (fileUnchanged()) {
        auto reopened = openPdfModel(m_sourcePath, m_password, cancel);
        if (reopened && fileUnchanged())
            return *reopened;
    }
    auto bytes = saveToMemory();
    if (!bytes)
        return Unexpected(bytes.error().kind() == VaraVadidEdodError::Kind::damagedPDF ? bytes.error() : damaged);
    auto copy = QPDF::create();
    copy->setSuppressWarnings(true);
    try {
        auto buffer = std::make_unique<Buffer>(static_cast<size_t>(bytes->size()));
        std::memcpy(buffer->getBuffer(), bytes->constData(), static_cast<size_t>(bytes->size()));
        bytes->clear();
        copy->processInputSource(std::make_shared<BufferInputSource>("working copy", buffer.release(), true));
        (void)copy->getAllPages();
    } catch (const std::exception&) {
        return Unexpected(damaged);
    }
    return copy;
}

std::shared_ptr<QPDF> PdfDocument::takeModel()
{
    if (!m_qpdf || m_qpdf.use_count() != 1 || !m_sources.empty() || !fileUnchanged())
        return nullptr;
    return std::move(m_qpdf);
}

void PdfDocument::keepPageSummaryOnly()
{
    if (!m_qpdf)
        return;
    auto summary = std::make_shared<PageSummary>();
    summary->encrypted = m_qpdf->isEncrypted();
    summary->pages = pageGeometries();
    m_summary = std::move(summary);
    m_qpdf.reset();
    m_sources.clear();
}

bool PdfDocument::fileUnchanged() const { return !m_fileStamp.isEmpty() && fileStampOf(m_sourcePath) == m_fileStamp; }

PdfDocument PdfDocument::reopened() const
{
    if (!fileUnchanged())
        return {};
    auto reopened = openPdfModel(m_sourcePath, m_password);
    if (!reopened || !fileUnchanged())
        return {};
    return wrap(*reopened, m_sourcePath, m_password);
}

bool pdfNeedsPassword(const QString& path, const CancelToken& cancel)
{
    QPDF qpdf;
    qpdf.setSuppressWarnings(true);
    try {
        processPath(qpdf, path, {}, cancel);
    } catch (const QPDFExc& error) {
        return error.getErrorCode() == qpdf_e_password;
    } catch (const OperationCancelled&) {
        throw;
    } catch (const std::exception&) {}
    return false;
}

std::optional<int> countPdfPages(const QString& path, const QString& password)
{
    try {
        QPDF qpdf;
        qpdf.setSuppressWarnings(true);
        processPath(qpdf, path, password);
        return static_cast<int>(qpdf.getAllPages().size());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

PdfReadBack readBackPdf(const QString& path, int expectedPages, const QString& password, const CancelToken& cancel)
{
    try {
        QPDF qpdf;
        qpdf.setSuppressWarnings(true);
        qpdf.setAttemptRecovery(false); // a file just written must read as written
        processPath(qpdf, path, password, cancel);
        QPDFObjectHandle trailer = qpdf.getTrailer();
        QPDFObjectHandle size = trailer.getKey("/Size");
        QPDFObjectHandle root = trailer.getKey("/Root");
        if (!size.isInteger() || size.getIntValue() < 1 || !root.isDictionary()
            || !root.getKey("/Pages").isDictionary())
            return PdfReadBack::damaged;
        QPDFObjectHandle count = root.getKey("/Pages").getKey("/Count");
        const auto pages = qpdf.getAllPages();
        if (qpdf.anyWarnings())
            return PdfReadBack::damaged; // the page tree needed mending
        if (!count.isInteger() || count.getIntValue() != static_cast<long long>(pages.size()))
            return PdfReadBack::damaged;
        return expectedPages > 0 && static_cast<long long>(pages.size()) == expectedPages ? PdfReadBack::matches
                                                                                          : PdfReadBack::differs;
    } catch (const QPDFExc& error) {
        if (error.getErrorCode() == qpdf_e_password)
            return PdfReadBack::unreadable;
    } catch (const std::exception&) {}
    return countPdfPages(path, password) ? PdfReadBack::damaged : PdfReadBack::unreadable;
}

} // namespace tolvane
