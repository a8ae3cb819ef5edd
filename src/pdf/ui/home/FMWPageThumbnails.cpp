/*
 * Paints page thumbnails held by a shared store and asks that store for the ones that are missing;
 * no page is rendered here. A page, a target size and a display box become a key, and
 * thumbnailLook turns the key into one of three looks that paintThumbnail draws. Widgets for a
 * single page leave the asking to FMWThumbnailRequester, which also redraws them when the store
 * announces a change. The grid instead paints its cells through a delegate and asks for them while
 * painting, nearby rows first and visible cells last. Pending cells with a spinner share one
 * clock, so a widget that signs on to it must sign off when hidden or destroyed. Selection and
 * focus belong to FMWPageSelectionState, and the grid only forwards input to it and mirrors the
 * result.
 */
#include "pdf/ui/home/FMWPageThumbnails.h"

#include "kit/ActivitySpinner.h"
#include "kit/FrameUpdate.h"
#include "kit/Icons.h"
#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "kit/KitPaint.h"
#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "platform/Fonts.h"

#include <QAbstractListModel>
#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace colors = kit::colors;

int thumbnailKeySide(double points, int minimum)
{
    // NaN has to be caught first: it compares false with both bounds, so the clamp would hand it
    // on and its conversion to int is undefined. The clamp works in double for the same reason,
    // since an infinite or huge size must be cut down before it becomes an int. A side of 220.2
    // gives 221.
    if (std::isnan(points))
        return minimum;
    const double clamped = std::clamp(std::ceil(points), double(minimum), double(kLargestThumbnailKeySide));
    return int(clamped);
}

FMWThumbnailKey thumbnailKeyFor(const FMWThumbnailSource& source, int pageIndex, QSizeF targetSize,
                                FMWThumbnailDisplayBox box)
{
    return {source, pageIndex, thumbnailKeySide(targetSize.width(), 80), thumbnailKeySide(targetSize.height(), 100),
            box};
}

FMWThumbnailLook thumbnailLook(const FMWThumbnailStore* store, const FMWThumbnailKey& key)
{
    // A null store is an expected input: the widgets hold the store through a QPointer, which
    // turns null once the store is destroyed. They then show the pending look.
    if (!store)
        return FMWThumbnailLook::pending;
    // A cached image wins over a failure recorded for the same key.
    if (store->image(key))
        return FMWThumbnailLook::image;
    return store->isFailed(key) ? FMWThumbnailLook::unavailable : FMWThumbnailLook::pending;
}

// The remainder keeps the sign of its operand in C++, so 360 is added before the second one: -90
// stays -90, becomes 270 and remains 270, while 360 and 0 both end at 0.
int normalizedDegrees(int degrees) { return ((degrees % 360) + 360) % 360; }

FMWSpinnerClock::FMWSpinnerClock() : m_timer(new QTimer(this))
{
    // Twelve phases of 80 ms make one turn of the spinner take 960 ms.
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_phase = (m_phase + 1) % 12;
        emit tick();
    });
}

FMWSpinnerClock& FMWSpinnerClock::shared()
{
    // Created on first use and not deleted, because the destructors of thumbnail widgets still
    // call shared() to sign off, however late they run.
    static auto* clock = new FMWSpinnerClock; // lives for the run, like the application's timers
    return *clock;
}

// Users are kept in a set, so the repeated calls made from paint events count once and a single
// false removes the user. The pointers serve as identities and are not dereferenced; a user
// destroyed without signing off would keep the timer running for good.
void FMWSpinnerClock::setSpinning(const QObject* user, bool spinning)
{
    if (spinning)
        m_users.insert(user);
    else
        m_users.remove(user);
    // An active timer is left alone. Calling start() again would restart its interval, and
    // repaints coming faster than every 80 ms would then hold back the tick.
    if (m_users.isEmpty())
        m_timer->stop();
    else if (!m_timer->isActive())
        m_timer->start();
}

bool FMWSpinnerClock::isRunning() const { return m_timer->isActive(); }

