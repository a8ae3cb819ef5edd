/*
 * Provides the widgets for choosing pages, showing one page large and setting a zoom. The
 * selection block keeps no copy of the selection: its buttons and range field write to the shared
 * FMWPageSelectionState, whose change signal leads back to refresh(), where badge, error and
 * summary are set. In the preview, each setter stores its value and calls refresh(), which works
 * out the sizes and hands the stored values to the thumbnail. The zoom toolbar is not wired to the
 * preview here, so an owner that wants both in step passes the value of zoomChanged on to the
 * preview's setZoom().
 */
#include "pdf/ui/home/FMWPageViews.h"

#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/SheetKeys.h"
#include "pdf/core/FMWVisualEditorState.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWPageThumbnails.h"
#include "platform/Fonts.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace colors = kit::colors;

FMWSelectionBadge::FMWSelectionBadge(int count, QWidget* parent) : QWidget(parent), m_count(count)
{
    setFont(fonts::ui(10, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // m_count is already set at this point; the call is needed for the accessible name.
    setCount(count);
}

void FMWSelectionBadge::setCount(int count)
{
    m_count = count;
    setAccessibleName(QString::number(count) + u" pages selected"_s);
    // The size hint follows the text, so a step from 9 to 10 needs a new layout pass as well as a
    // repaint. With the Fixed policy the badge would otherwise keep its old width.
    updateGeometry();
    update();
}

QString FMWSelectionBadge::text() const { return QString::number(m_count) + u" selected"_s; }

QSize FMWSelectionBadge::sizeHint() const
{
    // Measures with the font that paintEvent() draws with. The advance is rounded up before the
    // padding is added, so 52.3 gives 53 + 16 = 69 and the centred text keeps about 8 on either
    // side.
    const QFontMetricsF fm(font());
    return {int(std::ceil(fm.horizontalAdvance(text()))) + 16, int(std::ceil(fm.height())) + 10};
}

void FMWSelectionBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = kit::capsule(QRectF(rect()));
    kit::paintFramedShape(painter, shape, kit::withOpacity(colors::ink(), 0.08), kit::withOpacity(colors::ink(), 0.24));
    painter.setPen(colors::ink());
    painter.setFont(font());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

// The selection has to exist during construction, where it is connected and read. It may be
// destroyed before the toolbar: m_selection is a QPointer that then turns null, so handlers test
// it before use.
FMWPageSelectionToolbar::FMWPageSelectionToolbar(FMWPageSelectionState& selection, std::function<void()> onRangeApplied,
                                                 QWidget* parent)
    : QWidget(parent), m_selection(&selection), m_onRangeApplied(std::move(onRangeApplied))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = kit::column(9, this);

    auto* title = kit::row(8);
    title->addWidget(kit::label(u"Pages"_s, 11, QFont::DemiBold, colors::ink(), kit::KitLabel::Lines::single));
    title->addStretch(1);
    title->addSpacing(8);
    m_badge = new FMWSelectionBadge(0);
    title->addWidget(m_badge);
    stack->addLayout(title);

    // Records each button in m_buttons, which is where button(title) looks it up by its text.
    // Inside this constructor the lambda hides that method.
    const auto button = [this](const QString& text, std::function<void()> action) {
        auto* made = new kit::Button(text, std::nullopt, kit::Button::Style::editorBordered, std::move(action));
        made->setFillsWidth(true);
        m_buttons << made;
        return made;
    };
    auto* quick = kit::row(6);
    quick->addWidget(button(u"All"_s, [this] {
        if (!m_selection)
            return;
        // Page indices start at 0, so a document of 5 pages gives {0, 1, 2, 3, 4}. The set is
        // handed over in one call instead of page by page.
        QSet<int> all;
        for (int page = 0; page < m_selection->pageCount(); ++page)
            all.insert(page);
        m_selection->setSelected(all);
    }));
    quick->addWidget(button(u"Clear"_s, [this] {
        if (m_selection)
            m_selection->setSelected({});
    }));
    quick->addWidget(button(u"Odd"_s, [this] {
        if (m_selection)
            m_selection->selectOddPages();
    }));
    quick->addWidget(button(u"Even"_s, [this] {
        if (m_selection)
            m_selection->selectEvenPages();
    }));
    stack->addLayout(quick);

    auto* range = kit::row(7);
    m_field = new QLineEdit;
    m_field->setPlaceholderText(u"Pages, e.g. 1-3,5"_s);
    m_field->setFont(fonts::ui(11));
    m_field->setMinimumWidth(94);
    m_field->setAccessibleName(u"Page range"_s);
    m_field->setClearButtonEnabled(false);
    connect(m_field, &QLineEdit::returnPressed, this, &FMWPageSelectionToolbar::applyRange);
    kit::setUsesReturn(m_field);
    connect(m_field, &QLineEdit::textChanged, this, &FMWPageSelectionToolbar::rangeTextChanged);
    range->addWidget(m_field, 1);
    auto* apply = button(u"Apply Range"_s, [this] { applyRange(); });
    apply->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    range->addWidget(apply);
    stack->addLayout(range);

    m_error = new FMWValidationMessage(QString::fromUtf8(rangeError), true);
    stack->addWidget(m_error);
    m_summary = kit::label(QString(), 10, QFont::Normal, colors::muted());
    // Leaves room for two lines and 1 spare: a line height of 12.5 gives 25 + 1 = 26.
    m_summary->setMaximumHeight(int(std::ceil(2 * QFontMetricsF(fonts::ui(10)).height())) + 1);
    stack->addWidget(m_summary);

    // The connection also brings in changes made by other users of the same selection. It reports
    // later changes only, hence the direct refresh() after it for the state at the start.
    connect(&selection, &FMWPageSelectionState::selectedChanged, this, &FMWPageSelectionToolbar::refresh);
    refresh();
}

QString FMWPageSelectionToolbar::rangeText() const { return m_field->text(); }

void FMWPageSelectionToolbar::setRangeText(const QString& text) { m_field->setText(text); }

// Compares the whole shown text, case included. A title that no button has gives nullptr, so
// callers need to check the result.
kit::Button* FMWPageSelectionToolbar::button(const QString& title) const
{
    for (kit::Button* candidate : m_buttons)
        if (candidate->text() == title)
            return candidate;
    return nullptr;
}

void FMWPageSelectionToolbar::applyRange()
{
    if (!m_selection)
        return;
    const bool valid = m_selection->applyRangeText(m_field->text());
    // A selectedChanged signal sent from applyRangeText() has already run refresh(), but with the
    // old m_invalid. The call below shows the new value, and is also what brings up the error when
    // the text was refused and the selection did not change.
    m_invalid = !valid;
    refresh();
    // Runs last, so that the callback finds badge and summary up to date. The test is needed
    // because calling an empty std::function throws.
    if (valid && m_onRangeApplied)
        m_onRangeApplied();
}

// Reads m_invalid without changing it, so "Clear" or "Odd" updates the badge while an earlier
// range error stays in view.
void FMWPageSelectionToolbar::refresh()
{
    const QSet<int> selected = m_selection ? m_selection->selected() : QSet<int>();
    m_badge->setCount(int(selected.size()));
    m_error->setVisible(m_invalid);
    // Error and summary are never shown together. A selection that is gone counts as empty, so
    // m_selection cannot be null where the summary text is read.
    const bool summary = !m_invalid && !selected.isEmpty();
    if (summary) {
        // At most two lines: the rest of a long summary is cut with an ellipsis.
        const QString text = u"Pages "_s + m_selection->selectionSummary();
        m_summary->setText(text);
        m_summary->setToolTip(text);
    }
    m_summary->setVisible(summary);
}

namespace {
// Reduced into 0…359 (truncating remainder, negatives lifted by 360).
int turnOf(int degrees) { return ((degrees % 360) + 360) % 360; }
// True for turns that swap width and height: -90 reduces to 270 and 450 to 90, both quarter turns,
// while 180 and 360 are not.
bool isQuarterTurn(int degrees)
{
    const int turn = turnOf(degrees);
    return turn == 90 || turn == 270;
}

// The scroll area's content: the page card centred with 18 around it, and its shadow.
class PreviewCanvas : public QWidget {
public:
    explicit PreviewCanvas(QWidget* card) : m_card(card) { card->setParent(this); }
    // The minimum size includes a margin of 18 on each side: a shown width of 800.4 gives 801 + 36
    // = 837. Placing the card here as well matters because a canvas that keeps its size gets no
    // resize event, for instance when a zoomed page still fits.
    void setShown(QSizeF shown)
    {
        m_shown = shown;
        setMinimumSize(int(std::ceil(shown.width())) + 36, int(std::ceil(shown.height())) + 36);
        place();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Follows the card's current geometry. The card is a child and is painted after this, so
        // only the part of the shadow beyond its edges remains visible.
        shape.addRect(QRectF(m_card->geometry()));
        kit::paintShadow(painter, shape, kit::withOpacity(Qt::black, 0.16), 12, QPointF(0, 5));
    }

private:
    void place()
    {
        const QSizeF room(width(), height());
        // With 1000 of room a card 800 wide starts at 100. With 820 the centred position would be
        // 10, so the lower bound of 18 keeps the margin.
        const QPointF origin(std::max(18.0, (room.width() - m_shown.width()) / 2),
                             std::max(18.0, (room.height() - m_shown.height()) / 2));
        m_card->setGeometry(QRect(origin.toPoint(), m_shown.toSize()));
    }

    QWidget* m_card;
    QSizeF m_shown;
};

// The hairline frame over the preview; its corners outside the radius take the page colour.
class PreviewFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        // The inset of half a unit keeps the whole line, 1 wide, inside the widget; on the bare
        // bounds its outer half would be cut off.
        const QPainterPath inner = kit::continuousRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 14);
        QPainterPath outside;
        outside.addRect(bounds);
        painter.fillPath(outside.subtracted(inner), colors::pageBackground());
        kit::strokeShape(painter, inner, colors::line(), 1);
    }
};

