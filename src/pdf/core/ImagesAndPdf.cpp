/*
 * Puts image files on PDF pages, one page per item. A JPEG that can go in as it is keeps its
 * bytes; another picture is decoded once to check it and again while the PDF is written. Both
 * paths give an image object and an upright size, from which the layout step works out the page,
 * its printable area and the image's place, and the page's drawing operators follow from these.
 * The output file is opened only after all pages are built, so a bad item stops the run before
 * that.
 */
#include "pdf/core/ImagesAndPdf.h"

#include "image/codec/ImageCodec.h"
#include "pdf/core/OrderedPrefetch.h"
#include "pdf/core/PdfImageDecoding.h"
#include "pdf/core/PdfImagePages.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace tolvane {

namespace {

using Kind = VaraVadidEdodError::Kind;

bool finitePositive(double v) { return std::isfinite(v) && v > 0; }

// Exact values for quarter turns, so a 90° page is not off by rounding noise.
std::pair<double, double> cosSin(double degrees)
{
    // fmod is exact, so 450 gives exactly 90 and the == tests hold. It keeps the sign, so -90
    // would miss the quarter-turn cases; pageLayoutOf first brings its angle into 0 to 359.
    const double r = std::fmod(degrees, 360.0);
    if (r == 0)
        return {1, 0};
    if (r == 90)
        return {0, 1};
    if (r == 180)
        return {-1, 0};
    if (r == 270)
        return {0, -1};
    const double theta = r * std::numbers::pi / 180.0;
    return {std::cos(theta), std::sin(theta)};
}

} // namespace

const QStringList& imagesToPDFExtensions()
{
    // Built once on first use, which C++ makes thread-safe; the prefetch threads of writeImagesPDF
    // get here through hasImageExtension.
    static const QStringList list{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                  QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("heif"),
                                  QStringLiteral("tif"),  QStringLiteral("tiff")};
    return list;
}

namespace {

bool hasImageExtension(const QString& path)
{
    return imagesToPDFExtensions().contains(QFileInfo(path).suffix().toLower());
}

DecodedImage loadDecoded(const QString& path)
{
    if (!hasImageExtension(path))
        throw VaraVadidEdodError(Kind::unsupportedFile);
    std::optional<DecodedImage> decoded = decodeImageFile(path);
    if (!decoded || decoded->image.isNull())
        throw VaraVadidEdodError(Kind::unsupportedFile);
    return std::move(*decoded);
}

// An image file that is not embedded as it is: its bytes, checked to decode to their last row (a run of
// rows at a time, none kept), and its upright size. Its pixels are decoded again as the PDF is written.
struct StreamedImage {
    QByteArray file;
    QSize size;
    bool alpha = false;
};

StreamedImage checkedStreamedImage(const QString& path, const CancelToken& cancel)
{
    if (!hasImageExtension(path))
        throw VaraVadidEdodError(Kind::unsupportedFile);
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly))
        throw VaraVadidEdodError(Kind::unsupportedFile);
    StreamedImage streamed;
    streamed.file = input.readAll();
    // readAll returns whatever it got before an error, so an incomplete read shows only here.
    if (input.error() != QFileDevice::NoError)
        throw VaraVadidEdodError(Kind::unsupportedFile);
    image::DecodeOptions options;
    options.applyOrientation = true;
    options.deferPixels = true;
    const auto decoded = image::decode(streamed.file, options);
    if (!decoded || decoded->image.isNull())
        throw VaraVadidEdodError(Kind::unsupportedFile);
    const int bands = image::srgbBands(decoded->image);
    const auto read = image::forEachSrgbRows(decoded->image, 64,
                                             [&](const image::SrgbRows&) { return !cancel.isCancelled(); });
    // Comes before the test of `read`, so a pass stopped by the callback is reported as cancelled,
    // not as an unsupported file.
    throwIfCancelled(cancel);
    if (!read || (bands != 3 && bands != 4))
        throw VaraVadidEdodError(Kind::unsupportedFile);
    streamed.size = QSize(decoded->image.width(), decoded->image.height());
    streamed.alpha = bands == 4;
    return streamed;
}

