/*
 * Draws a single-font, single-colour text and tells layouts how much room it needs. Wrapping text
 * is measured and painted through the same layOut, so the height reported for a width matches what
 * paintEvent draws at that width; the one-line modes use font metrics alone. Changes to text, font
 * or line spacing go through refresh, which asks for a new layout and a repaint, while colour and
 * elide mode only repaint.
 */
#include "kit/KitLabel.h"

#include "platform/Fonts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace tolvane::kit {

namespace {
// Wrapping happens where this many pixels no longer hold the text (a generous maximum width for hints).
constexpr qreal kNaturalWidth = 100000;
} // namespace

KitLabel::KitLabel(const QString& text, const QFont& font, const QColor& color, Lines lines, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color), m_lines(lines)
{
    setFont(font);
    setAccessibleName(text);
    // An elided label may shrink below its hint, a single-line one may not, and a wrapping one
    // takes its height from its width.
    QSizePolicy policy(lines == Lines::elide ? QSizePolicy::Preferred : QSizePolicy::Minimum, QSizePolicy::Fixed);
    if (lines == Lines::wrap) {
        policy = QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
    }
    setSizePolicy(policy);
}

void KitLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The accessible name follows the full text, even where the drawn text is elided, and replaces
    // a name set from outside.
    setAccessibleName(text);
    refresh();
}

void KitLabel::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void KitLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elide = mode;
    update();
}

void KitLabel::setLineSpacing(qreal spacing)
{
    m_lineSpacing = spacing;
    refresh();
}

void KitLabel::refresh()
{
    updateGeometry();
    update();
}

void KitLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        refresh();
    QWidget::changeEvent(event);
}

int KitLabel::singleLineHeight() const { return int(std::ceil(QFontMetricsF(font()).height())); }

// Measuring and painting both rely on this, so a change to the wrapping or spacing here affects
// both at once.
std::pair<int, qreal> KitLabel::layOut(QTextLayout& layout, qreal width) const
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    qreal y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // At least 1 pixel, so a label that has no width yet still gets a valid line width.
        line.setLineWidth(std::max<qreal>(width, 1));
        // The spacing goes between lines only: three lines of 20 with a spacing of 4 are 68 high,
        // not 72.
        if (count > 0)
            y += m_lineSpacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++count;
    }
    layout.endLayout();
    if (count == 0)
        y = QFontMetricsF(font()).height();
    return {std::max(count, 1), y};
}

std::pair<int, qreal> KitLabel::wrappedExtent(qreal width) const
{
    QTextLayout layout(m_text, font());
    return layOut(layout, width);
}

QSize KitLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const int natural = int(std::ceil(metrics.horizontalAdvance(m_text)));
    if (m_lines == Lines::wrap)
        return {natural, int(std::ceil(wrappedExtent(kNaturalWidth).second))};
    return {natural, singleLineHeight()};
}

QSize KitLabel::minimumSizeHint() const
{
    if (m_lines == Lines::single)
        return sizeHint();
    if (m_lines == Lines::elide)
        return {0, singleLineHeight()};
    // A wrapping text may become as narrow as its longest word.
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString& word : m_text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    // Capped at 160 so that one long word can't force the page wide: a 230-pixel word gives 160,
    // and layOut then breaks inside the word.
    return {int(std::ceil(std::min<qreal>(widest, 160))), singleLineHeight()};
}

int KitLabel::heightForWidth(int width) const
{
    if (m_lines != Lines::wrap)
        return singleLineHeight();
    return int(std::ceil(wrappedExtent(width).second));
}

QString KitLabel::displayedText() const
{
    if (m_lines != Lines::elide)
        return m_text;
    return QFontMetricsF(font()).elidedText(m_text, m_elide, width());
}

int KitLabel::lineCount() const { return m_lines == Lines::wrap ? wrappedExtent(width()).first : 1; }

void KitLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_color);
    painter.setFont(font());
    if (m_lines != Lines::wrap) {
        const QFontMetricsF metrics(font());
        // drawText takes the baseline, so the line is centred first: height 30, font height 20 and
        // ascent 15 give 5 + 15 = 20.
        painter.drawText(QPointF(0, (height() - metrics.height()) / 2 + metrics.ascent()), displayedText());
        return;
    }
    QTextLayout layout(m_text, font());
    layOut(layout, width());
    layout.draw(&painter, QPointF(0, 0));
}

// The label has no parent yet; the caller gives it one, usually by adding it to a layout.
KitLabel* label(const QString& text, int size, QFont::Weight weight, const QColor& color, KitLabel::Lines lines)
{
    return new KitLabel(text, fonts::ui(size, weight), color, lines);
}

KitLabel* fileNameLabel(const QString& name, int size, QFont::Weight weight, const QColor& color)
{
    auto* result = new KitLabel(name, fonts::asWritten(fonts::ui(size, weight)), color, KitLabel::Lines::elide);
    result->setElideMode(Qt::ElideMiddle);
    return result;
}

} // namespace tolvane::kit
