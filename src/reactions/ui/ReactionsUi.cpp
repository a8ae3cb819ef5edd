#include "reactions/ui/ReactionsUi.h"

#include "kit/Icons.h"
#include "kit/KitPaint.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace tolvane::reactionsui {

QColor ink() { return colorFromHex(u"24304A"); }
QColor slate() { return colorFromHex(u"687083"); }
QColor muted() { return colorFromHex(u"8C8678"); }
QColor line() { return colorFromHex(u"E7DCC8"); }
QColor gold() { return colorFromHex(u"C08B18"); }
QColor idle() { return colorFromHex(u"FFFDF7"); }
QColor pageBackground() { return colorFromHex(u"FBF8F1"); }

kit::KitLabel* label(const QString& text, int size, QFont::Weight weight, const QColor& color, kit::KitLabel::Lines lines)
{
    return new kit::KitLabel(text, fonts::ui(size, weight), color, lines);
}

kit::KitLabel* monoLabel(const QString& text, int size, QFont::Weight weight, const QColor& color)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(size);
    font.setWeight(weight);
    return new kit::KitLabel(text, font, color, kit::KitLabel::Lines::single);
}

QWidget* symbol(const QString& name, int size, const QColor& color)
{
    auto* image = new TolvaneIconImage(std::nullopt, name, color);
    image->setFixedSize(size + 2, size + 2);
    return image;
}

QWidget* warningLine(kit::KitLabel** text, int size)
{
    auto* holder = new QWidget;
    auto* layout = row(6, holder);
    layout->addWidget(symbol(u"exclamationmark.triangle.fill"_s, size, gold()), 0, Qt::AlignTop);
    *text = label({}, size, QFont::Medium, gold());
    layout->addWidget(*text, 1);
    return holder;
}

void paintBox(QWidget* widget, qreal radius, const QColor& fill, const QColor& stroke)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::paintFramedShape(painter, kit::continuousRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius),
                          fill, stroke);
}

QVBoxLayout* column(int spacing, QWidget* owner)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* row(int spacing, QWidget* owner)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

void letClicksThrough(QWidget* container)
{
    for (QWidget* child : container->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace tolvane::reactionsui
