#pragma once

#include "kit/KitLabel.h"

#include <QColor>
#include <QFont>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace tolvane::reactionsui {

QColor ink();      // #24304A
QColor slate();    // #687083
QColor muted();    // #8C8678
QColor line();     // #E7DCC8
QColor gold();     // #C08B18
QColor idle();     // #FFFDF7
QColor pageBackground(); // #FBF8F1

kit::KitLabel* label(const QString& text, int size, QFont::Weight weight, const QColor& color,
                     kit::KitLabel::Lines lines = kit::KitLabel::Lines::wrap);
// The monospaced digits of the setting rows.
kit::KitLabel* monoLabel(const QString& text, int size, QFont::Weight weight, const QColor& color);
QWidget* symbol(const QString& name, int size, const QColor& color);
// A symbol before a message in gold (the import error line).
QWidget* warningLine(kit::KitLabel** text, int size);
// Fills and strokes the widget's rect as a continuous rounded rectangle.
void paintBox(QWidget* widget, qreal radius, const QColor& fill, const QColor& stroke);
QVBoxLayout* column(int spacing, QWidget* owner = nullptr);
QHBoxLayout* row(int spacing, QWidget* owner = nullptr);
// Children of a whole-widget button pass their clicks to it.
void letClicksThrough(QWidget* container);

} // namespace tolvane::reactionsui
