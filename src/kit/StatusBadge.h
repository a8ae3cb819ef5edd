#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

namespace tolvane {

// A capsule of one line of semibold text that keeps its full width, styled by one of two variants:
// `tinted` (11 points in the tint on the tint at 10 %, outlined at 18 %, 10 × 4 around the centred text) and
// `chip` (an optional 10-point symbol and 10-point slate text on the soft surface, 8 × 5 around them).
class StatusBadge : public QWidget {
    Q_OBJECT
public:
    struct Style {
        int fontSize;
        QColor text;
        QColor fill;
        std::optional<QColor> stroke;
        int horizontalPadding;
        int verticalPadding;
        // The text centred in the capsule; otherwise it starts after the padding (and the symbol).
        bool centred;
        bool operator==(const Style&) const = default;
    };
    static Style tinted(const QColor& tint);
    static Style chip();

    StatusBadge(const QString& text, const std::optional<QString>& icon, Style style, QWidget* parent = nullptr);
    // A tinted badge.
    StatusBadge(const QString& text, const QColor& tint, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    const Style& style() const { return m_style; }
    // The text and the style together, one relayout and one repaint.
    void set(const QString& text, Style style);
    // A tinted badge's text colour and its new text and tint.
    QColor tint() const { return m_style.text; }
    void set(const QString& text, const QColor& tint) { set(text, tinted(tint)); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    std::optional<QString> m_icon;
    Style m_style;
};

} // namespace tolvane
