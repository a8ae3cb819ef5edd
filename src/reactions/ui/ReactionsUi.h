#pragma once

#include "kit/KitLabel.h"

#include <QFont>
#include <QWidget>

namespace tolvane::reactionsui {

// The monospaced digits of the setting rows.
kit::KitLabel* monoLabel(const QString& text, int size, QFont::Weight weight, const QColor& color);
// A symbol before a message in gold (the import error line).
QWidget* warningLine(kit::KitLabel** text, int size);
// Children of a whole-widget button pass their clicks to it.
void letClicksThrough(QWidget* container);

} // namespace tolvane::reactionsui
