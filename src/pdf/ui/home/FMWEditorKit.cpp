/*
 * Assembles the building blocks of the editor screens, mostly by placing a caller's content widget
 * in a Qt layout, often under a title label. Adding content to a layout also makes it a child of
 * the new container, so one content widget belongs in one container. The slider row holds the real
 * state: a move of its QSlider becomes a value that is stepped, stored, shown and then signalled,
 * while a value set by the owner is shown through the same refresh without a signal. Some
 * containers paint their own background, and the scroll area leaves its own clear so that what
 * lies behind it shows.
 */
#include "pdf/ui/home/FMWEditorKit.h"

#include "kit/Cards.h"
#include "kit/Icons.h"
#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "pdf/ui/home/FMWKit.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tolvane {

using kit::KitLabel;

namespace colors = kit::colors;

FMWEditorPrimaryButton::FMWEditorPrimaryButton(const QString& title, const std::optional<QString>& icon,
                                               bool isDisabled, std::function<void()> action, QWidget* parent)
    : kit::Button(title, icon, Style::editorPrimary, std::move(action), parent)
{
    // Being disabled is the ordinary Qt widget state, so Qt itself withholds clicks and key
    // presses, and the owner can lift it later with setEnabled.
    setEnabled(!isDisabled);
}

// Without a title no label is made and titleLabel() returns null, so callers must test it. The
// content may be null too, which leaves an empty box. The panel keeps a plain pointer to the
// content, so content() must not be used once that widget has been deleted elsewhere.
FMWEditorPanel::FMWEditorPanel(const std::optional<QString>& title, QWidget* content, QWidget* parent)
    : QWidget(parent), m_content(content)
{
    auto* stack = kit::column(12, this);
    stack->setContentsMargins(14, 14, 14, 14);
    if (title) {
        m_title = kit::label(*title, 12, QFont::DemiBold, colors::slate());
        stack->addWidget(m_title);
    }
    // The stretch of 1 gives spare height to the content, so the title keeps its natural height at
    // the top when the panel grows.
    if (content)
        stack->addWidget(content, 1);
}

void FMWEditorPanel::paintEvent(QPaintEvent*) { kit::paintBox(this, 14, colors::whiteCard(), colors::line()); }

// The content must not be null, because it is used directly after setWidget. The area takes
// ownership of it, while the area itself is returned without a parent and belongs to the caller
// until it is put in a layout.
QScrollArea* editorScrollArea(QWidget* content, Qt::ScrollBarPolicy horizontal)
{
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    // Resizable means the content is stretched to the viewport and follows it; without this it
    // would keep its own size and leave a gap beside it in a wide window.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(horizontal);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The viewport and the content each fill their own background, so both have to be switched off
    // for the parent's painting to show through.
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turns it on
    return area;
}

// The content is wrapped in a holder that carries the margins. The holder is laid out completely
// before it goes into the scroll area, because QScrollArea expects a widget whose layout is
// already in place.
FMWInspectorScrollView::FMWInspectorScrollView(QWidget* content, QWidget* parent) : QWidget(parent), m_content(content)
{
    auto* outer = kit::column(0, this);
    auto* holder = new QWidget;
    auto* stack = kit::column(0, holder);
    stack->setContentsMargins(16, 16, 24, 16);
    if (content)
        stack->addWidget(content);
    // The scroll area stretches the holder to at least the viewport's height. This stretch takes
    // up the surplus, so short content stays at the top at its own height.
    stack->addStretch(1);
    m_scroll = editorScrollArea(holder);
    outer->addWidget(m_scroll);
}

// The horizontal bar is off, so anything wider than the viewport would be cut with no way to reach
// it. The width therefore covers the holder's minimum, margins included, plus the vertical bar
// even while it is hidden: content needing 240 gives 240 + 16 + 24 = 280, and with a 14-wide bar
// 294. The height is left alone, since the content can scroll that way.
QSize FMWInspectorScrollView::minimumSizeHint() const
{
    const QSize own = QWidget::minimumSizeHint();
    const int beside = m_scroll->widget()->minimumSizeHint().width()
        + m_scroll->verticalScrollBar()->sizeHint().width();
    return {std::max(own.width(), beside), own.height()};
}

