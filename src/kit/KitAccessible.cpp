/*
 * Tells assistive technologies what custom-drawn widgets are, and keeps the keyboard focus in a
 * sensible place. The make, hide and announce functions store an Entry per widget in one registry;
 * Qt then asks the factory for an interface, and the class it picks reads the entry again at each
 * question, so answers follow the live state. An application-wide event filter adds the rules that
 * no single widget can keep: naming scroll areas, raising alerts on show and rescuing lost focus.
 * Everything shares the registry and static state without locks, so it belongs on the GUI thread.
 */
#include "kit/KitAccessible.h"

#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "platform/Palette.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsView>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <memory>
#include <utility>

namespace tolvane::kit::accessibility {

namespace {

// What one widget was registered as. Several flags may be set at once; the order of the tests in
// factory decides which one counts. An entry with no flag set is read as an alert.
struct Entry {
    ButtonTraits button;
    ItemTraits items;
    QAccessible::Role listRole = QAccessible::List;
    bool isList = false;
    bool isButton = false;
    bool isGroup = false;
    QAccessible::Role groupRole = QAccessible::Grouping;
    bool hidden = false;
    QString alert;
    // The control that takes the keyboard focus once the alert shows (a failure's first action).
    QPointer<QWidget> focusOnShow;
};

QHash<const QObject*, Entry>& registry()
{
    // Keyed by address. The entry has to go when its widget does, or a new widget at the same
    // address would inherit the old one's role and callbacks.
    static QHash<const QObject*, Entry> entries;
    return entries;
}

Entry& entryOf(QWidget* widget)
{
    auto& entries = registry();
    // Connected only when the entry is new, so a widget registered several times still has one
    // clean-up handler. The test must come before the lookup below, which inserts the entry.
    if (!entries.contains(widget))
        QObject::connect(widget, &QObject::destroyed, [widget] { registry().remove(widget); });
    return entries[widget];
}

// The visible texts inside `widget`, in the order of its children.
QStringList visibleTexts(const QWidget* widget)
{
    QStringList texts;
    const auto children = widget->findChildren<QWidget*>();
    for (QWidget* child : children) {
        // Visibility is judged relative to `widget`, so the texts are found even while the widget
        // itself is not on screen yet; only children hidden inside it are passed over.
        if (!child->isVisibleTo(widget))
            continue;
        QString text;
        if (auto* kitLabel = qobject_cast<KitLabel*>(child))
            text = kitLabel->text();
        else if (auto* label = qobject_cast<QLabel*>(child))
            text = label->text();
        // Runs of spaces and line breaks become one space before the comparison, so two labels
        // that differ only in their wrapping count as the same text and are listed once.
        text = text.simplified();
        if (!text.isEmpty() && !texts.contains(text))
            texts.append(text);
    }
    return texts;
}

// A widget that is one button: role, name, description, states and the press action.
class ButtonAccessible : public QAccessibleWidget {
public:
    ButtonAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    const Entry* entry() const
    {
        const auto it = registry().constFind(widget());
        return it == registry().constEnd() ? nullptr : &it.value();
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            // The order is the accessible name, the button's own text, then the first visible
            // label inside. With none of them the name is empty.
            if (auto* button = qobject_cast<QAbstractButton*>(widget()); button && !button->text().isEmpty())
                return button->text();
            const QStringList texts = visibleTexts(widget());
            return texts.value(0);
        }
        case QAccessible::Description: {
            if (!widget()->accessibleDescription().isEmpty())
                return widget()->accessibleDescription();
            if (const Entry* e = entry(); e && e->button.value)
                return e->button.value(); // a picker is described by its choice
            // What is left after the name becomes the description, one text a line. With the
            // labels "Merge" and "Join files" and nothing set by hand, the name is "Merge" and the
            // description "Join files".
            QStringList texts = visibleTexts(widget());
            texts.removeAll(text(QAccessible::Name));
            return texts.join(QLatin1Char('\n'));
        }
        case QAccessible::Value: {
            const Entry* e = entry();
            return e && e->button.value ? e->button.value() : QString();
        }
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // The callback gets the state Qt has already filled in, so it can add to the flags or
        // override them.
        if (const Entry* e = entry(); e && e->button.state)
            e->button.state(s);
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        const Entry* e = entry();
        // A disabled widget offers neither press nor step, and doAction repeats the test, since
        // the widget may have been disabled after the names were read.
        if (e && e->button.press && widget()->isEnabled())
            names.append(pressAction());
        if (e && e->button.step && widget()->isEnabled())
            names << increaseAction() << decreaseAction();
        names.append(QAccessibleWidget::actionNames());
        return names;
    }

