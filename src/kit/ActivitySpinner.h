#pragma once

#include <QColor>
#include <QWidget>

class QPainter;
class QTimer;

namespace tolvane {

// A small indeterminate progress spinner; it only turns while it is visible. `side` is its square's
// edge (16 by default).
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    explicit ActivitySpinner(const QColor& color, QWidget* parent = nullptr);
    ActivitySpinner(const QColor& color, int side, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {m_side, m_side}; }
    bool isSpinning() const;
    // Paints the twelve spokes in the square `rect` with the brightest at `step` (0…11).
    static void paintSpokes(QPainter& painter, const QRectF& rect, const QColor& color, int step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    int m_side = 16;
    QTimer* m_timer;
    int m_step = 0;
};

} // namespace tolvane