// The divider exists only when asked for, so divider() may return null. Null content leaves the
// title alone, or the title with its line.
FMWInspectorSection::FMWInspectorSection(const QString& title, bool showsDivider, QWidget* content, QWidget* parent)
    : QWidget(parent), m_content(content)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = kit::column(10, this);
    QFont font = fonts::ui(10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    m_title = new KitLabel(title.toUpper(), font, colors::muted(), KitLabel::Lines::elide);
    stack->addWidget(m_title);
    if (content)
        stack->addWidget(content);
    if (showsDivider) {
        auto* holder = new QWidget;
        auto* line = kit::column(0, holder);
        line->setContentsMargins(0, 4, 0, 0);
        m_divider = new DividerLine;
        line->addWidget(m_divider);
        stack->addWidget(holder);
    }
}

FMWLabeledEditorField::FMWLabeledEditorField(const QString& title, QWidget* content, QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = kit::column(5, this);
    m_title = kit::label(title, 10, QFont::DemiBold, colors::slate(), KitLabel::Lines::elide);
    stack->addWidget(m_title);
    if (content) {
        // The field is read by its title unless it has a name of its own.
        if (content->accessibleName().isEmpty())
            content->setAccessibleName(title);
        stack->addWidget(content);
    }
}

namespace {
// Positions the slider offers when the value moves continuously.
constexpr int kContinuousSteps = 1000;
// More positions than this would make the keyboard crawl; the stepping still applies to every one.
constexpr int kMaxSteps = 100000;
} // namespace

// Multiples are counted from zero, not from the lower bound, and clamping comes last, so a bound
// that is no multiple can still be reached. With bounds 5 to 98 and increment 10, a position of 12
// gives 10, 4 rounds to 0 and is raised to 5, and 97 rounds to 100 and is lowered to 98. A zero,
// negative or infinite increment skips the rounding.
double FMWEditorSliderRow::steppedValue(double position, Bounds bounds, double increment)
{
    double x = position;
    if (increment > 0 && std::isfinite(increment))
        x = std::round(x / increment) * increment; // std::round takes halves away from zero
    // std::clamp would hand NaN straight through, and as NaN differs from everything, each later
    // comparison with the stored value would count as a change.
    if (std::isnan(x))
        x = bounds.lower;
    // std::clamp is undefined when the upper limit lies below the lower one; this static method
    // can be called with unchecked bounds, so the limit is raised here.
    return std::clamp(x, bounds.lower, std::max(bounds.lower, bounds.upper));
}

// Chooses between two integer scales. With up to 100000 increments, m_scale is set and positions
// are multiples of the increment: 0.05 to 1 at 0.01 gives a slider from 5 to 100. Otherwise
// m_scale stays 0 and positions count evenly from the lower bound: 0 to 1000000 at 1 gives 100000
// positions, 10 apart. The starting value is kept as given, even outside the bounds.
FMWEditorSliderRow::FMWEditorSliderRow(const QString& title, double value, Bounds bounds, double increment,
                                       std::function<QString(double)> valueText, QWidget* parent)
    : QWidget(parent), m_bounds(bounds), m_increment(increment), m_valueText(std::move(valueText)), m_value(value)
{
    // Written as a negation so that a NaN bound is caught as well as a reversed pair; both
    // collapse the range to a single point.
    if (!(m_bounds.upper >= m_bounds.lower))
        m_bounds.upper = m_bounds.lower;
    const double span = m_bounds.upper - m_bounds.lower;
    int lowest = 0;
    int highest = 0;
    if (increment > 0 && std::isfinite(increment) && span > 0) {
        m_steps = int(std::clamp(std::round(span / increment), 1.0, double(kMaxSteps)));
        highest = m_steps;
        if (span / increment <= kMaxSteps) {
            m_scale = 1 / increment;
            lowest = int(std::round(m_bounds.lower * m_scale));
            highest = std::max(lowest, int(std::round(m_bounds.upper * m_scale)));
        }
    } else {
        // A continuous range of 0 to 1 gets 1000 positions, so position 250 means 0.25. An empty
        // range gets none, and the slider cannot move.
        m_steps = span > 0 ? kContinuousSteps : 0;
        highest = m_steps;
    }

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = kit::column(8, this);
    auto* top = kit::row(10);
    m_title = kit::label(title, 10, QFont::DemiBold, colors::slate(), KitLabel::Lines::elide);
    top->addWidget(m_title, 1);
    top->addSpacing(8);
    QFont valueFont = fonts::ui(10, QFont::DemiBold);
    m_valueLabel = new KitLabel(QString(), valueFont, colors::ink(), KitLabel::Lines::single);
    top->addWidget(m_valueLabel, 0);
    stack->addLayout(top);

    m_slider = new QSlider(Qt::Horizontal);
    // The range is set before the signal is connected, because setRange moves the slider's initial
    // 0 into the range (to 5 for 5 to 100) and that must not count as a pick by the user.
    m_slider->setRange(lowest, highest);
    m_slider->setSingleStep(1);
    // A page is a tenth of the range, 9 positions for 5 to 100, and at least 1 so that short
    // ranges still respond to the page keys.
    m_slider->setPageStep(std::max(1, (highest - lowest) / 10));
    m_slider->setAccessibleName(title);
    QPalette tinted = m_slider->palette();
    tinted.setColor(QPalette::Highlight, colors::ink());
    m_slider->setPalette(tinted);
    stack->addWidget(m_slider);
    // The slider emits this for programmatic moves as well. Without the m_syncing test, showing a
    // stored 0.143 on a 0.01 scale would move the slider to 14, which would come back as 0.14,
    // overwrite the stored value and be signalled.
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        if (!m_syncing)
            setSliderPosition(positionValue(position));
    });
    refresh();
}

