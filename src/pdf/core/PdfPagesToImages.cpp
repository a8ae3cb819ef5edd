#include "pdf/core/ImagesAndPdf.h"
#include "pdf/core/PdfImagePages.h"
#include "pdf/core/PdfPageRenderer.h"
#include "pdf/core/VerifiedOutput.h"
#include "platform/Files.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSet>
#include <algorithm>

// PDF pages to image files. Kept apart from images-to-PDF, which needs the image codec: a program that
// only exports pages links no image library beyond Qt's.

namespace tolvane {

using Kind = VaraVadidEdodError::Kind;

QByteArray encodeImageFile(const QImage& image, VaraVadidEdodImageFormat format)
{
    if (format == VaraVadidEdodImageFormat::jpg)
        return pdfImagePages::encodeJpeg(image, 0.9); // libjpeg reads the rendered rows as they are
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return {};
    return bytes;
}

namespace {

// Into a partial file that already exists (truncated), or into a new file only.
enum class Target { newFile, partialFile };

void writeBytesOrThrow(const QByteArray& bytes, const QString& path, Target target = Target::newFile)
{
    QFile file(path);
    const QIODevice::OpenMode mode = QIODevice::WriteOnly
        | (target == Target::newFile ? QIODevice::NewOnly : QIODevice::Truncate);
    if (bytes.isEmpty() || !file.open(mode) || file.write(bytes) != bytes.size() || !file.flush())
        throw VaraVadidEdodError::unknown(QStringLiteral("Could not write the image file."));
}

} // namespace

void writeImageFile(const QImage& image, VaraVadidEdodImageFormat format, const QString& path)
{
    writeBytesOrThrow(encodeImageFile(image, format), path);
}

QStringList exportImageNames(const QList<int>& indices, VaraVadidEdodImageFormat format, const QString& baseName,
                             const QString& folder)
{
    const QString extension = varaVadidEdodImageFormat::toRaw(format);
    QSet<QString> taken;
    QStringList names;
    for (int index : indices) {
        const QString stem = baseName + QStringLiteral("-page-") + QString::number(index + 1);
        const QString path = files::availablePath(folder, stem, extension, [&](const QString& candidate) {
            const QFileInfo info(candidate);
            return taken.contains(candidate) || info.exists() || info.isSymLink();
        });
        taken.insert(path);
        names.append(path);
    }
    return names;
}

PageImagesExport exportPageImages(const PdfDocument& document, const QList<int>& indices,
                                  VaraVadidEdodImageFormat format, const QString& baseName, const QString& folder,
                                  double dotsPerInch, const CancelToken& cancel, const PageProgress& progress)
{
    if (indices.isEmpty())
        throw VaraVadidEdodError(Kind::invalidPageRange);
    const int count = document.pageCount();
    for (int index : indices)
        if (index < 0 || index >= count)
            throw VaraVadidEdodError(Kind::invalidPageRange);
    // Only the pages from the first chosen to the last are copied for drawing, not the whole document.
    const auto [lowest, highest] = std::minmax_element(indices.begin(), indices.end());
    const int first = *lowest;
    const PdfPageRenderer renderer(document, first, *highest - first + 1, cancel);
    if (!renderer.isReady()) // the pages cannot be read for drawing
        throw VaraVadidEdodError(Kind::damagedPDF);
    QList<int> inCopy;
    for (int index : indices)
        inCopy.append(index - first);
    PageImagesExport result;
    result.paths = exportImageNames(indices, format, baseName, folder);
    // Drawn and encoded on the renderer's workers, written here in order.
    OrderedPageRenders renders(renderer, inCopy, dotsPerInch / 72.0,
                               [format](const QImage& image) { return encodeImageFile(image, format); });
    writeVerifiedSplitOutputs(
        result.paths, std::nullopt,
        [&](int i, const QString& temporary) {
            const OrderedPageRenders::Result page = renders.next(cancel);
            if (page.failed)
                throw VaraVadidEdodError::unknown(QStringLiteral("Could not render page %1.").arg(indices[i] + 1));
            writeBytesOrThrow(page.bytes, temporary, Target::partialFile);
            if (page.scale < page.requestedScale)
                result.lowered.append({first + page.index, dotsPerInch, page.scale * 72.0});
            if (progress)
                progress(i + 1, static_cast<int>(indices.size()));
        },
        cancel);
    return result;
}

QStringList exportPagesAsImages(const PdfDocument& document, const QList<int>& indices, VaraVadidEdodImageFormat format,
                                const QString& baseName, const QString& folder, double dotsPerInch,
                                const CancelToken& cancel, const PageProgress& progress)
{
    return exportPageImages(document, indices, format, baseName, folder, dotsPerInch, cancel, progress).paths;
}

} // namespace tolvane
