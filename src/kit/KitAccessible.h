#pragma once

#include <QAccessible>
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

// How the kit's hand-made controls meet assistive technologies (AT-SPI on Linux) and the keyboard.
namespace tolvane::kit::accessibility {

// Once per process: the factory for the widgets below and the application-wide rules (scroll areas whose
// content takes the focus leave the Tab chain; the others show a focus ring). Every kit control calls it;
// calling it again does nothing.
void install();

// What a widget that is one button tells assistive technologies beyond its own accessibleName.
struct ButtonTraits {
    // The press action: what a click does. Empty: the widget has no press action.
    std::function<void()> press;
    // Adds the widget's own states (selected, checked…) to the ones a widget has anyway.
    std::function<void(QAccessible::State&)> state;
    // A value read after the name (a picker's choice, also its description), or empty.
    std::function<QString()> value;
    QAccessible::Role role = QAccessible::Button;
    // The increase and decrease actions (a stepper's + and −): `step(1)` and `step(-1)`. Empty: none.
    std::function<void(int)> step;
};

// Makes `widget` one element with the button role whose press action does `traits.press`. Its name is its
// accessibleName or else the first visible text inside it; its description is its accessibleDescription or
// else the other visible texts inside it. Call it in the widget's constructor, before anything names it.
void makeButton(QWidget* widget, ButtonTraits traits);

// A widget that takes the keyboard focus for keys of its own (a flow that pages with the arrows, a scroll
// area) and holds other elements: read as `role` with its accessibleName, never as an unnamed filler.
void makeGroup(QWidget* widget, QAccessible::Role role = QAccessible::Grouping);

// A button that shows whether it is the chosen one (a segment, a choice row, a current page): read as
// `role` with the checked and selected states while `isSelected` says so; its press clicks it. Call
// notifySelectionChanged when `isSelected` changes.
void makeChoice(QWidget* button, std::function<bool()> isSelected, QAccessible::Role role = QAccessible::RadioButton);
void notifySelectionChanged(QWidget* button);

// What a widget that draws its own items (a grid of pages, a strip) tells assistive technologies of them.
struct ItemTraits {
    std::function<int()> count;
    std::function<QString(int)> name;
    // The item's rectangle in the widget's coordinates (an empty one: scrolled away).
    std::function<QRect(int)> rect;
    // The item that has the keyboard focus while the widget has it, or -1.
    std::function<int()> current;
    std::function<void(int, QAccessible::State&)> state;
    std::function<QString(int)> description;
    // The press action of an item; empty: items have none.
    std::function<void(int)> press;
    std::function<QAccessible::Role(int)> role;
};

// Makes `widget` a list (or `role`) whose children are its drawn items. Call it in the widget's constructor.
void makeItemList(QWidget* widget, ItemTraits traits, QAccessible::Role role = QAccessible::List);
// The keyboard focus moved to item `index` of `widget` (made by makeItemList). From a focus-in handler pass
// `afterWidgetFocus`: the item's event then follows the one Qt sends for the widget itself.
void notifyItemFocus(QWidget* widget, int index, bool afterWidgetFocus = false);
// The states of item `index` changed (`changed` holds the ones that did).
void notifyItemStateChanged(QWidget* widget, int index, QAccessible::State changed);

// Tells assistive technologies that `widget`'s states changed (for example selected after a click).
void notifyStateChanged(QWidget* widget, QAccessible::State changed);

// A message that appears on its own (a success, a failure): `widget` reads as an alert with `message` as its
// name, and the change is announced. An empty message makes it a plain, silent element again.
void announce(QWidget* widget, const QString& message);
// A failure's message: announced as `announce` does, and once it shows, `firstAction` (the message's first
// button, such as Try Again) takes the keyboard focus, so the next Tab goes on from the message; unless the user
// is typing in a field then (a failure that arrives on its own, such as a download's): the field keeps it.
void announceFailure(QWidget* widget, const QString& message, QWidget* firstAction);

// Keeps `widget` out of the accessibility tree (and its children), for a picture of something that is
// not there.
void hideFromTree(QWidget* widget);

// The widgets inside `root` that Tab stops at, in Tab order (hidden ones left out).
QList<QWidget*> tabStops(QWidget* root);

// Gives the keyboard focus to the first control inside `root` once it is on the screen (a page just built).
void focusFirstControl(QWidget* root);

// `replace` puts `fresh` where `old` stands (and disposes of `old`). The fresh widget takes the old one's
// place in the Tab chain, and when the focus was inside `old` it goes to the fresh widget's control at the
// same Tab position (so rebuilding a card keeps the focus on the switch that was toggled).
void handOver(QWidget* old, QWidget* fresh, const std::function<void()>& replace);

// Draws the keyboard-focus ring over `target` while it has the focus (a scroll area, a grid drawing its own
// content). `color` defaults to the accent; `radius` follows the target's corners.
void showFocusRing(QWidget* target, qreal radius = 8, const QColor& color = {});

} // namespace tolvane::kit::accessibility