FMWThumbnailLook paintThumbnail(QPainter& painter, const QRectF& rect, const FMWThumbnailStore* store,
                                const FMWThumbnailKey& key, int rotation, std::optional<int> spinnerPhase)
{
    painter.fillRect(rect, Qt::white);
    const FMWThumbnailLook look = thumbnailLook(store, key);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (look == FMWThumbnailLook::image) {
        // The image look is returned only for a non-null store whose image(key) holds a picture,
        // which is what both dereferences here rely on.
        const QImage image = *store->image(key);
        QTransform turn;
        turn.rotate(normalizedDegrees(rotation));
        // The bounding box of the turned picture decides the fit: a 300 × 400 image turned by 90°
        // is fitted as 400 × 300.
        const QRectF turned = turn.mapRect(QRectF(QPointF(0, 0), QSizeF(image.size())));
        const int degrees = normalizedDegrees(rotation);
        // An empty image has a zero side and would divide by zero in the scale, so neither branch
        // draws it and the rect stays white.
        if (turned.width() > 0 && turned.height() > 0 && degrees % 90 == 0) {
            // Quarter turns: the turned, scaled picture is made once per size and kept in the pixmap cache,
            // so scrolling and redrawing only copy pixels.
            const qreal ratio = kit::pixelRatio(painter);
            // The smaller ratio lets the whole page fit. A 140 × 180 image in a 92 × 118 frame
            // gets min(0.657, 0.656), so it is drawn about 91.8 × 118, which is 184 × 236 pixels
            // at a device ratio of 2.
            const qreal scale = std::min(rect.width() / turned.width(), rect.height() / turned.height());
            const QSizeF drawn = turned.size() * scale;
            // At least one pixel each way: a very thin page could round to a zero side, and
            // scaling to that yields a null image.
            const QSize pixels = (drawn * ratio).toSize().expandedTo(QSize(1, 1));
            // QImage::cacheKey changes with the image's contents, so a newly rendered page does
            // not pick up an old pixmap. The degrees are needed as well, because 0 and 180 give
            // the same pixel size.
            const QString cacheKey = u"fmw-thumbnail:%1:%2x%3:%4"_s.arg(image.cacheKey())
                                         .arg(pixels.width())
                                         .arg(pixels.height())
                                         .arg(degrees);
            QPixmap pixmap;
            if (!QPixmapCache::find(cacheKey, &pixmap)) {
                const QImage upright = degrees == 0 ? image : image.transformed(turn);
                // The aspect ratio can be ignored because `pixels` already has the turned image's
                // proportions, apart from rounding to whole pixels.
                pixmap = QPixmap::fromImage(upright.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
                // The local pixmap is the one drawn below, so if the cache refuses the entry or
                // drops it later, the cost is one more scaling.
                QPixmapCache::insert(cacheKey, pixmap);
            }
            // Drawn 1:1 at a whole-pixel origin: no scaling while painting.
            pixmap.setDevicePixelRatio(ratio);
            // Back from device pixels to painter units: 184 × 236 pixels at a ratio of 2 cover 92
            // × 118. The cache key holds pixel counts and not the ratio, which is why the ratio is
            // set on each draw.
            const QSizeF shown = QSizeF(pixmap.size()) / ratio;
            painter.drawPixmap((rect.center() - QPointF(shown.width() / 2, shown.height() / 2)).toPoint(), pixmap);
        } else if (turned.width() > 0 && turned.height() > 0) {
            // Any other angle is turned by the painter and not cached. The scale comes from the
            // turned bounding box but is applied to the unturned image, as the painter adds the
            // turn: a 100 × 100 image at 45° has a box about 141 wide, so it is drawn at full size
            // in a 141 × 141 rect.
            const qreal scale = std::min(rect.width() / turned.width(), rect.height() / turned.height());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.translate(rect.center());
            painter.rotate(normalizedDegrees(rotation));
            const QSizeF drawn = QSizeF(image.size()) * scale;
            painter.drawImage(QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), image);
        }
    } else if (look == FMWThumbnailLook::unavailable) {
        const QFont font = fonts::ui(9, QFont::Normal);
        const QFontMetricsF fm(font);
        // The symbol shrinks with the frame, to a third of its height at most, and is centred
        // together with the text under it as one block, 5 apart.
        const qreal symbol = std::min<qreal>(18, rect.height() / 3);
        const qreal total = symbol + 5 + fm.height();
        const qreal top = rect.center().y() - total / 2;
        TolvaneIconImage::paint(painter, QRectF(rect.center().x() - symbol / 2, top, symbol, symbol), std::nullopt,
                                u"doc.questionmark"_s, colors::muted());
        painter.setFont(font);
        painter.setPen(colors::muted());
        // Elided to leave 2 on either side. The text is then placed by its baseline, hence the
        // ascent added to its top.
        const QString text = fm.elidedText(u"Preview unavailable"_s, Qt::ElideRight, rect.width() - 4);
        painter.drawText(QPointF(rect.center().x() - fm.horizontalAdvance(text) / 2, top + symbol + 5 + fm.ascent()),
                         text);
    } else if (spinnerPhase) {
        const qreal side = std::min<qreal>(16, std::min(rect.width(), rect.height()));
        ActivitySpinner::paintSpokes(painter, QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                                     colors::slate(), *spinnerPhase);
    }
    painter.restore();
    return look;
}

FMWThumbnailRequester::FMWThumbnailRequester(FMWThumbnailStore* store, QWidget* owner, std::function<void()> changed)
    : QObject(owner), m_store(store), m_owner(owner), m_changed(std::move(changed))
{
    // The filter lets the requester see the owner's Show events without the owner forwarding them.
    // The owner is also the QObject parent, so the raw m_owner pointer does not outlive the widget
    // in normal use.
    owner->installEventFilter(this);
    // Queued: the store announces a change before it has finished it (an evicted file's document is closed
    // after the announcement), so asking again waits until the store is done.
    if (store)
        connect(
            store, &FMWThumbnailStore::revisionChanged, this,
            [this] {
                requestIfMissing();
                if (m_changed)
                    m_changed();
            },
            Qt::QueuedConnection);
}