// Turns a slider position into a value, which setSliderPosition then steps and clamps. With a
// scale of 100, position 14 is 0.14; without a scale, the position is a fraction of m_steps along
// the range.
double FMWEditorSliderRow::positionValue(int position) const
{
    if (m_scale > 0)
        return position / m_scale;
    if (m_steps <= 0)
        return m_bounds.lower;
    return m_bounds.lower + (m_bounds.upper - m_bounds.lower) * double(position) / double(m_steps);
}

// The inverse of positionValue, rounded to the nearest position: 0.143 at scale 100 gives 14.
// Values that are not finite go to the low end. Clamping happens in double before the conversion,
// because converting a double outside int's range is undefined.
int FMWEditorSliderRow::positionOf(double value) const
{
    if (m_scale > 0) {
        const double position = std::isfinite(value) ? std::round(value * m_scale) : m_slider->minimum();
        return int(std::clamp(position, double(m_slider->minimum()), double(m_slider->maximum())));
    }
    const double span = m_bounds.upper - m_bounds.lower;
    if (m_steps <= 0 || !(span > 0) || !std::isfinite(value))
        return 0;
    return int(std::clamp(std::round((value - m_bounds.lower) / span * m_steps), 0.0, double(m_steps)));
}

// The value is neither stepped nor clamped, so the text shows exactly what the owner holds while
// the handle rests at the nearest position.
void FMWEditorSliderRow::setValue(double value)
{
    m_value = value;
    refresh();
}

void FMWEditorSliderRow::setSliderPosition(double position)
{
    const double stepped = steppedValue(position, m_bounds, m_increment);
    // An exact comparison is meant: with increment 1 and a value of 45, a drag to 44.6 steps back
    // to 45 and is not reported.
    const bool changed = stepped != m_value;
    m_value = stepped;
    // Refreshing before the signal lets a receiver find the text and the handle already in
    // agreement with value(). It also runs when nothing changed, which returns the handle to the
    // value's position.
    refresh();
    if (changed)
        emit valueChanged(m_value);
}

QString FMWEditorSliderRow::valueText() const { return m_valueText ? m_valueText(m_value) : QString::number(m_value); }

void FMWEditorSliderRow::refresh()
{
    const QString text = valueText();
    m_valueLabel->setText(text);
    m_slider->setAccessibleDescription(text);
    // QSlider emits valueChanged from within setValue, so the flag has to surround exactly this
    // call.
    m_syncing = true;
    m_slider->setValue(positionOf(m_value));
    m_syncing = false;
}

FMWEditorSetupSurface::FMWEditorSetupSurface(QWidget* content, QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* stack = kit::column(0, this);
    stack->setContentsMargins(24, 24, 24, 24);
    if (content)
        stack->addWidget(content, 1);
}

void FMWEditorSetupSurface::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), colors::pageBackground()); }

namespace {
// The empty state's white card.
class EmptyStateCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { kit::paintBox(this, 16, colors::whiteCard(), colors::line()); }
};
} // namespace