    void doAction(const QString& name) override
    {
        const Entry* e = entry();
        if (name == pressAction() && e && e->button.press && widget()->isEnabled()) {
            const auto press = e->button.press; // the press may delete the widget and its entry
            press();
            return;
        }
        if ((name == increaseAction() || name == decreaseAction()) && e && e->button.step && widget()->isEnabled()) {
            // Copied for the same reason as the press: the callback may remove the entry that
            // holds it. It gets 1 to increase and -1 to decrease.
            const auto step = e->button.step;
            step(name == increaseAction() ? 1 : -1);
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

// A widget that holds other elements and takes the focus for keys of its own. Without an accessibleName it
// is named by what it holds (a text, a named element inside) or else by what holds it.
class GroupAccessible : public QAccessibleWidget {
public:
    GroupAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    QString text(QAccessible::Text t) const override
    {
        // Only a missing name is worked out here; a name set by hand and the other texts come from
        // Qt.
        if (t != QAccessible::Name || !widget()->accessibleName().isEmpty())
            return QAccessibleWidget::text(t);
        if (const QString text = visibleTexts(widget()).value(0); !text.isEmpty())
            return text;
        const auto children = widget()->findChildren<QWidget*>();
        for (const QWidget* child : children) {
            // Depends on the order of findChildren: the first visible descendant with a name wins,
            // whatever its size or place.
            if (child->isVisibleTo(widget()) && !child->accessibleName().isEmpty())
                return child->accessibleName();
        }
        // Last resort, nearest holder first. A viewport with no text or named child inside it is
        // read by the name of its view this way.
        for (const QWidget* holder = widget()->parentWidget(); holder; holder = holder->parentWidget()) {
            if (!holder->accessibleName().isEmpty())
                return holder->accessibleName();
        }
        return {};
    }
};

// A picture of something that is not there: no children, never showing.
class HiddenAccessible : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Client) {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override
    {
        // Starts from an empty state and not from Qt's, so the widget is not reported as focusable
        // or enabled in some other way.
        QAccessible::State s;
        s.invisible = true;
        s.offscreen = true;
        return s;
    }
};

// A message that appeared on its own.
class AlertAccessible : public QAccessibleWidget {
public:
    explicit AlertAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::AlertMessage) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            // The message is looked up at each question, so a later announce changes the name
            // without a new interface. Once the message is cleared, Qt's own name is used again.
            const auto it = registry().constFind(widget());
            if (it != registry().constEnd() && !it->alert.isEmpty())
                return it->alert;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::Role role() const override
    {
        // The role follows the message: a widget whose message has been cleared turns into a plain
        // Client, although the base class was built as an AlertMessage.
        const auto it = registry().constFind(widget());
        return it != registry().constEnd() && !it->alert.isEmpty() ? QAccessible::AlertMessage : QAccessible::Client;
    }
};

const Entry* entryFor(const QObject* object)
{
    const auto it = registry().constFind(object);
    return it == registry().constEnd() ? nullptr : &it.value();
}

// One drawn item of a list widget.
class ItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Keeps only the owner and a position, no item data. After the list changes, the same object
    // describes whatever is now at that index, and it turns invalid when the list has become
    // shorter.
    ItemAccessible(QWidget* owner, int index) : m_owner(owner), m_index(index) {}
    const ItemTraits* traits() const
    {
        // The owner may be gone while a client still holds this interface, and the owner's entry
        // may be gone too; either way there are no traits and the item reads as invalid.
        const Entry* e = m_owner ? entryFor(m_owner) : nullptr;
        return e && e->isList ? &e->items : nullptr;
    }
    bool isValid() const override
    {
        const ItemTraits* t = traits();
        return t && m_index < t->count();
    }
    // A drawn item has no QObject behind it, so it can be identified only by its parent and its
    // index.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_owner ? m_owner->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_owner.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return traits()->name(m_index);
        if (t == QAccessible::Description && traits()->description)
            return traits()->description(m_index);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = traits()->rect(m_index);
        // The callback answers in the owner's coordinates while assistive technologies expect
        // screen ones, so the corner is mapped and the size kept. An empty rectangle stays empty
        // and is not mapped to a point.
        return local.isEmpty() ? QRect() : QRect(m_owner->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override
    {
        const ItemTraits* t = traits();
        return t && t->role && isValid() ? t->role(m_index) : QAccessible::ListItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        // An item past the end reports only that it is invisible; its callbacks are not called
        // with an index they no longer know.
        if (!isValid()) {
            s.invisible = true;
            return s;
        }
        const ItemTraits* t = traits();
        s.focusable = true;
        // At most the current item has the focus, and only while the widget itself has it. Without
        // a `current` callback no item is ever reported as focused.
        s.focused = m_owner->hasFocus() && t->current && t->current() == m_index;
        const QRect local = t->rect(m_index);
        // Offscreen means no overlap with the owner's own area: in an owner 200 high, an item that
        // starts at 240 is offscreen and one that starts at 190 is not.
        s.offscreen = local.isEmpty() || !m_owner->rect().intersects(local);
        // Runs last, so the callback can override the flags set above.
        if (t->state)
            t->state(m_index, s);
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        const ItemTraits* t = traits();
        return t && t->press ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override
    {
        const ItemTraits* t = traits();
        if (name == pressAction() && t && t->press && isValid()) {
            // Copied first, because the press may rebuild the list and drop the entry the callback
            // lives in.
            const auto press = t->press;
            press(m_index);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QWidget> m_owner;
    int m_index;
};

// A widget whose children for assistive technologies are its drawn items, made when first asked for.
class ItemListAccessible : public QAccessibleWidget {
public:
    ItemListAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    ~ItemListAccessible() override
    {
        // The children were registered in Qt's cache, which does not tie them to this interface,
        // so they are removed here by their ids.
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }
    const ItemTraits* traits() const
    {
        const Entry* e = entryFor(widget());
        return e && e->isList ? &e->items : nullptr;
    }
    int childCount() const override
    {
        const ItemTraits* t = traits();
        return t ? std::max(0, t->count()) : 0;
    }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Each index is registered once and found by its id from then on, so a client that asks
        // twice gets the same object. Entries past a shrunken count stay in the hash and are used
        // again if the list grows back.
        if (!m_children.contains(index))
            m_children.insert(index, QAccessible::registerAccessibleInterface(new ItemAccessible(widget(), index)));
        return QAccessible::accessibleInterface(m_children.value(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Searches only the children made so far, which is enough for a pointer that came from
        // child().
        for (auto it = m_children.cbegin(); it != m_children.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Clients ask in screen coordinates and the traits answer in the widget's. Where items
        // overlap, the one with the lowest index is returned.
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i) {
            if (traits()->rect(i).contains(local))
                return child(i);
        }
        return nullptr;
    }

private:
    mutable QHash<int, QAccessible::Id> m_children;
};

// A combo box read by its label (its accessibleName), its choice as its value: Qt on Linux reads the choice
// as the name ("Helvetica Bold" for the Font box).
class LabelledComboAccessible : public QAccessibleWidget {
public:
    explicit LabelledComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}
    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = combo()->accessibleName();
            // Without a label the choice has to serve as the name too, so the box is not read as
            // nameless.
            return name.isEmpty() ? combo()->currentText() : name;
        }
        if (t == QAccessible::Value)
            return combo()->currentText();
        return QAccessibleWidget::text(t);
    }
    // The list it opens, as Qt's own combo box offers it.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == combo()->view() ? 0 : -1;
    }
    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (name != showMenuAction() && name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // Showing the menu and pressing do the same thing: each closes an open list and opens a
        // closed one.
        if (combo()->view()->isVisible())
            combo()->hidePopup();
        else
            combo()->showPopup();
    }
};

// Picks the interface for a widget; null leaves the object to Qt's other factories. The tests run
// from hidden through button, list and group to alert, so a hidden widget stays hidden whatever
// else it was registered as, and a button that is also a group reads as a button.
QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const auto it = registry().constFind(object);
    if (it == registry().constEnd()) {
        // Only an unregistered combo box that picks from a fixed list is handled here; an editable
        // one keeps Qt's interface.
        if (auto* combo = qobject_cast<QComboBox*>(object); combo && !combo->isEditable())
            return new LabelledComboAccessible(combo);
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (it->hidden)
        return new HiddenAccessible(widget);
    if (it->isButton)
        return new ButtonAccessible(widget, it->button.role);
    if (it->isList)
        return new ItemListAccessible(widget, it->listRole);
    if (it->isGroup)
        return new GroupAccessible(widget, it->groupRole);
    return new AlertAccessible(widget);
}

// Whether something inside `widget` takes the focus by Tab.
bool holdsTabStop(const QWidget* widget)
{
    // Counts hidden and disabled children as well, unlike tabStops: what matters is whether the
    // content can ever take the focus, not whether it can right now.
    const auto children = widget->findChildren<QWidget*>();
    return std::any_of(children.begin(), children.end(),
                       [](const QWidget* child) { return (child->focusPolicy() & Qt::TabFocus) != 0; });
}

// The ring over a target that has the focus; it passes every mouse event through.
class FocusRing : public QWidget {
public:
    FocusRing(QWidget* target, qreal radius, const QColor& color)
        : QWidget(target), m_target(target), m_radius(radius), m_color(color)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("qt_rubberband")); // drawing only: not an element of its own
        // The ring is a child of its target and is deleted with it, so the plain m_target pointer
        // holds for as long as the ring lives. It follows the target by filtering its events, with
        // no help from the target.
        target->installEventFilter(this);
        setGeometry(target->rect());
        setVisible(target->hasFocus());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_target) {
            switch (event->type()) {
            case QEvent::Resize:
                setGeometry(m_target->rect());
                raiseLater();
                break;
            case QEvent::LayoutRequest:
            // A new child is stacked above its siblings and would cover the ring, so the ring goes
            // back on top.
            case QEvent::ChildAdded:
                raiseLater();
                break;
            case QEvent::FocusIn:
                setGeometry(m_target->rect());
                raise();
                show();
                raiseLater();
                break;
            case QEvent::FocusOut:
                hide();
                break;
            default:
                break;
            }
        }
        // The ring only watches; the target still gets each event.
        return false;
    }
    // Over the scroll bars, which a scroll area raises when it lays them out (after this filter saw the event).
    void raiseLater() { QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintFocusRing(painter, QRectF(rect()), m_radius, m_color.isValid() ? m_color : palette::accent());
    }