void FMWThumbnailRequester::setKey(const FMWThumbnailKey& key)
{
    // An unchanged key neither asks the store nor calls `changed`, so an owner that must redraw
    // for another reason has to call update() itself.
    if (key == m_key)
        return;
    m_key = key;
    requestIfMissing();
    if (m_changed)
        m_changed();
}

void FMWThumbnailRequester::requestIfMissing()
{
    // A hidden owner asks for nothing; the Show event seen by eventFilter makes up for it. This
    // way a thumbnail that is built but not shown puts no work in the store.
    if (!m_store || !m_owner->isVisible())
        return;
    // Failed keys are not pending, so they are not asked for again, and the in-flight check keeps
    // each announcement of the store from repeating a running request.
    if (thumbnailLook(m_store, m_key) == FMWThumbnailLook::pending && !m_store->isInFlight(m_key))
        m_store->request(m_key);
}

bool FMWThumbnailRequester::eventFilter(QObject* watched, QEvent* event)
{
    // The widget already counts as visible when its Show event is sent, so the visibility check in
    // requestIfMissing passes here.
    if (watched == m_owner && event->type() == QEvent::Show)
        requestIfMissing();
    return QObject::eventFilter(watched, event);
}

FMWAsyncThumbnail::FMWAsyncThumbnail(FMWThumbnailStore& store, const FMWThumbnailSource& source, int pageIndex,
                                     QSizeF targetSize, FMWThumbnailDisplayBox displayBox, QWidget* parent)
    : QWidget(parent), m_source(source), m_pageIndex(pageIndex), m_targetSize(targetSize), m_box(displayBox)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // `changed` is first called from rekey() at the end of this constructor, when m_requester is
    // already assigned. The callback reads m_requester through look() once the widget is visible,
    // so the requester must not call it from its own constructor.
    m_requester = new FMWThumbnailRequester(&store, this, [this] {
        refreshSpinner();
        update();
    });
    connect(&FMWSpinnerClock::shared(), &FMWSpinnerClock::tick, this, [this] {
        if (isSpinning())
            update();
    });
    rekey();
}

FMWAsyncThumbnail::~FMWAsyncThumbnail() { FMWSpinnerClock::shared().setSpinning(this, false); }

// The setters for source, page, size and box all end here, and setKey sorts out whether anything
// changed. Target sizes of 219.5 × 280 and 220 × 280 round to the same sides, so moving between
// them causes no request and no redraw.
void FMWAsyncThumbnail::rekey() { m_requester->setKey(thumbnailKeyFor(m_source, m_pageIndex, m_targetSize, m_box)); }

void FMWAsyncThumbnail::setSource(const FMWThumbnailSource& source)
{
    m_source = source;
    rekey();
}

void FMWAsyncThumbnail::setPageIndex(int pageIndex)
{
    m_pageIndex = pageIndex;
    rekey();
}

void FMWAsyncThumbnail::setTargetSize(QSizeF targetSize)
{
    m_targetSize = targetSize;
    rekey();
}

void FMWAsyncThumbnail::setDisplayBox(FMWThumbnailDisplayBox displayBox)
{
    m_box = displayBox;
    rekey();
}

void FMWAsyncThumbnail::setRotation(int degrees)
{
    // The turn is not part of the key, so the cached image stays valid and a repaint is enough.
    m_rotation = degrees;
    update();
}

FMWThumbnailLook FMWAsyncThumbnail::look() const { return thumbnailLook(m_requester->store(), thumbnailKey()); }

// Visibility is tested first, so a hidden thumbnail does not keep the shared clock running even
// while its page is still missing.
bool FMWAsyncThumbnail::isSpinning() const { return isVisible() && look() == FMWThumbnailLook::pending; }

void FMWAsyncThumbnail::refreshSpinner() { FMWSpinnerClock::shared().setSpinning(this, isSpinning()); }

void FMWAsyncThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintThumbnail(painter, QRectF(rect()), m_requester->store(), thumbnailKey(), m_rotation,
                   FMWSpinnerClock::shared().phase());
    refreshSpinner();
}

// The page is asked for as the thumbnail shows: it spins from then on, not from its first paint.
void FMWAsyncThumbnail::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshSpinner();
}

void FMWAsyncThumbnail::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden widget gets no further paint event that could sign it off, so it has to be done
    // here.
    FMWSpinnerClock::shared().setSpinning(this, false);
}

