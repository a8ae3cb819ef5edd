#pragma once

#include "pdf/core/FMWSignatureEditorController.h"
#include "pdf/core/FMWThumbnailStore.h"
#include "pdf/core/PdfDocument.h"

#include <QGraphicsObject>
#include <QGraphicsView>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <optional>

namespace tolvane {

class FMWPDFKitView;
class FMWPageOverlayItem;

// The nine handles of a selected signature: eight resize handles and the rotation handle.
enum class FMWOverlayHandle { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left, rotation };

// What a point on a signature box grabs.
struct FMWBoxPart {
    enum class Kind { none, image, handle };
    Kind kind = Kind::none;
    FMWOverlayHandle handle = FMWOverlayHandle::topLeft;
    bool operator==(const FMWBoxPart&) const = default;
};

// Page space ↔ the overlay of a page (points on the page as displayed, y down, origin at its top left).
namespace signatureOverlayMapping {
// The placement's rectangle (page space) as the image rectangle on the displayed page.
QRectF toOverlay(const PdfPageGeometry& page, const QRectF& pdfRect);
// An image rectangle on the displayed page back in page space.
QRectF toPage(const PdfPageGeometry& page, const QRectF& overlayRect);
// A movement on the displayed page (x right, y up) in page space: arrows follow the page as shown.
QPointF displayedVectorToPage(const PdfPageGeometry& page, QPointF vector);
// The resize of a gesture: edge handles move one edge, corner handles scale about the opposite corner
// keeping the proportions; no side below `minimum`.
QRectF resized(FMWOverlayHandle handle, const QRectF& start, QPointF delta, double minimum);
// The rotation for a pointer at `point` turning about `centre` (0 straight above, positive
// counter-clockwise).
double rotationFor(QPointF centre, QPointF point);
} // namespace signatureOverlayMapping

// One signature on a page: its image stretched into the image rectangle and turned about its centre; when
// selected an outline, eight resize handles and a rotation handle on a stalk, all sized for the zoom.
// Pressing on the image selects it and drags it; the handles resize and rotate. A gesture changes only
// the box; its end commits once to the controller.
class FMWSignatureBoxItem : public QGraphicsItem {
public:
    FMWSignatureBoxItem(FMWPageOverlayItem* overlay, const QUuid& placementID);

    QUuid placementID() const { return m_id; }
    bool isSelected() const { return m_selected; }
    bool isInteracting() const { return m_interacting; }
    QRectF imageRect() const { return m_imageRect; } // overlay space
    double rotationDegrees() const { return m_rotation; }
    double zoom() const { return m_zoom; }
    void update(const SignaturePlacement& placement, const QImage& image, bool selected);
    void place(const QRectF& imageRect, double rotation, double zoom);
    // Which part a point (overlay space) grabs: the visible handles first, in order (their squares reach
    // into the image), then the image.
    FMWBoxPart partAt(QPointF point) const;
    QRectF handleRect(FMWOverlayHandle handle) const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    FMWPageOverlayItem* m_overlay;
    QUuid m_id;
    QImage m_image;
    bool m_selected = false;
    bool m_interacting = false;
    QRectF m_imageRect;
    double m_rotation = 0;
    double m_zoom = 1;
    // The gesture in progress.
    std::optional<SignaturePlacement> m_before;
    FMWBoxPart m_part;
    QRectF m_startRect;
    QPointF m_pressPoint;
};

// The signatures of one page, over the page's image; kept in step with the controller.
class FMWPageOverlayItem : public QGraphicsItem {
public:
    FMWPageOverlayItem(FMWPDFKitView& view, int pageIndex, const PdfPageGeometry& page, QGraphicsItem* parent);
    int pageIndex() const { return m_pageIndex; }
    const PdfPageGeometry& page() const { return m_page; }
    FMWPDFKitView& view() const { return m_view; }
    void syncBoxes();
    void layoutBoxes();
    void commitViewRect(const QUuid& id, const SignaturePlacement& before, const QRectF& imageRect, double rotation);
    const QHash<QUuid, FMWSignatureBoxItem*>& boxes() const { return m_boxes; }

    QRectF boundingRect() const override { return {}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    FMWPDFKitView& m_view;
    int m_pageIndex;
    PdfPageGeometry m_page;
    QHash<QUuid, FMWSignatureBoxItem*> m_boxes;
};

// The signature editor's page area: every page of the document in one scrolling column (18 points
// apart), drawn from the thumbnail store at the size shown × the pixel ratio, only while visible, with
// the page's signature overlay on top. Scale 0.1 to 6; fits the current page (the one under the
// viewport's centre) by page or by width until the user zooms. It is the controller's page navigator.
class FMWPDFKitView : public QGraphicsView {
    Q_OBJECT
public:
    static constexpr double pageGap = 18;
    static constexpr double minimumScale = 0.1;
    static constexpr double maximumScale = 6.0;

    FMWPDFKitView(FMWSignatureEditorController& controller, const QList<PdfPageGeometry>& pages,
                  FMWThumbnailStore& thumbnails, const FMWThumbnailSource& source, QWidget* parent = nullptr);
    ~FMWPDFKitView() override;

    FMWSignatureEditorController& controller() const { return m_controller; }
    FMWThumbnailStore& thumbnails() const { return m_thumbnails; }
    const FMWThumbnailSource& source() const { return m_source; }
    const QList<PdfPageGeometry>& pages() const { return m_pages; }
    FMWPageOverlayItem* overlay(int pageIndex) const { return m_overlays.value(pageIndex); }

    double scaleFactor() const { return m_scale; }
    void setScaleFactor(double scale); // clamped; a change the view did not make itself ends the fit
    double scaleFactorForSizeToFit() const;
    double fitWidthScale() const;
    int currentPageIndex() const; // the page under the viewport's centre
    void goToPage(int pageIndex);
    // The page's rectangle in the scene (points).
    QRectF pageRect(int pageIndex) const;
    void zoomIn();
    void zoomOut();
    // Applies the fit mode now (a fit-mode change or a layout pass at a new size).
    void applyFitIfNeeded(bool force = false);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // The placed signatures as assistive technologies meet them: one item each, in the controller's order.
    void describePlacements();
    int selectedPlacementIndex() const;
    void syncAllOverlays();
    void pageMayHaveChanged();

    class Navigator;
    FMWSignatureEditorController& m_controller;
    QList<PdfPageGeometry> m_pages;
    FMWThumbnailStore& m_thumbnails;
    FMWThumbnailSource m_source;
    QList<QRectF> m_pageRects;
    QHash<int, FMWPageOverlayItem*> m_overlays;
    Navigator* m_navigator;
    double m_scale = 1;
    bool m_applyingScale = false;
    QSize m_lastFitSize;
    bool m_syncQueued = false;
};

} // namespace tolvane
