/*
 * Shows the PDF pages in one scrolling column and lets signatures be selected, moved, resized and
 * turned on them. Each page item carries an overlay, and the overlay holds one box per placement
 * on that page. The controller owns the placements in page space, and its change signals queue a
 * sync that rebuilds the boxes from it. A drag changes just the box until the mouse is released,
 * when the rectangle is mapped back to page space and committed. Zoom, fit mode and current page
 * are kept in step with the controller, with guards against the two sides triggering each other.
 */
#include "pdf/ui/annotate/FMWPDFKitView.h"

#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "platform/Palette.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvane {

using namespace kit::colors;

namespace {

// These four lengths are divided by the zoom before use, so they keep their size on screen.
constexpr double kMargin = 16;
constexpr double kHandle = 11;
constexpr double kStalk = 22;
constexpr double kMinimumSide = 17.6;

// The page image: white ground and the rendered page, asked for at the size shown.
class PageItem : public QGraphicsItem {
public:
    PageItem(FMWPDFKitView& view, int index, QSizeF size) : m_view(view), m_index(index), m_size(size) {}
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_size); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget) override
    {
        const QRectF bounds = boundingRect();
        painter->fillRect(bounds, Qt::white);
        const double ratio = widget ? widget->devicePixelRatioF() : 1.0;
        const double scale = m_view.scaleFactor() * ratio;
        // The image is requested in device pixels: a 600 point wide page at zoom 1.5 on a ratio 2
        // screen asks for 1800 pixels.
        int w = std::max(1, qRound(m_size.width() * scale));
        int h = std::max(1, qRound(m_size.height() * scale));
        if (!isDrawableThumbnailSize(w, h)) {
            // The square root spreads the cut over both sides, which keeps the page's proportions.
            // For a page with too many pixels, the factor 0.99 brings the area to about 98 % of
            // the limit, leaving room for rounding.
            const double k = std::sqrt(double(kLargestThumbnailPixels) / (double(w) * h)) * 0.99;
            w = std::min(kLargestThumbnailSide, std::max(1, int(w * k)));
            h = std::min(kLargestThumbnailSide, std::max(1, int(h * k)));
        }
        // The pixel size is part of the key, so a new zoom looks up a different image.
        const FMWThumbnailKey key{m_view.source(), m_index, w, h, FMWThumbnailDisplayBox::mediaBox};
        if (const std::optional<QImage> image = m_view.thumbnails().image(key)) {
            // Painting happens often, so a request goes out only when none is running and none has
            // failed for this key. The store's revision signal later repaints the viewport, and
            // this lookup then finds the image.
            m_last = *image;
        } else if (!m_view.thumbnails().isInFlight(key) && !m_view.thumbnails().isFailed(key)) {
            m_view.thumbnails().request(key);
        }
        if (!m_last.isNull()) {
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(bounds, m_last);
        }
    }

private:
    FMWPDFKitView& m_view;
    int m_index;
    QSizeF m_size;
    QImage m_last; // the newest image drawn, shown stretched until the one for a new zoom arrives
};

// The point a handle is centred on. Rotation falls out of the switch and sits `stalk` above the
// top edge: a 100 by 50 rectangle at the origin with stalk 22 gives (50, -22).
QPointF corner(const QRectF& r, FMWOverlayHandle handle, double stalk)
{
    switch (handle) {
    case FMWOverlayHandle::topLeft:
        return r.topLeft();
    case FMWOverlayHandle::top:
        return QPointF(r.center().x(), r.top());
    case FMWOverlayHandle::topRight:
        return r.topRight();
    case FMWOverlayHandle::right:
        return QPointF(r.right(), r.center().y());
    case FMWOverlayHandle::bottomRight:
        return r.bottomRight();
    case FMWOverlayHandle::bottom:
        return QPointF(r.center().x(), r.bottom());
    case FMWOverlayHandle::bottomLeft:
        return r.bottomLeft();
    case FMWOverlayHandle::left:
        return QPointF(r.left(), r.center().y());
    case FMWOverlayHandle::rotation:
        break;
    }
    return QPointF(r.center().x(), r.top() - stalk);
}

