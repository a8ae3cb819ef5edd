/*
 * Draws the chips of a segmented choice and links their clicks to a row whose subclass knows the
 * values. A click goes to choose() with the chip's index, and showSelected() carries the resulting
 * selection back to the chips. A chip never selects itself; it only paints the state it was given.
 */
#include "kit/ChoiceRow.h"

#include "kit/Buttons.h"
#include "kit/KitAccessible.h"
#include "kit/KitColors.h"
#include "kit/KitPaint.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tolvane {

using namespace kit::colors;

ChoiceChip::ChoiceChip(const QString& label, QWidget* parent) : QAbstractButton(parent)
{
    kit::accessibility::makeChoice(this, [this] { return m_selected; });
    setText(label);
    setAccessibleName(label);
    // The button's own checked state stays off, since a click would toggle it without asking the
    // row.
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChoiceChip::setSelected(bool selected)
{
    // Rows may set the same state repeatedly, so unchanged chips return before telling assistive
    // technologies anything.
    if (selected == m_selected)
        return;
    m_selected = selected;
    setAccessibleDescription(selected ? u"Selected"_s : QString());
    kit::accessibility::notifySelectionChanged(this);
    update();
}

QSize ChoiceChip::sizeHint() const
{
    // Measured in the selected weight whatever the state, so selecting a chip does not change its
    // size hint.
    const QFontMetricsF metrics(fonts::ui(12, QFont::DemiBold));
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + 28, int(std::ceil(metrics.height())) + 16};
}

// Lets a chip shrink below its text; at 40 wide, 40 - 28 leaves 12 for the elided label.
QSize ChoiceChip::minimumSizeHint() const { return {40, sizeHint().height()}; }

void ChoiceChip::keyPressEvent(QKeyEvent* event)
{
    // Space is left to QAbstractButton, which handles it itself.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ChoiceChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(kit::Button::stateOpacity(*this));
    const QPainterPath shape = kit::continuousRect(QRectF(rect()), 12);
    kit::paintFramedShape(painter, shape, m_selected ? ink() : lightFill(),
                          m_selected ? QColor(Qt::transparent) : line());
    const QFont font = fonts::ui(12, m_selected ? QFont::DemiBold : QFont::Medium);
    painter.setFont(font);
    painter.setPen(m_selected ? QColor(Qt::white) : slate());
    const QString shown = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, std::max(0, width() - 28));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, shown);
    if (hasFocus())
        kit::paintFocusRing(painter, QRectF(rect()), 12,
                            m_selected ? kit::withOpacity(Qt::white, 0.7) : kit::withOpacity(ink(), 0.55));
}

// The row starts with nothing selected: sync() is pure virtual here, so the derived constructor
// has to call it.
ChoiceRowBase::ChoiceRowBase(const QStringList& labels, QWidget* parent) : QWidget(parent)
{
    auto* line = kit::row(8, this);
    for (int i = 0; i < labels.size(); ++i) {
        auto* chip = new ChoiceChip(labels[i]);
        // The index is captured by value and matches the label's position in the list.
        connect(chip, &QAbstractButton::clicked, this, [this, i] { choose(i); });
        line->addWidget(chip, 1, Qt::AlignVCenter);
        m_chips << chip;
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int ChoiceRowBase::selectedIndex() const
{
    for (int i = 0; i < m_chips.size(); ++i) {
        if (m_chips[i]->isSelected())
            return i;
    }
    return -1;
}

void ChoiceRowBase::showSelected(int index)
{
    // An index of -1 matches no chip and so clears them all.
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(i == index);
}

} // namespace tolvane