private:
    QWidget* m_target;
    qreal m_radius;
    QColor m_color;
};

// Gives `control` the keyboard focus now, or once the events already queued have shown it.
// Whether `widget` is a field the user types into (a link, a name, a number).
bool isTextEntry(const QWidget* widget)
{
    // Read-only fields do not count, nor do combo boxes that only pick: no typing can be
    // interrupted there, so an arriving message may take the focus from them.
    if (auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    if (auto* choice = qobject_cast<const QComboBox*>(widget))
        return choice->isEditable();
    return false;
}

// The field the user has typed into since the focus came to it and since a Return there (which hands the
// typing in); nothing otherwise.
QPointer<QWidget>& typedInto()
{
    static QPointer<QWidget> field;
    return field;
}

// Whether the user is typing in the field with the keyboard focus: a message that arrives on its own then leaves
// the focus there, as moving it would send the next keys to the message's button.
bool userIsTyping()
{
    QWidget* focus = QApplication::focusWidget();
    // Having the focus is not enough: a field that was only tabbed into, or whose text was handed
    // in with Return, does not hold a message's button back.
    return focus && focus == typedInto() && focus->isVisible() && isTextEntry(focus);
}

void focusWhenShown(QWidget* control)
{
    // The test for typing is made when the focus is about to move and not when the message
    // arrives, as the user may have started typing in between.
    auto take = [control] {
        if (control->isVisible() && !userIsTyping())
            control->setFocus(Qt::OtherFocusReason);
    };
    if (control->isVisible()) {
        take();
        return;
    }
    // The control is the timer's context, so nothing runs if it is deleted first. If it is still
    // not visible by then, the focus stays where it is.
    QTimer::singleShot(0, control, take);
}

// The application-wide rules: scroll areas when first polished, alerts when they show, and the focus
// when the control that had it goes away.
class ApplicationRules : public QObject {
public:
    // Owned by the application, so the filter and the connection last as long as it does.
    explicit ApplicationRules(QApplication* app) : QObject(app)
    {
        connect(app, &QApplication::focusChanged, this, &ApplicationRules::focusChanged);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish && watched->isWidgetType())
            polish(static_cast<QWidget*>(watched));
        else if (event->type() == QEvent::Show && watched->isWidgetType())
            announceShown(static_cast<QWidget*>(watched));
        else if (event->type() == QEvent::KeyPress && watched == QApplication::focusWidget())
            noteTyping(static_cast<QWidget*>(watched), static_cast<const QKeyEvent*>(event));
        return false;
    }

private:
    static void noteTyping(QWidget* focus, const QKeyEvent* key)
    {
        if (!isTextEntry(focus))
            return;
        // Return, Enter and Escape end the typing; Backspace and Delete count as typing although
        // they add no printable text.
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            typedInto() = nullptr;
            return;
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            typedInto() = focus;
            return;
        default:
            // Arrow keys carry no text and Tab carries a control character, so moving about in a
            // field is not taken for typing.
            if (!key->text().isEmpty() && key->text().front().isPrint())
                typedInto() = focus;
        }
    }

    static void announceShown(QWidget* widget)
    {
        // Covers messages announced while their widget was hidden: announce stores the text and
        // the alert goes out here. A widget that is hidden and shown again with its message still
        // set is announced again.
        const auto it = registry().find(widget);
        if (it == registry().end() || it->alert.isEmpty())
            return;
        QAccessibleEvent alert(widget, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
        // Taken out of the entry before use, so the focus moves once for each failure and a later
        // show of the same widget does not pull it back.
        if (QPointer<QWidget> action = std::exchange(it->focusOnShow, nullptr))
            focusWhenShown(action);
    }

    // The ancestors of the widget with the focus, nearest first; when that widget is deleted (its page
    // replaced, its card rebuilt) the focus goes to the first control of the nearest one still shown.
    void focusChanged(QWidget*, QWidget* now)
    {
        // Leaving a field forgets that it was typed into; coming back without typing does not
        // count as typing.
        if (now != typedInto())
            typedInto() = nullptr;
        if (now) {
            // Remembered while the widget is still alive, since once it is deleted its parents can
            // no longer be found from it. When the focus is lost the list is kept for rescueFocus.
            m_ancestors.clear();
            for (QWidget* w = now->parentWidget(); w; w = w->parentWidget())
                m_ancestors.append(w);
            return;
        }
        QTimer::singleShot(0, this, [this] { rescueFocus(); });
    }

    // Runs after the events already queued (a new page is shown by one of them); tries a few turns while
    // the control to focus is not on screen yet.
    void rescueFocus(int attemptsLeft = 4)
    {
        // Nothing to do if some control has taken the focus meanwhile, if no ancestors were
        // remembered, or if the outermost one is gone.
        if (QApplication::focusWidget() || m_ancestors.isEmpty() || !m_ancestors.last())
            return;
        QWidget* window = m_ancestors.last();
        // The focus also goes away when the user switches to another window; it must not be pulled
        // back then.
        if (window != QApplication::activeWindow())
            return;
        for (const QPointer<QWidget>& ancestor : std::as_const(m_ancestors)) {
            if (!ancestor || !ancestor->isVisible())
                continue;
            const QList<QWidget*> stops = tabStops(ancestor);
            if (stops.isEmpty())
                continue;
            // The first stop may belong to a page that is not shown yet. Each retry waits one turn
            // of the event loop; after four of them the stop is used even if it is still not
            // visible.
            if (!stops.first()->isVisible() && attemptsLeft > 0) {
                QTimer::singleShot(0, this, [this, attemptsLeft] { rescueFocus(attemptsLeft - 1); });
                return;
            }
            // Cleared before setFocus and not after: setFocus emits focusChanged, which fills the
            // list with the new control's ancestors, and a later clear would throw those away.
            m_ancestors.clear();
            stops.first()->setFocus(Qt::TabFocusReason);
            return;
        }
    }

    QList<QPointer<QWidget>> m_ancestors;

    static void polish(QWidget* widget)
    {
        // A page view (QGraphicsView) or scroll area that keeps the focus reads as a named pane, not a filler.
        if (auto* view = qobject_cast<QGraphicsView*>(widget)) {
            // A widget that registered itself keeps its own role; only unknown ones are made
            // groups here.
            if ((view->focusPolicy() & Qt::TabFocus) && !registry().contains(view))
                makeGroup(view, QAccessible::Pane);
            // Its viewport takes the focus too: the drawing, named like the view.
            if (QWidget* viewport = view->viewport();
                viewport && (viewport->focusPolicy() & Qt::TabFocus) && !registry().contains(viewport))
                makeGroup(viewport, QAccessible::Canvas);
            return;
        }
        auto* scroll = qobject_cast<QScrollArea*>(widget);
        if (!scroll || !(scroll->focusPolicy() & Qt::TabFocus) || scroll->property("kitScrollChecked").toBool())
            return;
        // Marks the area as checked before anything is changed, so a later Polish event leaves
        // alone a focus policy or name that was set since.
        scroll->setProperty("kitScrollChecked", true);
        // A scroll area whose content takes the focus is reached through that content (it scrolls to what
        // has the focus); one whose content does not keeps its Tab stop for the arrow keys, and shows it.
        if (scroll->widget() && holdsTabStop(scroll->widget())) {
            scroll->setFocusPolicy(Qt::NoFocus);
            return;
        }
        // The first visible text of the content, often its heading, becomes the name; one set by
        // hand is kept.
        if (scroll->accessibleName().isEmpty() && scroll->widget())
            scroll->setAccessibleName(visibleTexts(scroll->widget()).value(0));
        if (!registry().contains(scroll))
            makeGroup(scroll, QAccessible::Pane);
        showFocusRing(scroll);
    }
};

