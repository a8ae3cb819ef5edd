#include "kit/SheetKeys.h"

#include "kit/Buttons.h"
#include "kit/KitAccessible.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

namespace tolvane::kit {

namespace {
const char* const roleProperty = "tolvaneSheetRole";
const char* const entryProperty = "tolvaneSheetEntry";
const char* const chainProperty = "tolvaneKeepsTabChain";
const char* const returnProperty = "tolvaneUsesReturn";

bool hasRole(const QWidget* widget, SheetRole role)
{
    const QVariant value = widget->property(roleProperty);
    return value.isValid() && value.toInt() == int(role);
}

// Enabled for the keys as for the mouse: a page's unavailable button stays enabled for Qt but takes no click.
bool takesClicks(const QAbstractButton* button)
{
    if (!button->isEnabled())
        return false;
    const auto* kitButton = qobject_cast<const kit::Button*>(button);
    return !kitButton || !kitButton->isUnavailable();
}

// A kit button with the keyboard focus in `dialog`: Return presses it as a focused push button would.
QAbstractButton* focusedKitButton(const QDialog* dialog)
{
    auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    if (!focused || focused->window() != dialog)
        return nullptr;
    if (!qobject_cast<kit::Button*>(focused) && !qobject_cast<kit::IconButton*>(focused))
        return nullptr;
    return focused;
}

// A tool window shown over `dialog` (kept above it as its transient), the last one shown first.
QWidget* openPanel(const QDialog* dialog)
{
    const QWindow* sheetWindow = dialog->windowHandle();
    if (!sheetWindow)
        return nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        QWidget* window = *it;
        if (window == dialog || !window->isVisible() || window->windowType() != Qt::Tool)
            continue;
        if (const QWindow* handle = window->windowHandle(); handle && handle->transientParent() == sheetWindow)
            return window;
    }
    return nullptr;
}

// Escape and Ctrl+W: an open panel of the sheet first, then the shown cancel button, else the close button,
// else the dialog's own rejection.
void dismiss(QDialog* dialog)
{
    if (QWidget* panel = openPanel(dialog)) {
        panel->close();
        return;
    }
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
        if (!hasRole(button, role) || button->window() != window || !button->isVisibleTo(window))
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
        if (const QWidget* focus = QApplication::focusWidget();
            focus && focus->window() == dialog && focus->property(returnProperty).toBool())
            return false;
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

namespace {
bool takesTab(const QWidget* widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && !widget->focusProxy();
}

// The widgets of `widget`'s layout, in its order, then its other child widgets (a stack's pages, a scroll
// area's viewport) in theirs.
void layoutWidgets(QLayout* layout, QList<QWidget*>& out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* child = item->widget())
            out.append(child);
        else if (QLayout* inner = item->layout())
            layoutWidgets(inner, out);
    }
}

void collectStops(const QWidget* widget, QList<QWidget*>& out)
{
    QList<QWidget*> children;
    if (widget->layout())
        layoutWidgets(widget->layout(), children);
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !children.contains(child))
            children.append(child);
    }
    for (QWidget* child : std::as_const(children)) {
        if (child->isWindow() || child->isHidden() || child->parentWidget() != widget)
            continue;
        if (child->property(chainProperty).toBool()) {
            for (QWidget* stop : accessibility::tabStops(child))
                if (!stop->focusProxy())
                    out.append(stop);
            continue;
        }
        // A grid or strip is one stop (its arrow keys move inside it); what a scrolling pane holds follows it.
        if (takesTab(child))
            out.append(child);
        collectStops(child, out);
    }
}

// Focus in a text editor that types its Tab stays there.
bool keepsTab(const QWidget* focused)
{
    if (const auto* text = qobject_cast<const QTextEdit*>(focused))
        return !text->tabChangesFocus() && !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focused))
        return !plain->tabChangesFocus() && !plain->isReadOnly();
    return false;
}

// Keeps a sheet's focus on its body (see installSheetFocus).
class SheetFocusKeeper : public QObject {
public:
    explicit SheetFocusKeeper(QDialog* dialog) : QObject(dialog), m_dialog(dialog)
    {
        // One filter over the application: the keys of every control in the sheet, and the sheet's and the
        // focused control's own events.
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, &SheetFocusKeeper::focusChanged);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            return watched->isWidgetType() && moveTab(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
        case QEvent::Show:
            if (watched == m_dialog && !m_opened) {
                m_opened = true;
                m_pending = true;
                focusEntryLater();
            }
            break;
        case QEvent::WindowActivate:
            if (watched == m_dialog && m_pending)
                focusEntryLater();
            break;
        case QEvent::Hide:
            if (watched == m_holder.data() && watched != m_dialog)
                lost();
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool moveTab(QWidget* receiver, QKeyEvent* event)
    {
        const bool backwards = event->key() == Qt::Key_Backtab
            || (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier));
        if ((event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab)
            || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            || receiver->window() != m_dialog || keepsTab(receiver))
            return false;
        const QList<QWidget*> stops = sheetTabStops(m_dialog);
        if (stops.isEmpty())
            return false;
        // From the stop that holds the focus (or its nearest ancestor among the stops).
        qsizetype at = -1;
        for (const QWidget* w = receiver; w && at < 0 && w != m_dialog; w = w->parentWidget())
            at = stops.indexOf(const_cast<QWidget*>(w));
        const qsizetype count = stops.size();
        const qsizetype next = at < 0 ? (backwards ? count - 1 : 0) : (at + (backwards ? count - 1 : 1)) % count;
        stops[next]->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        event->accept();
        return true;
    }

