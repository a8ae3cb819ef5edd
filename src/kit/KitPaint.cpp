/*
 * Holds the painting and layout helpers that widgets share: outlines, soft shadows, framed boxes,
 * focus rings and margin-free layouts. A shadow starts in paintShadow, which looks in a per-thread
 * cache and on a miss renders an image at the painter's pixel ratio. Plain rectangles take a short
 * route through two one-dimensional profiles, other shapes are rasterised and blurred in full, and
 * both routes end in tintedShadow. The stroke and frame helpers restore the painter's state, but
 * leave antialiasing to the caller, except paintBox, which opens its own painter.
 */
#include "kit/KitPaint.h"

#include <QBoxLayout>
#include <QCache>
#include <QDataStream>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace tolvane::kit {

// Device pixels per logical unit at the current transform, never below 1. The lengths of the
// transformed unit vectors are used, so a rotation doesn't change the result: ratio 2 with a scale
// of 1.5 gives 3, at any angle.
qreal pixelRatio(const QPainter& painter)
{
    // A widget painted through redirection reports itself as the device; the engine knows the real target.
    const QPaintDevice* target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : painter.device();
    const qreal dpr = target ? target->devicePixelRatioF() : 1.0;
    const QTransform& t = painter.worldTransform();
    const qreal scale = std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
    return std::max(1.0, dpr * (scale > 0 ? scale : 1.0));
}

// Multiplies the colour's own alpha rather than replacing it: half of an alpha of 0.5 is 0.25.
QColor withOpacity(const QColor& color, qreal opacity)
{
    QColor c = color;
    c.setAlphaF(float(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return c;
}

QPainterPath capsule(const QRectF& rect)
{
    QPainterPath path;
    // Half the shorter side makes the ends full semicircles: 100 × 40 gets a radius of 20, and a
    // square becomes a circle.
    const qreal r = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath continuousRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    const qreal shortSide = std::min(rect.width(), rect.height());
    radius = std::clamp(radius, 0.0, shortSide / 2);
    // The smooth corner reaches 1.528665 × radius into each edge; without room for it, round plainly.
    constexpr qreal reach = 1.52866483;
    if (radius <= 0) {
        // addRect gives the five-element path that axisAlignedRect looks for, so the shadow of a
        // square-cornered box takes the quick route.
        path.addRect(rect);
        return path;
    }
    // In a 100 × 40 box a radius of 12 reaches about 18.3, within the 20 available, and is drawn
    // smooth; a radius of 14 would reach 21.4 and gets plain round corners.
    if (radius * reach > shortSide / 2) {
        path.addRoundedRect(rect, radius, radius);
        return path;
    }
    // The path runs clockwise from the top edge. Each corner is three curves using the same
    // factors, mirrored, so a changed factor has to change in all four corners or the shape loses
    // its symmetry.
    const qreal x = rect.left(), y = rect.top(), w = rect.width(), h = rect.height(), r = radius;
    path.moveTo(x + reach * r, y);
    // top-right
    path.lineTo(x + w - reach * r, y);
    path.cubicTo(x + w - 1.08849323 * r, y, x + w - 0.86840689 * r, y, x + w - 0.63149399 * r, y + 0.07491100 * r);
    path.cubicTo(x + w - 0.37282392 * r, y + 0.16905899 * r, x + w - 0.16905899 * r, y + 0.37282392 * r,
                 x + w - 0.07491100 * r, y + 0.63149399 * r);
    path.cubicTo(x + w, y + 0.86840689 * r, x + w, y + 1.08849323 * r, x + w, y + reach * r);
    // bottom-right
    path.lineTo(x + w, y + h - reach * r);
    path.cubicTo(x + w, y + h - 1.08849323 * r, x + w, y + h - 0.86840689 * r, x + w - 0.07491100 * r,
                 y + h - 0.63149399 * r);
    path.cubicTo(x + w - 0.16905899 * r, y + h - 0.37282392 * r, x + w - 0.37282392 * r, y + h - 0.16905899 * r,
                 x + w - 0.63149399 * r, y + h - 0.07491100 * r);
    path.cubicTo(x + w - 0.86840689 * r, y + h, x + w - 1.08849323 * r, y + h, x + w - reach * r, y + h);
    // bottom-left
    path.lineTo(x + reach * r, y + h);
    path.cubicTo(x + 1.08849323 * r, y + h, x + 0.86840689 * r, y + h, x + 0.63149399 * r, y + h - 0.07491100 * r);
    path.cubicTo(x + 0.37282392 * r, y + h - 0.16905899 * r, x + 0.16905899 * r, y + h - 0.37282392 * r,
                 x + 0.07491100 * r, y + h - 0.63149399 * r);
    path.cubicTo(x, y + h - 0.86840689 * r, x, y + h - 1.08849323 * r, x, y + h - reach * r);
    // top-left
    path.lineTo(x, y + reach * r);
    path.cubicTo(x, y + 1.08849323 * r, x, y + 0.86840689 * r, x + 0.07491100 * r, y + 0.63149399 * r);
    path.cubicTo(x + 0.16905899 * r, y + 0.37282392 * r, x + 0.37282392 * r, y + 0.16905899 * r, x + 0.63149399 * r,
                 y + 0.07491100 * r);
    path.cubicTo(x + 0.86840689 * r, y, x + 1.08849323 * r, y, x + reach * r, y);
    path.closeSubpath();
    return path;
}

namespace {

// One box-blur pass over a single-channel image, along rows (`horizontal`) or columns.
void boxBlur(std::vector<float>& src, std::vector<float>& dst, int width, int height, int boxRadius, bool horizontal)
{
    // `src` and `dst` must be different buffers: the running sum still reads source pixels at
    // positions already written.
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const float scale = 1.0f / float(2 * boxRadius + 1);
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> float& {
            return horizontal ? src[size_t(line) * size_t(width) + size_t(i)]
                              : src[size_t(i) * size_t(width) + size_t(line)];
        };
        auto out = [&](int i) -> float& {
            return horizontal ? dst[size_t(line) * size_t(width) + size_t(i)]
                              : dst[size_t(i) * size_t(width) + size_t(line)];
        };
        float sum = 0;
        // Pixels outside the image count as 0, so coverage fades out at the borders.
        for (int i = -boxRadius; i <= boxRadius; ++i)
            sum += (i >= 0 && i < length) ? at(i) : 0.0f;
        for (int i = 0; i < length; ++i) {
            out(i) = sum * scale;
            const int add = i + boxRadius + 1;
            const int remove = i - boxRadius;
            // Sliding the window adds one pixel and drops one, so the cost doesn't grow with the
            // radius. With radius 1, the row 0, 3, 0 becomes 1, 1, 1.
            sum += (add < length ? at(add) : 0.0f) - (remove >= 0 ? at(remove) : 0.0f);
        }
    }
}

// The box radius of each of the three passes that approximate a Gaussian of `sigma` device pixels.
int blurBoxRadius(qreal sigma) { return std::max(0, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2))); }

