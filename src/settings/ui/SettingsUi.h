#pragma once

#include "platform/Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QLabel>

namespace tolvane::settingsui {

// The monospaced design at a pixel size (version numbers, the volume percentage).
inline QFont monoFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Wrapping text the user can select and copy (links, licence texts, release notes).
inline QLabel* selectableText(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setFont(fonts::ui(pixelSize, weight));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
    return label;
}

} // namespace tolvane::settingsui
