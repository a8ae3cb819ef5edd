#pragma once

#include <QList>

class QAbstractButton;
class QDialog;
class QKeyEvent;
class QWidget;

namespace tolvane::kit {

// The keys of a sheet (a dialog over a window), as a Linux desktop expects them:
// - Return and Enter press the focused kit button, otherwise the sheet's primary button when it is shown
//   and enabled; they do nothing else (a field's own Return, such as a list's, comes first, and a field
//   marked with setUsesReturn keeps it).
// - Escape first closes a panel the sheet keeps open over it (a tool window such as a colour picker); with
//   none open it presses the sheet's cancel button when it is shown and enabled, else its close button, else
//   it closes the dialog (reject); Ctrl+W does the same. A sheet's close button is also how a running
//   operation is cancelled, so Escape cancels in every phase the way the sheet's own controls do.
// Buttons take their role once; the sheet shows, hides, enables and disables them as it likes and the
// keys follow what is on screen when pressed.
enum class SheetRole { primary, cancel, close };
void setSheetRole(QAbstractButton* button, SheetRole role);
// The shown (visible in `sheet`'s window) button of a role, enabled ones first; null when none is shown.
QAbstractButton* sheetButton(const QWidget* sheet, SheetRole role);

// A field that uses Return itself (it applies a range, commits a number): Return there is the field's alone.
void setUsesReturn(QWidget* field);

// Gives a dialog those keys (an event filter and a Ctrl+W shortcut owned by the dialog).
void installSheetKeys(QDialog* dialog);
// The same handling for a dialog's own keyPressEvent; true when the key was used.
bool handleSheetKey(QDialog* dialog, QKeyEvent* event);

// The keyboard focus of a sheet:
// - it opens on the first control of its body: the entry (below), else the first shown Tab stop that is no
//   close or cancel button;
// - when the control with the focus is hidden or deleted (a Browse button once its file is chosen), the focus
//   goes to the entry of what the sheet shows now, at once, or once the sheet is active again when another
//   window (the file dialog) was (a sheet that no window system activates again is activated);
// - Tab and Shift+Tab go through the shown controls in the order of the layouts (top to bottom, leading to
//   trailing, a column before the next), round the sheet; a grid or strip is one stop, its arrow keys move
//   inside it. A text editor that takes Tab itself keeps it.
void installSheetFocus(QDialog* dialog);
// Marks the control where the focus lands in the state that shows it (a list whose state starts with an
// "add" button); the first one shown counts.
void setSheetEntry(QWidget* widget);
// Marks a part of a sheet whose controls keep the order Qt's focus chain gives them (set with
// QWidget::setTabOrder) in place of the layout's.
void keepTabChain(QWidget* part);
// The sheet's Tab stops in that order, and where the focus lands now (null when nothing takes it).
QList<QWidget*> sheetTabStops(const QWidget* sheet);
QWidget* sheetEntry(const QWidget* sheet);

} // namespace tolvane::kit