namespace {
constexpr int kCellCheckPadding = 4;
constexpr int kCellCheckSide = 15;

QFont cellNumberFont() { return fonts::ui(11, QFont::Medium); }

// A check mark symbol on a white disc, `padding` in from the top-trailing corner of `area`.
void paintCheck(QPainter& painter, const QRectF& area, qreal side, qreal padding, const QString& symbol,
                const QColor& tint)
{
    // In a frame 92 wide starting at 0, a side of 15 and a padding of 4 put the disc's left edge
    // at 73 and its top at 4. It is filled before the symbol, so the page picture does not show
    // through whatever the symbol leaves open.
    const QRectF disc(area.right() - padding - side, area.top() + padding, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(disc);
    TolvaneIconImage::paint(painter, disc, std::nullopt, symbol, tint);
    painter.restore();
}
} // namespace

FMWPageThumbnailCell::FMWPageThumbnailCell(FMWThumbnailStore& store, const FMWThumbnailSource& source, int pageIndex,
                                           int pageNumber, bool isSelected, bool showsCheckmark, QWidget* parent)
    : QWidget(parent), m_pageNumber(pageNumber), m_selected(isSelected), m_checkmark(showsCheckmark)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_requester = new FMWThumbnailRequester(&store, this, [this] { update(); });
    // The key is set once and the class has no setter for it, so a cell stays with its page for
    // life. The number under the frame comes separately from `pageNumber` and is not derived from
    // `pageIndex`.
    m_requester->setKey(thumbnailKeyFor(source, pageIndex, QSizeF(140, 180), FMWThumbnailDisplayBox::mediaBox));
}

void FMWPageThumbnailCell::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QSize FMWPageThumbnailCell::sizeHint() const
{
    // With a fixed size policy this is the size the cell gets in a layout. The 6 and the number
    // font must match paintEvent or the number is cut off: a font 13.2 high gives 118 + 6 + 14 =
    // 138.
    return {thumbnailFrame.width(),
            thumbnailFrame.height() + 6 + int(std::ceil(QFontMetricsF(cellNumberFont()).height()))};
}

void FMWPageThumbnailCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred across a wider cell but kept at the top: a width of 100 puts the frame's left edge
    // at 4.
    const QRectF frame((width() - thumbnailFrame.width()) / 2.0, 0, thumbnailFrame.width(), thumbnailFrame.height());
    const QPainterPath shape = kit::continuousRect(frame, 8);
    painter.save();
    painter.setClipPath(shape);
    // No spinner phase is passed, so a missing page stays blank and the cell has no need to sign
    // on to the spinner clock.
    paintThumbnail(painter, frame, m_requester->store(), thumbnailKey());
    // Clipped to the frame, only the inner half of the outline shows.
    kit::strokeShape(painter, shape, m_selected ? colors::ink() : colors::line(), m_selected ? 2 : 1);
    // The clip has to go before the number is drawn, as the number lies below the frame.
    painter.restore();
    if (m_checkmark)
        paintCheck(painter, frame, kCellCheckSide, kCellCheckPadding,
                   m_selected ? u"checkmark.circle.fill"_s : u"circle"_s, m_selected ? colors::ink() : colors::muted());
    const QFont font = cellNumberFont();
    painter.setFont(font);
    painter.setPen(colors::slate());
    painter.drawText(QRectF(0, frame.bottom() + 6, width(), QFontMetricsF(font).height()), Qt::AlignCenter,
                     QString::number(m_pageNumber));
}

namespace {
constexpr int kCellPadding = 7;
constexpr int kCellSpacing = 7;

QFont captionFont() { return fonts::ui(11, QFont::DemiBold); }
QFont positionFont() { return fonts::ui(10, QFont::Medium); }
QFont badgeFont() { return fonts::ui(9, QFont::Bold); }
} // namespace

int FMWVisualPageCell::height()
{
    // The same constants place the caption in paint(), and the grid and the cell view take their
    // heights from here, so all of them move together. A caption font 15 high gives 7 + 148 + 7 +
    // 15 + 7 = 184.
    return kCellPadding + thumbnailAreaHeight + kCellSpacing + int(std::ceil(QFontMetricsF(captionFont()).height()))
        + kCellPadding;
}

FMWThumbnailKey FMWVisualPageCell::thumbnailKey() const
{
    // The rotation is left out on purpose of the key's meaning: a turned page uses the same stored
    // image and is turned while painting.
    return thumbnailKeyFor(source, pageIndex, targetSize, FMWThumbnailDisplayBox::cropBox);
}

QString FMWVisualPageCell::badgeText() const
{
    // Whole turns cancel out: a delta of 360 shows no badge and one of 450 shows 90°.
    const int r = normalizedDegrees(rotationDelta);
    return r == 0 ? QString() : QString::number(r) + u"°"_s;
}

QString FMWVisualPageCell::caption() const { return titlePrefix + u' ' + QString::number(pageIndex + 1); }

