#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

namespace tolvane::showcase {

// Wrapped text with its lines centred; its height follows its width.
QLabel* centredText(const QString& text, const QFont& font, const QColor& color);
void setTextColor(QLabel* label, const QColor& color);

} // namespace tolvane::showcase
