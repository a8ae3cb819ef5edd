#include "pdf/core/PdfPageRenderer.h"

#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QtPdf/QPdfDocument>
#include <cmath>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace tolvane {

PdfPageRenderer::PdfPageRenderer(const PdfDocument& document)
{
    if (!document.isValid())
        return;
    try {
        // A decrypted copy whose crop boxes are the media boxes: QtPdf renders the crop box.
        const auto copyBytes = document.saveToMemory();
        if (!copyBytes || copyBytes->isEmpty())
            return;
        const QByteArray& bytes = *copyBytes;
        QPDF copy;
        copy.setSuppressWarnings(true);
        copy.processMemoryFile("render copy", bytes.constData(), static_cast<size_t>(bytes.size()));
        copy.pushInheritedAttributesToPage();
        for (QPDFObjectHandle page : copy.getAllPages()) {
            const PdfPageGeometry geometry = pageGeometryOf(page);
            m_geometry.push_back(geometry);
            const QRectF& m = geometry.mediaBox;
            page.replaceKey("/MediaBox",
                            QPDFObjectHandle::newFromRectangle({m.left(), m.top(), m.right(), m.bottom()}));
            page.replaceKey("/CropBox", QPDFObjectHandle::newFromRectangle({m.left(), m.top(), m.right(), m.bottom()}));
        }
        m_folder = files::makePrivateTempFolder(QStringLiteral("PDFRender"));
        if (m_folder.isEmpty())
            return;
        const QString path = QDir(m_folder).filePath(QStringLiteral("render.pdf"));
        const QByteArray name = QFile::encodeName(path);
        QPDFWriter writer(copy, name.constData());
        writer.setStreamDataMode(qpdf_s_preserve);
        writer.write();
        m_pdf = std::make_unique<QPdfDocument>();
        if (m_pdf->load(path) != QPdfDocument::Error::None || m_pdf->pageCount() != pageCount())
            m_pdf.reset();
    } catch (const std::exception&) {
        m_pdf.reset();
    }
}

PdfPageRenderer::~PdfPageRenderer()
{
    if (m_pdf)
        m_pdf->close();
    m_pdf.reset();
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
}

bool PdfPageRenderer::isReady() const { return static_cast<bool>(m_pdf); }

std::optional<QSize> PdfPageRenderer::pixelSize(int index, double scale) const
{
    if (index < 0 || index >= pageCount())
        return std::nullopt;
    const QSizeF points = geometry(index).displayedMediaSize();
    const double w = std::trunc(points.width() * scale);
    const double h = std::trunc(points.height() * scale);
    constexpr double limit = 30000; // far beyond any real page at these resolutions
    if (!std::isfinite(w) || !std::isfinite(h) || w > limit || h > limit)
        return std::nullopt;
    return QSize(std::max(1, static_cast<int>(w)), std::max(1, static_cast<int>(h)));
}

std::optional<QImage> PdfPageRenderer::render(int index, double scale) const
{
    if (!m_pdf)
        return std::nullopt;
    const std::optional<QSize> size = pixelSize(index, scale);
    if (!size)
        return std::nullopt;
    const QImage rendered = m_pdf->render(index, *size);
    if (rendered.isNull())
        return std::nullopt;
    QImage page(*size, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(QRect(QPoint(0, 0), *size), rendered);
    painter.end();
    return page;
}

} // namespace tolvane