QString FMWVisualPageCell::accessibleLabel() const
{
    QString label = u"Original page "_s + QString::number(pageIndex + 1);
    // The output position is printed as given, while the page index is zero-based and gets one
    // added.
    if (outputPosition)
        label += u", output position "_s + QString::number(*outputPosition);
    return label;
}

QString FMWVisualPageCell::accessibleValue() const { return isSelected ? u"Selected"_s : u"Not selected"_s; }

// Works from the cell's own values and the store alone, so the grid's delegate and the cell view
// share it. It does not ask the store for anything; the returned look tells the caller whether to
// keep the spinner clock running.
FMWThumbnailLook FMWVisualPageCell::paint(QPainter& painter, const QRectF& rect, const FMWThumbnailStore* store,
                                          std::optional<int> spinnerPhase) const
{
    // Filled shapes rather than clip paths: a grid paints dozens of cells a frame while it scrolls.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(kit::continuousRect(rect, 12),
                     isSelected ? kit::withOpacity(colors::ink(), 0.08) : colors::idle());

    const QRectF area(rect.left() + kCellPadding, rect.top() + kCellPadding, rect.width() - 2 * kCellPadding,
                      thumbnailAreaHeight);
    painter.fillPath(kit::continuousRect(area, 9), Qt::white);
    // The inset of 7 keeps the square picture within the rounded corners without a clip. A cell
    // 172 wide has an area of 158 × 148 and leaves 144 × 134 for the picture.
    const FMWThumbnailLook look = paintThumbnail(painter, area.adjusted(7, 7, -7, -7), store, thumbnailKey(),
                                                 rotationDelta, spinnerPhase);

    // The check mark, the badge and the outline come after the picture so that they lie on top of
    // it.
    if (isSelected)
        paintCheck(painter, area, 17, 6, u"checkmark.circle.fill"_s, colors::ink());
    if (const QString badge = badgeText(); !badge.isEmpty()) {
        const QFont font = badgeFont();
        const QFontMetricsF fm(font);
        // The pill grows with its text: a badge text 24 × 12 gets a pill of 36 × 18, set 6 in from
        // the bottom-right corner of the area.
        const QSizeF size(fm.horizontalAdvance(badge) + 12, fm.height() + 6);
        const QRectF pill(area.right() - 6 - size.width(), area.bottom() - 6 - size.height(), size.width(),
                          size.height());
        painter.fillPath(kit::capsule(pill), colors::ink());
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(pill, Qt::AlignCenter, badge);
    }
    kit::strokeShape(painter, kit::continuousRect(area, 10), isSelected ? colors::ink() : colors::line(),
                     isSelected ? 3 : 1);

    const QFont title = captionFont();
    const QFontMetricsF titleMetrics(title);
    const QString text = caption();
    const QString position = outputPosition ? u"→ "_s + QString::number(*outputPosition) : QString();
    const QFont positionText = positionFont();
    const QFontMetricsF positionMetrics(positionText);
    const qreal titleWidth = titleMetrics.horizontalAdvance(text);
    // Caption and position are centred as one line with 5 between them; without a position the
    // caption is centred alone.
    const qreal total = titleWidth + (position.isEmpty() ? 0 : 5 + positionMetrics.horizontalAdvance(position));
    const qreal top = area.bottom() + kCellSpacing;
    // The line does not start left of the padding. In a cell 160 wide, text of 60 starts at 50,
    // while text too long to fit starts at 7 and runs on to the right, since it is not elided.
    qreal x = std::max(rect.left() + kCellPadding, rect.center().x() - total / 2);
    painter.setFont(title);
    painter.setPen(colors::ink());
    painter.drawText(QPointF(x, top + titleMetrics.ascent()), text);
    if (!position.isEmpty()) {
        x += titleWidth + 5;
        painter.setFont(positionText);
        painter.setPen(colors::slate());
        painter.drawText(
            QPointF(x, top + (titleMetrics.height() - positionMetrics.height()) / 2 + positionMetrics.ascent()),
            position);
    }
    painter.restore();
    return look;
}

FMWVisualPageCellView::FMWVisualPageCellView(FMWThumbnailStore& store, const FMWVisualPageCell& cell, QWidget* parent)
    : QWidget(parent), m_cell(cell)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(FMWVisualPageCell::height());
    m_requester = new FMWThumbnailRequester(&store, this, [this] { update(); });
    connect(&FMWSpinnerClock::shared(), &FMWSpinnerClock::tick, this, [this] {
        // Uses the look of the last paint instead of asking the store on every tick. It starts as
        // pending, and a store change repaints the view and so refreshes it.
        if (m_look == FMWThumbnailLook::pending && isVisible())
            update();
    });
    // Runs last because setCell needs the requester; it also sets the accessible texts and the
    // first key.
    setCell(cell);
}

FMWVisualPageCellView::~FMWVisualPageCellView() { FMWSpinnerClock::shared().setSpinning(this, false); }

