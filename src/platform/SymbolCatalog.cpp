/*
 * Turns symbol names into tinted pixmaps and icons. A name is looked up in a table built once, its
 * weight is read from the name itself, and the SVG found that way is rendered and recoloured;
 * whatever has no usable file gets a drawn question mark instead. pixmap() is the central path:
 * icon() calls it for each size, and on the GUI thread it goes through QPixmapCache before
 * drawing. Drawing may also run on other threads, which is why the record of names already logged
 * has a lock.
 */
#include "platform/SymbolCatalog.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>
#include <QThread>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
struct Row {
    QString symbol;
    QString icon;
};

const QHash<QString, QString>& table()
{
    // Built on first use; C++ makes the initialisation of a local static thread-safe, and the map
    // is const afterwards, so lookups need no lock. If two rows share a symbol, the later one
    // wins, because insert() replaces the value.
    static const QHash<QString, QString> map = [] {
        static const Row rows[] = {
#include "platform/SymbolTable.inc"
        };
        QHash<QString, QString> result;
        for (const Row& row : rows)
            result.insert(row.symbol, row.icon);
        return result;
    }();
    return map;
}

void logUnknownOnce(const QString& name)
{
    // One set for the whole process, guarded because drawSymbol() can run on any thread. Without
    // it a missing symbol would be logged again at each uncached draw.
    static QMutex mutex;
    static QSet<QString> seen;
    QMutexLocker lock(&mutex);
    if (seen.contains(name))
        return;
    seen.insert(name);
    log::warning(u"[Tolvane] SymbolCatalog: no icon for symbol \"%1\""_s.arg(name));
}

// A dashed rounded square with a question mark: visibly "missing", never blank.
void drawFallback(QPainter& painter, const QRectF& rect, const QColor& tint)
{
    // The glyph stays square and centred whatever the rectangle: in 40x20 the side is 20 and the
    // box starts at x 10, y 0.
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    QPen pen(tint, std::max<qreal>(1.0, side / 14.0), Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Moved in by a full pen width on each side, because a stroke is centred on its outline and
    // would otherwise be cut off at the pixmap's edge.
    painter.drawRoundedRect(box.adjusted(pen.widthF(), pen.widthF(), -pen.widthF(), -pen.widthF()), side / 5, side / 5);
    QFont font = painter.font();
    // At side 16 the text is int(8.8) = 8 pixels high; at side 10 it would be 5, so the minimum of
    // 6 applies.
    font.setPixelSize(std::max(6, int(side * 0.55)));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(tint);
    painter.drawText(box, Qt::AlignCenter, u"?"_s);
}
} // namespace

bool SymbolCatalog::isFilled(const QString& symbolName)
{
    // The dots matter: "arrow.down.circle.fill" and "a.fill.b" count as filled, while "a.filled"
    // does not.
    return symbolName.endsWith(u".fill"_s) || symbolName.contains(u".fill."_s);
}

bool SymbolCatalog::contains(const QString& symbolName) { return table().contains(symbolName); }

QString SymbolCatalog::resourcePath(const QString& symbolName)
{
    const auto it = table().constFind(symbolName);
    if (it == table().cend())
        return {};
    // The table holds the icon's name without a weight; the symbol's name picks the folder and the
    // suffix. An icon "x" becomes fill/x-fill.svg or regular/x.svg.
    if (isFilled(symbolName))
        return u":/symbols/fill/%1-fill.svg"_s.arg(*it);
    return u":/symbols/regular/%1.svg"_s.arg(*it);
}

namespace {
bool onGuiThread()
{
    // Without an application object there is no GUI thread to compare with, so the answer is false
    // and pixmap() draws uncached.
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QPixmap drawSymbol(const QString& symbolName, QSize size, const QColor& tint, qreal devicePixelRatio)
{
    // The buffer is in physical pixels while painting stays in logical ones: size 16x16 at ratio 2
    // gives 32x32 pixels, yet the rectangle below is still 16x16.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(QPointF(0, 0), QSizeF(size));
    const QString path = SymbolCatalog::resourcePath(symbolName);
    // A catalogued name whose file is not in the resources takes the same fallback as an unknown
    // name.
    if (path.isEmpty() || !QFile::exists(path)) {
        logUnknownOnce(symbolName);
        drawFallback(painter, rect, tint);
        return pixmap;
    }
    QSvgRenderer renderer(path);
    QSizeF content = renderer.defaultSize();
    if (content.isEmpty())
        content = QSizeF(size);
    // Fits the drawing without distortion, then centres it: 20x10 in a 16x16 rectangle becomes
    // 16x8, placed at y 4.
    content.scale(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.center().x() - content.width() / 2, rect.center().y() - content.height() / 2,
                        content.width(), content.height());
    renderer.render(&painter, target);
    // Tint: keep the drawn alpha, replace the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(rect, tint);
    return pixmap;
}
} // namespace

QPixmap SymbolCatalog::pixmap(const QString& symbolName, QSize size, const QColor& tint, qreal devicePixelRatio)
{
    // Painted symbols are kept in the pixmap cache (on the GUI thread, the only one it serves): a grid
    // draws the same check mark on every cell at every repaint, and reading the SVG is the costly part.
    if (!onGuiThread())
        return drawSymbol(symbolName, size, tint, devicePixelRatio);
    // Whatever changes the painted pixels has to be part of the key: name, width, height, tint
    // with its alpha, and pixel ratio. A new drawing parameter left out here would return a pixmap
    // painted for another value.
    const QString key = u"tolvane-symbol:%1:%2x%3:%4:%5"_s.arg(symbolName)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(quint64(tint.rgba64()), 0, 16)
                            .arg(devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = drawSymbol(symbolName, size, tint, devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QIcon SymbolCatalog::icon(const QString& symbolName, const QColor& tint)
{
    QIcon icon;
    // Each size is rendered from the SVG on its own, so QIcon has a close match to pick from
    // instead of scaling one bitmap far.
    for (int side : {16, 20, 24, 32, 48, 64})
        icon.addPixmap(pixmap(symbolName, QSize(side, side), tint, 1.0));
    return icon;
}

QStringList SymbolCatalog::names()
{
    QStringList list = table().keys();
    list.sort();
    return list;
}

} // namespace tolvane
