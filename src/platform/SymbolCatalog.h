#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

namespace tolvane {

// Symbol names ("slider.horizontal.3", "arrow.down.circle.fill") mapped to bundled SVG icons.
// Names ending in ".fill" (or holding ".fill.") take the filled weight. An unknown name draws a visible
// fallback glyph and is logged once.
class SymbolCatalog {
public:
    static bool contains(const QString& symbolName);
    // ":/symbols/regular/<icon>.svg" or ":/symbols/fill/<icon>-fill.svg"; empty for an unknown name.
    static QString resourcePath(const QString& symbolName);
    // The symbol drawn in `tint`, fitted into `size` (device-independent pixels) at `devicePixelRatio`.
    static QPixmap pixmap(const QString& symbolName, QSize size, const QColor& tint, qreal devicePixelRatio = 1.0);
    static QIcon icon(const QString& symbolName, const QColor& tint);
    // Every catalogued name, sorted.
    static QStringList names();
    static bool isFilled(const QString& symbolName);
};

} // namespace tolvane
