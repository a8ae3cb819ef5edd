/*
 * Builds centred, wrapping plain-text labels, colours them through their palette and fixes their
 * size to their text.
 */
#include "onboarding/showcase/CentredText.h"

#include <algorithm>

namespace tolvane::showcase {

QLabel* centredText(const QString& text, const QFont& font, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

void fitWidth(QLabel* label, int maxWidth)
{
    // The 4 extra pixels give one-line text some slack: an advance of 200 yields 204 under a
    // maxWidth of 300, but 180 under one of 180.
    const int natural = QFontMetrics(label->font()).horizontalAdvance(label->text()) + 4;
    const int width = std::min(maxWidth, natural);
    label->setFixedWidth(width);
    label->setFixedHeight(label->text().isEmpty() ? 0 : std::max(0, label->heightForWidth(width)));
}

} // namespace tolvane::showcase