// The order matters for hit testing, as partAt takes the first match. On a small image
// neighbouring squares overlap, and there the top left corner wins over the top edge.
const FMWOverlayHandle kHandles[] = {
    FMWOverlayHandle::topLeft,    FMWOverlayHandle::top,         FMWOverlayHandle::topRight,
    FMWOverlayHandle::right,      FMWOverlayHandle::bottomRight, FMWOverlayHandle::bottom,
    FMWOverlayHandle::bottomLeft, FMWOverlayHandle::left,        FMWOverlayHandle::rotation};

} // namespace

// ---- Mapping ----------------------------------------------------------------------------------------

namespace signatureOverlayMapping {

// Page space has y pointing up, the overlay has it pointing down. On an unrotated page 800 high
// with its origin at zero, a rectangle from y 100 to 150 gets the overlay top 800 - 150 = 650.
QRectF toOverlay(const PdfPageGeometry& page, const QRectF& pdfRect)
{
    const QRectF r = page.displayTransform().mapRect(pdfRect.normalized()).normalized();
    const double height = page.displayedMediaSize().height();
    return QRectF(r.left(), height - r.bottom(), r.width(), r.height());
}

// The exact reverse of toOverlay: the flip is undone first, then the display transform. Overlay
// top 650 with height 50 on a page 800 high gives y 100 again.
QRectF toPage(const PdfPageGeometry& page, const QRectF& v)
{
    const double height = page.displayedMediaSize().height();
    const QRectF displayed(v.left(), height - v.bottom(), v.width(), v.height());
    return page.displayTransform().inverted().mapRect(displayed).normalized();
}

QPointF displayedVectorToPage(const PdfPageGeometry& page, QPointF vector)
{
    const QTransform inverse = page.displayTransform().inverted();
    // Subtracting the mapped origin removes the transform's translation, so a distance is turned
    // but not shifted. No y flip is done here, unlike in toPage.
    return inverse.map(vector) - inverse.map(QPointF(0, 0));
}

QRectF resized(FMWOverlayHandle handle, const QRectF& s, QPointF d, double minimum)
{
    double l = s.left(), t = s.top(), r = s.right(), b = s.bottom();
    // Edge handles move one side and leave the proportions free. The moved side stops `minimum`
    // short of the opposite one: with top 0, bottom 50 and minimum 17.6, dragging the top down by
    // 40 stops at 32.4.
    switch (handle) {
    case FMWOverlayHandle::top:
        return QRectF(QPointF(l, std::min(t + d.y(), b - minimum)), QPointF(r, b));
    case FMWOverlayHandle::bottom:
        return QRectF(QPointF(l, t), QPointF(r, std::max(b + d.y(), t + minimum)));
    case FMWOverlayHandle::left:
        return QRectF(QPointF(std::min(l + d.x(), r - minimum), t), QPointF(r, b));
    case FMWOverlayHandle::right:
        return QRectF(QPointF(l, t), QPointF(std::max(r + d.x(), l + minimum), b));
    case FMWOverlayHandle::rotation:
        return s;
    default:
        break;
    }
    // Corner handles keep the proportions. The opposite corner is the anchor and stays in place.
    QPointF anchor, dragged;
    switch (handle) {
    case FMWOverlayHandle::topLeft:
        anchor = {r, b}, dragged = {l, t};
        break;
    case FMWOverlayHandle::topRight:
        anchor = {l, b}, dragged = {r, t};
        break;
    case FMWOverlayHandle::bottomRight:
        anchor = {l, t}, dragged = {r, b};
        break;
    default:
        anchor = {r, t}, dragged = {l, b};
        break;
    }
    const QPointF c = dragged + d;
    const double spanX = std::max(std::abs(c.x() - anchor.x()), 1.0);
    const double spanY = std::max(std::abs(c.y() - anchor.y()), 1.0);
    // Keeps the divisions below defined for a rectangle without width or height.
    const double w0 = std::max(s.width(), 1e-9);
    const double h0 = std::max(s.height(), 1e-9);
    // The largest ratio wins, so the result reaches the pointer on both axes and neither side
    // falls below the minimum. Dragging the bottom right corner of a 100 by 50 rectangle by (20,
    // 40) gives ratios 1.2 and 1.8, hence 180 by 90.
    const double k = std::max({minimum / w0, minimum / h0, spanX / w0, spanY / h0});
    const double w = w0 * k;
    const double h = h0 * k;
    // When the pointer crosses the anchor, the rectangle continues on the other side of it instead
    // of getting a negative size.
    const double x = anchor.x() < c.x() ? anchor.x() : anchor.x() - w;
    const double y = anchor.y() < c.y() ? anchor.y() : anchor.y() - h;
    return QRectF(x, y, w, h);
}

// Angle in degrees of the handle at `q` around the centre `c`, counter-clockwise as displayed.
// Straight above gives 0, to the right -90, straight below -180. The result is not normalised:
// straight left gives -270, the same direction as 90.
double rotationFor(QPointF c, QPointF q)
{
    return -(std::atan2(q.y() - c.y(), q.x() - c.x()) * 180 / std::numbers::pi + 90);
}

} // namespace signatureOverlayMapping