    void focusChanged(QWidget*, QWidget* now)
    {
        if (now && now->window() == m_dialog)
            track(now);
    }

    // `now` has the sheet's focus (or will have it once the sheet is active).
    void track(QWidget* now)
    {
        if (now == m_holder.data())
            return;
        if (m_holder)
            disconnect(m_holder, &QObject::destroyed, this, nullptr);
        m_holder = now;
        m_holderAncestors.clear();
        for (QWidget* w = now->parentWidget(); w && w != m_dialog; w = w->parentWidget())
            m_holderAncestors.append(w);
        connect(now, &QObject::destroyed, this, [this] { lost(); });
    }

    // The control with the focus went away: the entry of what shows now in its place takes it. While another
    // window of the program is active (the file dialog still open) that waits until the sheet is active again.
    void lost()
    {
        m_pending = true;
        m_lostAncestors = m_holderAncestors;
        focusEntryLater();
    }

    // The entry of the nearest shown part of the sheet that held the lost control, else of the whole sheet.
    QWidget* entryNow() const
    {
        if (!m_lostAncestors.isEmpty()) {
            for (const QPointer<QWidget>& ancestor : m_lostAncestors) {
                if (!ancestor || !ancestor->isVisible())
                    continue;
                if (QWidget* entry = sheetEntry(ancestor))
                    return entry;
            }
        }
        return sheetEntry(m_dialog);
    }

    // After the events already queued and those they queue (the state that replaces the old one is shown by
    // them, a widget added to a shown layout a turn later); a few turns more while it is not on screen yet.
    // A later call replaces a run still waiting: one run at a time sets the focus.
    static constexpr int slowAttempts = 20; // after the first few, a tenth of a second apart: two seconds
    void focusEntryLater() { focusEntryLater(++m_run, slowAttempts + 4); }
    void focusEntryLater(quint64 run, int attempts)
    {
        QTimer::singleShot(0, this, [this, run, attempts] {
            QTimer::singleShot(0, this, [this, run, attempts] {
                if (run != m_run)
                    return;
                QWidget* active = QApplication::activeWindow();
                if (!m_dialog->isVisible() || (active && active != m_dialog))
                    return;
                // A state that is still being built (a document opening on a worker) may show only the
                // close button for a while: a body control is waited for, a short while.
                QWidget* entry = entryNow();
                const bool onlyClose = entry && (hasRole(entry, SheetRole::close) || hasRole(entry, SheetRole::cancel));
                if ((!entry || !entry->isVisible() || onlyClose) && attempts > 0) {
                    if (attempts > slowAttempts)
                        focusEntryLater(run, attempts - 1);
                    else
                        QTimer::singleShot(100, this, [this, run, attempts] { focusEntryLater(run, attempts - 1); });
                    return;
                }
                if (!entry || !entry->isVisible())
                    return;
                m_pending = false;
                m_lostAncestors.clear();
                // Set while the sheet is not active yet, it is the focus the sheet gets when it is.
                entry->setFocus(Qt::OtherFocusReason);
                if (!active) {
                    track(entry); // Qt reports no focus change in a window that is not active
                    activateAfterDialog();
                }
            });
        });
    }

    // No window of the program is active once a dialog over the sheet has closed: the window system is asked to
    // activate the sheet. One that keeps its own focus on the sheet and tells Qt nothing (openbox after Qt's file
    // dialog) would leave the sheet without a focus that assistive technologies see, keys typed into a control
    // no one is told of: then the sheet is taken as active.
    void activateAfterDialog()
    {
        m_dialog->activateWindow();
        QTimer::singleShot(300, this, [this] {
            if (!QApplication::activeWindow() && m_dialog->isVisible())
                QApplication::setActiveWindow(m_dialog);
        });
    }

    QDialog* m_dialog;
    QPointer<QWidget> m_holder;
    QList<QPointer<QWidget>> m_holderAncestors; // nearest first, the sheet left out
    QList<QPointer<QWidget>> m_lostAncestors;
    bool m_opened = false;
    bool m_pending = false; // the entry is to take the focus once the sheet is active
    quint64 m_run = 0; // the focus run that may still act
};
} // namespace

void setUsesReturn(QWidget* field)
{
    if (field)
        field->setProperty(returnProperty, true);
}

void keepTabChain(QWidget* part)
{
    if (part)
        part->setProperty(chainProperty, true);
}

void setSheetEntry(QWidget* widget)
{
    if (widget)
        widget->setProperty(entryProperty, true);
}

QList<QWidget*> sheetTabStops(const QWidget* sheet)
{
    QList<QWidget*> stops;
    if (sheet)
        collectStops(sheet, stops);
    return stops;
}

QWidget* sheetEntry(const QWidget* sheet)
{
    const QList<QWidget*> stops = sheetTabStops(sheet);
    for (QWidget* stop : stops)
        if (stop->property(entryProperty).toBool())
            return stop;
    for (QWidget* stop : stops)
        if (!hasRole(stop, SheetRole::close) && !hasRole(stop, SheetRole::cancel))
            return stop;
    return stops.value(0);
}

void installSheetFocus(QDialog* dialog) { new SheetFocusKeeper(dialog); }

void installSheetKeys(QDialog* dialog)
{
    dialog->installEventFilter(new SheetKeyFilter(dialog));
    auto* close = new QShortcut(QKeySequence::Close, dialog);
    close->setContext(Qt::WindowShortcut);
    QObject::connect(close, &QShortcut::activated, dialog, [dialog] { dismiss(dialog); });
}

} // namespace tolvane::kit
