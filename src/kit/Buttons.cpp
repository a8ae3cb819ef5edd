/*
 * Paints the kit's clickable controls by hand: text buttons, one-symbol buttons and a dashed
 * upload zone, all on QAbstractButton, which supplies clicks, focus and the pressed state. A text
 * button is driven by a Look of colours, measures and opacities: lookFor turns a Style into one,
 * the button keeps it as given, and applyLook derives from it the look that sizing and painting
 * read. The size hints, displayedTitle and paintEvent repeat the same sums of padding, symbol room
 * and face inset, so a change to one has to be made in the others. Actions hang on the clicked
 * signal, so the mouse, the keys and click() share one path.
 */
#include "kit/Buttons.h"

#include "kit/Icons.h"
#include "kit/KitPaint.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/SymbolCatalog.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <cmath>

namespace tolvane {

namespace {
// The symbol of a label is drawn about as large as the text's line.
qreal lineSymbolSide(const QFont& font) { return std::round(QFontMetricsF(font).height() * 0.9); }

// Both sides are rounded up, as a fractional advance cut to an int would leave the text's last
// pixel without room.
QSize textExtent(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    return {int(std::ceil(metrics.horizontalAdvance(text))), int(std::ceil(metrics.height()))};
}
} // namespace

namespace kit {

namespace {
// The values are positional and follow the order of the fields in Look: the two zeros are the
// shadow's radius and offset, the last two colours the disabled fill and text. A field inserted
// among them in the header shifts what follows. primary and toolPrimary start from this look, so a
// change here reaches them too.
Button::Look pagePrimary()
{
    return {Qt::white,
            palette::navy(),
            kit::withOpacity(Qt::white, 0.24),
            12,
            13,
            8,
            true,
            std::nullopt,
            0,
            0,
            palette::borderStrong(),
            QColor(Qt::white)};
}

Button::Look primary()
{
    Button::Look look = pagePrimary();
    look.shadow = kit::withOpacity(Qt::black, 0.13);
    look.shadowRadius = 7;
    look.shadowOffsetY = 3;
    look.disabledText = palette::textPrimary();
    return look;
}

// Keeps pagePrimary's disabled face. That face has no disabledStroke, so face() draws it without a
// border.
Button::Look toolPrimary()
{
    Button::Look look = pagePrimary();
    look.stroke = Qt::transparent;
    look.radius = 10;
    look.horizontalPadding = 14;
    look.verticalPadding = 9;
    return look;
}

// Has no disabledFill, so while disabled face() keeps these colours and fades them to the default
// 0.45.
Button::Look secondary()
{
    return {palette::navy(),
            palette::softSurface(),
            palette::border(),
            12,
            12,
            8,
            true,
            kit::withOpacity(Qt::black, 0.045),
            5,
            2};
}

Button::Look pageSecondary()
{
    Button::Look look{palette::navy(), palette::toolSurface(), palette::border(), 12, 13, 8, true, std::nullopt};
    // Disabled it keeps its face and border (the page fades the whole button).
    look.disabledFill = look.fill;
    look.disabledText = look.text;
    look.disabledStroke = look.stroke;
    // The disabled face equals the normal one and is drawn at opacity 1, so this 0.5, applied by
    // setUnavailable to the whole widget, is the one fade and does not multiply with another.
    look.unavailableOpacity = 0.5;
    return look;
}

Button::Look toolSecondary()
{
    Button::Look look{palette::navy(), palette::toolSurface(), palette::border(), 10, 14, 9, true, std::nullopt};
    look.weight = QFont::Medium;
    return look;
}

// The accent colours title, fill and border. lookFor passes an invalid colour when its caller
// names none, so an outline button needs a look built with its accent.
Button::Look outline(const QColor& accent)
{
    return {accent, kit::withOpacity(accent, 0.08), kit::withOpacity(accent, 0.20), 11, 11, 7, false, std::nullopt};
}

// The base of the other editor looks: prominent and destructive start from it, and editorPrimary
// from prominent.
Button::Look editorBordered()
{
    Button::Look look{palette::textPrimary(), palette::surface(), palette::border(), 6, 8, 4, true, std::nullopt};
    look.titleSize = 10;
    look.symbolSize = 11;
    look.symbolGap = 6;
    look.faceInset = 0.5;
    look.pressedOpacity = 0.82;
    // The ring's radius of 4.5 is the face's 6 less the inset of 1.5, which keeps it parallel to
    // the face's corners.
    look.focusRing = Button::FocusRing{kit::withOpacity(palette::accent(), 0.55), 1.5, 4.5, 2};
    return look;
}

Button::Look editorProminent()
{
    Button::Look look = editorBordered();
    look.text = Qt::white;
    look.fill = palette::accent();
    look.stroke = Qt::transparent;
    return look;
}

Button::Look editorDestructive()
{
    Button::Look look = editorBordered();
    look.text = palette::danger();
    look.stroke = kit::withOpacity(palette::danger(), 0.45);
    return look;
}

Button::Look editorPrimary()
{
    Button::Look look = editorProminent();
    look.radius = 10;
    look.horizontalPadding = 14;
    look.verticalPadding = 9;
    look.titleSize = 12;
    look.symbolSize = 12;
    look.disabledFill = kit::withOpacity(palette::borderStrong(), 0.72);
    look.disabledText = palette::textPrimary();
    look.disabledStroke = palette::border();
    // Follows the larger face radius: 10 − 1.5 = 8.5. The dereference relies on editorBordered
    // having set a ring.
    look.focusRing->radius = 8.5;
    return look;
}

Button::Look onboardingPrimary()
{
    const QColor navy = palette::brandNavy().light;
    const QColor white = palette::brandWhite().light;
    Button::Look look{white, navy, Qt::transparent, 12, 16, 0, true, std::nullopt};
    look.titleSize = 14;
    look.symbolSize = 15;
    look.symbolInset = 0;
    look.symbolGap = 8;
    // With a height given, sizeHint does not use the vertical padding, so the 0 above has no
    // effect.
    look.height = 40;
    look.pressedOpacity = 0.8;
    look.disabledOpacity = 0.4;
    look.wholePointTitle = true;
    look.focusRing = Button::FocusRing{kit::withOpacity(white, 0.6), 1.5, 11, 1.5, true};
    return look;
}

Button::Look onboardingSecondary()
{
    const QColor text = palette::adaptiveTextSecondary().light;
    Button::Look look{
        text, palette::adaptiveSoftSurface().light, palette::adaptiveBorder().light, 11, 13, 0, true, std::nullopt};
    look.weight = QFont::Medium;
    look.titleSize = 13;
    look.symbolSize = 13;
    look.symbolInset = 0;
    look.symbolGap = 6;
    look.height = 36;
    look.faceInset = 2;
    look.pressedOpacity = 0.75;
    look.disabledOpacity = 0.4;
    look.wholePointTitle = true;
    // The line's centre lies 1.25 outside the face and half its width is 0.75, so it reaches 2
    // out, exactly the room that faceInset keeps. A wider ring needs a larger faceInset or the
    // widget's edge cuts it.
    look.focusRing = Button::FocusRing{palette::brandNavy().light, -1.25, 12, 1.5, true};
    return look;
}
} // namespace

// The style is recorded after the delegated constructor has run; a button built from a Look leaves
// style() empty.
Button::Button(const QString& title, const std::optional<QString>& icon, Style style, std::function<void()> action,
               QWidget* parent)
    : Button(title, icon, lookFor(style), std::move(action), parent)
{
    m_style = style;
}

// The look is copied into m_given before it is moved into m_look. Members are initialised in the
// order the header declares them, not in the order written here, so m_given must stay declared
// before m_look or it would copy a moved-from value.
Button::Button(const QString& title, const std::optional<QString>& icon, Look look, std::function<void()> action,
               QWidget* parent)
    : QAbstractButton(parent), m_icon(icon.value_or(QString())), m_given(look), m_look(std::move(look)),
      m_action(std::move(action))
{
    setText(title);
    setFont(fonts::ui(m_look.titleSize, m_look.weight));
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    setSizePolicy(m_look.fixedSize ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Every click path (mouse, keys, click()) arrives here; an unavailable button calls nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_unavailable && m_action)
            m_action();
    });
}

