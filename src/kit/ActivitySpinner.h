#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

class QPainter;
class QVariantAnimation;

namespace tolvane {

// A small indeterminate progress spinner in one of two variants: `spokes` (twelve spokes, the brightest
// moving on every 80 ms) and `ring` (a faint ring with a 100° arc turning once in 0.9 s, 2 wide). It only
// turns while it is visible. `side` is its square's edge (16 by default).
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    enum class Style { spokes, ring };

    explicit ActivitySpinner(const QColor& color, QWidget* parent = nullptr);
    ActivitySpinner(const QColor& color, int side, QWidget* parent = nullptr);
    ActivitySpinner(Style style, const QColor& color, int side, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {m_side, m_side}; }
    Style style() const { return m_style; }
    bool isSpinning() const;
    // Paints the twelve spokes in the square `rect` with the brightest at `step` (0…11).
    static void paintSpokes(QPainter& painter, const QRectF& rect, const QColor& color, int step);
    // Renderings stop every spinner at this phase (0 to 1); std::nullopt lets them turn.
    static void setFixedPhaseForShots(std::optional<qreal> phase);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qreal phase() const;

    Style m_style;
    QColor m_color;
    int m_side = 16;
    QVariantAnimation* m_animation;
    int m_step = 0;
};

} // namespace tolvane
