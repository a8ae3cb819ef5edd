#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

class QTextLayout;

namespace tolvane::kit {

// A text drawn in one font and colour. It either wraps onto as many lines as the width needs (its height
// follows its width), stays on one line at its full width, or stays on one line and is elided where the
// width runs out.
class KitLabel : public QWidget {
    Q_OBJECT
public:
    enum class Lines { wrap, single, elide };

    KitLabel(const QString& text, const QFont& font, const QColor& color, Lines lines = Lines::wrap,
             QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    Lines lines() const { return m_lines; }
    void setElideMode(Qt::TextElideMode mode);
    // Extra space between wrapped lines.
    void setLineSpacing(qreal spacing);
    // The text as drawn (after elision on one line); the whole text when it wraps.
    QString displayedText() const;
    // Number of lines at the current width.
    int lineCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_lines == Lines::wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Lays the text out in lines of `width`, `spacing` apart; returns the line count and the height.
    std::pair<int, qreal> layOut(QTextLayout& layout, qreal width) const;
    std::pair<int, qreal> wrappedExtent(qreal width) const;
    int singleLineHeight() const;
    void refresh();

    QString m_text;
    QColor m_color;
    Lines m_lines;
    Qt::TextElideMode m_elide = Qt::ElideRight;
    qreal m_lineSpacing = 0;
};

// A label in the bundled UI font at `size` points and `weight`.
KitLabel* label(const QString& text, int size, QFont::Weight weight, const QColor& color,
                KitLabel::Lines lines = KitLabel::Lines::wrap);
// A file's name: one line elided in the middle, so its extension stays in view, drawn as it is written.
KitLabel* fileNameLabel(const QString& name, int size, QFont::Weight weight, const QColor& color);

} // namespace tolvane::kit
