#pragma once

#include "pdf/core/FMWEditorValues.h"
#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/PdfDocument.h"
#include "pdf/core/PdfPageGeometryMapping.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QScrollArea>
#include <QTransform>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;

namespace tolvane {

class FMWImagePreviewStore;
class FMWThumbnailStore;

enum class FMWWatermarkResizeHandle { topLeft, topRight, bottomRight, bottomLeft };

// What a point on the preview grabs: nothing, the box (to move it) or one of its corner handles.
struct FMWWatermarkHit {
    enum class Kind { none, box, handle };
    Kind kind = Kind::none;
    FMWWatermarkResizeHandle handle = FMWWatermarkResizeHandle::topLeft;
    bool operator==(const FMWWatermarkHit&) const = default;
};

// What the preview draws besides the page: the watermark's content and style.
struct FMWWatermarkPreviewStyle {
    QString text;
    std::optional<QUrl> imageURL; // an image watermark; none: text
    QString fontName;
    double fontSize = 48;
    QColor color = Qt::black;
    double opacity = 0.14;
    double rotation = 45;
    FMWWatermarkMode mode = FMWWatermarkMode::single;
    double horizontalSpacing = 24;
    double verticalSpacing = 24;
    int horizontalRepetitions = 3;
    int verticalRepetitions = 4;
};

// The page as the preview shows it (the crop box turned upright, W × H canvas points) and the mappings
// between page space (points, y up) and the canvas (y down).
class FMWWatermarkCanvasGeometry {
public:
    FMWWatermarkCanvasGeometry() = default;
    FMWWatermarkCanvasGeometry(const PdfPageGeometry& page, QSizeF canvas);

    QRectF cropBox() const { return m_box; } // B, page space
    QRectF displayedBox() const { return m_displayed; } // D
    QSizeF canvas() const { return m_canvas; }

    // The fitted canvas: the displayed box fitted into the space left by a 16-point margin (at least
    // 240 × 280), times the zoom.
    static QSizeF canvasSize(QSizeF available, QSizeF displayed, double zoom);
    QRectF displayRect(const QRectF& pdfRect) const;
    // A canvas rectangle back in page space, clamped into the crop box (the whole box for a canvas
    // without area).
    QRectF pageRect(const QRectF& canvasRect) const;
    double pageScale() const;
    QList<QRectF> tileRects(const QRectF& box, const FMWWatermarkPreviewStyle& style) const;
    QRectF moved(const QRectF& start, QPointF delta) const;
    QRectF resized(FMWWatermarkResizeHandle handle, const QRectF& start, QPointF delta) const;
    static QPointF cornerOf(const QRectF& rect, FMWWatermarkResizeHandle handle);

private:
    QRectF m_box;
    QTransform m_transform; // T: page space to the displayed box (at the origin, y up)
    QRectF m_displayed;
    QSizeF m_canvas;
};

// The page image with the watermark's tiles, the dashed box, its move area and four corner handles. A
// drag changes only the box on screen; its end writes the new page-space rectangle once, through
// `onCommit`.
class FMWWatermarkOverlayCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr double minimumSide = 24;
    static constexpr double handleHitSide = 26;

    FMWWatermarkOverlayCanvas(FMWThumbnailStore& thumbnails, FMWImagePreviewStore& imagePreviews,
                              QWidget* parent = nullptr);

    void setPage(const FMWThumbnailSource& source, int pageIndex, const PdfPageGeometry& page);
    void setCanvasSize(QSizeF size);
    void setPdfRect(const QRectF& rect);
    void setStyle(const FMWWatermarkPreviewStyle& style);
    void setOnCommit(std::function<void(const QRectF&)> onCommit) { m_onCommit = std::move(onCommit); }

    const FMWWatermarkCanvasGeometry& geometry() const { return m_geometry; }
    QRectF displayRect() const;
    std::optional<QRectF> liveRect() const { return m_liveRect; }
    QList<QRectF> tileRects() const { return m_geometry.tileRects(displayRect(), m_style); }
    // Which part a canvas point grabs (the later handle wins where the hit squares overlap).
    FMWWatermarkHit hitTest(QPointF point) const;
    void commitLiveRect();
    // True while the shown page's picture has not come yet (nor failed).
    bool isWaitingForPage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The picture of the page this canvas shows, at its size.
    FMWThumbnailKey pageKey() const;
    void drawTile(QPainter& painter, const QRectF& tile);

    FMWThumbnailStore& m_thumbnails;
    FMWImagePreviewStore& m_imagePreviews;
    FMWThumbnailSource m_source;
    int m_pageIndex = 0;
    PdfPageGeometry m_page;
    FMWWatermarkCanvasGeometry m_geometry;
    QRectF m_pdfRect;
    FMWWatermarkPreviewStyle m_style;
    std::function<void(const QRectF&)> m_onCommit;
    std::optional<QRectF> m_liveRect;
    std::optional<QRectF> m_gestureStart;
    FMWWatermarkHit m_grab; // of the press; none while no button is down
    QPointF m_pressPoint;
};

// The framed, scrolling page area: fits the page into the space it has, times the zoom.
class FMWWatermarkPageCanvas : public QScrollArea {
    Q_OBJECT
public:
    FMWWatermarkPageCanvas(FMWThumbnailStore& thumbnails, FMWImagePreviewStore& imagePreviews,
                           QWidget* parent = nullptr);
    FMWWatermarkOverlayCanvas* overlay() const { return m_overlay; }
    void setZoom(double zoom);
    void setDisplayedSize(QSizeF displayed);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();

    FMWWatermarkOverlayCanvas* m_overlay;
    QWidget* m_holder;
    double m_zoom = 1;
    QSizeF m_displayed;
};

// A number field of the watermark sheet: the label above a field showing 0 to 1 fraction digits; typed
// text is read when it is committed (Return or leaving the field) and only when it was edited.
class FMWWatermarkNumberField : public QWidget {
    Q_OBJECT
public:
    FMWWatermarkNumberField(const QString& label, std::function<void(double)> onCommit, QWidget* parent = nullptr);
    void setValue(double value);
    QLineEdit* field() const { return m_field; }
    static QString format(double value);
    static std::optional<double> parse(const QString& text);

private:
    QLineEdit* m_field;
    std::function<void(double)> m_onCommit;
    double m_value = 0;
};

// X, Y, Width and Height of a page-space rectangle; each typed component is clamped with the others into
// the allowed bounds and written back whole.
class FMWWatermarkRectFields : public QWidget {
    Q_OBJECT
public:
    explicit FMWWatermarkRectFields(std::function<void(const QRectF&)> onRect, QWidget* parent = nullptr);
    void setRect(const QRectF& rect, const QRectF& allowedBounds);
    // The rectangle with one component (0 x, 1 y, 2 width, 3 height) replaced, clamped into the bounds: the
    // component binding the crop tool's rectangle fields share.
    static QRectF setRectComponent(const QRectF& rect, int component, double value, const QRectF& allowedBounds)
    {
        return withRectComponent(rect, component, value, allowedBounds);
    }
    const QList<FMWWatermarkNumberField*>& fields() const { return m_fields; }

private:
    std::function<void(const QRectF&)> m_onRect;
    QList<FMWWatermarkNumberField*> m_fields;
    QRectF m_rect;
    QRectF m_bounds;
};

} // namespace tolvane
