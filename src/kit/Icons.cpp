/*
 * Draws named pictures, with a tinted symbol standing in when the name is missing or gives no
 * picture. Each widget here paints through the static TolvaneIconImage::paint, which asks for a
 * pixmap in the size of the target rectangle and the painter's pixel ratio. The tile and the logo
 * only work out a centred box and pass their names and colour on, so a change to paint shows in
 * all of them.
 */
#include "kit/Icons.h"

#include "kit/KitPaint.h"
#include "platform/Assets.h"
#include "platform/Palette.h"
#include "platform/SymbolCatalog.h"

#include <QPainter>
#include <cmath>

namespace tolvane {

namespace {
QSize pixelBox(const QRectF& rect)
{
    // Rounds up and never goes below 1, so a width of 30.4 asks for 31 pixels and an empty
    // rectangle still asks for a valid 1 by 1 picture.
    return QSize(std::max(1, int(std::ceil(rect.width()))), std::max(1, int(std::ceil(rect.height()))));
}
} // namespace

TolvaneIconImage::TolvaneIconImage(std::optional<QString> name, const QString& fallbackSystemName, const QColor& tint,
                                   QWidget* parent)
    : QWidget(parent), m_name(std::move(name)), m_fallback(fallbackSystemName), m_tint(tint)
{}

QPixmap TolvaneIconImage::resolvedImage(const std::optional<QString>& name, QSize size, qreal devicePixelRatio)
{
    if (!name || name->isEmpty())
        return {};
    return assets::image(*name, size, devicePixelRatio);
}

void TolvaneIconImage::paint(QPainter& painter, const QRectF& rect, const std::optional<QString>& name,
                             const QString& fallbackSystemName, const QColor& tint)
{
    const qreal dpr = kit::pixelRatio(painter);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPixmap image = resolvedImage(name, pixelBox(rect), dpr);
    if (!image.isNull()) {
        painter.drawPixmap(rect.topLeft(), image);
    } else {
        // Only the symbol is padded; a picture fills the whole rectangle. A 32 by 32 rectangle
        // leaves 30 by 30 for the symbol.
        const QRectF inner = rect.adjusted(1, 1, -1, -1);
        const QPixmap symbol = SymbolCatalog::pixmap(fallbackSystemName, pixelBox(inner), tint, dpr);
        painter.drawPixmap(inner.topLeft(), symbol);
    }
    painter.restore();
}

void TolvaneIconImage::setTint(const QColor& tint)
{
    m_tint = tint;
    update();
}

void TolvaneIconImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_name, m_fallback, m_tint);
}

TolvaneIconTile::TolvaneIconTile(const QString& systemName, std::optional<QString> assetName,
                                 const QColor& fallbackTint, qreal tileSize, qreal cornerRadius, qreal iconSize,
                                 QWidget* parent)
    : QWidget(parent), m_systemName(systemName), m_assetName(std::move(assetName)), m_tint(fallbackTint),
      m_tileSize(tileSize), m_cornerRadius(cornerRadius), m_iconSize(iconSize)
{
    const int side = int(std::ceil(tileSize));
    setFixedSize(side, side);
}

void TolvaneIconTile::setTint(const QColor& tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

void TolvaneIconTile::setIcon(const QString& systemName, std::optional<QString> assetName)
{
    m_systemName = systemName;
    m_assetName = std::move(assetName);
    update();
}

QSize TolvaneIconTile::sizeHint() const
{
    const int side = int(std::ceil(m_tileSize));
    return {side, side};
}

void TolvaneIconTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Half of what the icon leaves free: a 44 tile with a 32 icon starts it at 6 from the left and
    // the top.
    const qreal offset = (m_tileSize - m_iconSize) / 2;
    TolvaneIconImage::paint(painter, QRectF(offset, offset, m_iconSize, m_iconSize), m_assetName, m_systemName, m_tint);
}

IconTile::IconTile(const QString& icon, const QColor& tint, std::optional<QString> assetName, QWidget* parent)
    : TolvaneIconTile(icon, std::move(assetName), tint, 44, 12, 32, parent)
{}

AppLogoMark::AppLogoMark(qreal size, QWidget* parent) : QWidget(parent), m_size(size)
{
    // The constructor reaches this class's own sizeHint, which reads m_size; the initialiser list
    // has set it by now.
    setFixedSize(sizeHint());
    setAccessibleName(tr("Tolvane"));
}

QSize AppLogoMark::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void AppLogoMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The widget's side is rounded up, so a size of 20.5 in a 21 widget is drawn 0.25 in from each
    // edge.
    const QRectF box((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    TolvaneIconImage::paint(painter, box, QStringLiteral("AppLogo"), QStringLiteral("app.fill"),
                            palette::textPrimary());
}

QWidget* kit::symbol(const QString& name, int size, const QColor& color)
{
    // Made without a parent: the caller has to put it in a layout or give it one.
    auto* image = new TolvaneIconImage(std::nullopt, name, color);
    // The 2 extra points are the padding that paint takes off again: size 20 makes a 22 square
    // with the symbol drawn at 20.
    image->setFixedSize(size + 2, size + 2);
    return image;
}

} // namespace tolvane
