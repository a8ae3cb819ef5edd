#include "pdf/core/ImagesAndPdf.h"
#include "pdf/core/PdfCompression.h"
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
#include <memory>
#include <vector>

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
    refusePagesTooCostlyToDraw(document, indices, cancel);
    // The chosen pages are drawn a slice of the document at a time, as compress draws (see
    // PdfPageRenderer): a group of pages in ascending order whose span fits one slice shares one renderer,
    // the next group's copied meanwhile. Pages chosen out of order are drawn from one copy of their span.
    struct Group {
        int first = 0; // the document's page the group's renderer starts at
        int count = 0; // pages in its renderer
        int end = 0; // one past the group's last position in `indices`
    };
    const int perSlice = pagesPerRenderSlice(document, count);
    const bool ascending = std::is_sorted(indices.begin(), indices.end())
        && std::adjacent_find(indices.begin(), indices.end()) == indices.end();
    std::vector<Group> groups;
    if (ascending) {
        for (int i = 0; i < indices.size();) {
            Group group{indices[i], 0, i};
            while (group.end < indices.size() && indices[group.end] < group.first + perSlice)
                ++group.end;
            group.count = indices[group.end - 1] - group.first + 1;
            groups.push_back(group);
            i = group.end;
        }
    } else {
        const auto [lowest, highest] = std::minmax_element(indices.begin(), indices.end());
        groups.push_back({*lowest, *highest - *lowest + 1, static_cast<int>(indices.size())});
    }

    PageImagesExport result;
    result.paths = exportImageNames(indices, format, baseName, folder);
    NextRenderSlice nextSlice;
    std::unique_ptr<PdfPageRenderer> renderer;
    std::unique_ptr<OrderedPageRenders> renders;
    size_t group = 0;
    // Makes the renders of the group that holds position `i` (the groups are taken in order).
    const auto enter = [&](int i) {
        if (renders && i < groups[group].end)
            return;
        if (renders)
            ++group;
        renders.reset(); // its renders go before their renderer
        renderer = group == 0 ? std::make_unique<PdfPageRenderer>(document, groups[0].first, groups[0].count, cancel)
                              : nextSlice.take();
        if (!renderer->isReady()) // the pages cannot be read for drawing
            throw VaraVadidEdodError(Kind::damagedPDF);
        if (group + 1 < groups.size())
            nextSlice.start(document, groups[group + 1].first, groups[group + 1].count);
        const int from = group == 0 ? 0 : groups[group - 1].end;
        QList<int> inCopy;
        for (int k = from; k < groups[group].end; ++k)
            inCopy.append(indices[k] - groups[group].first);
        // Drawn and encoded on the renderer's workers, written here in order.
        renders = std::make_unique<OrderedPageRenders>(
            *renderer, inCopy, dotsPerInch / 72.0,
            [format](const QImage& image) { return encodeImageFile(image, format); });
    };
    enter(0); // a document that cannot be drawn is refused before any file is made
    writeVerifiedSplitOutputs(
        result.paths, std::nullopt,
        [&](int i, const QString& temporary) {
            enter(i);
            const OrderedPageRenders::Result page = renders->next(cancel);
            if (page.failed)
                throw VaraVadidEdodError::unknown(QStringLiteral("Could not render page %1.").arg(indices[i] + 1));
            writeBytesOrThrow(page.bytes, temporary, Target::partialFile);
            if (page.scale < page.requestedScale)
                result.lowered.append({groups[group].first + page.index, dotsPerInch, page.scale * 72.0});
            if (progress)
                progress(i + 1, static_cast<int>(indices.size()));
        },
        cancel);
    renders.reset();
    return result;
}

QStringList exportPagesAsImages(const PdfDocument& document, const QList<int>& indices, VaraVadidEdodImageFormat format,
                                const QString& baseName, const QString& folder, double dotsPerInch,
                                const CancelToken& cancel, const PageProgress& progress)
{
    return exportPageImages(document, indices, format, baseName, folder, dotsPerInch, cancel, progress).paths;
}

} // namespace tolvane
