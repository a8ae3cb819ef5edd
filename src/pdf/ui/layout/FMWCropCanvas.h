#pragma once

#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/PdfDocument.h"
#include "pdf/ui/layout/CropGeometry.h"

#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <optional>

namespace tolvane {

// The page with its crop on top: the whole media box as displayed (from the thumbnail store at 1600 × 2000),
// the outside dimmed, the crop's outline, and eight handles. Dragging inside the crop moves it, dragging a
// handle (its 26 × 26 square) resizes it; a drag starts after 1 point and writes the crop once, when it ends.
class FMWCropOverlayCanvas : public QWidget {
    Q_OBJECT
public:
    using Read = std::function<QRectF()>;
    using Write = std::function<void(const QRectF&)>;

    FMWCropOverlayCanvas(FMWThumbnailStore* store, QWidget* parent = nullptr);

    // What the canvas shows: the page, its index and the crop binding (page space).
    void setPage(const FMWThumbnailSource& source, const PdfPageGeometry& page, int pageIndex, Read read, Write write);
    // The crop as shown now (the drag's rectangle while one runs).
    QRectF shownRect() const;
    std::optional<QRectF> liveRect() const { return m_live; }
    // The page image is still being drawn.
    bool isWaitingForImage() const;
    static FMWThumbnailKey imageKey(const FMWThumbnailSource& source, int pageIndex);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag { none, move, handle };

    QPointer<FMWThumbnailStore> m_store;
    FMWThumbnailSource m_source;
    PdfPageGeometry m_page;
    int m_pageIndex = 0;
    Read m_read;
    Write m_write;
    Drag m_drag = Drag::none;
    cropGeometry::Handle m_handle = cropGeometry::Handle::topLeft;
    QPointF m_pressAt;
    bool m_dragging = false;
    std::optional<QRectF> m_live;
    std::optional<QRectF> m_gestureStart;
};

// The crop canvas in its scroll area: fitted to the space offered (less 32, at least 240 × 280) and scaled by
// the zoom, with 16 points around it; at a zoom above the fit the user scrolls to the rest of the page.
class FMWCropPageCanvas : public QScrollArea {
    Q_OBJECT
public:
    explicit FMWCropPageCanvas(FMWThumbnailStore* store, QWidget* parent = nullptr);

    void setPage(const FMWThumbnailSource& source, const PdfPageGeometry& page, int pageIndex,
                 FMWCropOverlayCanvas::Read read, FMWCropOverlayCanvas::Write write);
    void setZoom(double zoom);
    FMWCropOverlayCanvas* overlay() const { return m_overlay; }
    // Lays the canvas out for the space offered now.
    void fit();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_holder;
    FMWCropOverlayCanvas* m_overlay;
    PdfPageGeometry m_page;
    double m_zoom = 1;
};

} // namespace tolvane