// ---- Box --------------------------------------------------------------------------------------------

FMWSignatureBoxItem::FMWSignatureBoxItem(FMWPageOverlayItem* overlay, const QUuid& placementID)
    : QGraphicsItem(overlay), m_overlay(overlay), m_id(placementID)
{
    setAcceptedMouseButtons(Qt::LeftButton);
}

void FMWSignatureBoxItem::update(const SignaturePlacement& placement, const QImage& image, bool selected)
{
    m_id = placement.id;
    // A null image, passed when the asset is not found, keeps the last picture instead of blanking
    // the box.
    if (!image.isNull())
        m_image = image;
    // Selection adds the handles to the bounds, and the scene must be told before its bounds
    // change.
    if (selected != m_selected)
        prepareGeometryChange();
    m_selected = selected;
    // During a drag the rotation belongs to the pointer, and a sync arriving then must not reset
    // it.
    if (!m_interacting)
        m_rotation = placement.rotationDegrees;
    QGraphicsItem::update();
}

void FMWSignatureBoxItem::place(const QRectF& imageRect, double rotation, double zoom)
{
    prepareGeometryChange();
    m_imageRect = imageRect;
    m_rotation = rotation;
    // Handle sizes and margins are divided by the zoom, so it must stay above zero.
    m_zoom = std::max(zoom, 0.01);
}

// Size and stalk are given in screen points and converted to page units: at zoom 2 the square is
// 5.5 units wide and the stalk 11 long. Handles sit on the unturned frame, whatever the rotation.
QRectF FMWSignatureBoxItem::handleRect(FMWOverlayHandle handle) const
{
    const double s = kHandle / m_zoom;
    const QPointF c = corner(m_imageRect, handle, kStalk / m_zoom);
    return QRectF(c - QPointF(s / 2, s / 2), QSizeF(s, s));
}

// Takes a point in the overlay's coordinates. The box never sets its own position, so these equal
// its local ones. The image test uses the unturned rectangle too.
FMWBoxPart FMWSignatureBoxItem::partAt(QPointF p) const
{
    // A handle's square reaches half into the image; there the handle wins, or corners could hardly be grabbed.
    if (m_selected) {
        for (FMWOverlayHandle handle : kHandles) {
            if (handleRect(handle).contains(p))
                return {FMWBoxPart::Kind::handle, handle};
        }
    }
    if (m_imageRect.contains(p))
        return {FMWBoxPart::Kind::image, FMWOverlayHandle::topLeft};
    return {};
}

QRectF FMWSignatureBoxItem::boundingRect() const
{
    const double m = kMargin / m_zoom;
    QRectF bounds = m_imageRect.adjusted(-m, -m, m, m);
    // The turned image may reach past the unturned frame.
    const double half = std::hypot(m_imageRect.width(), m_imageRect.height()) / 2 + 2;
    // Half the diagonal covers every angle: a 60 by 80 image gives 50 + 2, so a square of 104
    // around the centre.
    bounds |= QRectF(m_imageRect.center() - QPointF(half, half), QSizeF(2 * half, 2 * half));
    // The rotation handle reaches 22 + 5.5 = 27.5 screen points above the frame, beyond the margin
    // of 16.
    if (m_selected)
        bounds |= handleRect(FMWOverlayHandle::rotation);
    return bounds;
}

