#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

namespace tolvane::showcase {

// Wrapped text with its lines centred; its height follows its width.
QLabel* centredText(const QString& text, const QFont& font, const QColor& color);
void setTextColor(QLabel* label, const QColor& color);
// Fixes the label's width to its one-line width, at most `maxWidth`, and its height to what its lines need there.
void fitWidth(QLabel* label, int maxWidth);

} // namespace tolvane::showcase