// A plain white widget (the page card).
class WhiteCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};
} // namespace

FMWLargePagePreview::Sizes FMWLargePagePreview::sizesFor(QSizeF area, QSizeF pageSize, int pageRotation,
                                                         int rotationDelta, double zoom)
{
    const QSizeF available(std::max(area.width() - 36, 180.0), std::max(area.height() - 36, 220.0));
    QSizeF page = pageSize;
    // Two quarter turns cancel out: a page with its own rotation of 90 and a delta of 90 is fitted
    // with its box's original proportions.
    if (isQuarterTurn(pageRotation))
        page.transpose();
    if (isQuarterTurn(rotationDelta))
        page.transpose();
    // Stays in force for a page box without width or height, where the scale would divide by zero.
    // As an example of the normal case, an area of 836 × 1036 leaves 800 × 1000; a 600 × 800 page
    // with a delta of 90 becomes 800 × 600 and fits at scale 1. Zoom 1.2 then gives 960 × 720
    // shown and 720 × 960 unturned.
    QSizeF fitted = available;
    if (page.width() > 0 && page.height() > 0)
        fitted = page * std::min(available.width() / page.width(), available.height() / page.height());
    const QSizeF shown = fitted * zoom;
    return {shown, isQuarterTurn(rotationDelta) ? shown.transposed() : shown};
}

