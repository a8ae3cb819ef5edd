/*
 * Supplies the number fields and simple box layouts used in the layout sheets. A typed text goes
 * through parse() in commit(), becomes the field's last value and is handed to a callback; values
 * from outside come in through setValue(), which leaves an edit in progress alone. The rectangle
 * editor keeps no rectangle of its own: it reads one through a callback, writes back a changed
 * copy and then refreshes its four fields.
 */
#include "pdf/ui/layout/FMWLayoutFields.h"

#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/SheetKeys.h"
#include "pdf/core/PdfPageGeometryMapping.h"
#include "platform/Fonts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>
#include <cmath>

namespace tolvane {

namespace layoutBoxes {

QWidget* row(std::initializer_list<QWidget*> widgets, int spacing)
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    layout->addStretch(1);
    return holder;
}

QWidget* column(std::initializer_list<QWidget*> widgets, int spacing)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    return holder;
}

} // namespace layoutBoxes

FMWNumberField::FMWNumberField(std::function<void(double)> onCommit, QWidget* parent)
    : QLineEdit(parent), m_onCommit(std::move(onCommit))
{
    QFont font = fonts::ui(11);
    setFont(font);
    setMinimumWidth(10);
    setText(format(0));
    connect(this, &QLineEdit::returnPressed, this, &FMWNumberField::commit);
    kit::setUsesReturn(this);
}

QString FMWNumberField::format(double value)
{
    QString text = QLocale::system().toString(value, 'f', 1);
    const QString zero = QLocale::system().decimalPoint() + QLocale::system().zeroDigit();
    if (text.endsWith(zero))
        text.chop(zero.size());
    return text;
}

std::optional<double> FMWNumberField::parse(const QString& text)
{
    bool ok = false;
    QLocale locale = QLocale::system();
    // Where the dot groups thousands, "1.234" would otherwise be read as 1234; rejected here, it
    // falls through to the C locale and gives 1.234.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok)
        value = QLocale::c().toDouble(text.trimmed(), &ok);
    // QLocale also accepts "inf" and "nan", which must not reach the callbacks.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void FMWNumberField::setValue(double value)
{
    // Stored even when the text is left alone, so a failed commit restores the newest value.
    m_value = value;
    if (!hasFocus() || !isModified())
        setText(format(value));
}

void FMWNumberField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (isModified())
        commit();
}

void FMWNumberField::commit()
{
    const std::optional<double> typed = parse(text());
    // Cleared before the callback, which may call setValue(): a focused field still marked as
    // modified would keep the typed text. It also stops a second commit when the focus leaves
    // after Return.
    setModified(false);
    if (!typed) {
        setText(format(m_value)); // not a number: the last value stays
        return;
    }
    m_value = *typed;
    if (m_onCommit)
        m_onCommit(*typed);
}

FMWLabeledNumberField::FMWLabeledNumberField(const QString& title, std::function<void(double)> onCommit,
                                             QWidget* parent)
    : QWidget(parent), m_field(new FMWNumberField(std::move(onCommit)))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* caption = new kit::KitLabel(title, fonts::ui(10, QFont::DemiBold), kit::colors::muted());
    column->addWidget(caption);
    column->addWidget(m_field);
    m_field->setAccessibleName(title);
}

FMWCropRectFields::FMWCropRectFields(std::function<QRectF()> read, std::function<void(const QRectF&)> write,
                                     std::function<QRectF()> allowedBounds, QWidget* parent)
    : QWidget(parent), m_read(std::move(read)), m_write(std::move(write)), m_bounds(std::move(allowedBounds))
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    const QString titles[4] = {tr("X"), tr("Y"), tr("Width"), tr("Height")};
    for (int i = 0; i < 4; ++i) {
        // The rectangle is read afresh for each commit, and all four fields are refreshed because
        // clamping one component can change others. The index runs X, Y, Width, Height, so 2 is
        // Width in row 1, column 0.
        auto* cell = new FMWLabeledNumberField(titles[i], [this, i](double value) {
            m_write(withRectComponent(m_read(), i, value, m_bounds()));
            refresh();
        });
        m_fields[i] = cell->field();
        grid->addWidget(cell, i / 2, i % 2);
    }
    refresh();
}

void FMWCropRectFields::refresh()
{
    const QRectF r = m_read();
    const double values[4] = {r.x(), r.y(), r.width(), r.height()};
    for (int i = 0; i < 4; ++i)
        m_fields[i]->setValue(values[i]);
}

} // namespace tolvane
