/*
 * Turns an image name into a pixmap: locate() finds the resource path, render() draws that file
 * centred on a transparent square or rectangle of the asked size, and image() joins the two with a
 * cache. A null pixmap means failure at either step, and imageOrSymbol() relies on that to fall
 * back to a symbol. The path is looked up before the cache, so disabling the catalogue also hides
 * images that are already cached.
 */
#include "platform/Assets.h"

#include "platform/SymbolCatalog.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QThread>

using namespace Qt::StringLiterals;

namespace tolvane::assets {
namespace {
bool g_disabled = false;

QString locate(const QString& name)
{
    if (name.isEmpty() || g_disabled)
        return {};
    // The SVG is tried first, so it wins when both formats exist.
    for (const QString& candidate : {u":/assets/%1.svg"_s.arg(name), u":/assets/%1.png"_s.arg(name)}) {
        if (QFile::exists(candidate))
            return candidate;
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    // "photo.jpg" is looked up as it is and "logo" as "logo.png"; a dot in first place does not
    // count as an extension.
    const QString file = dot > 0 ? name : name + u".png"_s;
    const QString candidate = u":/resources/"_s + file;
    if (QFile::exists(candidate))
        return candidate;
    return {};
}

QPixmap render(const QString& path, QSize size, qreal dpr)
{
    // The size is in logical units: 24x24 at a ratio of 2 allocates 48x48 pixels. The ratio is set
    // before the painter opens, so the drawing below still works in 24x24.
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF rect(QPointF(0, 0), QSizeF(size));
    if (path.endsWith(u".svg"_s, Qt::CaseInsensitive)) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return {};
        QSizeF content = renderer.defaultSize();
        // A 100x50 drawing in a 24x24 box becomes 24x12 and starts at y = 6.
        content.scale(rect.size(), Qt::KeepAspectRatio);
        renderer.render(&painter,
                        QRectF(rect.center().x() - content.width() / 2, rect.center().y() - content.height() / 2,
                               content.width(), content.height()));
        return pixmap;
    }
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    QSizeF content = image.size();
    // This enlarges too: a 16x16 image fills a 24x24 box.
    content.scale(rect.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(rect.center().x() - content.width() / 2, rect.center().y() - content.height() / 2,
                             content.width(), content.height()),
                      image);
    return pixmap;
}
} // namespace

bool exists(const QString& name) { return !locate(name).isEmpty(); }

QPixmap image(const QString& name, QSize size, qreal devicePixelRatio)
{
    const QString path = locate(name);
    if (path.isEmpty())
        return {};
    // Kept in the pixmap cache on the GUI thread (the only one it serves), as the symbols are: icons are
    // painted again at every repaint of their widget.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return render(path, size, devicePixelRatio);
    // The key holds the path, so names that resolve to one file share an entry, and the ratio,
    // because the same logical size needs different pixels on another screen.
    const QString key =
        u"tolvane-asset:%1:%2x%3:%4"_s.arg(path).arg(size.width()).arg(size.height()).arg(devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = render(path, size, devicePixelRatio);
    // Failures are not cached, so the next call tries the file again.
    if (!pixmap.isNull())
        QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QPixmap imageOrSymbol(const QString& name, const QString& symbolName, QSize size, const QColor& tint,
                      qreal devicePixelRatio)
{
    QPixmap found = image(name, size, devicePixelRatio);
    if (!found.isNull())
        return found;
    return SymbolCatalog::pixmap(symbolName, size, tint, devicePixelRatio);
}

void setCatalogueDisabled(bool disabled) { g_disabled = disabled; }

} // namespace tolvane::assets