// The rectangle a path is, when it is one axis-aligned rectangle (as QPainterPath::addRect makes it).
std::optional<QRectF> axisAlignedRect(const QPainterPath& path)
{
    // A move and four lines, the last one returning to the start.
    if (path.elementCount() != 5)
        return std::nullopt;
    const QRectF bounds = path.boundingRect();
    for (int i = 0; i < 5; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.type != (i == 0 ? QPainterPath::MoveToElement : QPainterPath::LineToElement))
            return std::nullopt;
        // The comparison is exact. A path that misses it, by rounding for example, is still drawn
        // correctly through the full mask, only more slowly.
        if ((e.x != bounds.left() && e.x != bounds.right()) || (e.y != bounds.top() && e.y != bounds.bottom()))
            return std::nullopt;
        if (i > 0) {
            const QPainterPath::Element before = path.elementAt(i - 1);
            // Exactly one coordinate must change from point to point; both changing is a diagonal,
            // neither is a repeated point.
            if ((e.x != before.x) == (e.y != before.y))
                return std::nullopt; // not one side of the rectangle
        }
    }
    return bounds;
}

// The blurred coverage of [from, to) along one axis of `length` pixels: a rectangle's blurred mask is the
// product of its two sides' profiles, so its shadow needs no blur over the whole area.
std::vector<float> blurredProfile(qreal from, qreal to, int length, int box)
{
    // Each pixel starts with the share of it that is covered: from 2.25 to 5, pixel 2 gets 0.75
    // and pixels 3 and 4 get 1.
    std::vector<float> a(static_cast<size_t>(length)), b(a.size());
    for (int i = 0; i < length; ++i)
        a[size_t(i)] = float(std::clamp(std::min<qreal>(i + 1, to) - std::max<qreal>(i, from), 0.0, 1.0));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(a, b, length, 1, box, true);
        std::swap(a, b);
    }
    return a;
}