QPainterPath FMWSignatureBoxItem::shape() const
{
    QPainterPath path;
    path.addRect(m_imageRect);
    if (m_selected) {
        for (FMWOverlayHandle handle : kHandles)
            path.addRect(handleRect(handle));
    }
    // With the default odd-even rule, the parts where a handle overlaps the image would count as
    // outside and presses there would miss the box.
    path.setFillRule(Qt::WindingFill);
    return path;
}

void FMWSignatureBoxItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->save();
    // Moving the origin to the image's centre first makes the rotation turn around that centre.
    painter->translate(m_imageRect.center());
    painter->rotate(-m_rotation); // positive turns counter-clockwise as displayed
    const QRectF local(-m_imageRect.width() / 2, -m_imageRect.height() / 2, m_imageRect.width(), m_imageRect.height());
    if (!m_image.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(local, m_image);
    }
    auto pen = [](double width) {
        QPen p(ink(), width);
        p.setCosmetic(true); // line widths in screen points at every zoom
        return p;
    };
    if (m_selected) {
        painter->setPen(pen(1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(local);
    }
    // Drops the rotation, so the stalk and handles are drawn on the unturned frame, where partAt
    // looks for them.
    painter->restore();
    if (!m_selected)
        return;
    painter->setPen(pen(1.25));
    // Drawn before the handles, so the rotation knob covers the end of the line.
    painter->drawLine(QPointF(m_imageRect.center().x(), m_imageRect.top()),
                      corner(m_imageRect, FMWOverlayHandle::rotation, kStalk / m_zoom));
    painter->setPen(pen(1.5));
    for (FMWOverlayHandle handle : kHandles) {
        painter->setBrush(handle == FMWOverlayHandle::rotation ? ink() : QColor(Qt::white));
        painter->drawEllipse(handleRect(handle));
    }
}

void FMWSignatureBoxItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF p = mapToParent(event->pos());
    const FMWBoxPart part = partAt(p);
    if (part.kind == FMWBoxPart::Kind::none) {
        // An ignored press goes on to whatever lies beneath the box.
        event->ignore();
        return;
    }
    FMWSignatureEditorController& controller = m_overlay->view().controller();
    // A handle can be hit only on a selected box, so just a press on the image has to select.
    if (part.kind == FMWBoxPart::Kind::image)
        controller.selectPlacement(m_id);
    // The placement as it was before the drag. It is handed to the controller with the result, and
    // stays empty if the placement no longer exists.
    m_before = controller.placement(m_id);
    m_interacting = true;
    m_part = part;
    // Each move is computed from the rectangle and point at the press, not from the previous move.
    // Rounding does not add up, and dragging back restores the start.
    m_startRect = m_imageRect;
    m_pressPoint = p;
    event->accept();
}

void FMWSignatureBoxItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_interacting)
        return;
    const QPointF q = mapToParent(event->pos());
    const QPointF delta = q - m_pressPoint;
    prepareGeometryChange();
    if (m_part.kind == FMWBoxPart::Kind::image) {
        m_imageRect = m_startRect.translated(delta);
    } else if (m_part.handle == FMWOverlayHandle::rotation) {
        // The start rectangle's centre is the pivot, as turning leaves the rectangle unchanged.
        m_rotation = signatureOverlayMapping::rotationFor(m_startRect.center(), q);
    } else {
        // The minimum holds on screen: at zoom 2 a side may shrink to 8.8 page units.
        m_imageRect = signatureOverlayMapping::resized(m_part.handle, m_startRect, delta, kMinimumSide / m_zoom);
    }
    QGraphicsItem::update();
}

void FMWSignatureBoxItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    Q_UNUSED(event);
    if (!m_interacting)
        return;
    const std::optional<SignaturePlacement> before = m_before;
    m_before.reset();
    // Must be cleared before the commit, because layoutBoxes skips a box in interaction and would
    // not show the committed placement.
    m_interacting = false;
    m_part = {};
    if (before)
        m_overlay->commitViewRect(m_id, *before, m_imageRect, m_rotation);
}

// ---- Overlay ----------------------------------------------------------------------------------------

