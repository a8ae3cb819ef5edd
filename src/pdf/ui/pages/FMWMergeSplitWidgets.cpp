/*
 * Builds text labels from a pixel size, weight and colour; the title helper adds letter spacing on
 * top of the plain one.
 */
#include "pdf/ui/pages/FMWMergeSplitWidgets.h"

#include "kit/KitColors.h"
#include "kit/KitPaint.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "platform/Fonts.h"

#include <QBoxLayout>

namespace tolvane::fmwSheetWidgets {

kit::KitLabel* textLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color,
                         kit::KitLabel::Lines lines)
{
    return new kit::KitLabel(text, fonts::ui(pixelSize, weight), color, lines);
}

kit::KitLabel* trackedTitle(const QString& text)
{
    auto* title = textLabel(text, 10, QFont::DemiBold, kit::colors::muted(), kit::KitLabel::Lines::single);
    // Spacing is set on a copy of the font, so the label changes only when setFont hands it back.
    QFont font = title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    title->setFont(font);
    return title;
}

} // namespace tolvane::fmwSheetWidgets
