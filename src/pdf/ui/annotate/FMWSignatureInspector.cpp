/*
 * Builds the side panel that shows the selected signature placement and turns edits into
 * controller calls. Data runs in a loop: the controller's signals trigger a rebuild that pushes
 * position, size and rotation into the number fields, and a committed field hands its clamped
 * number to a handler, which calls the controller with a new rectangle or angle. The panel keeps
 * no copy of the placement; each handler looks up the current selection again. A field does hold
 * the last value pushed to it, so that it can restore its text and detect a real change.
 */
#include "pdf/ui/annotate/FMWSignatureInspector.h"

#include "kit/Cards.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/SheetKeys.h"
#include "pdf/ui/home/FMWKit.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/SymbolCatalog.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace tolvane {

using namespace kit::colors;

namespace {

// Parsing goes through this locale because plain strtod follows the process locale, where the
// decimal separator may be a comma.
locale_t cLocale()
{
    // Created on first use and kept for the life of the process, so callers must not free it.
    static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

// ---- Number field -----------------------------------------------------------------------------------

FMWInspectorNumberField::FMWInspectorNumberField(const QString& label, double minimum, double maximum,
                                                 const QString& unit, std::function<void(double)> onCommit,
                                                 QWidget* parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(maximum), m_onCommit(std::move(onCommit))
{
    auto* row = kit::row(8, this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* caption = kit::label(label, 11, QFont::Medium, slate(), kit::KitLabel::Lines::single);
    caption->setMinimumWidth(46);
    row->addWidget(caption);
    m_field = new QLineEdit;
    // The accessible name is also the key that FMWSignatureInspector::field() searches by, so
    // changing a label changes that lookup.
    m_field->setAccessibleName(label);
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_field->setMinimumWidth(64);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    // The style hint lets Qt choose another monospaced font when the named one is not installed.
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    m_field->setFont(mono);
    m_field->setStyleSheet(palette::styleSheet(QStringLiteral("QLineEdit { background: @toolSurface; border: 1px solid "
                                                              "@border; border-radius: 8px; padding: 6px 8px; color: "
                                                              "@navy; } QLineEdit:focus { border-color: @navy; }")));
    // Escape is handled in this widget's eventFilter, which sees the key before the line edit
    // does.
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    if (!unit.isEmpty()) {
        auto* unitLabel = kit::label(unit, 10, QFont::Medium, muted(), kit::KitLabel::Lines::single);
        unitLabel->setMinimumWidth(14);
        row->addWidget(unitLabel);
    }
    connect(m_field, &QLineEdit::editingFinished, this, &FMWInspectorNumberField::commit);
    kit::setUsesReturn(m_field);
}

// Whole numbers lose the decimal, the rest are rounded to one: 12 gives "12", 12.34 gives "12.3"
// and 11.96 gives "12.0". The text can therefore differ from the stored value.
QString FMWInspectorNumberField::formatValue(double value)
{
    if (value - std::trunc(value) == 0)
        return QString::number(value, 'f', 0);
    return QString::number(value, 'f', 1);
}

std::optional<double> FMWInspectorNumberField::parse(const QString& text)
{
    QString trimmed = text;
    while (!trimmed.isEmpty() && (trimmed.front() == u' ' || trimmed.front() == u'\t'))
        trimmed.remove(0, 1);
    while (!trimmed.isEmpty() && (trimmed.back() == u' ' || trimmed.back() == u'\t'))
        trimmed.chop(1);
    if (trimmed.isEmpty())
        return std::nullopt;
    const QByteArray bytes = trimmed.toUtf8();
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    // The number must use up the whole text. "12,5" stops at the comma and "12pt" at the p, so
    // both are refused, while "1e3" reads as 1000.
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

void FMWInspectorNumberField::setValue(double value)
{
    // The value is stored even when the text is left alone, so Escape or unreadable input later
    // restores the newest value, not the one from when typing began.
    m_value = value;
    // Only a field that is both focused and edited keeps its text; one that merely has the focus
    // is still refreshed.
    if (!m_field->hasFocus() || !m_field->isModified())
        m_field->setText(formatValue(value));
}

void FMWInspectorNumberField::commit()
{
    // A field left without an edit commits nothing (its text is rounded, not the value).
    if (!m_field->isModified())
        return;
    // Return and the later loss of focus can each emit editingFinished; with the flag cleared, the
    // second commit does nothing.
    m_field->setModified(false);
    const std::optional<double> number = parse(m_field->text());
    // Empty or unreadable text puts the last value back and reports nothing.
    if (!number) {
        m_field->setText(formatValue(m_value));
        return;
    }
    double v = *number;
    // strtod also accepts "nan" and "inf". NaN fails every comparison, so it is tested by name and
    // becomes the minimum; infinity falls to the maximum. With a range of 4 to 6000, typing 2
    // gives 4.
    if (std::isnan(v) || v < m_minimum)
        v = m_minimum;
    else if (v > m_maximum)
        v = m_maximum;
    m_field->setText(formatValue(v));
    // m_value is not set here; it changes when the owner calls setValue. Typing "12.0" over 12
    // only tidies the text to "12" and reports nothing.
    if (v != m_value && m_onCommit)
        m_onCommit(v);
}

bool FMWInspectorNumberField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Restoring the text and clearing the flag means that leaving the field afterwards commits
        // nothing. Returning true keeps the key from going any further.
        m_field->setText(formatValue(m_value));
        m_field->setModified(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Inspector --------------------------------------------------------------------------------------

FMWSignatureInspector::FMWSignatureInspector(FMWSignatureEditorController& controller, QWidget* parent)
    : QWidget(parent), m_controller(&controller)
{
    setMinimumWidth(240);
    setMaximumWidth(300);
    // Without this the widget would not paint the white Window colour set below.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* column = kit::column(0, this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = kit::row(0);
    header->setContentsMargins(16, 14, 16, 10);
    header->addWidget(kit::label(QStringLiteral("Inspector"), 12, QFont::DemiBold, ink()));
    header->addStretch(1);
    column->addLayout(header);
    column->addWidget(new DividerLine);

    // Page order matters: index 0 is the empty state and index 1 the selected one, and both
    // showsSelection() and rebuild() rely on these numbers.
    m_stack = new QStackedWidget;
    auto* empty = new QWidget;
    auto* emptyColumn = kit::column(8, empty);
    emptyColumn->setContentsMargins(16, 16, 16, 16);
    auto* symbol = new QLabel;
    symbol->setPixmap(SymbolCatalog::pixmap(QStringLiteral("signature"), QSize(20, 20), muted(), devicePixelRatioF()));
    emptyColumn->addWidget(symbol);
    emptyColumn->addWidget(kit::label(QStringLiteral("No signature selected"), 12, QFont::Medium, slate()));
    emptyColumn->addWidget(
        kit::label(QStringLiteral("Select a signature on the page to see and edit its exact position, size, and "
                                  "rotation."),
                   11, QFont::Normal, muted()));
    emptyColumn->addStretch(1);
    m_stack->addWidget(empty);

    auto* selected = new QWidget;
    auto* body = kit::column(20, selected);
    body->setContentsMargins(16, 16, 16, 16);
    auto section = [&](const QString& title) {
        auto* s = kit::column(8);
        auto* t = kit::label(title.toUpper(), 10, QFont::DemiBold, muted());
        s->addWidget(t);
        body->addLayout(s);
        return s;
    };
    // Fields are appended to m_fields in call order, and rebuild() fills them by index, so the
    // calls below must stay in the order X, Y, Width, Height, Rotation.
    auto addField = [&](QVBoxLayout* s, const QString& label, double lo, double hi, const QString& unit,
                        void (FMWSignatureInspector::*handler)(double)) {
        auto* f = new FMWInspectorNumberField(label, lo, hi, unit, [this, handler](double v) { (this->*handler)(v); });
        m_fields.append(f);
        s->addWidget(f);
    };
    QVBoxLayout* position = section(QStringLiteral("Position"));
    // Negative positions are accepted, so a signature can start left of or below the page origin.
    addField(position, QStringLiteral("X"), -2000, 6000, QStringLiteral("pt"), &FMWSignatureInspector::commitX);
    addField(position, QStringLiteral("Y"), -2000, 6000, QStringLiteral("pt"), &FMWSignatureInspector::commitY);
    QVBoxLayout* size = section(QStringLiteral("Size"));
    addField(size, QStringLiteral("Width"), 4, 6000, QStringLiteral("pt"), &FMWSignatureInspector::commitWidth);
    addField(size, QStringLiteral("Height"), 4, 6000, QStringLiteral("pt"), &FMWSignatureInspector::commitHeight);
    m_lock = new QCheckBox(QStringLiteral("Lock aspect ratio"));
    m_lock->setFont(fonts::ui(11, QFont::Medium));
    m_lock->setChecked(true);
    size->addSpacing(2);
    size->addWidget(m_lock);
    QVBoxLayout* transform = section(QStringLiteral("Transform"));
    addField(transform, QStringLiteral("Rotation"), -360, 360, QStringLiteral("°"),
             &FMWSignatureInspector::commitRotation);
    QVBoxLayout* actions = section(QStringLiteral("Actions"));
    // The buttons capture this guarded pointer by value; once the controller is destroyed it turns
    // null and a click does nothing.
    QPointer<FMWSignatureEditorController> c = m_controller;
    actions->addWidget(
        new FMWSecondaryButton(QStringLiteral("Duplicate"), QStringLiteral("plus.square.on.square.fill"), [c] {
            if (c)
                c->duplicateSelectedPlacement();
        }));
    actions->addWidget(
        new FMWSecondaryButton(QStringLiteral("Reset Size"), QStringLiteral("arrow.counterclockwise"), [c] {
            if (c)
                c->resetSelectedPlacementSize();
        }));
    actions->addWidget(new FMWSecondaryButton(QStringLiteral("Delete"), QStringLiteral("trash"), [c] {
        // The selection is read at the time of the click, and an empty one is skipped.
        if (c && !c->selectedPlacementID().isNull())
            c->deletePlacement(c->selectedPlacementID());
    }));
    m_footnote = kit::label(QString(), 10, QFont::Normal, muted());
    body->addWidget(m_footnote);
    body->addStretch(1);
    m_stack->addWidget(selected);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded); // a low window scrolls the fields
    scroll->setWidget(m_stack);
    column->addWidget(scroll, 1);

    connect(&controller, &FMWSignatureEditorController::placementsChanged, this, &FMWSignatureInspector::rebuild);
    connect(&controller, &FMWSignatureEditorController::selectedPlacementIDChanged, this,
            &FMWSignatureInspector::rebuild);
    // The signals only report later changes, so the first state has to be loaded here.
    rebuild();
}

bool FMWSignatureInspector::showsSelection() const { return m_stack->currentIndex() == 1; }

// Matches the label exactly, such as "Width", and returns null for an unknown one.
FMWInspectorNumberField* FMWSignatureInspector::field(const QString& label) const
{
    for (FMWInspectorNumberField* f : m_fields) {
        if (f->field()->accessibleName() == label)
            return f;
    }
    return nullptr;
}

void FMWSignatureInspector::rebuild()
{
    const std::optional<SignaturePlacement> p = m_controller
        ? m_controller->placement(m_controller->selectedPlacementID())
        : std::nullopt;
    if (!p || m_controller->selectedPlacementID().isNull()) {
        // The lock is reset only on the step from a selection to none. Moving straight from one
        // signature to another keeps the user's choice.
        if (m_stack->currentIndex() != 0)
            m_lock->setChecked(true); // starts on again after the empty state
        m_stack->setCurrentIndex(0);
        return;
    }
    m_stack->setCurrentIndex(1);
    // Normalizing makes width and height non-negative for display, with x and y at the lower-left
    // corner in page space.
    const QRectF r = p->pdfRect.normalized();
    // Same order as m_fields; a new field needs its value added at the matching place, or the loop
    // reads past the array.
    const double values[] = {r.x(), r.y(), r.width(), r.height(), p->rotationDegrees};
    for (int i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setValue(values[i]);
    m_footnote->setText(QStringLiteral("Page %1 · values in PDF points").arg(p->pageIndex + 1));
}

// Shared path for the four rectangle edits: it fetches the current placement, lets the caller
// derive a new rectangle from it and keeps the rotation. With no controller or no selected
// placement, nothing happens.
void FMWSignatureInspector::commitRect(const std::function<QRectF(const QRectF&)>& change)
{
    if (!m_controller)
        return;
    const std::optional<SignaturePlacement> p = m_controller->placement(m_controller->selectedPlacementID());
    if (!p)
        return;
    m_controller->commitTransform(p->id, *p, change(p->pdfRect), p->rotationDegrees);
}

void FMWSignatureInspector::commitX(double v)
{
    commitRect([v](QRectF r) {
        // Moves the rectangle without resizing it: x 10 and width 100 with 30 typed gives x 30,
        // width still 100.
        r.moveLeft(v);
        return r;
    });
}

void FMWSignatureInspector::commitY(double v)
{
    commitRect([v](QRectF r) {
        r.moveTop(v); // top() is the lower edge in page space
        return r;
    });
}

void FMWSignatureInspector::commitWidth(double v)
{
    const bool locked = m_lock->isChecked();
    commitRect([v, locked](QRectF r) {
        // With the lock on, a 200 by 100 signature has ratio 2, so typing 300 gives 300 by 150;
        // unlocked it gives 300 by 100. A height of zero would divide by zero, so the ratio falls
        // back to 1.
        const double ratio = r.height() > 0 ? r.width() / r.height() : 1;
        const double height = locked && ratio > 0 ? v / ratio : r.height();
        // Keeping topLeft fixed holds the lower-left corner in page space, so the signature grows
        // to the right and upwards.
        return QRectF(r.topLeft(), QSizeF(v, height));
    });
}

void FMWSignatureInspector::commitHeight(double v)
{
    const bool locked = m_lock->isChecked();
    commitRect([v, locked](QRectF r) {
        // Mirror of the width case: 200 by 100 with 60 typed gives a width of 120 when locked, or
        // stays 200 wide when not.
        const double ratio = r.height() > 0 ? r.width() / r.height() : 1;
        const double width = locked && ratio > 0 ? v * ratio : r.width();
        return QRectF(r.topLeft(), QSizeF(width, v));
    });
}

// Bypasses commitRect because the rectangle stays and only the angle changes. The angle is passed
// on as entered, so -90 is not turned into 270.
void FMWSignatureInspector::commitRotation(double v)
{
    if (!m_controller)
        return;
    const std::optional<SignaturePlacement> p = m_controller->placement(m_controller->selectedPlacementID());
    if (p)
        m_controller->commitTransform(p->id, *p, p->pdfRect, v);
}

} // namespace tolvane