FMWPageOverlayItem::FMWPageOverlayItem(FMWPDFKitView& view, int pageIndex, const PdfPageGeometry& page,
                                       QGraphicsItem* parent)
    : QGraphicsItem(parent), m_view(view), m_pageIndex(pageIndex), m_page(page)
{
    // The overlay only groups the boxes and paints nothing. As a child of the page item it shares
    // that item's origin, the page's top left corner.
    setFlag(QGraphicsItem::ItemHasNoContents);
}

// Matches the boxes to the controller's placements on this page: stale ones are deleted, missing
// ones created and all of them updated. A placement that changes page thus loses its box here and
// gets a new one from the other page's overlay.
void FMWPageOverlayItem::syncBoxes()
{
    const FMWSignatureEditorController& controller = m_view.controller();
    const QList<SignaturePlacement> placements = controller.placements();
    QSet<QUuid> onPage;
    for (const SignaturePlacement& p : placements) {
        if (p.pageIndex == m_pageIndex)
            onPage.insert(p.id);
    }
    for (auto it = m_boxes.begin(); it != m_boxes.end();) {
        if (!onPage.contains(it.key())) {
            delete it.value();
            it = m_boxes.erase(it);
        } else {
            ++it;
        }
    }
    const SignatureAssets assets = controller.assets();
    for (const SignaturePlacement& p : placements) {
        if (p.pageIndex != m_pageIndex)
            continue;
        // A reference into the map: a new id inserts a null pointer, which the next lines fill in.
        FMWSignatureBoxItem*& box = m_boxes[p.id];
        if (!box)
            box = new FMWSignatureBoxItem(this, p.id);
        const auto asset = assets.constFind(p.assetID);
        box->update(p, asset != assets.constEnd() ? asset->image : QImage(), controller.selectedPlacementID() == p.id);
    }
    layoutBoxes();
}

void FMWPageOverlayItem::layoutBoxes()
{
    const QSizeF displayed = m_page.displayedMediaSize();
    if (displayed.width() <= 0 || displayed.height() <= 0)
        return;
    const double zoom = std::max(m_view.scaleFactor(), 0.01);
    for (FMWSignatureBoxItem* box : std::as_const(m_boxes)) {
        // Leaves the rectangle under the pointer alone if a zoom or sync happens during a drag.
        if (box->isInteracting())
            continue;
        const std::optional<SignaturePlacement> p = m_view.controller().placement(box->placementID());
        // The sync is queued, so a box can briefly outlive its placement.
        if (!p)
            continue;
        box->place(signatureOverlayMapping::toOverlay(m_page, p->pdfRect), p->rotationDegrees, zoom);
    }
}

// Stores a finished drag in page space, then lays the boxes out from the controller again, so the
// screen shows the placement it actually holds. A page without a size cannot be mapped and commits
// nothing.
void FMWPageOverlayItem::commitViewRect(const QUuid& id, const SignaturePlacement& before, const QRectF& imageRect,
                                        double rotation)
{
    const QSizeF displayed = m_page.displayedMediaSize();
    if (displayed.width() <= 0 || displayed.height() <= 0)
        return;
    m_view.controller().commitTransform(id, before, signatureOverlayMapping::toPage(m_page, imageRect), rotation);
    layoutBoxes();
}

// ---- View -------------------------------------------------------------------------------------------

class FMWPDFKitView::Navigator : public PageNavigator {
public:
    explicit Navigator(FMWPDFKitView& view) : PageNavigator(&view), m_view(view) {}
    void goToPage(int pageIndex) override { m_view.goToPage(pageIndex); }

private:
    FMWPDFKitView& m_view;
};