// A shadow of `color` whose alpha at each pixel is coverage(x, y) (clamped to 0 … 1) times the colour's own.
template <typename Coverage>
QImage tintedShadow(int width, int height, const QColor& color, qreal dpr, const Coverage& coverage)
{
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    const QRgb rgb = color.rgb();
    const float alpha = float(color.alphaF());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float covered = std::clamp(float(coverage(x, y)), 0.0f, 1.0f) * alpha;
            // The colour is premultiplied because the image format requires it. A coverage of 0.5
            // with a colour alpha of 0.4 gives an alpha of 51.
            line[x] = qPremultiply(qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), int(std::lround(covered * 255.0f))));
        }
    }
    // With the ratio set, drawImage uses logical units: 200 pixels at ratio 2 cover 100.
    shadow.setDevicePixelRatio(dpr);
    return shadow;
}

QImage blurredRectShadow(const QRectF& local, int width, int height, const QColor& color, qreal sigma, qreal dpr)
{
    // Sigma is scaled to device pixels first. Three boxes of radius r have a variance of r² + r,
    // which blurBoxRadius solves for sigma²: sigma 4 at ratio 2 is 8, which gives 7.5 and a bit,
    // rounded to 8.
    const int box = blurBoxRadius(sigma * dpr);
    const std::vector<float> across = blurredProfile(local.left() * dpr, local.right() * dpr, width, box);
    const std::vector<float> down = blurredProfile(local.top() * dpr, local.bottom() * dpr, height, box);
    return tintedShadow(width, height, color, dpr, [&](int x, int y) { return across[size_t(x)] * down[size_t(y)]; });
}

// The blurred shadow of `local` (a shape placed `extent` in from the top left), at the device pixel ratio.
QImage blurredShadow(const QPainterPath& local, const QSizeF& size, const QColor& color, qreal sigma, qreal dpr)
{
    const int width = int(std::ceil(size.width() * dpr));
    const int height = int(std::ceil(size.height() * dpr));
    if (const auto rect = axisAlignedRect(local))
        return blurredRectShadow(*rect, width, height, color, sigma, dpr);
    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The inner scope ends the painter before the mask's pixels are read.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.fillPath(local, Qt::black);
    }
    std::vector<float> a(size_t(width) * size_t(height)), b(a.size());
    for (int y = 0; y < height; ++y) {
        // Read row by row, since QImage may pad its rows while the vector is tightly packed.
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < width; ++x)
            a[size_t(y) * size_t(width) + size_t(x)] = float(line[x]);
    }
    // Three box passes approximate a Gaussian of standard deviation sigma.
    const int box = blurBoxRadius(sigma * dpr);
    for (int pass = 0; pass < 3; ++pass) {
        // Rows go from `a` to `b` and columns back again, so the result of every pass ends in `a`.
        boxBlur(a, b, width, height, box, true);
        boxBlur(b, a, width, height, box, false);
    }
    // The mask holds 0 to 255, unlike the rectangle profiles, and is brought down to 0 to 1 here.
    return tintedShadow(width, height, color, dpr,
                        [&](int x, int y) { return a[size_t(y) * size_t(width) + size_t(x)] / 255.0f; });
}
} // namespace

void paintShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, qreal radius, QPointF offset)
{
    if (color.alpha() == 0 || shape.isEmpty())
        return;
    const qreal dpr = pixelRatio(painter);
    // The blur radius is twice the sigma. The small minimum lets a radius of 0 through as an
    // unblurred shadow, with a box radius of 0.
    const qreal sigma = std::max(radius / 2, 0.01);
    // Room for the blur to fade out on each side: a radius of 12 gives sigma 6 and a margin of 19.
    const qreal extent = std::ceil(sigma * 3) + 1;
    const QRectF bounds = shape.boundingRect().adjusted(-extent, -extent, extent, extent);
    if (int(std::ceil(bounds.width() * dpr)) <= 0 || int(std::ceil(bounds.height() * dpr)) <= 0)
        return;
    // The blur is the costly part and a card repaints often (a spinner, a thumbnail arriving): the shadows of
    // the shapes painted lately are kept, by shape, size, colour, radius and pixel ratio.
    const QPainterPath local = shape.translated(-bounds.topLeft());
    // Position and offset stay out of the key, so equal shapes in different places can share one
    // image. Anything new that changes the pixels must be added to it.
    QByteArray key;
    {
        QDataStream out(&key, QIODevice::WriteOnly);
        out << local << bounds.size() << color.rgba() << radius << dpr;
    }
    // One cache per thread, so no lock is needed.
    thread_local QCache<QByteArray, QImage> cache(24 * 1024); // in KB
    if (const QImage* kept = cache.object(key)) {
        // The cache owns this image and may drop it on a later insert, so it is drawn at once and
        // not held on to.
        painter.drawImage(bounds.topLeft() + offset, *kept);
        return;
    }
    QImage made = blurredShadow(local, bounds.size(), color, sigma, dpr);
    // Drawing and measuring come before the insert, which moves the image's contents away.
    painter.drawImage(bounds.topLeft() + offset, made);
    const qsizetype kilobytes = std::max<qsizetype>(1, made.sizeInBytes() / 1024);
    // QCache would delete an entry that costs more than its whole budget. An image of 400 × 300
    // pixels costs 468 KB, so about 52 of them fit.
    if (kilobytes <= cache.maxCost())
        cache.insert(key, new QImage(std::move(made)), kilobytes);
}

void strokeShape(QPainter& painter, const QPainterPath& shape, const QColor& color, qreal width)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, width));
    painter.drawPath(shape);
    painter.restore();
}

void paintFramedShape(QPainter& painter, const QPainterPath& shape, const QColor& fill, const QColor& stroke,
                      qreal width)
{
    painter.save();
    // The clip hides the outer half of the stroke, so a width of 2 shows as a line of 1 inside the
    // edge. Intersecting keeps a clip the caller has set.
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillPath(shape, fill);
    strokeShape(painter, shape, stroke, width);
    painter.restore();
}

void paintBox(QWidget* widget, qreal radius, const QColor& fill, const QColor& stroke, qreal inset)
{
    // Opens a painter on the widget, so call it from the widget's paint event while no other
    // painter is active on it.
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    paintFramedShape(painter, continuousRect(QRectF(widget->rect()).adjusted(inset, inset, -inset, -inset), radius),
                     fill, stroke);
}

void setAreaContent(QWidget* area, QWidget* content)
{
    auto* layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->addWidget(content);
    setAreaLayout(area, layout);
}

void setAreaLayout(QWidget* area, QLayout* layout)
{
    // setLayout refuses a widget that already has a layout, so the old one goes first. Deleting a
    // layout doesn't delete the widgets it managed; they remain children of `area`.
    delete area->layout();
    layout->setContentsMargins(0, 0, 0, 0);
    area->setLayout(layout);
}

QVBoxLayout* column(int spacing, QWidget* owner)
{
    // With an owner the layout installs itself there, so the owner must not have one yet; without
    // one, the caller has to place the layout.
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* row(int spacing, QWidget* owner)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

void relayoutFrom(QWidget* widget)
{
    // Cached size hints are dropped at each level up to and including the window, so a change deep
    // inside reaches every layout above it.
    for (QWidget* up = widget; up; up = up->parentWidget()) {
        if (up->layout())
            up->layout()->invalidate();
        up->updateGeometry();
        if (up->isWindow())
            break;
    }
}

void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color)
{
    // A 2-wide stroke centred 1.5 in covers 0.5 to 2.5 inside the edge, so the ring isn't cut off.
    // The radius shrinks by the same 1.5 to stay parallel to the corners.
    const QRectF ring = rect.adjusted(1.5, 1.5, -1.5, -1.5);
    strokeShape(painter, continuousRect(ring, std::max(0.0, radius - 1.5)), color, 2.0);
}

void scaleSaturation(QImage& image, qreal saturation)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto s = float(saturation);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const float r = float(qRed(p)), g = float(qGreen(p)), b = float(qBlue(p));
            const float lum = 0.2126f * r + 0.7152f * g + 0.0722f * b;
            // Moves each channel away from or towards the pixel's luminance: 0 gives grey, 1
            // leaves it as it is. For 200, 100, 50 the luminance is about 117.7, so 0.5 turns the
            // red into 159. The upper limit is the alpha, because a premultiplied channel may not
            // exceed it.
            auto mix = [&](float c) { return std::clamp(int(std::lround(lum + s * (c - lum))), 0, qAlpha(p)); };
            line[x] = qRgba(mix(r), mix(g), mix(b), qAlpha(p));
        }
    }
}

} // namespace tolvane::kit