FMWEditorEmptyState::FMWEditorEmptyState(const QString& title, const QString& message, const QString& icon,
                                         const QString& actionTitle, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* outer = kit::column(0, this);
    outer->setContentsMargins(28, 28, 28, 28);
    m_card = new EmptyStateCard;
    m_card->setMaximumWidth(600);
    auto* stack = kit::column(12, m_card);
    stack->setContentsMargins(32, 32, 32, 32);
    stack->addWidget(kit::symbol(icon, 34, colors::ink()), 0, Qt::AlignHCenter);
    auto* titleLabel = kit::label(title, 15, QFont::DemiBold, colors::ink(), KitLabel::Lines::single);
    stack->addWidget(titleLabel, 0, Qt::AlignHCenter);
    // Centred lines that wrap as far as they need, at most 440 wide.
    auto* messageLabel = new QLabel(message);
    messageLabel->setWordWrap(true);
    messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    messageLabel->setFont(fonts::ui(12));
    QPalette secondary = messageLabel->palette();
    secondary.setColor(QPalette::WindowText, colors::slate());
    messageLabel->setPalette(secondary);
    messageLabel->setMaximumWidth(440);
    auto* messageRow = kit::row(0);
    // The side stretches of 1 against 100 give the label nearly all the width until its maximum;
    // past that, the surplus is split between the sides, which centres it. The card row below
    // works the same way: of 944 available the card takes 600 and leaves 172 on each side.
    messageRow->addStretch(1);
    messageRow->addWidget(messageLabel, 100);
    messageRow->addStretch(1);
    stack->addLayout(messageRow);
    m_button = new FMWSecondaryButton(actionTitle, u"folder"_s, std::move(action));
    stack->addWidget(m_button, 0, Qt::AlignHCenter);
    auto* cardRow = kit::row(0);
    cardRow->addStretch(1);
    cardRow->addWidget(m_card, 100);
    cardRow->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(cardRow);
    outer->addStretch(1);
    // The card is a plain QWidget with no text of its own, so assistive technologies get the title
    // and message from these properties.
    m_card->setAccessibleName(title);
    m_card->setAccessibleDescription(message);
}

void FMWEditorEmptyState::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), colors::pageBackground()); }

namespace {
constexpr int kMessageSymbol = 12;
constexpr int kMessageGap = 5;
} // namespace

FMWValidationMessage::FMWValidationMessage(const QString& message, bool isError, QWidget* parent)
    : QWidget(parent), m_error(isError)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* line = kit::row(0, this);
    // Reserves 12 + 5 = 17 on the left for the symbol, which is painted rather than being a child
    // widget. paintEvent uses the same symbol size, so the two must change together.
    line->setContentsMargins(kMessageSymbol + kMessageGap, 0, 0, 0);
    m_label = kit::label(message, 11, QFont::Medium, QColor());
    line->addWidget(m_label, 1);
    // The label was made with an invalid colour; this call gives it the real one along with the
    // accessible name.
    setMessage(message, isError);
}

QString FMWValidationMessage::message() const { return m_label->text(); }

QString FMWValidationMessage::symbolName() const
{
    return m_error ? u"exclamationmark.triangle.fill"_s : u"info.circle.fill"_s;
}

void FMWValidationMessage::setMessage(const QString& message, bool isError)
{
    m_error = isError;
    m_label->setText(message);
    m_label->setColor(isError ? colors::gold() : colors::slate());
    setAccessibleName(message);
    // An error that appears is announced; a hint is read where it stands.
    kit::accessibility::announce(this, isError ? message : QString());
    update();
}

void FMWValidationMessage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // This font has to match the label's, since its height places the symbol beside the first
    // line: a height of 16 puts it (16 - 12) / 2 = 2 down. When the message wraps, the symbol
    // stays at that first line.
    const QFontMetricsF fm(fonts::ui(11, QFont::Medium));
    const qreal top = (fm.height() - kMessageSymbol) / 2;
    TolvaneIconImage::paint(painter, QRectF(0, top, kMessageSymbol, kMessageSymbol), std::nullopt, symbolName(),
                            m_error ? colors::gold() : colors::slate());
}

PreferredExtentWidget::PreferredExtentWidget(QSize minimum, QSize ideal, QWidget* parent)
    : QWidget(parent), m_minimum(minimum), m_ideal(ideal)
{}

// Width and height are compared separately: a minimum of 600 by 400 with a layout needing 650 by
// 300 gives 650 by 400. sizeHint builds on this result, so the preferred size cannot fall below
// it.
QSize PreferredExtentWidget::minimumSizeHint() const
{
    return layout() ? m_minimum.expandedTo(layout()->totalMinimumSize()) : m_minimum;
}

// The chip and the button become children of the footer, which is returned without a parent and
// must be placed by the caller.
QWidget* editorFooter(FMWEditorStatusChip* chip, FMWEditorPrimaryButton* button)
{
    auto* footer = new QWidget;
    auto* row = kit::row(10, footer);
    row->addWidget(chip);
    row->addWidget(button);
    return footer;
}

} // namespace tolvane
