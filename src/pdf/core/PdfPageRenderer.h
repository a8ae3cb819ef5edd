#pragma once

#include "pdf/core/PdfDocument.h"

#include <QImage>
#include <QString>
#include <memory>
#include <optional>

class QPdfDocument;

namespace tolvane {

// Renders pages of a document the way they are displayed (their /Rotate applied), over the whole
// media box, on opaque white. Works on its own copy of the document (a private temporary file whose
// crop boxes are the media boxes), so it never shares a model with other threads.
class PdfPageRenderer {
public:
    explicit PdfPageRenderer(const PdfDocument& document);
    ~PdfPageRenderer();
    PdfPageRenderer(const PdfPageRenderer&) = delete;
    PdfPageRenderer& operator=(const PdfPageRenderer&) = delete;

    bool isReady() const;
    int pageCount() const { return static_cast<int>(m_geometry.size()); }
    const PdfPageGeometry& geometry(int index) const { return m_geometry.at(static_cast<size_t>(index)); }

    // Pixel size for a page at `scale` (points × scale, truncated, at least 1); nothing when it is not
    // a finite size within range.
    std::optional<QSize> pixelSize(int index, double scale) const;
    // An RGB32 image of the page; nothing when it could not be rendered.
    std::optional<QImage> render(int index, double scale) const;

private:
    std::vector<PdfPageGeometry> m_geometry;
    std::unique_ptr<QPdfDocument> m_pdf;
    QString m_folder;
};

} // namespace tolvane
