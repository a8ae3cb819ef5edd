/*
 * Provides the pills that choose a feature, the caption that states its outcome and the card that
 * previews it. The widgets do not know each other: a click only reports the feature through the
 * bar's callback, and the receiver has to call setSelection on the bar and setFeature on the
 * caption and the card. Texts and icons come from featureInfo. Painted parts read their colours on
 * each paint, whereas the caption's labels store theirs and are recoloured on events.
 */
#include "onboarding/showcase/FeatureSelector.h"

#include "kit/KitAccessible.h"
#include "kit/KitPaint.h"
#include "onboarding/OnboardingBlocks.h"
#include "onboarding/showcase/CentredText.h"
#include "onboarding/showcase/MiniPaint.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace tolvane {

using namespace showcase;

namespace {
// Margin kept free around a pill's face for the focus outline. The outline runs 1.25 outside the
// face with a 1.5 stroke, so it reaches 1.25 + 0.75 = 2; a wider one would be clipped unless this
// grows too.
constexpr int ring = 2;

// Shared by sizeHint and paintEvent, so the measured and the drawn title agree.
QFont pillFont(bool selected) { return showcase::font(12, selected ? QFont::DemiBold : QFont::Medium); }

// The canvas heading: the feature's tile, page title and subtitle.
class CanvasHeading : public QWidget {
public:
    explicit CanvasHeading(TolvaneFeature feature) : m_feature(feature) { setFixedHeight(40); }
    void setFeature(TolvaneFeature feature)
    {
        // Storing the value and repainting is enough, as paintEvent looks up every text and colour
        // again.
        m_feature = feature;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Colors c = colorsOf(this);
        const TolvaneFeatureInfo& info = featureInfo(m_feature);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(0, 1, 38, 38);
        p.fillPath(kit::continuousRect(tile, 10), info.tileBackground(c));
        drawIconTile(p, tile, info.symbolName, info.assetName, info.tileTint(c), 23);
        drawLine(p, QRectF(50, 0, width() - 50, 22), info.pageTitle, showcase::font(17, QFont::DemiBold),
                 c.textPrimary);
        drawLine(p, QRectF(50, 22, width() - 50, 17), info.pageSubtitle, showcase::font(12), c.textSecondary);
    }

private:
    TolvaneFeature m_feature;
};
} // namespace