// Throws the errors layoutImagePage hands back.
FMWImagePageLayout pageLayoutOf(const FMWImagePDFItem& item, double a, double b)
{
    if (!finitePositive(a) || !finitePositive(b))
        throw VaraVadidEdodError(Kind::unsupportedFile);
    const FMWImageMargins& m = item.settings.margins;
    // NaN < 0 is false, so the sign test alone would let NaN through. Zero is allowed.
    for (double margin : {m.top, m.bottom, m.left, m.right})
        if (!std::isfinite(margin) || margin < 0)
            throw VaraVadidEdodError::unknown(QStringLiteral("Image page margins must be finite and non-negative."));
    // % keeps the sign: -90 stays -90 and becomes 270 below, while 450 becomes 90.
    int r = item.rotationDegrees % 360;
    if (r < 0)
        r += 360;
    const auto [c, s] = cosSin(r);
    // Bounding box of the turned image: 400 by 300 at 90° has c = 0 and s = 1, so it measures 300
    // by 400.
    const double rotatedW = std::abs(a * c) + std::abs(b * s);
    const double rotatedH = std::abs(a * s) + std::abs(b * c);

    double w = 0;
    double h = 0;
    const FMWImagePageSize& size = item.settings.pageSize;
    switch (size.kind) {
    case FMWImagePageSize::Kind::custom:
        w = size.width;
        h = size.height;
        break;
    case FMWImagePageSize::Kind::image:
        w = rotatedW + m.left + m.right;
        h = rotatedH + m.top + m.bottom;
        break;
    case FMWImagePageSize::Kind::a4:
        w = 595.2755905511812;
        h = 841.8897637795276;
        break;
    case FMWImagePageSize::Kind::letter:
        w = 612;
        h = 792;
        break;
    }
    if (!finitePositive(w) || !finitePositive(h))
        throw VaraVadidEdodError::unknown(QStringLiteral("Choose a valid image PDF page size."));
    switch (item.settings.orientation) {
    case FMWImageOrientation::portrait:
        if (w > h)
            std::swap(w, h);
        break;
    case FMWImageOrientation::landscape:
        if (w <= h)
            std::swap(w, h);
        break;
    // Paper and custom sizes follow the turned image's direction: a 400 by 300 image makes a4
    // about 842 by 595. A square image counts as not wide, so it turns a wide custom page upright.
    // The image kind is left alone because it was built around the image.
    case FMWImageOrientation::automatic:
        if (size.kind != FMWImagePageSize::Kind::image && (w > h) != (rotatedW > rotatedH))
            std::swap(w, h);
        break;
    }
    // Margins come off after any swap, so the left margin is on the left of the final page. The
    // rectangle's y is the bottom margin because PDF y runs upwards.
    const QRectF printable(m.left, m.bottom, w - m.left - m.right, h - m.top - m.bottom);
    if (!finitePositive(printable.width()) || !finitePositive(printable.height()))
        throw VaraVadidEdodError::unknown(QStringLiteral("Image page margins leave no printable area."));
    double scale = 1;
    switch (item.settings.fitMode) {
    // For a 1000 by 1000 image in a 500 by 700 printable area, fit gives 0.5 and fill 0.7. Fill
    // then overflows to 700 wide, and the clip in writeImagesPDF cuts that off.
    case FMWImageFitMode::fit:
        scale = std::min(printable.width() / rotatedW, printable.height() / rotatedH);
        break;
    case FMWImageFitMode::fill:
        scale = std::max(printable.width() / rotatedW, printable.height() / rotatedH);
        break;
    // writeImagesPDF passes pixel sizes, so one pixel covers one point here and a large image may
    // run past the printable area.
    case FMWImageFitMode::actualSize:
        scale = 1;
        break;
    }
    QRectF imageRect(0, 0, a * scale, b * scale);
    imageRect.moveCenter(printable.center());
    return FMWImagePageLayout{QSizeF(w, h), printable, imageRect, static_cast<double>(r)};
}

} // namespace

QImage loadOrientedImage(const QString& path) { return loadDecoded(path).image; }

Expected<FMWImagePageLayout, VaraVadidEdodError> layoutImagePage(const FMWImagePDFItem& item, double imageWidth,
                                                                 double imageHeight)
{
    try {
        return pageLayoutOf(item, imageWidth, imageHeight);
    } catch (const VaraVadidEdodError& error) {
        return Unexpected(error);
    }
}