void FMWVisualPageCellView::setCell(const FMWVisualPageCell& cell)
{
    m_cell = cell;
    setAccessibleName(cell.accessibleLabel());
    setAccessibleDescription(cell.accessibleValue());
    m_requester->setKey(cell.thumbnailKey());
    // Selection, rotation and output position are not in the key, so setKey may find nothing
    // changed and the repaint has to be asked for here.
    update();
}

void FMWVisualPageCellView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_look = m_cell.paint(painter, QRectF(rect()), m_requester->store(), FMWSpinnerClock::shared().phase());
    // The view signs on to or off from the clock after each paint, when the look is known.
    FMWSpinnerClock::shared().setSpinning(this, m_look == FMWThumbnailLook::pending);
}

void FMWVisualPageCellView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    FMWSpinnerClock::shared().setSpinning(this, false);
}

// Page indices as rows; the cell's label and value are the accessible text and description.
class FMWVisualPageGrid::Model : public QAbstractListModel {
public:
    explicit Model(FMWVisualPageGrid* grid) : QAbstractListModel(grid), m_grid(grid) {}

    // A flat list: rows have no children, so a valid parent gives 0.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_grid->m_pageCount; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        // Nothing is stored per row. The cell is built anew from the grid's current state, so the
        // answers follow the selection without the model being updated.
        const FMWVisualPageCell cell = m_grid->cellAt(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return cell.caption();
        case Qt::AccessibleTextRole:
            return cell.accessibleLabel();
        case Qt::AccessibleDescriptionRole:
            return cell.accessibleValue();
        default:
            return {};
        }
    }

    void reload()
    {
        // With no rows of its own to swap, the reset serves to make the view drop its indexes and
        // ask rowCount again.
        beginResetModel();
        endResetModel();
    }

    void refresh()
    {
        // An empty grid has no first and last index to report. Only the accessible roles are named
        // because a selection change leaves the caption as it is, and the grid repaints its
        // viewport separately.
        if (m_grid->m_pageCount > 0)
            emit dataChanged(index(0), index(m_grid->m_pageCount - 1),
                             {Qt::AccessibleTextRole, Qt::AccessibleDescriptionRole});
    }

private:
    FMWVisualPageGrid* m_grid;
};

// Draws one grid cell per row and reports back to the grid while doing so: the rows painted and
// whether one of them is still pending. paintEvent clears both before a pass and reads the
// spinning flag after it.
class FMWVisualPageGrid::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(FMWVisualPageGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The bare column width, without the gap; relayout adds the gap to the grid size, and the
        // difference is the space between cells.
        return {m_grid->columnsFor(m_grid->layoutWidth()).second, FMWVisualPageCell::height()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int page = index.row();
        const FMWVisualPageCell cell = m_grid->cellAt(page);
        FMWThumbnailStore* store = m_grid->m_store;
        // Cells are asked for when they are painted, so pages far from the visible rows cost
        // nothing. Failed pages and requests already running are passed over.
        if (store && thumbnailLook(store, cell.thumbnailKey()) == FMWThumbnailLook::pending
            && !store->isInFlight(cell.thumbnailKey()))
            store->request(cell.thumbnailKey());
        const FMWThumbnailLook look = cell.paint(*painter, QRectF(option.rect), store,
                                                 FMWSpinnerClock::shared().phase());
        m_grid->m_painted.append(page);
        // Collected with |= so that one pending cell is enough to keep the clock running for the
        // whole grid.
        m_grid->m_spinning |= look == FMWThumbnailLook::pending;
    }

private:
    FMWVisualPageGrid* m_grid;
};

namespace {
constexpr int kColumnMin = 142;
constexpr int kColumnMax = 172;
constexpr int kGap = 12;
} // namespace

std::pair<int, int> FMWVisualPageGrid::columnsFor(int width)
{
    // Each grid cell is a column and the gap around it (half on either side), so `count` cells fill the width.
    const int count = std::max(1, width / (kColumnMin + kGap));
    // A width of 640 holds 640 / 154 = 4 columns of 160 - 12 = 148. A width of 300 holds one,
    // capped from 288 to 172. Below 154 there is still one column, narrower than the minimum: 100
    // gives 88, and the lower bound of 1 keeps tiny widths from turning negative.
    return {count, std::clamp(width / count - kGap, 1, kColumnMax)};
}

