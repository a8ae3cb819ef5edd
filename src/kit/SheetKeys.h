#pragma once

class QAbstractButton;
class QDialog;
class QKeyEvent;
class QWidget;

namespace tolvane::kit {

// The keys of a sheet (a dialog over a window), as a Linux desktop expects them:
// - Return and Enter press the focused kit button, otherwise the sheet's primary button when it is shown
//   and enabled; they do nothing else (a field's own Return, such as a list's, comes first).
// - Escape presses the sheet's cancel button when it is shown and enabled, else its close button, else
//   it closes the dialog (reject); Ctrl+W does the same. A sheet's close button is also how a running
//   operation is cancelled, so Escape cancels in every phase the way the sheet's own controls do.
// Buttons take their role once; the sheet shows, hides, enables and disables them as it likes and the
// keys follow what is on screen when pressed.
enum class SheetRole { primary, cancel, close };
void setSheetRole(QAbstractButton* button, SheetRole role);
// The shown (visible in `sheet`'s window) button of a role, enabled ones first; null when none is shown.
QAbstractButton* sheetButton(const QWidget* sheet, SheetRole role);

// Gives a dialog those keys (an event filter and a Ctrl+W shortcut owned by the dialog).
void installSheetKeys(QDialog* dialog);
// The same handling for a dialog's own keyPressEvent; true when the key was used.
bool handleSheetKey(QDialog* dialog, QKeyEvent* event);

} // namespace tolvane::kit
