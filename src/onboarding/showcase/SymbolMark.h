#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace tolvane::showcase {

// A symbol tinted and drawn to fill `rect`.
void paintSymbol(QPainter& painter, const QRectF& rect, const QString& name, const QColor& tint);

// A symbol of `size` points in a square of its own; its symbol, size and tint can change.
class SymbolMark : public QWidget {
    Q_OBJECT
public:
    SymbolMark(const QString& name, qreal size, const QColor& tint, QWidget* parent = nullptr);
    void set(const QString& name, qreal size, const QColor& tint);
    QString name() const { return m_name; }
    QColor tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    qreal m_size;
    QColor m_tint;
};

} // namespace tolvane::showcase
