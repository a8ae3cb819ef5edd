/*
 * Supplies the small widgets from which control rows are built: a switch, a row, buttons, status
 * boxes and a disk entry. Most are assembled once in the constructor from labels and layouts, and
 * their setters then change text, colour and visibility in place. What happens on a click is
 * handed in as a std::function, so the widgets hold no system logic. Boxes and button faces are
 * painted in paintEvent() from stored flags, so a setter that changes such a flag also has to ask
 * for a repaint. Child widgets belong to their Qt parents, which delete them.
 */
#include "system/ui/MacControlsParts.h"

#include "kit/Buttons.h"
#include "kit/Icons.h"
#include "kit/KitColors.h"
#include "kit/KitPaint.h"
#include "platform/Fonts.h"
#include "platform/SymbolCatalog.h"

#include <QBoxLayout>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace tolvane {

using kit::KitLabel;
using kit::label;
using kit::symbol;
using namespace kit::colors;

// ---- BoundSwitch ----

BoundSwitch::BoundSwitch(std::function<bool()> getter, std::function<void(bool)> setter, QWidget* parent)
    : MacToggle(MacToggleStyle{}, parent), m_getter(std::move(getter)), m_setter(std::move(setter))
{
    // The getter is called right here, so it must not be empty and whatever it reads must already
    // exist.
    setChecked(m_getter());
    settle();
}

void BoundSwitch::sync()
{
    // Touches the switch only on a real difference, so syncing an unchanged value does nothing.
    if (isChecked() != m_getter())
        setChecked(m_getter());
}

// Qt calls this on a click in place of the usual toggle. With the getter at false, a click asks
// the setter for true; if that fails, the getter still says false and the switch stays off. A
// setter that finishes its work later needs a sync() call from its owner afterwards.
void BoundSwitch::nextCheckState()
{
    // The switch never moves by itself: it shows what the bound value says after the setter ran.
    const bool wanted = !isChecked();
    // Without a setter the switch is read-only: a click just shows the bound value again.
    if (m_setter)
        m_setter(wanted);
    sync();
}

// ---- MacControlRow ----

MacControlRow::MacControlRow(const QString& icon, const QString& iconAssetName, const QString& title,
                             const QString& description, const QColor& iconTint, QWidget* control, QWidget* parent)
    : QWidget(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(12);
    // An empty asset name is passed on as "no asset", leaving the tile with the icon name alone.
    m_row->addWidget(new TolvaneIconTile(icon, iconAssetName.isEmpty() ? std::nullopt : std::optional(iconAssetName),
                                         iconTint, 36, 8, 28),
                     0, Qt::AlignTop);
    auto* texts = kit::column(2);
    texts->addWidget(label(title, 13, QFont::DemiBold, ink()));
    auto* describe = label(description, 11, QFont::Normal, slate());
    describe->setLineSpacing(1.5);
    texts->addWidget(describe);
    m_noteSpace = new QWidget;
    m_noteSpace->setFixedHeight(2);
    texts->addWidget(m_noteSpace);
    m_note = label({}, 10, QFont::Medium, ink(), KitLabel::Lines::elide);
    texts->addWidget(m_note);
    // The stretch of 1 gives the texts all spare width, which pushes the control to the trailing
    // edge.
    m_row->addLayout(texts, 1);
    // Called after the tile and the texts are in the row, since the control is appended at the
    // end.
    setControl(control);
    setNote({}, false);
}

void MacControlRow::setNote(const QString& note, bool isError)
{
    m_note->setText(note);
    m_note->setColor(isError ? gold() : ink());
    m_note->setVisible(!note.isEmpty());
    // The spacer goes with the note, so a row without a note keeps no gap for it.
    m_noteSpace->setVisible(!note.isEmpty());
}

void MacControlRow::setControl(QWidget* control)
{
    if (m_control) {
        // Taken out of the layout and hidden at once because deleteLater() acts only later;
        // otherwise the old control would still be seen beside the new one.
        m_row->removeWidget(m_control);
        m_control->deleteLater();
        m_control->hide();
    }
    m_control = control;
    if (control) {
        // The control sits 4 lower than the top of the row.
        control->setContentsMargins(0, 0, 0, 0);
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 4, 0, 0);
        layout->addWidget(control);
        m_row->addWidget(holder, 0, Qt::AlignTop);
        // The wrapper is what gets stored, so the next call removes it as a whole and the control
        // is deleted with it as its child.
        m_control = holder;
    }
}

