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
    QFont font = title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    title->setFont(font);
    return title;
}

QWidget* footer(FMWEditorStatusChip* chip, FMWEditorPrimaryButton* button)
{
    auto* footer = new QWidget;
    auto* row = kit::row(10, footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(chip);
    row->addWidget(button);
    return footer;
}

} // namespace tolvane::fmwSheetWidgets
