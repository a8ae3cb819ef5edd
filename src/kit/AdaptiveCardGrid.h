#pragma once

#include <QList>
#include <QWidget>

namespace tolvane {

// A grid of cards in as many columns as fit the width: n = max(1, ⌊(W + gap) / (minColumn + gap)⌋) columns of
// min(maxColumn, (W − gap(n − 1)) / n), centred, rows `gap` apart. A row is as tall as its tallest card (and at
// least `minRowHeight`); cards either fill their row's height or keep their own, centred in the cell. The
// grid asks the layout for the height its cards need at its width, so a scrolling page never squeezes it.
class AdaptiveCardGrid : public QWidget {
    Q_OBJECT
public:
    struct Metrics {
        int gap = 16;
        int minColumn = 250;
        int maxColumn = 340;
        int minRowHeight = 0;
        bool cardsFillRow = false; // else each card keeps its own height, centred in its cell
        bool centreShortRow = false; // a last row with fewer cards is centred like the others
    };
    explicit AdaptiveCardGrid(Metrics metrics, QWidget* parent = nullptr);

    void addCard(QWidget* card);
    const QList<QWidget*>& cards() const { return m_cards; }

    static int columnCount(const Metrics& metrics, int width);
    static int columnWidth(const Metrics& metrics, int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Places the cards for `width` (when `apply`) and returns the height they take.
    int arrange(int width, bool apply) const;

    Metrics m_metrics;
    QList<QWidget*> m_cards;
};

} // namespace tolvane
