#include "pdf/conversion/PictureDecoding.h"

#include "image/codec/ImageCodec.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tolvane::pdfConversionDocumentRenderer {

QImage decodePicture(const QByteArray& bytes)
{
    image::DecodeOptions options;
    options.applyOrientation = true;
    options.maxPixels = maximumPicturePixels;
    const auto decoded = image::decode(bytes, options);
    if (!decoded)
        return {};
    QImage out = image::toQImage(decoded.value());
    if (out.isNull() || out.width() <= 0 || out.height() <= 0)
        return {};
    // A picture's natural size is one point per pixel (72 dpi), as documents expect of pictures that do
    // not state otherwise.
    out.setDotsPerMeterX(2835);
    out.setDotsPerMeterY(2835);
    return out;
}

std::optional<QByteArray> readRegularFile(int fd, qint64 limit)
{
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    std::optional<QByteArray> out;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= limit) {
        QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
        qsizetype done = 0;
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

} // namespace tolvane::pdfConversionDocumentRenderer