// ---- MacActionButton ----

MacActionButton::MacActionButton(const QString& label, bool isDestructive, std::function<void()> action,
                                 QWidget* parent)
    : QAbstractButton(parent), m_destructive(isDestructive)
{
    setText(label);
    setFont(fonts::ui(11, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Calling an empty std::function throws, so without an action nothing is connected. Giving
    // this as the context ends the connection with the button.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action] { action(); });
}

void MacActionButton::setState(const QString& label, bool isDestructive)
{
    m_destructive = isDestructive;
    setText(label);
    setAccessibleName(label);
    // The size policy is fixed and sizeHint() depends on the text, so the layout must be told to
    // ask again.
    updateGeometry();
    update();
}

QSize MacActionButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // 14 of padding at each side and 7 above and below: a text 40 wide and 13 high gives 68 x 27.
    return {metrics.horizontalAdvance(text()) + 28, metrics.height() + 14};
}

void MacActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(kit::Button::stateOpacity(*this));
    // Half a pixel in on each side, so a one-pixel outline lies on whole pixels and is not cut off
    // at the widget's edge.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = kit::continuousRect(face, 8);
    if (m_destructive)
        painter.fillPath(shape, ink());
    else
        kit::paintFramedShape(painter, shape, kit::withOpacity(Qt::white, 0.78), kit::withOpacity(line(), 0.9));
    painter.setFont(font());
    painter.setPen(m_destructive ? QColor(Qt::white) : ink());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus())
        kit::paintFocusRing(painter, face, 8, ink());
}

// ---- StatusNote ----

StatusNote::StatusNote(const QString& message, bool isError, QWidget* parent) : QWidget(parent), m_isError(isError)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(6);
    m_iconHolder = new QWidget;
    auto* iconLayout = new QVBoxLayout(m_iconHolder);
    iconLayout->setContentsMargins(0, 2, 0, 0);
    row->addWidget(m_iconHolder, 0, Qt::AlignTop);
    m_message = label(message, 11, QFont::Normal, ink());
    row->addWidget(m_message, 1);
    // Creates the first icon too, so it has to follow the set-up of m_iconHolder's layout and of
    // m_message.
    setMessage(message, isError);
}

void StatusNote::setMessage(const QString& message, bool isError)
{
    m_isError = isError;
    const QColor color = isError ? gold() : ink();
    m_message->setText(message);
    m_message->setColor(color);
    // The icon is rebuilt because both its symbol and its colour depend on isError. Deleting the
    // old widget also takes it out of the layout; on the first call m_icon is null and delete does
    // nothing.
    delete m_icon;
    m_icon = symbol(isError ? u"exclamationmark.triangle.fill"_s : u"checkmark.circle.fill"_s, 10, color);
    m_iconHolder->layout()->addWidget(m_icon);
    update();
}

void StatusNote::paintEvent(QPaintEvent*)
{
    const QColor color = m_isError ? gold() : ink();
    kit::paintBox(this, 9, kit::withOpacity(color, 0.06), kit::withOpacity(color, 0.18), 0);
}

// ---- PowerCompactStatus ----

PowerCompactStatus::PowerCompactStatus(QWidget* parent) : QWidget(parent)
{
    // The height stays the same with or without a message, so neighbours do not move when one
    // comes or goes.
    setFixedHeight(32);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    m_message = label({}, 11, QFont::Medium, slate(), KitLabel::Lines::elide);
    row->addWidget(m_message, 1, Qt::AlignVCenter);
    setState({}, false);
}

void PowerCompactStatus::setState(const QString& message, bool isError)
{
    m_isError = isError;
    m_message->setText(message);
    m_message->setColor(isError ? gold() : slate());
    // The box depends on m_isError and on whether there is a text, so the strip itself must be
    // repainted, not just the label.
    update();
}

