/*
 * Paints a small picture of the Home page into the workspace of the miniature window. The base
 * class draws the frame and sidebar, then calls paintWorkspace on each paint with the remaining
 * rectangle and the resolved colours; paintWorkspace places one dark card above three small ones
 * and hands each to a helper. Nothing is kept between paints: positions are worked out afresh from
 * the rectangle passed down. Card widths follow that rectangle, while paddings and font sizes are
 * fixed.
 */
#include "onboarding/showcase/HomeMiniPreview.h"

#include "kit/KitPaint.h"
#include "onboarding/showcase/MiniPaint.h"
#include "system/MacControlService.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace tolvane {

using namespace showcase;

// paintWorkspace is static, so it can be handed to the base constructor before this object exists.
// With a 168 sidebar the default 860 by 420 widget leaves a workspace 663 wide.
TolvaneHomeMiniPreview::TolvaneHomeMiniPreview(QWidget* parent)
    : TolvaneMiniWindowChrome(MiniSidebarSlot::home, 168, &TolvaneHomeMiniPreview::paintWorkspace, parent)
{
    setObjectName(u"home-miniature"_s);
    setAccessibleName(accessibilityLabel());
}

// Fixed text, not built from the cards, so a card renamed or added in paintWorkspace needs the
// same change here.
QString TolvaneHomeMiniPreview::accessibilityLabel()
{
    return u"Miniature Tolvane Home screen showing Desktop Controls, Download Videos, RID Adazi and Battery."_s;
}

namespace {
QColor white(qreal opacity) { return kit::withOpacity(Qt::white, opacity); }

// A capsule badge of `text`; returns its rectangle, right-aligned at `right`.
QRectF badge(QPainter& painter, qreal right, qreal centreY, const QString& text, const QFont& font, qreal padX,
             qreal padY, const QColor& fill, const QColor& color)
{
    // The width comes from the text, so the left edge is known only after measuring; heroCard uses
    // the returned rectangle to end its own text before the badge. A text 70 wide with a padX of
    // 10 gives a capsule from right - 90 to right.
    const qreal w = textWidth(font, text) + 2 * padX;
    const qreal h = QFontMetricsF(font).height() + 2 * padY;
    const QRectF r(right - w, centreY - h / 2, w, h);
    drawCapsule(painter, r, fill);
    drawLine(painter, r, text, font, color, Qt::AlignCenter);
    return r;
}

void heroCard(QPainter& painter, const QRectF& card, const Colors& c)
{
    const QPainterPath shape = kit::continuousRect(card, 18);
    kit::paintFramedShape(painter, shape, c.slate, c.whiteVeil, 1.15);
    const QRectF inner = card.adjusted(16, 16, -16, -16);
    drawIconTile(painter, QRectF(inner.left(), inner.top(), 46, 46), u"slider.horizontal.3"_s, u"ControlsIcon"_s,
                 c.white, 30);
    const QFont badgeFont = showcase::font(10.5, QFont::DemiBold);
    // Drawn before the title and subtitle because its left edge decides how wide they may be.
    const QRectF open = badge(painter, inner.right(), inner.top() + 23, u"Open controls"_s, badgeFont, 10, 6,
                              white(0.16), c.white);
    const qreal textLeft = inner.left() + 46 + 14;
    // From here on this local hides the showcase::textWidth function inside heroCard.
    const qreal textWidth = open.left() - 14 - textLeft;
    drawLine(painter, QRectF(textLeft, inner.top() + 3, textWidth, 20), u"Desktop Controls"_s,
             showcase::font(16, QFont::DemiBold), c.white);
    // The subtitle wraps, so it goes to drawText directly; drawLine would force it onto one line
    // and elide it.
    painter.setFont(showcase::font(11.5));
    painter.setPen(white(0.78));
    painter.drawText(QRectF(textLeft, inner.top() + 25, textWidth, 30), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                     desktopControlsSubtitle(currentDesktopDockName()));

    // The tile row: two tiles sharing the width, 10 apart.
    const qreal tileTop = inner.top() + 46 + 14;
    // An inner width of 595 gives two tiles of 292.5 each.
    const qreal tileWidth = (inner.width() - 10) / 2;
    for (int i = 0; i < 2; ++i) {
        const QRectF tile(inner.left() + i * (tileWidth + 10), tileTop, tileWidth, 32);
        drawBox(painter, tile, 9, white(0.1));
        const QFont f = showcase::font(11, QFont::Medium);
        const qreal x = tile.left() + 12;
        drawSymbol(painter, QRectF(x, tile.center().y() - 6, 12, 12), i == 0 ? u"sun.max.fill"_s : u"sparkles"_s,
                   c.white);
        // Both branches must set this: it is the left edge of the tile's switch or badge, and the
        // label drawn last stops 8 before it.
        qreal controlLeft;
        if (i == 0) {
            controlLeft = tile.right() - 12 - switchSize.width();
            drawSwitch(painter, QPointF(controlLeft, tile.center().y() - 8), true, c.white, white(0.28), c.slate);
        } else {
            controlLeft = badge(painter, tile.right() - 12, tile.center().y(), u"Start"_s,
                                showcase::font(9.5, QFont::DemiBold), 9, 3, c.white, c.slate)
                              .left();
        }
        // The label starts 20 after the symbol's left edge, which is the 12-wide symbol and a gap
        // of 8.
        drawLine(painter, QRectF(x + 20, tile.top(), controlLeft - 8 - x - 20, tile.height()),
                 i == 0 ? u"Keep Computer Awake"_s : u"Screen Clean"_s, f, c.white);
    }
}

// `kind` picks only the lower part of the card: 0 and 1 have their own cases, and any other value
// draws the battery rows. The icon and title row is common to them all.
void smallCard(QPainter& painter, const QRectF& card, const QString& title, const QString& symbol, const QString& asset,
               const QColor& tint, const Colors& c, int kind)
{
    painter.fillPath(kit::continuousRect(card, 15), tint);
    const QRectF inner = card.adjusted(13, 13, -13, -13);
    drawIconTile(painter, QRectF(inner.left(), inner.top(), 30, 30), symbol, asset, c.ink, 19);
    drawLine(painter, QRectF(inner.left() + 38, inner.top(), inner.width() - 38, 30), title,
             showcase::font(12.5, QFont::DemiBold), c.ink, Qt::AlignLeft | Qt::AlignVCenter, 0.85);
    const qreal top = inner.top() + 30 + 10;
    const QColor ink85 = kit::withOpacity(c.ink, 0.85);
    switch (kind) {
    case 0: { // Download Videos
        drawLine(painter, QRectF(inner.left(), top, inner.width(), 13), u"MP4 · 1080p"_s,
                 showcase::font(9.5, QFont::DemiBold), ink85);
        const QFont figure = showcase::monospaceFont(9, QFont::DemiBold);
        const qreal fw = textWidth(figure, u"100%"_s);
        // The bar gives up the figure's width and a gap of 6. Being 6 high, it starts 3 below the
        // top of the 12-high figure, so both are centred 25 below `top`.
        drawProgress(painter, QRectF(inner.left(), top + 19 + 3, inner.width() - fw - 6, 6), 1.0, c);
        // The extra 1 of width leaves slack, as drawLine elides a text wider than its rectangle.
        drawLine(painter, QRectF(inner.right() - fw, top + 19, fw + 1, 12), u"100%"_s, figure, ink85);
        break;
    }
    case 1: { // RID Adazi
        const QString tools[] = {u"square.stack.3d.up.fill"_s, u"square.split.2x1.fill"_s, u"signature"_s};
        for (int i = 0; i < 3; ++i) {
            const QRectF t(inner.left() + i * 28, top, 22, 22);
            drawBox(painter, t, 6, white(0.5));
            drawSymbol(painter, QRectF(t.center() - QPointF(5.5, 5.5), QSizeF(11, 11)), tools[i], c.ink);
        }
        break;
    }
    default: { // Battery
        // The 16-high switch starts 1 above the 14-high label so that their centres meet; the
        // label's width leaves out 32, the switch's 28 and a gap of 4.
        drawSwitch(painter, QPointF(inner.right() - switchSize.width(), top - 1), true, c.navy, c.track, c.white);
        drawLine(painter, QRectF(inner.left(), top, inner.width() - 32, 14), u"Low Battery"_s,
                 showcase::font(9.5, QFont::DemiBold), ink85);
        drawLine(painter, QRectF(inner.left(), top + 20, inner.width(), 12), u"Repeat 3×"_s,
                 showcase::font(9, QFont::Medium), kit::withOpacity(c.ink, 0.72));
        break;
    }
    }
}
} // namespace