FMWLargePagePreview::FMWLargePagePreview(FMWThumbnailStore& store, QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* stack = kit::column(0, this);
    m_card = new WhiteCard;
    // Starts with an empty source and page 0; refresh() supplies the real values once there is a
    // page to show. The target size is passed only here, so zooming changes the thumbnail's
    // geometry and not this size.
    m_thumbnail = new FMWAsyncThumbnail(store, {}, 0, targetSize, m_box, m_card);
    // On the preview's own white (painted below the scroll area).
    m_scroll = editorScrollArea(new PreviewCanvas(m_card), Qt::ScrollBarAsNeeded);
    stack->addWidget(m_scroll, 1);
    m_failure = new FMWValidationMessage(QString::fromUtf8(failureMessage), true);
    auto* failureHolder = new QWidget;
    auto* failureLine = kit::row(0, failureHolder);
    failureLine->addStretch(1);
    failureLine->addWidget(m_failure);
    failureLine->addStretch(1);
    stack->addWidget(failureHolder, 1);
    auto* frame = new PreviewFrame(this);
    // The frame lies over the entire preview and would otherwise take the clicks and wheel events
    // meant for the scroll area.
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->setObjectName(u"previewFrame"_s);
    refresh();
}

void FMWLargePagePreview::setDocument(const FMWThumbnailSource& source, const QList<PdfPageGeometry>& pages)
{
    m_source = source;
    m_pages = pages;
    refresh();
}

// The index is stored unchecked. One outside the document brings up the failure message, and a
// later setDocument() with enough pages makes it valid, so the two may be called in either order.
void FMWLargePagePreview::setPageIndex(int pageIndex)
{
    m_pageIndex = pageIndex;
    refresh();
}

void FMWLargePagePreview::setZoom(double zoom)
{
    m_zoom = zoom;
    refresh();
}

void FMWLargePagePreview::setRotationDelta(int degrees)
{
    m_rotation = degrees;
    refresh();
}

void FMWLargePagePreview::setDisplayBox(FMWThumbnailDisplayBox box)
{
    m_box = box;
    refresh();
}

bool FMWLargePagePreview::showsPage() const { return m_pageIndex >= 0 && m_pageIndex < m_pages.size(); }