FMWVisualPageGrid::FMWVisualPageGrid(FMWThumbnailStore& store, FMWPageSelectionState& selection,
                                     const FMWThumbnailSource& source, int pageCount, QWidget* parent)
    : QListView(parent), m_store(&store), m_selection(&selection), m_source(source), m_pageCount(std::max(0, pageCount))
{
    setAccessibleName(u"PDF pages"_s);
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setUniformItemSizes(true);
    // The selected pages live in FMWPageSelectionState; a selection kept by the view itself would
    // be a second one that could disagree with it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setViewportMargins(2, 2, 12, 2);
    setMouseTracking(false);
    QPalette light = palette();
    light.setColor(QPalette::Base, colors::pageBackground());
    light.setColor(QPalette::Window, colors::pageBackground());
    setPalette(light);
    viewport()->setAutoFillBackground(true);
    m_model = new Model(this);
    setModel(m_model);
    setItemDelegate(new Delegate(this));
    verticalScrollBar()->setSingleStep(24);

    // Thumbnails arrive one by one: the grid repaints once a frame for all that came.
    connect(&store, &FMWThumbnailStore::revisionChanged, new kit::FrameUpdate(viewport()), &kit::FrameUpdate::request);
    connect(&selection, &FMWPageSelectionState::selectedChanged, this, [this] {
        // The model is told for the accessible texts and the viewport for the pixels; each needs
        // its own notice.
        m_model->refresh();
        viewport()->update();
        // The selected state of every cell may have changed: assistive technologies read it again.
        if (QAccessible::isActive() && m_selection) {
            if (const auto page = m_selection->focusedPage()) {
                QAccessible::State changed;
                changed.selected = true;
                QAccessibleStateChangeEvent event(this, changed);
                event.setChild(*page);
                QAccessible::updateAccessibility(&event);
            }
        }
    });
    // The focused page is the view's current item, so assistive technologies follow the arrow keys.
    connect(&selection, &FMWPageSelectionState::focusedPageChanged, this, &FMWVisualPageGrid::syncCurrent);
    kit::accessibility::showFocusRing(this, 10);
    connect(&FMWSpinnerClock::shared(), &FMWSpinnerClock::tick, this, [this] {
        // m_spinning holds the result of the last paint, so ticks stop causing repaints once no
        // painted cell is pending.
        if (m_spinning && isVisible())
            viewport()->update();
    });
    relayout();
}

FMWVisualPageGrid::~FMWVisualPageGrid() { FMWSpinnerClock::shared().setSpinning(this, false); }

void FMWVisualPageGrid::syncCurrent()
{
    // Without focus, a focused page or a selection object the index is invalid, which clears the
    // current item.
    const auto page = m_selection && hasFocus() ? m_selection->focusedPage() : std::nullopt;
    const QModelIndex index = page ? m_model->index(*page, 0) : QModelIndex();
    // NoUpdate moves the current item without touching the view's selection, and the comparison
    // avoids announcing a change that did not happen.
    if (index != currentIndex())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void FMWVisualPageGrid::focusInEvent(QFocusEvent* event)
{
    // The base class runs first because it may choose a current item of its own when focus
    // arrives; syncCurrent then puts the focused page in its place.
    QListView::focusInEvent(event);
    syncCurrent();
}

void FMWVisualPageGrid::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    // The grid no longer has the focus at this point, so this clears the current item.
    syncCurrent();
}

void FMWVisualPageGrid::setSource(const FMWThumbnailSource& source, int pageCount)
{
    // Source and count are in place before the reload, since the model reads both from the grid.
    // Rotations and selection are not touched: they go by page index and carry over to the new
    // pages until the caller replaces them.
    m_source = source;
    m_pageCount = std::max(0, pageCount);
    m_model->reload();
    relayout();
}

void FMWVisualPageGrid::setRotations(const QHash<int, int>& rotations)
{
    // Replaces the whole map; a page missing from it counts as unturned.
    m_rotations = rotations;
    viewport()->update();
}

void FMWVisualPageGrid::setOnOpenPreview(std::function<void(int)> onOpenPreview)
{
    m_onOpenPreview = std::move(onOpenPreview);
}

FMWVisualPageCell FMWVisualPageGrid::cellAt(int pageIndex) const
{
    // The index is not checked against the page count. The output position and title prefix keep
    // their defaults, so grid captions read "Page 3" with no arrow.
    FMWVisualPageCell cell;
    cell.source = m_source;
    cell.pageIndex = pageIndex;
    cell.isSelected = m_selection && m_selection->selected().contains(pageIndex);
    cell.rotationDelta = m_rotations.value(pageIndex, 0);
    return cell;
}

int FMWVisualPageGrid::pageAt(const QPoint& viewportPoint) const
{
    const QModelIndex index = indexAt(viewportPoint);
    // The cell's rectangle must contain the point too, so a click beside a cell hits no page.
    if (!index.isValid() || !visualRect(index).contains(viewportPoint))
        return -1;
    return index.row();
}

QRect FMWVisualPageGrid::cellRect(int pageIndex) const
{
    if (pageIndex < 0 || pageIndex >= m_pageCount)
        return {};
    return visualRect(m_model->index(pageIndex));
}

int FMWVisualPageGrid::layoutWidth() const
{
    // The list view keeps room for a vertical scroll bar when it lays items out, shown or not.
    return std::max(1, viewport()->width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) - 1);
}