// A widget named before it was registered here already has a plain interface in Qt's cache: drop it, so
// the next question reaches the factory.
template <typename Wanted>
void replaceCachedInterface(QWidget* widget)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    // An interface that is already of the wanted class stays, since it reads its traits from the
    // registry at each question. A list thus keeps the items it has handed out when it is
    // registered again.
    if (iface && !dynamic_cast<Wanted*>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

} // namespace

void install()
{
    // The static makes this run once however many registrations call it. The application object
    // must exist by the first call: the event filter is installed on it then, and later calls do
    // not try again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        if (qApp)
            qApp->installEventFilter(new ApplicationRules(qApp));
        return true;
    }();
    Q_UNUSED(installed);
}

void makeButton(QWidget* widget, ButtonTraits traits)
{
    install();
    Entry& entry = entryOf(widget);
    entry.button = std::move(traits);
    entry.isButton = true;
    // Must come after the flag is set: dropping the old interface makes the next question go to
    // the factory, which reads the entry.
    replaceCachedInterface<ButtonAccessible>(widget);
}

void makeGroup(QWidget* widget, QAccessible::Role role)
{
    install();
    Entry& entry = entryOf(widget);
    entry.isGroup = true;
    entry.groupRole = role;
    QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(widget);
    // Compares roles and not classes, because a group's role is fixed when its interface is built:
    // turning a Pane into a Canvas needs a new one.
    if (cached && cached->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
}

void makeItemList(QWidget* widget, ItemTraits traits, QAccessible::Role role)
{
    install();
    Entry& entry = entryOf(widget);
    // The traits must have `count`, `name` and `rect`, which are called without a test; `role`,
    // `description`, `state`, `current` and `press` may be left empty.
    entry.items = std::move(traits);
    entry.listRole = role;
    entry.isList = true;
    replaceCachedInterface<ItemListAccessible>(widget);
}

void notifyItemFocus(QWidget* widget, int index, bool afterWidgetFocus)
{
    if (afterWidgetFocus) {
        // Queued, so that the report about the item comes after the one Qt makes for the widget's
        // own focus and is not overridden by it. The second call tests the focus again, as it may
        // have moved on by then.
        QMetaObject::invokeMethod(
            widget, [widget, index] { notifyItemFocus(widget, index, false); }, Qt::QueuedConnection);
        return;
    }
    if (index < 0 || !widget->hasFocus())
        return;
    QAccessibleEvent event(widget, QAccessible::Focus);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

void notifyItemStateChanged(QWidget* widget, int index, QAccessible::State changed)
{
    // A negative index stands for no item; as a child number it would make the event speak of the
    // widget itself.
    if (index < 0)
        return;
    QAccessibleStateChangeEvent event(widget, changed);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

void makeChoice(QWidget* button, std::function<bool()> isSelected, QAccessible::Role role)
{
    auto* abstractButton = qobject_cast<QAbstractButton*>(button);
    ButtonTraits traits;
    // Only a real button can be clicked, so another kind of widget gets the states of a choice but
    // no press action.
    if (abstractButton)
        traits.press = [abstractButton] { abstractButton->click(); };
    // The selection is asked for at each question and not stored, so it cannot go stale. Both
    // pairs of flags are set, as some readers look at checked and others at selected.
    traits.state = [isSelected = std::move(isSelected)](QAccessible::State& state) {
        const bool selected = isSelected();
        state.checkable = true;
        state.checked = selected;
        state.selectable = true;
        state.selected = selected;
    };
    traits.role = role;
    makeButton(button, std::move(traits));
}

void notifySelectionChanged(QWidget* button)
{
    // In this event a flag set to true means that it changed, not that it is now on; the reader
    // asks the interface for the new value. The same call therefore serves selecting and
    // deselecting.
    QAccessible::State changed;
    changed.checked = true;
    changed.selected = true;
    notifyStateChanged(button, changed);
}

void notifyStateChanged(QWidget* widget, QAccessible::State changed)
{
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void announce(QWidget* widget, const QString& message)
{
    install();
    // Read before entryOf, which adds the entry and would make each widget look known.
    const bool known = registry().contains(widget);
    Entry& entry = entryOf(widget);
    if (!known)
        replaceCachedInterface<AlertAccessible>(widget);
    // A widget with another role keeps it and is not turned into an alert. The same message again
    // is silent, so a refresh does not make the reader repeat it.
    if (entry.isButton || entry.hidden || entry.isList || entry.isGroup || entry.alert == message)
        return;
    entry.alert = message;
    // An empty message clears the alert without an event, and the same text announced afterwards
    // counts as new.
    if (message.isEmpty())
        return;
    // The name goes first, so a reader that keeps names has the new text when the alert arrives.
    QAccessibleEvent nameChanged(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nameChanged);
    // An alert from a widget that is not on screen would point at nothing; for a hidden one the
    // alert is sent when it is shown.
    if (widget->isVisible()) {
        QAccessibleEvent alert(widget, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void announceFailure(QWidget* widget, const QString& message, QWidget* firstAction)
{
    const Entry* before = entryFor(widget);
    // Has to be worked out before announce, which stores the message and would make each failure
    // look old.
    const bool fresh = !before || before->alert != message;
    announce(widget, message);
    const auto it = registry().find(widget);
    // The same message again (a refresh) is not news: the focus stays where the user has put it.
    if (!fresh || it == registry().end() || it->alert != message || message.isEmpty() || !firstAction)
        return;
    // A hidden widget only remembers the control, and the focus moves when the alert is shown. A
    // visible one gets it at once, unless the user is typing.
    if (widget->isVisible())
        focusWhenShown(firstAction);
    else
        it->focusOnShow = firstAction;
}

void hideFromTree(QWidget* widget)
{
    install();
    entryOf(widget).hidden = true;
    // Leaving it a Tab stop would put the keyboard on something that a screen reader does not know
    // about.
    widget->setFocusPolicy(Qt::NoFocus);
    replaceCachedInterface<HiddenAccessible>(widget);
}

QList<QWidget*> tabStops(QWidget* root)
{
    QList<QWidget*> stops;
    if (!root)
        return stops;
    // The focus chain holds every widget; the ones inside `root` follow it (a fresh subtree as one block).
    QWidget* w = root;
    // The chain is a ring, so the walk ends when it is back at `root`. Visibility is judged
    // relative to `root`: the stops of a page not shown yet are listed too, and callers that need
    // them on screen must test that themselves.
    do {
        if (w != root && root->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()
            && w->isVisibleTo(root) && !stops.contains(w))
            stops.append(w);
        w = w->nextInFocusChain();
    } while (w && w != root);
    return stops;
}

void focusFirstControl(QWidget* root)
{
    QPointer<QWidget> guarded(root);
    auto attempt = std::make_shared<std::function<void(int)>>();
    *attempt = [guarded, attempt](int left) {
        if (!guarded)
            return;
        const QList<QWidget*> stops = tabStops(guarded);
        // A page that is still being built or shown has no visible stop, so the search is repeated
        // on the next turn of the event loop.
        if ((stops.isEmpty() || !stops.first()->isVisible()) && left > 0) {
            QTimer::singleShot(0, guarded, [attempt, left] { (*attempt)(left - 1); });
            return;
        }
        // On the last try a stop gets the focus even if it is not visible yet; without any stop
        // the focus is left alone.
        if (!stops.isEmpty())
            stops.first()->setFocus(Qt::TabFocusReason);
    };
    // Starting at 4 gives up to five tries: the first one and four repeats. Even the first waits
    // for the events already queued.
    QTimer::singleShot(0, root, [attempt] { (*attempt)(4); });
}

// Swaps one widget for another without losing the keyboard's place. All that is needed from `old`
// is read before replace() runs, as that may delete it; then the new stops are linked in where the
// old ones were, and the focus goes to the stop with the same number.
void handOver(QWidget* old, QWidget* fresh, const std::function<void()>& replace)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus && old)
        focus = old->window()->focusWidget(); // the window's focus while another window is active
    // Is -1 when the focus was outside `old` or on something that is not one of its Tab stops; the
    // focus is then not moved at the end.
    const int focusIndex = old && focus && old->isAncestorOf(focus) ? int(tabStops(old).indexOf(focus)) : -1;
    // The Tab stop before `old` that lies outside it (Qt orders only widgets that take the focus).
    const QList<QWidget*> oldStops = old ? tabStops(old) : QList<QWidget*>();
    QWidget* anchor = old ? (oldStops.isEmpty() ? old : oldStops.first())->previousInFocusChain() : nullptr;
    // Walks back to the nearest Tab stop outside `old`. The chain is a ring, so with no such stop
    // the walk would not end without the limit.
    for (int steps = 0; anchor && steps < 100000; ++steps) {
        if (anchor != old && !old->isAncestorOf(anchor) && (anchor->focusPolicy() & Qt::TabFocus))
            break;
        anchor = anchor->previousInFocusChain();
    }
    // The limit may have stopped the walk on a widget that does not qualify, so the same
    // conditions are tested once more. Without an anchor the Tab order is left as Qt made it.
    if (anchor && (anchor == old || old->isAncestorOf(anchor) || !(anchor->focusPolicy() & Qt::TabFocus)))
        anchor = nullptr;
    // From here on `old` is not touched. The anchor is a plain pointer, so replace() has to leave
    // the widgets outside `old` alive.
    replace();
    if (anchor && anchor->window() == fresh->window()) {
        QWidget* previous = anchor;
        // Links the stops one after another behind the anchor: with stops A and B the order
        // becomes anchor, A, B. Widgets in different windows cannot be linked, hence the test
        // above.
        for (QWidget* stop : tabStops(fresh)) {
            QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
    if (focusIndex >= 0) {
        // A widget just added to a visible parent may not be shown yet; it is shown now so that
        // its stops can take the focus.
        if (fresh->parentWidget() && fresh->parentWidget()->isVisible() && !fresh->isVisible())
            fresh->show();
        const QList<QWidget*> stops = tabStops(fresh);
        // If the focus was on index 2 and the new widget has only two stops, index 2 is out of
        // range and the first stop is taken; with no stops at all the widget itself gets the
        // focus.
        QWidget* target = focusIndex < stops.size() ? stops[focusIndex] : stops.value(0, fresh);
        target->setFocus(Qt::OtherFocusReason);
    }
}

void showFocusRing(QWidget* target, qreal radius, const QColor& color)
{
    const auto children = target->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // One ring for each target: a second call changes nothing, not even with another radius or
    // colour. The search stays with direct children, so a ring on a nested control does not count.
    if (std::any_of(children.begin(), children.end(), [](QWidget* child) { return dynamic_cast<FocusRing*>(child); }))
        return;
    // Not kept anywhere: the target owns it as its parent.
    new FocusRing(target, radius, color);
}

} // namespace tolvane::kit::accessibility
