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
#include <cmath>

namespace tolvane {

namespace {
// The symbol of a label is drawn about as large as the text's line, a little apart from it.
constexpr qreal kSymbolGap = 5;

qreal symbolSide(const QFont& font) { return std::round(QFontMetricsF(font).height() * 0.9); }

QSize textExtent(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    return {int(std::ceil(metrics.horizontalAdvance(text))), int(std::ceil(metrics.height()))};
}
} // namespace

KitButton::KitButton(const QString& title, const QString& icon, Look look, std::function<void()> action,
                     QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_look(std::move(look))
{
    setText(title);
    setFont(fonts::ui(12, m_look.weight));
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    setSizePolicy(m_look.fixedSize ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void KitButton::setLook(Look look)
{
    if (look.weight != m_look.weight)
        setFont(fonts::ui(12, look.weight));
    m_look = std::move(look);
    setSizePolicy(m_look.fixedSize ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

qreal KitButton::stateOpacity(const QAbstractButton& button)
{
    if (!button.isEnabled())
        return 0.45;
    return button.isDown() ? 0.7 : 1.0;
}

qreal KitButton::symbolRoom() const
{
    // A button without a symbol is its title alone, centred.
    return m_icon.isEmpty() ? 0 : symbolSide(font()) + kSymbolGap;
}

QSize KitButton::sizeHint() const
{
    const QSize text = textExtent(font(), this->text());
    const qreal side = symbolSide(font());
    return {int(std::ceil(symbolRoom())) + text.width() + 2 * m_look.horizontalPadding,
            std::max(text.height(), int(side)) + 2 * m_look.verticalPadding};
}

QSize KitButton::minimumSizeHint() const
{
    if (m_look.fixedSize)
        return sizeHint();
    return {int(std::ceil(symbolRoom())) + 2 * m_look.horizontalPadding + 12, sizeHint().height()};
}

QString KitButton::displayedTitle() const
{
    if (m_look.fixedSize)
        return text();
    const qreal room = width() - 2 * m_look.horizontalPadding - symbolRoom();
    return QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, std::max<qreal>(room, 0));
}

void KitButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool ownDisabledFace = !isEnabled() && m_look.disabledFill;
    painter.setOpacity(ownDisabledFace ? 1.0 : stateOpacity(*this));
    const QColor fill = ownDisabledFace ? *m_look.disabledFill : m_look.fill;
    const QColor text = ownDisabledFace ? m_look.disabledText.value_or(m_look.text) : m_look.text;
    const QRectF bounds(rect());
    const QPainterPath shape = kit::continuousRect(bounds, m_look.radius);
    painter.setClipPath(shape);
    // The shadow lies under the fill and inside the final clip: only a translucent fill shows it.
    if (m_look.shadow && fill.alpha() < 255)
        kit::paintShadow(painter, shape, *m_look.shadow, m_look.shadowRadius, QPointF(0, m_look.shadowOffsetY));
    painter.fillRect(bounds, fill);
    if (!ownDisabledFace)
        kit::strokeShape(painter, shape, m_look.stroke, 1);
    else if (m_look.disabledStroke)
        kit::strokeShape(painter, shape, *m_look.disabledStroke, 1);

    const QFontMetricsF metrics(font());
    const qreal side = symbolSide(font());
    const QString title = displayedTitle();
    const qreal contentWidth = symbolRoom() + metrics.horizontalAdvance(title);
    const qreal x = std::max<qreal>(m_look.horizontalPadding, (width() - contentWidth) / 2);
    if (!m_icon.isEmpty())
        TolvaneIconImage::paint(painter, QRectF(x, (height() - side) / 2, side, side), std::nullopt, m_icon, text);
    painter.setPen(text);
    painter.setFont(font());
    painter.drawText(QPointF(x + symbolRoom(), (height() - metrics.height()) / 2 + metrics.ascent()), title);

    if (hasFocus())
        kit::paintFocusRing(painter, bounds, m_look.radius, kit::withOpacity(m_look.text, 0.55));
}

SymbolButton::SymbolButton(const QString& symbol, int symbolSize, const QColor& tint, std::function<void()> action,
                           int padding, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_tint(tint), m_padding(padding)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(symbolSize + 2 * padding, symbolSize + 2 * padding);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void SymbolButton::setTint(const QColor& tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(KitButton::stateOpacity(*this));
    const QRectF bounds(rect());
    TolvaneIconImage::paint(painter, bounds.adjusted(m_padding, m_padding, -m_padding, -m_padding), std::nullopt,
                            m_symbol, m_tint);
    if (hasFocus())
        kit::paintFocusRing(painter, bounds, bounds.width() / 2, palette::accent());
}

namespace kit::buttons {
KitButton::Look pagePrimary()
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

KitButton::Look primary()
{
    KitButton::Look look = pagePrimary();
    look.shadow = kit::withOpacity(Qt::black, 0.13);
    look.shadowRadius = 7;
    look.shadowOffsetY = 3;
    look.disabledText = palette::textPrimary();
    return look;
}

KitButton::Look toolPrimary()
{
    KitButton::Look look = pagePrimary();
    look.stroke = Qt::transparent;
    look.radius = 10;
    look.horizontalPadding = 14;
    look.verticalPadding = 9;
    return look;
}

KitButton::Look secondary()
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

KitButton::Look pageSecondary()
{
    KitButton::Look look{palette::navy(), palette::toolSurface(), palette::border(), 12, 13, 8, true, std::nullopt};
    // Disabled it keeps its face and border (the page fades the whole button).
    look.disabledFill = look.fill;
    look.disabledText = look.text;
    look.disabledStroke = look.stroke;
    return look;
}

KitButton::Look toolSecondary()
{
    KitButton::Look look{palette::navy(), palette::toolSurface(), palette::border(), 10, 14, 9, true, std::nullopt};
    look.weight = QFont::Medium;
    return look;
}

KitButton::Look outline(const QColor& accent)
{
    return {accent, kit::withOpacity(accent, 0.08), kit::withOpacity(accent, 0.20), 11, 11, 7, false, std::nullopt};
}
} // namespace kit::buttons

RoleButton::RoleButton(Kind kind, Behaviour behaviour, const QString& title, const QString& icon, bool isDisabled,
                       std::function<void()> action, QWidget* parent)
    : KitButton(title, icon, lookFor(kind, behaviour.staysEnabled, false), {}, parent), m_kind(kind),
      m_behaviour(behaviour), m_action(std::move(action))
{
    // Every click path (mouse, keys, click()) arrives here; an unavailable button calls nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_disabled && m_action)
            m_action();
    });
    setDisabled(isDisabled);
}

KitButton::Look RoleButton::lookFor(Kind kind, bool staysEnabled, bool disabled)
{
    Look look = kind == Kind::primary ? kit::buttons::pagePrimary() : kit::buttons::pageSecondary();
    if (staysEnabled && disabled)
        look.fill = look.disabledFill.value_or(look.fill);
    return look;
}

void RoleButton::setDisabled(bool disabled)
{
    m_disabled = disabled;
    if (m_behaviour.staysEnabled) {
        setLook(lookFor(m_kind, true, disabled));
        setAccessibleDescription(disabled ? tr("Unavailable") : QString());
    } else {
        setEnabled(!disabled);
    }
    setFocusPolicy(disabled ? Qt::NoFocus : m_behaviour.focus);
    if (m_kind != Kind::secondary)
        return;
    if (disabled) {
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.5);
        setGraphicsEffect(fade);
    } else {
        setGraphicsEffect(nullptr);
    }
}

void RoleButton::setTitle(const QString& title)
{
    if (title == text())
        return;
    setText(title);
    setAccessibleName(title);
    updateGeometry();
    update();
}

bool RoleButton::hitButton(const QPoint& pos) const { return !m_disabled && KitButton::hitButton(pos); }

void RoleButton::keyPressEvent(QKeyEvent* event)
{
    if (m_behaviour.returnClicks && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (!m_disabled)
            click();
        event->accept();
        return;
    }
    KitButton::keyPressEvent(event);
}

PrimaryButton::PrimaryButton(const QString& title, const QString& icon, std::function<void()> action, QWidget* parent)
    : KitButton(title, icon, kit::buttons::primary(), std::move(action), parent)
{}

SecondaryButton::SecondaryButton(const QString& title, const QString& icon, std::function<void()> action,
                                 QWidget* parent)
    : KitButton(title, icon, kit::buttons::secondary(), std::move(action), parent)
{}

OutlineButton::OutlineButton(const QString& label, const QString& icon, const QColor& accent,
                             std::function<void()> action, QWidget* parent)
    : KitButton(label, icon, kit::buttons::outline(accent), std::move(action), parent)
{}

namespace {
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
    setAccessibleDescription(tr("MP3 · max 5 seconds"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

QSize UploadZone::sizeHint() const
{
    const QSize title = textExtent(zoneTitleFont(), text());
    const QSize detail = textExtent(zoneDetailFont(), accessibleDescription());
    const int textHeight = title.height() + 2 + detail.height();
    const int chevron = int(symbolSide(chevronFont()));
    return {2 * kZonePadding + 44 + kZoneSpacing + std::max(title.width(), detail.width()) + kZoneSpacing + chevron,
            2 * kZonePadding + std::max(44, textHeight)};
}

QSize UploadZone::minimumSizeHint() const
{
    return {2 * kZonePadding + 44 + 2 * kZoneSpacing + 40, sizeHint().height()};
}

void UploadZone::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(KitButton::stateOpacity(*this));
    const QRectF bounds(rect());
    const QPainterPath shape = kit::continuousRect(bounds, kZoneRadius);
    painter.setClipPath(shape);
    painter.fillRect(bounds, palette::softSurface());

    // Tile, texts and chevron, centred vertically.
    const qreal mid = height() / 2.0;
    const qreal tileOffset = (44 - 32) / 2.0;
    TolvaneIconImage::paint(painter, QRectF(kZonePadding + tileOffset, mid - 16, 32, 32), QString(),
                            QStringLiteral("arrow.up.circle.fill"), m_accent);
    const qreal chevronSide = symbolSide(chevronFont());
    const qreal chevronX = width() - kZonePadding - chevronSide;
    TolvaneIconImage::paint(painter, QRectF(chevronX, mid - chevronSide / 2, chevronSide, chevronSide), QString(),
                            QStringLiteral("chevron.right"), palette::textTertiary());

    const QFontMetricsF titleMetrics(zoneTitleFont());
    const QFontMetricsF detailMetrics(zoneDetailFont());
    const qreal textX = kZonePadding + 44 + kZoneSpacing;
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