void Button::setStyle(Style style)
{
    m_style = style;
    setLook(lookFor(style));
}

// Replaces the given look and lets applyLook derive the drawn one. A change written straight to
// m_look would be lost the next time applyLook runs.
void Button::setLook(Look look)
{
    m_given = std::move(look);
    applyLook();
}

// Starts from m_given each time instead of editing m_look, so the fill used while unavailable goes
// away by itself once the button is available again.
void Button::applyLook()
{
    Look look = m_given;
    if (m_unavailable && m_behaviour.staysEnabled)
        look.fill = look.disabledFill.value_or(look.fill);
    if (look.weight != m_look.weight || look.titleSize != m_look.titleSize)
        setFont(fonts::ui(look.titleSize, look.weight));
    // A width policy the owner set (a button that fills its row) stays while the look keeps its kind of size.
    if (look.fixedSize != m_look.fixedSize)
        setSizePolicy(look.fixedSize ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Assigned after the comparisons above, which need the old look to tell whether the font or
    // the size policy has to change.
    m_look = std::move(look);
    updateGeometry();
    update();
}

// Call this before setUnavailable: that is where staysEnabled decides whether the button is
// disabled for Qt, and changing it later does not switch an already unavailable button from one
// kind to the other.
void Button::setBehaviour(Behaviour behaviour)
{
    m_behaviour = std::move(behaviour);
    if (m_behaviour.pointingCursor)
        setCursor(Qt::PointingHandCursor);
    // While unavailable the button keeps refusing focus; the new policy is stored and takes effect
    // when setUnavailable(false) runs.
    setFocusPolicy(m_unavailable ? Qt::NoFocus : m_behaviour.focus);
}

void Button::setUnavailable(bool unavailable)
{
    // Set first, because applyLook below reads it to choose the fill.
    m_unavailable = unavailable;
    if (m_behaviour.staysEnabled) {
        applyLook();
        setAccessibleDescription(unavailable ? tr("Unavailable") : QString());
    } else {
        setEnabled(!unavailable);
    }
    setFocusPolicy(unavailable ? Qt::NoFocus : m_behaviour.focus);
    // A look without this opacity returns here and leaves the widget's graphics effect untouched,
    // whoever set it.
    if (!m_given.unavailableOpacity)
        return;
    if (unavailable) {
        // The widget owns its effect and deletes the old one when another is set, so repeated
        // calls do not pile up and the nullptr below frees the fade.
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(*m_given.unavailableOpacity);
        setGraphicsEffect(fade);
    } else {
        setGraphicsEffect(nullptr);
    }
}

void Button::requestFocus()
{
    QPointer<Button> self(this);
    // A delay of 0 runs this after the events now being handled, so a button shown in the current
    // turn already counts as visible. One still hidden by then drops the request, and of several
    // requests the last to run keeps the focus.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            self->setFocus(Qt::OtherFocusReason);
    });
}