void TolvaneHomeMiniPreview::paintWorkspace(QPainter& painter, const QRectF& area, const Colors& c)
{
    const QRectF inner = area.adjusted(18, 18, -18, -18);
    // 124 is exactly what heroCard fills: 16 of padding, the 46 icon row, a gap of 14, the 32 tile
    // row and 16 of padding. A change to one of these has to be matched here.
    const QRectF hero(inner.left(), inner.top(), inner.width(), 124);
    heroCard(painter, hero, c);
    // Two gaps of 14 come off before the split: an inner width of 627 leaves 599, so each card is
    // about 199.7 wide.
    const qreal w = (inner.width() - 28) / 3;
    const qreal top = hero.bottom() + 14;
    // At the default size 192 remains below the hero card, so 96 applies. In a shorter window the
    // cards shrink to what remains, while their contents keep their offsets.
    const qreal h = std::min<qreal>(96, inner.bottom() - top);
    smallCard(painter, QRectF(inner.left(), top, w, h), u"Download Videos"_s, u"arrow.down.circle.fill"_s,
              u"DidoduzeViriruroNavIcon"_s, c.peachSoft, c, 0);
    smallCard(painter, QRectF(inner.left() + w + 14, top, w, h), u"RID Adazi"_s, u"wand.and.stars"_s,
              u"VaraVadidEdodIcon"_s, c.lavenderSoft, c, 1);
    smallCard(painter, QRectF(inner.left() + 2 * (w + 14), top, w, h), u"Battery"_s, u"battery.100.bolt"_s,
              u"BatterySoundIcon"_s, c.peachSoft, c, 2);
}

} // namespace tolvane
