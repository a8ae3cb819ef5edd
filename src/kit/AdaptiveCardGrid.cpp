/*
 * Lays cards out in equal columns whose number follows the width, and tells Qt's layouts how much
 * height that takes. One pass, arrange, does the row arithmetic both for measuring (heightForWidth
 * and the two size hints) and for placing (resizeEvent), so the reported height and the placed
 * rows follow the same rules.
 */
#include "kit/AdaptiveCardGrid.h"

#include <algorithm>

namespace tolvane {

AdaptiveCardGrid::AdaptiveCardGrid(Metrics metrics, QWidget* parent) : QWidget(parent), m_metrics(metrics)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AdaptiveCardGrid::addCard(QWidget* card)
{
    card->setParent(this);
    m_cards << card;
    card->show();
    updateGeometry();
}

int AdaptiveCardGrid::columnCount(const Metrics& metrics, int width)
{
    // The width gets one extra gap because n columns have n − 1 gaps: with the default metrics 782
    // gives 798 / 266 = 3 columns, 781 gives 2.
    return std::max(1, (width + metrics.gap) / (metrics.minColumn + metrics.gap));
}

int AdaptiveCardGrid::columnWidth(const Metrics& metrics, int width)
{
    const int n = columnCount(metrics, width);
    return std::min(metrics.maxColumn, std::max(1, (width - metrics.gap * (n - 1)) / n));
}

int AdaptiveCardGrid::arrange(int width, bool apply) const
{
    const int gap = m_metrics.gap;
    const int n = columnCount(m_metrics, width);
    const int column = columnWidth(m_metrics, width);
    const int used = n * column + (n - 1) * gap;
    // Space is left over once the columns reach maxColumn: at 500 the defaults give one column of
    // 340, so it starts at 80.
    const int left = std::max(0, (width - used) / 2);
    int top = 0;
    for (int first = 0; first < m_cards.size(); first += n) {
        const int count = std::min<int>(n, int(m_cards.size()) - first);
        int rowHeight = m_metrics.minRowHeight;
        for (int i = first; i < first + count; ++i)
            rowHeight = std::max(rowHeight, m_cards[i]->heightForWidth(column));
        // A short row is shifted by half the width its absent cards would take.
        const int rowLeft = m_metrics.centreShortRow ? left + (used - (count * column + (count - 1) * gap)) / 2 : left;
        if (apply) {
            for (int i = first; i < first + count; ++i) {
                const int height = m_metrics.cardsFillRow ? rowHeight : std::max(0, m_cards[i]->heightForWidth(column));
                m_cards[i]->setGeometry(rowLeft + (i - first) * (column + gap), top + (rowHeight - height) / 2, column,
                                        height);
            }
        }
        top += rowHeight + gap;
    }
    // Each row adds a gap after itself, so the last one comes off; an empty grid must not return
    // −gap.
    return m_cards.isEmpty() ? 0 : top - gap;
}

int AdaptiveCardGrid::heightForWidth(int width) const { return arrange(width, false); }

QSize AdaptiveCardGrid::sizeHint() const
{
    const int width = 3 * m_metrics.maxColumn + 2 * m_metrics.gap;
    return {width, heightForWidth(width)};
}

// The scroll area sizes a page from minimum heights: the grid asks for what its cards need at its current
// width, and tells the layout again whenever a new width changes that.
QSize AdaptiveCardGrid::minimumSizeHint() const
{
    return {m_metrics.minColumn, heightForWidth(width() > 0 ? width() : sizeHint().width())};
}

void AdaptiveCardGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layout may have sized the grid from an earlier answer (cards grow once polished): ask again.
    if (arrange(width(), true) != height())
        updateGeometry();
}

} // namespace tolvane
