/*
 * Builds small pieces for the reactions page, a fixed-width label and a gold warning line, and
 * lets a button made of child widgets receive the clicks that land on them.
 */
#include "reactions/ui/ReactionsUi.h"

#include "kit/Icons.h"
#include "kit/KitColors.h"
#include "kit/KitPaint.h"

#include <QBoxLayout>
#include <QFontDatabase>

using namespace Qt::StringLiterals;

namespace tolvane::reactionsui {

kit::KitLabel* monoLabel(const QString& text, int size, QFont::Weight weight, const QColor& color)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(size);
    font.setWeight(weight);
    return new kit::KitLabel(text, font, color, kit::KitLabel::Lines::single);
}

QWidget* warningLine(kit::KitLabel** text, int size)
{
    auto* holder = new QWidget;
    auto* layout = kit::row(6, holder);
    layout->addWidget(kit::symbol(u"exclamationmark.triangle.fill"_s, size, kit::colors::gold()), 0, Qt::AlignTop);
    *text = kit::label({}, size, QFont::Medium, kit::colors::gold());
    layout->addWidget(*text, 1);
    return holder;
}

// The search goes through all descendants but reaches just those present at the time of the call,
// so call it again after adding a child.
void letClicksThrough(QWidget* container)
{
    for (QWidget* child : container->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace tolvane::reactionsui