// With the expanding policy the floor is minimumSizeHint, which for a look of fixed size is the
// full size hint, so its title is not cut.
void Button::setFillsWidth(bool fills)
{
    setSizePolicy(fills ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A refused hit is neither pressed nor clicked by QAbstractButton. This matters with staysEnabled,
// where Qt still delivers the mouse to the unavailable button.
bool Button::hitButton(const QPoint& pos) const { return !m_unavailable && QAbstractButton::hitButton(pos); }

// The filter comes first and is asked even when the button is unavailable but still enabled; then
// Return and Enter, if the behaviour wants them; the rest goes to Qt.
void Button::keyPressEvent(QKeyEvent* event)
{
    if (m_behaviour.keyFilter && m_behaviour.keyFilter(event))
        return;
    if (m_behaviour.returnClicks && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (!m_unavailable)
            click();
        // Accepted even when nothing was clicked, so the key does not travel on to a parent, such
        // as a dialog that would press its default button.
        event->accept();
        return;
    }
    // Space is handled in the base class, which knows nothing of m_unavailable; the check in the
    // clicked handler is what holds the action back then.
    QAbstractButton::keyPressEvent(event);
}

void Button::setIcon(const QString& icon)
{
    m_icon = icon;
    // Going from no symbol to one, or back, changes symbolRoom and with it the size hint.
    updateGeometry();
    update();
}

void Button::setTitle(const QString& title)
{
    if (title == text())
        return;
    setText(title);
    setAccessibleName(title);
    updateGeometry();
    update();
}

// A repaint is enough: the mark takes the symbol's square, and no size depends on it.
void Button::setShowsProgress(bool shows)
{
    m_showsProgress = shows;
    update();
}

// Takes any QAbstractButton so that IconButton and UploadZone dim by the same rule. Disabled wins
// over pressed.
qreal Button::stateOpacity(const QAbstractButton& button, qreal pressed, qreal disabled)
{
    if (!button.isEnabled())
        return disabled;
    return button.isDown() ? pressed : 1.0;
}

// Picks between two ways of looking disabled. pagePrimary has a disabledFill, so it shows that
// fill at opacity 1; secondary has none and shows its own colours at 0.45. A button that stays
// enabled while unavailable takes the second path at full opacity, its fill already swapped by
// applyLook.
Button::Face Button::face() const
{
    if (!isEnabled() && m_look.disabledFill)
        return {*m_look.disabledFill, m_look.disabledStroke.value_or(QColor(Qt::transparent)),
                m_look.disabledText.value_or(m_look.text), 1.0};
    return {m_look.fill, m_look.stroke, m_look.text,
            stateOpacity(*this, m_look.pressedOpacity, m_look.disabledOpacity)};
}

qreal Button::symbolSide() const { return m_look.symbolSize.value_or(lineSymbolSide(font())); }

qreal Button::symbolRoom() const
{
    // A button without a symbol is its title alone, centred; one without a title its symbol alone.
    if (m_icon.isEmpty())
        return 0;
    return symbolSide() + (text().isEmpty() ? 0 : m_look.symbolGap);
}

// QFontMetrics gives a whole number, QFontMetricsF a fraction. paintEvent centres the title with
// this width and sizeHint makes the same choice, so the reserved and the drawn width agree.
qreal Button::titleAdvance(const QString& title) const
{
    if (m_look.wholePointTitle)
        return QFontMetrics(font()).horizontalAdvance(title);
    return QFontMetricsF(font()).horizontalAdvance(title);
}

QSize Button::sizeHint() const
{
    // The cast drops fractions on purpose of the size: the editor looks' 0.5 adds nothing, while
    // onboardingSecondary's 2 adds 4 and turns its face of 36 into a button 40 high.
    const int room = 2 * int(m_look.faceInset);
    const QSize text = textExtent(font(), this->text());
    const int textWidth = m_look.wholePointTitle ? int(titleAdvance(this->text())) : text.width();
    const int height = m_look.height.value_or(std::max(text.height(), int(symbolSide())) + 2 * m_look.verticalPadding);
    return {int(std::ceil(symbolRoom())) + textWidth + 2 * m_look.horizontalPadding + room, height + room};
}

QSize Button::minimumSizeHint() const
{
    if (m_look.fixedSize)
        return sizeHint();
    // A look that may shrink keeps its symbol and padding and leaves 12 for the title, which
    // displayedTitle then cuts with an ellipsis.
    return {int(std::ceil(symbolRoom())) + 2 * m_look.horizontalPadding + 2 * int(m_look.faceInset) + 12,
            sizeHint().height()};
}

QString Button::displayedTitle() const
{
    if (m_look.fixedSize)
        return text();
    // The reverse of the sum in sizeHint. An outline button 100 wide with a symbol of 14 has 100 −
    // 2 × 11 − (14 + 5) = 59 for its title. Below zero it is held at 0 in the next line.
    const qreal room = width() - 2 * (m_look.horizontalPadding + int(m_look.faceInset)) - symbolRoom();
    return QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, std::max<qreal>(room, 0));
}

void Button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Face face = this->face();
    // Set once for all that follows, so shadow, face, symbol, title and ring dim together.
    painter.setOpacity(face.opacity);
    const qreal inset = m_look.faceInset;
    const QRectF bounds = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QPainterPath shape = kit::continuousRect(bounds, m_look.radius);
    // The shadow lies under the fill and inside the face: only a translucent fill shows it.
    if (m_look.shadow && face.fill.alpha() < 255) {
        // The clip set for the shadow must not outlive it, or it would also apply to the framed
        // shape drawn for an inset face.
        painter.save();
        painter.setClipPath(shape);
        kit::paintShadow(painter, shape, *m_look.shadow, m_look.shadowRadius, QPointF(0, m_look.shadowOffsetY));
        painter.restore();
    }
    // The second branch leaves its clip in place for the content and the ring, while an inset face
    // has none set here.
    if (inset > 0) {
        kit::paintFramedShape(painter, shape, face.fill, face.stroke);
    } else {
        painter.setClipPath(shape);
        painter.fillRect(bounds, face.fill);
        kit::strokeShape(painter, shape, face.stroke, 1);
    }

    // The content is centred on the button (the face lies evenly inside it), never nearer the face's edge
    // than the padding.
    const QFontMetricsF metrics(font());
    const qreal side = symbolSide();
    const QString title = displayedTitle();
    const qreal contentWidth = symbolRoom() + titleAdvance(title);
    // A button 200 wide with 80 of content and a padding of 13 starts at max(13, 60) = 60. When
    // room is short the padding wins, and a shrinkable title has already been cut to fit.
    const qreal x = std::max<qreal>(int(inset) + m_look.horizontalPadding, (width() - contentWidth) / 2);
    const QRectF square(x, (height() - side) / 2, side, side);
    if (m_showsProgress) {
        // Keeps the arc 2 further in than the symbol, so its 2-wide line and round ends stay
        // inside the square.
        const qreal markInset = m_look.symbolInset + 2;
        QPen pen(face.text, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Qt counts angles in sixteenths of a degree, and a negative span runs clockwise: from the
        // top through right and bottom to the left, leaving the upper left quarter open.
        painter.drawArc(square.adjusted(markInset, markInset, -markInset, -markInset), 90 * 16, -270 * 16);
    } else if (!m_icon.isEmpty()) {
        // The image draws the symbol a point inside the rectangle it is given.
        const qreal outset = 1 - m_look.symbolInset;
        // With the usual symbolInset of 1 the outset is 0 and the symbol lies a point inside the
        // square; the onboarding looks' 0 grows the rectangle by 1 and the symbol fills the
        // square.
        TolvaneIconImage::paint(painter, square.adjusted(-outset, -outset, outset, outset), std::nullopt, m_icon,
                                face.text);
    }
    painter.setPen(face.text);
    painter.setFont(font());
    // drawText takes the baseline, hence the ascent added to the top of the centred line.
    painter.drawText(QPointF(x + symbolRoom(), (height() - metrics.height()) / 2 + metrics.ascent()), title);

    if (hasFocus()) {
        // The fallback's line is 2 wide around an inset of 1.5, so it covers 0.5 to 2.5 inside the
        // face's edge. Its radius shrinks by the same 1.5 (12 becomes 10.5) and is held at 0 for
        // nearly square corners.
        const FocusRing ring = m_look.focusRing.value_or(
            FocusRing{kit::withOpacity(m_look.text, 0.55), 1.5, std::max(0.0, m_look.radius - 1.5), 2.0});
        // Lifts the dimming set from the face's opacity, so the ring keeps its strength while the
        // button is pressed.
        if (ring.solid)
            painter.setOpacity(1);
        // The kit's ring stays inside the face's clip; a ring of the look's own may lie outside the face.
        if (m_look.focusRing)
            painter.setClipping(false);
        kit::strokeShape(
            painter,
            kit::continuousRect(bounds.adjusted(ring.inset, ring.inset, -ring.inset, -ring.inset), ring.radius),
            ring.color, ring.width);
    }
}

IconButton::IconButton(const QString& symbol, int symbolSize, const QColor& tint, std::function<void()> action,
                       int padding, QWidget* parent)
    : IconButton(symbol, tint, Look{symbolSize, padding}, Behaviour{}, std::move(action), parent)
{}

IconButton::IconButton(const QString& symbol, const QColor& tint, Look look, Behaviour behaviour,
                       std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_icon(symbol), m_tint(tint), m_look(look), m_behaviour(behaviour)
{
    // The symbol plus padding on both sides: the round look gives 14 + 2 × 6 = 26. The size is
    // fixed because the disc and the ring's radius count on a square; sizeHint repeats the sum and
    // must stay equal to it.
    const int side = m_look.symbolSize + 2 * m_look.padding;
    setFixedSize(side, side);
    if (m_behaviour.pointingCursor)
        setCursor(Qt::PointingHandCursor);
    setFocusPolicy(m_behaviour.focus);
    // Without an action nothing is connected; with one, the connection owns the function and
    // releases it together with the button.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

IconButton::Look IconButton::round(const QColor& ring, bool clipped) { return {14, 6, 0.10, clipped, ring}; }

void IconButton::setTint(const QColor& tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

void IconButton::setAsset(std::optional<QString> asset)
{
    m_asset = std::move(asset);
    // A repaint is enough, as the size comes from the look and not from the image.
    update();
}

QSize IconButton::sizeHint() const
{
    const int side = m_look.symbolSize + 2 * m_look.padding;
    return {side, side};
}

void IconButton::keyPressEvent(QKeyEvent* event)
{
    if (m_behaviour.returnClicks && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (isEnabled())
            click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(Button::stateOpacity(*this));
    const QRectF bounds(rect());
    if (m_look.disc > 0) {
        const QColor disc = kit::withOpacity(m_tint, m_look.disc);
        // The clip set here stays on for the symbol and the focus ring below. Without it the disc
        // is just a background, and both may reach into the square's corners.
        if (m_look.clipped) {
            QPainterPath circle;
            circle.addEllipse(bounds);
            painter.setClipPath(circle);
            painter.fillPath(circle, disc);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(disc);
            painter.drawEllipse(bounds);
        }
    }
    const int padding = m_look.padding;
    TolvaneIconImage::paint(painter, bounds.adjusted(padding, padding, -padding, -padding), m_asset, m_icon, m_tint);
    if (hasFocus())
        kit::paintFocusRing(painter, bounds, bounds.width() / 2, m_look.ring.value_or(palette::accent()));
}

// Just the outline uses the accent; the other styles ignore it.
Button::Look Button::lookFor(Style style, const QColor& accent)
{
    switch (style) {
    case Style::primary:
        return primary();
    case Style::secondary:
        return secondary();
    case Style::outline:
        return outline(accent);
    case Style::pagePrimary:
        return pagePrimary();
    case Style::pageSecondary:
        return pageSecondary();
    case Style::toolPrimary:
        return toolPrimary();
    case Style::toolSecondary:
        return toolSecondary();
    case Style::editorBordered:
        return editorBordered();
    case Style::editorProminent:
        return editorProminent();
    case Style::editorDestructive:
        return editorDestructive();
    case Style::editorPrimary:
        return editorPrimary();
    case Style::onboardingPrimary:
        return onboardingPrimary();
    case Style::onboardingSecondary:
        return onboardingSecondary();
    }
    // Reached for a value outside the enum. The switch has no default label, so a compiler that
    // checks enum switches can still point out a new style without a case.
    return primary();
}

} // namespace kit

PrimaryButton::PrimaryButton(const QString& title, const QString& icon, std::function<void()> action, QWidget* parent)
    : kit::Button(title, icon, Style::primary, std::move(action), parent)
{}

SecondaryButton::SecondaryButton(const QString& title, const QString& icon, std::function<void()> action,
                                 QWidget* parent)
    : kit::Button(title, icon, Style::secondary, std::move(action), parent)
{}

// Passes a finished look instead of Style::outline, because the style alone cannot carry the
// accent. style() is therefore empty here, unlike in the two classes above.
OutlineButton::OutlineButton(const QString& label, const QString& icon, const QColor& accent,
                             std::function<void()> action, QWidget* parent)
    : kit::Button(label, icon, lookFor(Style::outline, accent), std::move(action), parent)
{}

namespace {
// Shared by the size hints and paintEvent. From the left a zone is padding 12, a tile of 44,
// spacing 12, the texts, spacing 12, the chevron and padding 12, so the texts start at 68.
constexpr int kZonePadding = 12;
constexpr int kZoneSpacing = 12;
constexpr qreal kZoneRadius = 16;

QFont zoneTitleFont() { return fonts::ui(13, QFont::DemiBold); }
QFont zoneDetailFont() { return fonts::ui(12); }
QFont chevronFont() { return fonts::ui(10, QFont::DemiBold); }
} // namespace

UploadZone::UploadZone(const QColor& accent, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_accent(accent)
{
    setText(tr("Upload custom sound"));
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(text());
    // This is also the visible second line: sizeHint measures it and paintEvent draws it from
    // here, so changing the description changes the zone's face.
    setAccessibleDescription(tr("MP3 · max 5 seconds"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

QSize UploadZone::sizeHint() const
{
    const QSize title = textExtent(zoneTitleFont(), text());
    const QSize detail = textExtent(zoneDetailFont(), accessibleDescription());
    // The 2 is the space between the two lines; paintEvent uses the same 2 to place them.
    const int textHeight = title.height() + 2 + detail.height();
    const int chevron = int(lineSymbolSide(chevronFont()));
    return {2 * kZonePadding + 44 + kZoneSpacing + std::max(title.width(), detail.width()) + kZoneSpacing + chevron,
            2 * kZonePadding + std::max(44, textHeight)};
}

QSize UploadZone::minimumSizeHint() const
{
    // Comes to 24 + 44 + 24 + 40 = 132, where the last 40 is shared by the chevron and the cut-off
    // texts.
    return {2 * kZonePadding + 44 + 2 * kZoneSpacing + 40, sizeHint().height()};
}

void UploadZone::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(kit::Button::stateOpacity(*this));
    const QRectF bounds(rect());
    const QPainterPath shape = kit::continuousRect(bounds, kZoneRadius);
    // Stays set to the end, so the border and the focus ring are clipped to the rounded shape as
    // well.
    painter.setClipPath(shape);
    painter.fillRect(bounds, palette::softSurface());

    // Tile, texts and chevron, centred vertically.
    const qreal mid = height() / 2.0;
    // Centres the symbol of 32 in its 44 slot: 6 on each side, so it starts at 18.
    const qreal tileOffset = (44 - 32) / 2.0;
    TolvaneIconImage::paint(painter, QRectF(kZonePadding + tileOffset, mid - 16, 32, 32), QString(),
                            QStringLiteral("arrow.up.circle.fill"), m_accent);
    const qreal chevronSide = lineSymbolSide(chevronFont());
    const qreal chevronX = width() - kZonePadding - chevronSide;
    TolvaneIconImage::paint(painter, QRectF(chevronX, mid - chevronSide / 2, chevronSide, chevronSide), QString(),
                            QStringLiteral("chevron.right"), palette::textTertiary());

    const QFontMetricsF titleMetrics(zoneTitleFont());
    const QFontMetricsF detailMetrics(zoneDetailFont());
    const qreal textX = kZonePadding + 44 + kZoneSpacing;
    // Held at 0 for a zone narrower than its fixed parts, where the chevron would start before the
    // texts.
    const qreal room = std::max<qreal>(chevronX - kZoneSpacing - textX, 0);
    const qreal top = mid - (titleMetrics.height() + 2 + detailMetrics.height()) / 2;
    painter.setFont(zoneTitleFont());
    painter.setPen(palette::textPrimary());
    painter.drawText(QPointF(textX, top + titleMetrics.ascent()),
                     titleMetrics.elidedText(text(), Qt::ElideRight, room));
    painter.setFont(zoneDetailFont());
    painter.setPen(palette::textSecondary());
    painter.drawText(QPointF(textX, top + titleMetrics.height() + 2 + detailMetrics.ascent()),
                     detailMetrics.elidedText(accessibleDescription(), Qt::ElideRight, room));

    // The dashed border lies inside the edge: the shape inset by half the line, then stroked.
    constexpr qreal lineWidth = 1.4;
    QPen dash(kit::withOpacity(m_accent, 0.26), lineWidth);
    // Qt measures dash patterns in pen widths, so dividing by the width gives dashes 5 long and
    // gaps of 4. The flat cap below matters too: square or round ends would lengthen the dashes
    // into the gaps.
    dash.setDashPattern({5 / lineWidth, 4 / lineWidth});
    dash.setCapStyle(Qt::FlatCap);
    painter.setPen(dash);
    painter.setBrush(Qt::NoBrush);
    const qreal inset = lineWidth / 2;
    painter.drawPath(kit::continuousRect(bounds.adjusted(inset, inset, -inset, -inset), kZoneRadius - inset));

    if (hasFocus())
        kit::paintFocusRing(painter, bounds.adjusted(2, 2, -2, -2), kZoneRadius - 2, kit::withOpacity(m_accent, 0.55));
}

} // namespace tolvane
