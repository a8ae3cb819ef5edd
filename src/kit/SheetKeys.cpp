#include "kit/SheetKeys.h"

#include "kit/Buttons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>

namespace tolvane::kit {

namespace {
const char* const roleProperty = "tolvaneSheetRole";

// Enabled for the keys as for the mouse: a page's unavailable button stays enabled for Qt but takes no click.
bool takesClicks(const QAbstractButton* button)
{
    if (!button->isEnabled())
        return false;
    const auto* role = qobject_cast<const RoleButton*>(button);
    return !role || !role->isDisabled();
}

// A kit button with the keyboard focus in `dialog`: Return presses it as a focused push button would.
QAbstractButton* focusedKitButton(const QDialog* dialog)
{
    auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    if (!focused || focused->window() != dialog)
        return nullptr;
    if (!qobject_cast<KitButton*>(focused) && !qobject_cast<SymbolButton*>(focused))
        return nullptr;
    return focused;
}

// Escape and Ctrl+W: the shown cancel button, else the close button, else the dialog's own rejection.
void dismiss(QDialog* dialog)
{
    for (SheetRole role : {SheetRole::cancel, SheetRole::close}) {
        if (QAbstractButton* button = sheetButton(dialog, role); button && takesClicks(button)) {
            button->click();
            return;
        }
    }
    dialog->reject();
}

class SheetKeyFilter : public QObject {
public:
    explicit SheetKeyFilter(QDialog* dialog) : QObject(dialog), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A key the focused widget did not use reaches the dialog last: act there, once.
        if (watched == m_dialog && event->type() == QEvent::KeyPress)
            return handleSheetKey(m_dialog, static_cast<QKeyEvent*>(event));
        return false;
    }

private:
    QDialog* m_dialog;
};
} // namespace

void setSheetRole(QAbstractButton* button, SheetRole role)
{
    if (button)
        button->setProperty(roleProperty, int(role));
}

QAbstractButton* sheetButton(const QWidget* sheet, SheetRole role)
{
    QAbstractButton* shownButDisabled = nullptr;
    const QWidget* window = sheet->window();
    for (QAbstractButton* button : sheet->findChildren<QAbstractButton*>()) {
        const QVariant value = button->property(roleProperty);
        if (!value.isValid() || value.toInt() != int(role) || button->window() != window
            || !button->isVisibleTo(window))
            continue;
        if (takesClicks(button))
            return button;
        if (!shownButDisabled)
            shownButDisabled = button;
    }
    return shownButDisabled;
}

bool handleSheetKey(QDialog* dialog, QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        dismiss(dialog);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (QAbstractButton* focused = focusedKitButton(dialog)) {
            if (takesClicks(focused))
                focused->click();
        } else if (QAbstractButton* primary = sheetButton(dialog, SheetRole::primary)) {
            if (takesClicks(primary))
                primary->click();
        } else {
            return false;
        }
        event->accept();
        return true;
    default:
        return false;
    }
}

void installSheetKeys(QDialog* dialog)
{
    dialog->installEventFilter(new SheetKeyFilter(dialog));
    auto* close = new QShortcut(QKeySequence::Close, dialog);
    close->setContext(Qt::WindowShortcut);
    QObject::connect(close, &QShortcut::activated, dialog, [dialog] { dismiss(dialog); });
}

} // namespace tolvane::kit