void writeImagesPDF(const QString& outputPath, const QList<FMWImagePDFItem>& items, const CancelToken& cancel,
                    const PageProgress& progress)
{
    auto qpdf = QPDF::create();
    qpdf->emptyPDF();
    // An upright JPEG goes in as the file has it: those are read and checked on several threads ahead of
    // the writer, holding only their bytes. Other pictures are checked here, one at a time, and their rows
    // decoded again as the file is written, straight into their image streams.
    const int workers = std::clamp(QThread::idealThreadCount(), 1, 8);
    // The lambda holds references to `items` and `cancel`. That works because the destructor joins
    // the threads before this function returns or throws. With 8 workers, at most 16 results are
    // produced ahead.
    OrderedPrefetch<std::optional<DecodedImage>> jpegs(static_cast<int>(items.size()), workers, 2 * workers,
                                                       [&](int i) -> std::optional<DecodedImage> {
                                                           const QString path = items[i].sourceURL.toLocalFile();
                                                           // nullopt is not an error yet: it sends the item to
                                                           // checkedStreamedImage, which throws for a wrong
                                                           // extension when the item's turn comes.
                                                           if (cancel.isCancelled() || !hasImageExtension(path))
                                                               return std::nullopt;
                                                           return embeddableJpegFile(path);
                                                       });
    int done = 0;
    for (const FMWImagePDFItem& item : items) {
        throwIfCancelled(cancel);
        // `done` is both the number of finished pages and the index of the next item, which gives
        // take the order 0, 1, 2 it needs.
        std::optional<DecodedImage> embeddable = jpegs.take(done, cancel);
        const auto jpeg = embeddable && !embeddable->uprightJpeg.isEmpty()
            ? pdfImagePages::readJpegInfo(embeddable->uprightJpeg)
            : std::nullopt;
        QPDFObjectHandle xobject;
        QSize size;
        if (jpeg) {
            xobject = pdfImagePages::jpegXObject(*qpdf, embeddable->uprightJpeg, *jpeg);
            size = embeddable->size;
        } else {
            const StreamedImage streamed = checkedStreamedImage(item.sourceURL.toLocalFile(), cancel);
            xobject = pdfImagePages::streamedRasterXObject(*qpdf, streamed.file, streamed.size, streamed.alpha,
                                                           [cancel] { throwIfCancelled(cancel); });
            size = streamed.size;
        }
        const FMWImagePageLayout layout = pageLayoutOf(item, size.width(), size.height());
        const QRectF& clip = layout.printableRect;
        const QRectF& target = layout.imageRect;
        const auto [c, s] = cosSin(layout.rotationDegrees);
        // q and Q keep the clip and matrices from outliving this drawing. Numbers use 'f' format
        // because PDF does not accept exponents.
        QByteArray content = "q\n";
        content += QByteArray::number(clip.x(), 'f', 6) + ' ' + QByteArray::number(clip.y(), 'f', 6) + ' '
            + QByteArray::number(clip.width(), 'f', 6) + ' ' + QByteArray::number(clip.height(), 'f', 6) + " re W n\n";
        // The matrix written last acts first: the unit square becomes the image centred on the
        // origin, is turned, then moved to its place. For a 200 by 100 target centred on (300,
        // 400) at 90°, the top left corner goes from (-100, 50) to (50, 100) and lands at (350,
        // 500), the top right.
        content += pdfImagePages::matrixOperator(1, 0, 0, 1, target.center().x(), target.center().y()) + '\n';
        // Turn by −rotation: a positive rotation turns the image clockwise on the page.
        content += pdfImagePages::matrixOperator(c, -s, s, c, 0, 0) + '\n';
        content += pdfImagePages::matrixOperator(target.width(), 0, 0, target.height(), -target.width() / 2,
                                                 -target.height() / 2)
            + '\n';
        content += "/Im0 Do\nQ\n";
        pdfImagePages::appendImagePage(*qpdf, layout.pageSize, xobject, content);
        ++done;
        // Counts pages built, so it reaches the total before the file is written below.
        if (progress)
            progress(done, static_cast<int>(items.size()));
    }
    try {
        const QByteArray name = QFile::encodeName(outputPath);
        QPDFWriter writer(*qpdf, name.constData());
        writer.write();
    } catch (const std::exception&) {
        throw VaraVadidEdodError::unknown(QStringLiteral("Could not create the output file."));
    }
}

} // namespace tolvane
