/*
 * Draws signature images onto the pages of a PDF and prepares those images beforehand. Loading,
 * trimming and white removal all pass their input through normalizedRGBAImage, so the pixel loops
 * can rely on four bytes per pixel, alpha last and colours premultiplied. A save enters at
 * writeSignedPDF, which opens a partial file, lets stampSignatures fill it and moves it over the
 * destination only once the stamping has returned. Stamping and saving report failure by throwing,
 * while the image functions answer with an empty optional, an Expected or their own input.
 */
#include "pdf/core/PdfSignatures.h"

#include "image/codec/ImageCodec.h"
#include "pdf/core/PdfOperationSupport.h"
#include "pdf/core/PdfRedraw.h"
#include "pdf/core/VerifiedOutput.h"
#include "platform/Files.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

using Kind = VaraVadidEdodError::Kind;

} // namespace

void stampSignatures(const PdfDocument& document, const SignatureStampList& stamps, const QString& outputPath)
{
    if (stamps.isEmpty())
        throw VaraVadidEdodError::unknown(QStringLiteral("Add at least one signature before saving."));
    const int count = document.pageCount();
    // Positions are appended in rising order, so stamps sharing a page are drawn in list order and
    // a later one covers an earlier one where they overlap.
    QHash<int, QList<qsizetype>> byPage; // page → positions in `stamps`, in order
    for (qsizetype i = 0; i < stamps.size(); ++i) {
        const int page = stamps[i].first.pageIndex;
        if (page >= 0 && page < count)
            byPage[page].append(i);
    }
    // Without pages every index fails the range test above, so the page count tells an empty
    // document from stamps that merely name wrong pages.
    if (byPage.isEmpty())
        throw VaraVadidEdodError(count < 1 ? Kind::damagedPDF : Kind::invalidPageRange);
    QHash<int, QTransform> toUpright;
    for (auto it = byPage.cbegin(); it != byPage.cend(); ++it)
        toUpright.insert(it.key(), document.pageGeometry(it.key()).displayTransform());

    writeMediaBoxRedrawnPDF(document, outputPath, [&](int index, QPainter& painter, const QRectF& pageRect) {
        const auto positions = byPage.constFind(index);
        if (positions == byPage.constEnd())
            return;
        for (qsizetype position : *positions) {
            const auto& [placement, image] = stamps[position];
            // A rectangle dragged backwards gets positive sides first, then mapRect takes the
            // bounding box: under a quarter turn, 100 × 40 becomes 40 × 100.
            const QRectF r = toUpright.value(index).mapRect(placement.pdfRect.normalized());
            const double degrees = placement.rotationDegrees;
            // Tested after the mapping, so a transform that yields NaN or infinity is caught as
            // well. A bad stamp is skipped alone; the others on the page are still drawn.
            if (!(std::isfinite(r.width()) && std::isfinite(r.height()) && r.width() > 0 && r.height() > 0)
                || !std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(degrees) || image.isNull())
                continue;
            // Paired with the restore below, so that one stamp's shift and turn do not carry over
            // to the next.
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setRenderHint(QPainter::LosslessImageRendering);
            // The painter's y runs down: the centre is mirrored, and turning counter-clockwise on the page
            // is a negative angle for QPainter.
            painter.translate(r.center().x(), pageRect.height() - r.center().y());
            if (degrees != 0)
                painter.rotate(-degrees);
            // The origin now lies at the stamp's centre, so half the size goes to each side and
            // the rotation leaves the centre in place. On a page 792 high, a centre at y 100 was
            // moved to 692.
            painter.drawImage(QRectF(-r.width() / 2, -r.height() / 2, r.width(), r.height()), image);
            painter.restore();
        }
    });
}

// ---- Signature images -------------------------------------------------------------------------------

const QStringList& signatureImageExtensions()
{
    static const QStringList list{QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                  QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("tif"),
                                  QStringLiteral("tiff")};
    return list;
}

std::optional<QImage> normalizedRGBAImage(const QImage& image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return std::nullopt;
    QImage source = image;
    const QColorSpace space = source.colorSpace();
    // An image without a valid colour space is taken to be sRGB already: its values stay as they
    // are and it only receives the tag at the end.
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        source = source.convertedToColorSpace(QColorSpace(QColorSpace::SRgb));
        if (source.isNull())
            return std::nullopt;
    }
    QImage normalized = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (normalized.isNull())
        return std::nullopt;
    normalized.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return normalized;
}

namespace {

// Throws unsupportedFile where loadSignatureImage hands it back.
QImage decodedSignatureImage(const QString& path)
{
    const QFileInfo info(path);
    // The isFile test also turns away a folder whose name ends in ".png".
    if (!signatureImageExtensions().contains(info.suffix().toLower()) || !info.isFile())
        throw VaraVadidEdodError(Kind::unsupportedFile);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VaraVadidEdodError(Kind::unsupportedFile);
    const auto decoded = image::decode(file.readAll()); // the first image; its orientation tag is not applied
    if (!decoded || decoded->image.width() < 1 || decoded->image.height() < 1)
        throw VaraVadidEdodError(Kind::unsupportedFile);
    const auto normalized = normalizedRGBAImage(image::toQImage(*decoded));
    if (!normalized)
        throw VaraVadidEdodError(Kind::unsupportedFile);
    return *normalized;
}

} // namespace