void FMWVisualPageGrid::relayout()
{
    // The delegate and requestNear use the same width, which keeps the column count the same
    // everywhere. A viewport of 657 with a scroll bar of 16 leaves 657 - 16 - 1 = 640: four
    // columns, each 148 + 12 wide.
    const auto [count, width] = columnsFor(layoutWidth());
    Q_UNUSED(count);
    setGridSize(QSize(width + kGap, FMWVisualPageCell::height() + kGap));
    doItemsLayout();
}

void FMWVisualPageGrid::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    relayout();
}

void FMWVisualPageGrid::requestNear()
{
    // The rows just above and below the visible ones are asked for before the visible cells paint, so the
    // store (which draws the newest request first) still puts what is on screen first.
    if (!m_store || m_pageCount == 0)
        return;
    const int columns = columnsFor(layoutWidth()).first;
    // Both probes go down the middle of the first column, so `top` and `bottom` are the first
    // pages of their rows. With nothing at the lower probe, as when the pages end above the
    // viewport's bottom edge, four rows are assumed, up to the last page.
    const QModelIndex first = indexAt(QPoint(gridSize().width() / 2, 1));
    const QModelIndex last = indexAt(QPoint(gridSize().width() / 2, viewport()->height() - 1));
    const int top = first.isValid() ? first.row() : 0;
    const int bottom = last.isValid() ? last.row() : std::min(m_pageCount - 1, top + columns * 4);
    const auto ask = [this](int page) {
        const FMWThumbnailKey key = cellAt(page).thumbnailKey();
        if (thumbnailLook(m_store, key) == FMWThumbnailLook::pending && !m_store->isInFlight(key))
            m_store->request(key);
    };
    // Both loops end with the page nearest the visible rows, because the newest request is drawn
    // first. With four columns and pages 8 to 19 on screen, `top` is 8 and `bottom` 16: this loop
    // asks for 24 down to 20 and the next for 4 to 7.
    for (int page = std::min(m_pageCount - 1, bottom + 2 * columns); page > bottom + columns - 1; --page)
        ask(page);
    for (int page = std::max(0, top - columns); page < top; ++page)
        ask(page);
}

void FMWVisualPageGrid::paintEvent(QPaintEvent* event)
{
    // Both are filled again by the delegate during the base class's paint, so they describe this
    // pass alone.
    m_painted.clear();
    m_spinning = false;
    requestNear();
    QListView::paintEvent(event);
    FMWSpinnerClock::shared().setSpinning(this, m_spinning && isVisible());
}

void FMWVisualPageGrid::hideEvent(QHideEvent* event)
{
    QListView::hideEvent(event);
    FMWSpinnerClock::shared().setSpinning(this, false);
}

void FMWVisualPageGrid::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    // The base class is not called, so the view does no selecting or dragging of its own. A button
    // other than the left one stores -1, which no release can match.
    m_pressedPage = event->button() == Qt::LeftButton ? pageAt(event->position().toPoint()) : -1;
    event->accept();
}

void FMWVisualPageGrid::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void FMWVisualPageGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const int page = event->button() == Qt::LeftButton ? pageAt(event->position().toPoint()) : -1;
    // Taken and cleared in one step, so a press serves one release at most. A click counts only if
    // both fall on the same page; dragging to another cell drops it.
    const int pressed = std::exchange(m_pressedPage, -1);
    event->accept();
    if (page < 0 || page != pressed || !m_selection)
        return;
    // The modifiers held as the click ends, like the keyboard state a click handler reads.
    m_selection->click(page, editorModifierFlags(QGuiApplication::keyboardModifiers()));
}

void FMWVisualPageGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int page = event->button() == Qt::LeftButton ? pageAt(event->position().toPoint()) : -1;
    m_pressedPage = page; // the release that follows is a click of its own
    event->accept();
    if (page < 0 || !m_selection)
        return;
    // Qt sends press, release, double click, release, so a left double click on one page reaches
    // click() three times. The flags of 0 leave out modifiers held here, and the preview opens
    // from this handler alone, hence once.
    m_selection->click(page, 0);
    if (m_onOpenPreview)
        m_onOpenPreview(page);
}

void FMWVisualPageGrid::keyPressEvent(QKeyEvent* event)
{
    FMWPageSelectionState::Direction direction = FMWPageSelectionState::Direction::none;
    switch (event->key()) {
    case Qt::Key_Up:
        direction = FMWPageSelectionState::Direction::up;
        break;
    case Qt::Key_Down:
        direction = FMWPageSelectionState::Direction::down;
        break;
    case Qt::Key_Left:
        direction = FMWPageSelectionState::Direction::left;
        break;
    case Qt::Key_Right:
        direction = FMWPageSelectionState::Direction::right;
        break;
    default:
        // Other keys keep the list view's own handling.
        QListView::keyPressEvent(event);
        return;
    }
    // Arrow keys are consumed even when the selection object is gone, so QListView does not move
    // its current item by itself. The view catches up in syncCurrent when the selection announces
    // its new focused page.
    event->accept();
    if (m_selection)
        m_selection->moveFocus(direction);
}

} // namespace tolvane
