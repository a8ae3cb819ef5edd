#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>
#include <optional>

namespace tolvane {

// A named picture, else a tinted symbol. The picture (an asset, else a resource file found by the name's
// stem and extension, or the name with "png") is drawn in its own colours, scaled to fit; the symbol is
// drawn in `tint`, scaled to fit and padded 1 on every edge.
class TolvaneIconImage : public QWidget {
    Q_OBJECT
public:
    TolvaneIconImage(std::optional<QString> name, const QString& fallbackSystemName, const QColor& tint,
                     QWidget* parent = nullptr);

    // The picture for `name` at `size`, or a null pixmap: a missing or empty name is never looked up.
    static QPixmap resolvedImage(const std::optional<QString>& name, QSize size, qreal devicePixelRatio);
    // Paints the picture or the padded, tinted symbol into `rect`.
    static void paint(QPainter& painter, const QRectF& rect, const std::optional<QString>& name,
                      const QString& fallbackSystemName, const QColor& tint);

    void setTint(const QColor& tint);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_name;
    QString m_fallback;
    QColor m_tint;
};

// A square tile of `tileSize` holding an icon image of `iconSize`, centred. It draws no background, border
// or rounding (the corner radius is kept for callers but changes nothing); clicks anywhere in it count.
class TolvaneIconTile : public QWidget {
    Q_OBJECT
public:
    TolvaneIconTile(const QString& systemName, std::optional<QString> assetName, const QColor& fallbackTint,
                    qreal tileSize, qreal cornerRadius, qreal iconSize, QWidget* parent = nullptr);

    QColor tint() const { return m_tint; }
    void setTint(const QColor& tint);
    void setIcon(const QString& systemName, std::optional<QString> assetName);
    qreal tileSize() const { return m_tileSize; }
    qreal iconSize() const { return m_iconSize; }
    qreal cornerRadius() const { return m_cornerRadius; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemName;
    std::optional<QString> m_assetName;
    QColor m_tint;
    qreal m_tileSize;
    qreal m_cornerRadius;
    qreal m_iconSize;
};

// The 44-point tile of cards and rows: a 32-point icon.
class IconTile : public TolvaneIconTile {
    Q_OBJECT
public:
    IconTile(const QString& icon, const QColor& tint, std::optional<QString> assetName = std::nullopt,
             QWidget* parent = nullptr);
};

// The application's logo ("AppLogo", else the "app.fill" symbol in navy) in a `size` square.
class AppLogoMark : public QWidget {
    Q_OBJECT
public:
    explicit AppLogoMark(qreal size, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_size;
};

namespace kit {
// A symbol of `size` points drawn in `color`, in a square one point larger on every edge.
QWidget* symbol(const QString& name, int size, const QColor& color);
} // namespace kit

} // namespace tolvane