Expected<QImage, VaraVadidEdodError> loadSignatureImage(const QString& path)
{
    // Exceptions end here: a VaraVadidEdodError keeps its kind, and whatever else is thrown
    // becomes unsupportedFile.
    try {
        return decodedSignatureImage(path);
    } catch (const VaraVadidEdodError& error) {
        return Unexpected(error);
    } catch (...) {
        return Unexpected(VaraVadidEdodError(Kind::unsupportedFile)); // a file too large to read, say
    }
}

QImage trimTransparentEdges(const QImage& input)
{
    const auto normalized = normalizedRGBAImage(input);
    if (!normalized)
        return input;
    const QImage& n = *normalized;
    const int w = n.width();
    const int h = n.height();
    // The bounds start inside out, so the first visible pixel sets all four, and a maxX still at
    // -1 after the scan means that none was found.
    int minX = w, maxX = -1, minY = h, maxY = -1;
    for (int y = 0; y < h; ++y) {
        const uchar* line = n.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            if (line[x * 4 + 3] >= 5) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    if (maxX < 0)
        return input;
    // The margin stops at the image's edges. With visible columns 10 to 19 in an image 22 wide, x0
    // is 6 and x1 is 21 instead of 23, a crop 16 wide.
    const int x0 = std::max(minX - 4, 0);
    const int x1 = std::min(maxX + 4, w - 1);
    const int y0 = std::max(minY - 4, 0);
    const int y1 = std::min(maxY + 4, h - 1);
    const QImage crop = n.copy(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    return crop.isNull() ? input : crop;
}

std::optional<QImage> removeWhiteBackground(const QImage& input, double level)
{
    const auto normalized = normalizedRGBAImage(input);
    if (!normalized)
        return std::nullopt;
    QImage out = normalized->copy();
    if (out.isNull())
        return std::nullopt;
    // Level 0.16 gives 214.2, so ti is 214 and span 41. The limits at both ends keep ti within 102
    // to 249 and span within 6 to 153, so the division below never meets zero.
    const double threshold = level < 0.6 ? 255 - std::max(level, 0.02) * 255 : 102; // NaN: 102
    const int ti = static_cast<int>(threshold);
    const double span = 255 - ti;
    for (int y = 0; y < out.height(); ++y) {
        uchar* line = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            uchar* p = line + x * 4;
            const int alpha = p[3];
            if (alpha == 0)
                continue;
            // Premultiplication is undone before whiteness is judged: a stored 100 at alpha 100 is
            // full white, not dark grey.
            const double f = 255.0 / alpha;
            const double r = std::min(p[0] * f, 255.0);
            const double g = std::min(p[1] * f, 255.0);
            const double b = std::min(p[2] * f, 255.0);
            // The smallest channel decides, so a strong colour such as pure yellow (255, 255, 0)
            // counts as 0 and is kept.
            const double m = std::min({r, g, b});
            if (m < ti)
                continue;
            // At ti the alpha stays whole and at 255 it reaches zero. With ti 214, an opaque grey
            // of 235 gets 20 / 41 of 255, so alpha 124, and its channels are multiplied again to
            // 114.
            const double a = std::floor(alpha * std::clamp((255 - m) / span, 0.0, 1.0));
            p[0] = static_cast<uchar>(std::min(r * a / 255, 255.0));
            p[1] = static_cast<uchar>(std::min(g * a / 255, 255.0));
            p[2] = static_cast<uchar>(std::min(b * a / 255, 255.0));
            p[3] = static_cast<uchar>(a);
        }
    }
    return out;
}

QString signedTemporaryPath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral(".tolvane-signed-")
                                 + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                 + QStringLiteral(".pdf"));
}

void writeSignedPDF(const PdfDocument& document, const SignatureStampList& stamps, const QString& destination)
{
    const QString folder = QFileInfo(destination).absolutePath();
    if (!QFileInfo::exists(folder))
        throw VaraVadidEdodError::unknown(QStringLiteral("The chosen destination folder no longer exists."));
    removeStalePartialsBeside({destination});
    // Unnamed until it replaces the destination where the file system allows (else hidden beside it, removed
    // by the next run's clean-up once this one is gone), and discarded on every way out but the commit: a
    // killed save leaves nothing.
    files::PartialFile partial(destination);
    if (!partial.isOpen())
        throw VaraVadidEdodError::unknown(QStringLiteral("Could not create the output file."));
    stampSignatures(document, stamps, partial.path());
    // Reached only when the stamping returned normally, so a failed redraw does not replace an
    // existing file.
    if (const files::MoveResult replaced = partial.commitReplacing(); !replaced)
        throw FileSystemError{FileSystemError::Code::moveFailed, destination, replaced.errnoValue};
}

} // namespace tolvane