FeatureSelectorPill::FeatureSelectorPill(TolvaneFeature feature, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_feature(feature)
{
    // The lambda reads m_selected when it is called, so the state it returns is the current one.
    kit::accessibility::makeChoice(this, [this] { return m_selected; });
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(featureInfo(feature).title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // An empty function is not connected, because invoking it on a click would throw.
    if (action)
        connect(this, &QAbstractButton::clicked, this, std::move(action));
    // m_selected is already false, so this sends no notification; it is needed for the "Preview
    // ..." description.
    setSelected(false);
}

void FeatureSelectorPill::setSelected(bool selected)
{
    // Compared before the member is overwritten. The notification follows once state and
    // description are both new, and repeating the same value sends none.
    const bool changed = m_selected != selected;
    m_selected = selected;
    setAccessibleDescription(selected ? QString() : u"Preview "_s + featureInfo(m_feature).title);
    if (changed)
        kit::accessibility::notifySelectionChanged(this);
    // Selection changes the title's weight and so the preferred width; with a Fixed policy the
    // layout has to ask sizeHint again.
    updateGeometry();
    update();
}

QSize FeatureSelectorPill::sizeHint() const
{
    // 15 icon, 6 gap, the title and 12 padding at each end. A title 50 wide gives a face of 95 and
    // a widget of 99 by 36. paintEvent relies on the same figures when it starts the title at 12 +
    // 15 + 6 = 33.
    const qreal w = 15 + 6 + textWidth(pillFont(m_selected), featureInfo(m_feature).title) + 24;
    return {int(std::ceil(w)) + 2 * ring, 32 + 2 * ring};
}

void FeatureSelectorPill::keyPressEvent(QKeyEvent* event)
{
    // passFlowKey is asked first; the button's own handling, such as Space to click, runs only if
    // it returns false.
    if (!passFlowKey(event))
        QAbstractButton::keyPressEvent(event);
}

void FeatureSelectorPill::paintEvent(QPaintEvent*)
{
    const Colors c = colorsOf(this);
    const TolvaneFeatureInfo& info = featureInfo(m_feature);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect()).adjusted(ring, ring, -ring, -ring);
    p.setOpacity(isDown() ? 0.8 : 1.0);
    drawBox(p, face, 10, m_selected ? c.navy : c.tile, m_selected ? QColor(Qt::transparent) : c.border);
    const QColor fg = m_selected ? c.white : c.textSecondary;
    drawIconTile(p, QRectF(face.left() + 12, face.center().y() - 7.5, 15, 15), info.symbolName, info.assetName, fg, 13);
    drawLine(p, QRectF(face.left() + 33, face.top(), face.width() - 33, face.height()), info.title,
             pillFont(m_selected), fg);
    if (hasFocus()) {
        // Undoes the dimming of a pressed pill so the focus outline keeps its full strength.
        p.setOpacity(1);
        kit::strokeShape(p, kit::continuousRect(face.adjusted(-1.25, -1.25, 1.25, 1.25), 11), c.navy, 1.5);
    }
}

FeatureSelectorBar::FeatureSelectorBar(TolvaneFeature selection, std::function<void(TolvaneFeature)> onSelect,
                                       QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(u"Features"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // Neighbouring pills each add a margin of 2, so a layout spacing of 3 shows as a gap of 7
    // between faces.
    row->setSpacing(7 - 2 * ring);
    for (TolvaneFeature f : allTolvaneFeatures()) {
        // Captures copies, since the constructor's parameters and the loop variable are gone by
        // the time of a click. The pill gets its parent, and thereby its owner, from addWidget.
        auto* pill = new FeatureSelectorPill(f, [onSelect, f] {
            if (onSelect)
                onSelect(f);
        });
        m_pills << pill;
        row->addWidget(pill);
    }
    setSelection(selection);
}

void FeatureSelectorBar::setSelection(TolvaneFeature selection)
{
    // Does not call onSelect, so it can be used from within that callback without looping.
    for (auto* pill : m_pills)
        pill->setSelected(pill->feature() == selection);
}

FeatureOutcomeCaption::FeatureOutcomeCaption(TolvaneFeature feature, QWidget* parent) : QWidget(parent)
{
    const Colors c = colorsOf(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_outcome = centredText(QString(), showcase::font(13.5, QFont::Medium), c.textPrimary);
    m_note = centredText(QString(), showcase::font(10.5), c.textSecondary);
    column->addWidget(m_outcome);
    column->addWidget(m_note);
    // Must come after the labels are in the layout: setFeature may make the note visible, and a
    // label without a parent would open as a window of its own.
    setFeature(feature);
}

void FeatureOutcomeCaption::setFeature(TolvaneFeature feature)
{
    const TolvaneFeatureInfo& info = featureInfo(feature);
    m_outcome->setText(info.outcome);
    m_note->setText(info.hardwareNote.value_or(QString()));
    // Hidden rather than left empty, so the layout reserves neither a line nor spacing for it.
    m_note->setVisible(info.hardwareNote.has_value());
    fitWidth(m_outcome, 640);
    fitWidth(m_note, 640);
}

bool FeatureOutcomeCaption::event(QEvent* event)
{
    // The appearance comes from the host, which may adopt the caption after it was made.
    if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange) {
        const Colors c = colorsOf(this);
        setTextColor(m_outcome, c.textPrimary);
        setTextColor(m_note, c.textSecondary);
    }
    return QWidget::event(event);
}

QStringList FeatureOutcomeCaption::texts() const
{
    QStringList list{m_outcome->text()};
    // isHidden reflects what setFeature chose, while isVisible would also be false as long as the
    // window is not shown.
    if (!m_note->isHidden())
        list << m_note->text();
    return list;
}

FeaturePreviewCanvas::FeaturePreviewCanvas(TolvaneFeature feature, QWidget* parent)
    : QWidget(parent), m_feature(feature)
{
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(18);
    column->addStretch(1);
    m_heading = new CanvasHeading(feature);
    column->addWidget(m_heading);
    column->addStretch(1);
    setFeature(feature);
}

// The deeper bottom margin leaves room for the shadow, which is shifted 6 down. A widget of 860 by
// 400 gives a card of 840 by 378 at (10, 2).
QRectF FeaturePreviewCanvas::cardRect() const { return QRectF(rect()).adjusted(10, 2, -10, -20); }

void FeaturePreviewCanvas::setFeature(TolvaneFeature feature)
{
    m_feature = feature;
    // The member is a plain QWidget because CanvasHeading is private to this file; the cast holds
    // since the constructor stores nothing else there.
    static_cast<CanvasHeading*>(m_heading)->setFeature(feature);
    auto* column = static_cast<QVBoxLayout*>(m_content->layout());
    if (m_demo) {
        column->removeWidget(m_demo);
        // Deleted at once, so a pointer obtained earlier from demonstration() is invalid after a
        // change of feature.
        delete m_demo;
    }
    m_demo = makeFeatureDemoVisual(feature);
    // The column holds stretch, heading, stretch at 0 to 2. Index 2 puts the demonstration between
    // heading and lower stretch, and inserting makes m_content its owner.
    column->insertWidget(2, m_demo);
    setAccessibleName(featureInfo(feature).title + u" preview. "_s + featureAccessibilitySummary(feature));
    update();
}

void FeaturePreviewCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_content->setGeometry(cardRect().toAlignedRect());
}

void FeaturePreviewCanvas::paintEvent(QPaintEvent*)
{
    const Colors c = colorsOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = kit::continuousRect(cardRect(), 18);
    kit::paintShadow(p, shape, QColor(0, 0, 0, int(0.06 * 255)), 12, QPointF(0, 6));
    kit::paintFramedShape(p, shape, c.card, c.border, 1);
}

} // namespace tolvane