FMWPDFKitView::FMWPDFKitView(FMWSignatureEditorController& controller, const QList<PdfPageGeometry>& pages,
                             FMWThumbnailStore& thumbnails, const FMWThumbnailSource& source, QWidget* parent)
    : QGraphicsView(parent), m_controller(controller), m_pages(pages), m_thumbnails(thumbnails), m_source(source)
{
    auto* scene = new QGraphicsScene(this);
    setScene(scene);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(palette::pageCanvas());
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setRenderHint(QPainter::Antialiasing);
    setAccessibleName(QStringLiteral("PDF pages"));
    // Pages are stacked downwards and centred on x = 0. Two pages 800 high start at pageGap and at
    // 800 + 2 * pageGap.
    double y = pageGap;
    double widest = 0;
    for (const PdfPageGeometry& page : m_pages)
        widest = std::max(widest, page.displayedMediaSize().width());
    for (int i = 0; i < m_pages.size(); ++i) {
        const QSizeF size = m_pages[i].displayedMediaSize();
        auto* item = new PageItem(*this, i, size);
        item->setPos(-size.width() / 2, y);
        scene->addItem(item);
        m_overlays.insert(i, new FMWPageOverlayItem(*this, i, m_pages[i], item));
        m_pageRects.append(QRectF(QPointF(-size.width() / 2, y), size));
        y += size.height() + pageGap;
    }
    scene->setSceneRect(QRectF(-widest / 2 - pageGap, 0, widest + 2 * pageGap, y));

    m_navigator = new Navigator(*this);
    m_controller.setPdfView(m_navigator);
    // A finished thumbnail repaints the viewport, which lets the page items look up their images
    // again.
    connect(&m_thumbnails, &FMWThumbnailStore::revisionChanged, viewport(), qOverload<>(&QWidget::update));
    // Controller changes reach the overlays after the change is stored.
    auto queueSync = [this] {
        // Several signals before the next event loop turn lead to one sync. The delay also keeps a
        // box from being deleted inside its own mouse handler, which can trigger these signals by
        // selecting.
        if (m_syncQueued)
            return;
        m_syncQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_syncQueued = false;
            syncAllOverlays();
        });
    };
    connect(&m_controller, &FMWSignatureEditorController::placementsChanged, this, queueSync);
    connect(&m_controller, &FMWSignatureEditorController::assetsChanged, this, queueSync);
    connect(&m_controller, &FMWSignatureEditorController::selectedPlacementIDChanged, this, queueSync);
    // Forced, since a new fit mode needs a new scale although the viewport size is the same.
    connect(&m_controller, &FMWSignatureEditorController::fitModeChanged, this, [this] { applyFitIfNeeded(true); });
    describePlacements();
    syncAllOverlays();
}

// Position of the selected signature in the controller's list, or -1. The accessible items use the
// same numbering.
int FMWPDFKitView::selectedPlacementIndex() const
{
    const QUuid selected = m_controller.selectedPlacementID();
    if (selected.isNull())
        return -1;
    const QList<SignaturePlacement> placements = m_controller.placements();
    for (int i = 0; i < placements.size(); ++i) {
        if (placements[i].id == selected)
            return i;
    }
    return -1;
}

// Presents the signatures as a list to assistive technology. The callbacks read the controller
// when asked, so the list needs no copy to keep up to date. An index out of range yields a default
// placement and not a crash.
void FMWPDFKitView::describePlacements()
{
    namespace a11y = kit::accessibility;
    a11y::ItemTraits items;
    items.count = [this] { return int(m_controller.placements().size()); };
    items.name = [this](int i) {
        const QList<SignaturePlacement> placements = m_controller.placements();
        const int page = placements.value(i).pageIndex + 1;
        if (placements.size() == 1)
            return QStringLiteral("Signature on page %1").arg(page);
        return QStringLiteral("Signature %1 on page %2").arg(i + 1).arg(page);
    };
    // Where it stands, as the X and Y fields read (page space, points).
    items.description = [this](int i) {
        const QRectF r = m_controller.placements().value(i).pdfRect;
        return QStringLiteral("X %1 pt, Y %2 pt").arg(qRound(r.left())).arg(qRound(r.top()));
    };
    items.rect = [this](int i) {
        const SignaturePlacement p = m_controller.placements().value(i);
        FMWPageOverlayItem* overlay = m_overlays.value(p.pageIndex);
        FMWSignatureBoxItem* box = overlay ? overlay->boxes().value(p.id) : nullptr;
        // A new placement has no box until the queued sync has run.
        if (!box)
            return QRect();
        // Goes from overlay to scene to viewport, then adds the viewport's offset to reach the
        // view's own coordinates, clipped to the visible part.
        const QRect shown = mapFromScene(overlay->mapRectToScene(box->imageRect())).boundingRect();
        return shown.translated(viewport()->pos()).intersected(rect());
    };
    items.current = [this] { return selectedPlacementIndex(); };
    items.state = [this](int i, QAccessible::State& state) {
        state.selectable = true;
        state.selected = i == selectedPlacementIndex();
    };
    items.press = [this](int i) {
        const QList<SignaturePlacement> placements = m_controller.placements();
        if (i >= 0 && i < placements.size())
            m_controller.selectPlacement(placements[i].id);
    };
    a11y::makeItemList(this, std::move(items));
    connect(&m_controller, &FMWSignatureEditorController::selectedPlacementIDChanged, this,
            [this] { a11y::notifyItemFocus(this, selectedPlacementIndex()); });
    // A moved signature tells where it now stands.
    connect(&m_controller, &FMWSignatureEditorController::placementsChanged, this, [this] {
        const int index = selectedPlacementIndex();
        if (index < 0)
            return;
        QAccessibleEvent moved(this, QAccessible::DescriptionChanged);
        moved.setChild(index);
        QAccessible::updateAccessibility(&moved);
    });
}