FMWLargePagePreview::Sizes FMWLargePagePreview::currentSizes() const
{
    if (!showsPage())
        return {};
    const PdfPageGeometry& page = m_pages.at(m_pageIndex);
    QRectF box = page.mediaBox;
    if (m_box == FMWThumbnailDisplayBox::cropBox) {
        // The crop box as drawn: its part inside the media box (the media box when they do not meet).
        const QRectF visible = page.cropBox.normalized().intersected(page.mediaBox.normalized());
        if (!visible.isEmpty())
            box = visible;
    }
    // Fits to the size of the whole preview, not the scroll area's viewport. Normalizing the box
    // turns negative widths or heights, from corners given in reverse, into positive ones.
    return sizesFor(QSizeF(size()), box.normalized().size(), page.rotation, m_rotation, m_zoom);
}

// Brings all child widgets in line with the stored values, and runs after every setter and resize.
// Scroll area and failure holder are shown in turn, so the visible one gets the full height.
void FMWLargePagePreview::refresh()
{
    // Widened before adding 1, so that the largest int does not overflow.
    setAccessibleName(u"Large preview of page "_s + QString::number(qint64(m_pageIndex) + 1));
    const bool page = showsPage();
    m_scroll->setVisible(page);
    m_failure->parentWidget()->setVisible(!page);
    if (page) {
        const Sizes sizes = currentSizes();
        // The cast relies on the constructor having put a PreviewCanvas into the scroll area;
        // another widget there would make it invalid.
        static_cast<PreviewCanvas*>(m_scroll->widget())->setShown(sizes.shown);
        m_thumbnail->setRotation(m_rotation);
        m_thumbnail->setSource(m_source);
        m_thumbnail->setDisplayBox(m_box);
        m_thumbnail->setPageIndex(m_pageIndex);
        m_thumbnail->setGeometry(QRect(QPoint(0, 0), sizes.shown.toSize()));
    }
    // The frame is in no layout, so it gets its size here and is raised above its siblings to keep
    // the rounded corners on top.
    if (auto* frame = findChild<QWidget*>(u"previewFrame"_s, Qt::FindDirectChildrenOnly)) {
        frame->setGeometry(rect());
        frame->raise();
    }
}

void FMWLargePagePreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refresh();
}

void FMWLargePagePreview::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::white); }

FMWZoomToolbar::FMWZoomToolbar(double zoom, double minimum, double maximum, QWidget* parent)
    : QWidget(parent), m_zoom(zoom), m_minimum(minimum), m_maximum(maximum)
{
    auto* line = kit::row(8, this);
    m_out = new kit::Button(QString(), u"minus.magnifyingglass"_s, kit::Button::Style::editorBordered,
                            [this] { change(zoomedOut(m_zoom, m_minimum)); });
    m_out->setAccessibleName(u"Zoom out"_s);
    m_fit = new kit::Button(u"Fit"_s, std::nullopt, kit::Button::Style::editorBordered, [this] { change(1.0); });
    m_in = new kit::Button(QString(), u"plus.magnifyingglass"_s, kit::Button::Style::editorBordered,
                           [this] { change(zoomedIn(m_zoom, m_maximum)); });
    m_in->setAccessibleName(u"Zoom in"_s);
    m_percent = new kit::KitLabel(QString(), fonts::ui(10, QFont::Medium), colors::slate(),
                                  kit::KitLabel::Lines::single);
    m_percent->setFixedWidth(42);
    line->addWidget(m_out);
    line->addWidget(m_fit);
    line->addWidget(m_in);
    line->addWidget(m_percent);
    setZoom(zoom);
}

// Cuts decimals off instead of rounding, so 1.259 reads 125%. NaN and infinity give a dash, and
// the clamp comes before the cast because converting a double outside the range of qint64 is
// undefined.
QString FMWZoomToolbar::percentText(double zoom)
{
    const double percent = std::trunc(zoom * 100);
    if (!std::isfinite(percent))
        return u"–%"_s;
    return QString::number(qint64(std::clamp(percent, -1e15, 1e15))) + u"%"_s;
}

QString FMWZoomToolbar::percentText() const { return percentText(m_zoom); }

// The last step may be shorter than 0.2: from 2.9 with a maximum of 3.0 the result is 3.0.
double FMWZoomToolbar::zoomedIn(double zoom, double maximum) { return std::min(zoom + 0.2, maximum); }
double FMWZoomToolbar::zoomedOut(double zoom, double minimum) { return std::max(minimum, zoom - 0.2); }

void FMWZoomToolbar::setZoom(double zoom)
{
    m_zoom = zoom;
    m_percent->setText(percentText());
    m_percent->setAccessibleName(u"Zoom "_s + percentText());
}

// The path for clicks. Emitting here and not in setZoom() lets an owner call setZoom() from its
// zoomChanged handler without starting a loop.
void FMWZoomToolbar::change(double zoom)
{
    setZoom(zoom);
    emit zoomChanged(zoom);
}

} // namespace tolvane
