#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace tolvane::assets {

// Resolves an image name in this order: the named asset (":/assets/<name>.svg" or ".png"), then a resource
// file (the name split at its last "." into stem and extension, or the name with "png"), under ":/resources/".
// An empty name is never looked up. Returns a null pixmap when nothing is found.
QPixmap image(const QString& name, QSize size, qreal devicePixelRatio = 1.0);
bool exists(const QString& name);

// The named image, else the tinted symbol (which itself draws a visible fallback when unknown).
QPixmap imageOrSymbol(const QString& name, const QString& symbolName, QSize size, const QColor& tint,
                      qreal devicePixelRatio = 1.0);

// Tests remove the catalogue to see every fallback.
void setCatalogueDisabled(bool disabled);

} // namespace tolvane::assets