void FMWPDFKitView::focusInEvent(QFocusEvent* event)
{
    QGraphicsView::focusInEvent(event);
    // Reached from the keyboard with nothing selected: the first signature of the page shown (else the first
    // one) is selected, so the arrow keys move it.
    const QList<SignaturePlacement> placements = m_controller.placements();
    const bool fromKeyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (fromKeyboard && m_controller.selectedPlacementID().isNull() && !placements.isEmpty()) {
        const int page = m_controller.currentPageIndex();
        const auto onPage = std::find_if(placements.begin(), placements.end(),
                                         [page](const SignaturePlacement& p) { return p.pageIndex == page; });
        m_controller.selectPlacement(onPage != placements.end() ? onPage->id : placements.first().id);
    }
    // Comes after the selection above, so the index reported is the new one.
    kit::accessibility::notifyItemFocus(this, selectedPlacementIndex(), true);
}

FMWPDFKitView::~FMWPDFKitView()
{
    // Another view may have registered its own navigator since, and that one must stay in place.
    if (m_controller.pdfView() == m_navigator)
        m_controller.setPdfView(nullptr);
}

void FMWPDFKitView::syncAllOverlays()
{
    for (FMWPageOverlayItem* overlay : std::as_const(m_overlays))
        overlay->syncBoxes();
}

QRectF FMWPDFKitView::pageRect(int pageIndex) const { return m_pageRects.value(pageIndex); }

void FMWPDFKitView::setScaleFactor(double scale)
{
    scale = std::clamp(scale, minimumScale, maximumScale);
    // NaN passes through the clamp and is stopped here. At a zoom limit the clamped value equals
    // the current one, so further zooming ends here too.
    if (!std::isfinite(scale) || scale == m_scale)
        return;
    m_scale = scale;
    setTransform(QTransform::fromScale(scale, scale));
    for (FMWPageOverlayItem* overlay : std::as_const(m_overlays))
        overlay->layoutBoxes();
    // A scale set from outside applyFitIfNeeded ends the fit mode. The flag marks the scales that
    // the fit itself sets.
    if (!m_applyingScale && m_controller.fitMode() != FMWFitMode::manual)
        m_controller.setFitMode(FMWFitMode::manual);
}

double FMWPDFKitView::scaleFactorForSizeToFit() const
{
    const QSizeF page = m_pages.value(currentPageIndex()).displayedMediaSize();
    if (page.width() <= 0 || page.height() <= 0)
        return 1;
    const QSize area = viewport()->size();
    // The tighter direction decides: an area of 600 by 800 left for a page of 600 by 1000 gives
    // min(1, 0.8) = 0.8. A tiny viewport can give zero or less, which applyFitIfNeeded rejects.
    return std::min((area.width() - 2 * pageGap) / page.width(), (area.height() - 2 * pageGap) / page.height());
}

double FMWPDFKitView::fitWidthScale() const
{
    const double width = m_pages.value(currentPageIndex()).displayedMediaSize().width();
    const double available = viewport()->width() - 2 * pageGap - 24;
    if (width > 0 && available > 0)
        return available / width;
    return scaleFactorForSizeToFit();
}