void PowerCompactStatus::paintEvent(QPaintEvent*)
{
    if (m_message->text().isEmpty())
        return;
    if (m_isError)
        kit::paintBox(this, 8, kit::withOpacity(gold(), 0.08), kit::withOpacity(gold(), 0.18), 0);
    else
        kit::paintBox(this, 8, kit::withOpacity(ink(), 0.055), line(), 0);
}

// ---- FramedSymbolButton ----

FramedSymbolButton::FramedSymbolButton(const QString& text, Look look, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_look(std::move(look))
{
    setText(text);
    setAccessibleName(text);
    setFont(fonts::ui(11, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action] { action(); });
}

QSize FramedSymbolButton::sizeHint() const
{
    // QSize::isEmpty() is true when either side is zero or less, so a fixed size counts only with
    // both sides positive.
    if (!m_look.fixedSize.isEmpty())
        return m_look.fixedSize;
    const QFontMetrics metrics(font());
    // The spacing is added only with a text, so a symbol alone stays centred. For the Eject look
    // (symbol 8, spacing 4, padding 10 and 5), a text 30 wide and 13 high gives 8 + 34 + 20 = 62
    // by 13 + 10 = 23.
    const int textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text()) + m_look.spacing;
    return {m_look.symbolSize + textWidth + 2 * m_look.horizontalPadding,
            std::max(metrics.height(), m_look.symbolSize) + 2 * m_look.verticalPadding};
}

void FramedSymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(kit::Button::stateOpacity(*this));
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // With fill and stroke both fully transparent no face is drawn, which leaves a bare symbol
    // button.
    if (m_look.fill.alpha() > 0 || m_look.stroke.alpha() > 0)
        kit::paintFramedShape(painter, kit::continuousRect(face, m_look.radius), m_look.fill, m_look.stroke);
    const QFontMetrics metrics(font());
    // Must stay the same sum as in sizeHint(), or the content no longer fits the size that was
    // asked for.
    const int textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text()) + m_look.spacing;
    const qreal contentWidth = m_look.symbolSize + textWidth;
    // Centres symbol and text as one group: at 62 wide with 42 of content, x is 10.
    qreal x = (width() - contentWidth) / 2;
    const qreal s = m_look.symbolSize;
    TolvaneIconImage::paint(painter, QRectF(x, (height() - s) / 2, s, s), std::nullopt, m_look.symbol, m_look.color);
    if (!text().isEmpty()) {
        painter.setFont(font());
        painter.setPen(m_look.color);
        painter.drawText(QRectF(x + s + m_look.spacing, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
    }
    if (hasFocus())
        kit::paintFocusRing(painter, face, std::max<qreal>(m_look.radius, 4), ink());
}

// ---- EjectDiskRow ----

EjectDiskRow::EjectDiskRow(const QString& name, std::function<void()> onEject, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    auto* drive = symbol(u"externaldrive.fill"_s, 11, muted());
    auto* driveFrame = new QWidget;
    // A fixed slot for the symbol makes the names start at the same place in every row.
    driveFrame->setFixedWidth(20);
    auto* frameLayout = new QHBoxLayout(driveFrame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(drive, 0, Qt::AlignCenter);
    row->addWidget(driveFrame, 0, Qt::AlignVCenter);
    auto* title = label(name, 12, QFont::Medium, ink(), KitLabel::Lines::elide);
    // Lets a long name shrink and elide instead of pushing the Eject button out of the row.
    title->setMinimumWidth(20);
    row->addWidget(title, 1, Qt::AlignVCenter);
    // The braces fill Look by position, so this list has to follow the order of its fields; the
    // empty last one means the size comes from the content.
    m_eject = new FramedSymbolButton(
        u"Eject"_s, {u"eject.fill"_s, 8, slate(), kit::withOpacity(Qt::black, 0.035), line(), 6, 10, 5, 4, {}},
        std::move(onEject));
    row->addWidget(m_eject, 0, Qt::AlignVCenter);
}

void EjectDiskRow::paintEvent(QPaintEvent*) { kit::paintBox(this, 9, kit::withOpacity(Qt::black, 0.018), line(), 0); }

} // namespace tolvane