// The page at the middle of the viewport. The border between two pages lies halfway through the
// gap, and positions beyond either end count as the first or last page.
int FMWPDFKitView::currentPageIndex() const
{
    if (m_pageRects.isEmpty())
        return 0;
    const double y = mapToScene(viewport()->rect().center()).y();
    for (int i = 0; i < m_pageRects.size(); ++i) {
        if (y < m_pageRects[i].bottom() + pageGap / 2)
            return i;
    }
    return static_cast<int>(m_pageRects.size()) - 1;
}

void FMWPDFKitView::goToPage(int pageIndex)
{
    if (pageIndex < 0 || pageIndex >= m_pageRects.size())
        return;
    const QRectF r = m_pageRects[pageIndex];
    // The page's top at the top of the viewport (or centred when it is shorter than the viewport).
    const double visibleHeight = viewport()->height() / m_scale;
    const double centreY = r.height() < visibleHeight ? r.center().y() : r.top() - pageGap / 2 + visibleHeight / 2;
    centerOn(QPointF(r.center().x(), centreY));
    pageMayHaveChanged();
}

void FMWPDFKitView::zoomIn()
{
    // Manual mode is set first, so no fit can override the step. Zooming out divides by the same
    // 1.25, so 1 goes to 1.25 and back to 1.
    m_controller.setFitMode(FMWFitMode::manual);
    setScaleFactor(std::min(m_scale * 1.25, maximumScale));
}

void FMWPDFKitView::zoomOut()
{
    m_controller.setFitMode(FMWFitMode::manual);
    setScaleFactor(std::max(minimumScale, m_scale / 1.25));
}

void FMWPDFKitView::applyFitIfNeeded(bool force)
{
    if (m_controller.fitMode() == FMWFitMode::manual || m_pages.isEmpty())
        return;
    const QSize size = viewport()->size();
    // A viewport that has not been laid out yet gives no usable scale.
    if (size.width() <= 1 || size.height() <= 1)
        return;
    if (!force && size == m_lastFitSize)
        return;
    // Stored before scaling, because a new scale can show or hide scroll bars and lead back here
    // through resizeEvent.
    m_lastFitSize = size;
    // Read before scaling, which can move another page to the middle. In fitPage mode the view
    // then returns to this page.
    const int page = currentPageIndex();
    const double scale = m_controller.fitMode() == FMWFitMode::fitPage ? scaleFactorForSizeToFit() : fitWidthScale();
    if (std::isfinite(scale) && scale > 0) {
        m_applyingScale = true;
        setScaleFactor(scale);
        m_applyingScale = false;
        if (m_controller.fitMode() == FMWFitMode::fitPage)
            goToPage(page);
    }
}

void FMWPDFKitView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    applyFitIfNeeded();
}

void FMWPDFKitView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    // Scroll bars, the wheel and centerOn all move the view through this method, so the current
    // page is followed from one place.
    pageMayHaveChanged();
}

void FMWPDFKitView::pageMayHaveChanged()
{
    const int index = currentPageIndex();
    // Ends most calls made while scrolling, and stops the controller from being told the same page
    // again.
    if (index == m_controller.currentPageIndex())
        return;
    m_controller.setCurrentPageIndex(index);
    // Pages of another size fit again in the fit modes (at the same size nothing changes).
    if (m_controller.fitMode() == FMWFitMode::fitWidth) {
        // Clearing the size gets past the check for an unchanged viewport. In fitPage mode a refit
        // here would end in goToPage and pull the view away from where it is being scrolled.
        m_lastFitSize = {};
        applyFitIfNeeded();
    }
}

void FMWPDFKitView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch of a usual wheel is 120 units, so two notches up scale by 1.1 * 1.1 = 1.21.
        // Finer devices give fractions of a step.
        const double steps = event->angleDelta().y() / 120.0;
        m_controller.setFitMode(FMWFitMode::manual);
        setScaleFactor(m_scale * std::pow(1.1, steps));
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void FMWPDFKitView::mousePressEvent(QMouseEvent* event)
{
    QGraphicsView::mousePressEvent(event);
    // A press on the page, not on a signature, keeps the selection (as on the page of the other views).
}

} // namespace tolvane
