/*
 * Paints still mock-ups of the feature pages. Each subclass passes a fixed height to DemoVisual,
 * whose paintEvent prepares the painter, reads the colours and hands both to paintDemo with the
 * current width. Horizontal positions follow from that width and from measured text, while
 * vertical ones are mostly fixed numbers, so a changed row height has to be carried into the rows
 * below it and into the sum in the constructor. The chip helpers return the rectangle they drew,
 * which lets callers place the next item beside it.
 */
#include "onboarding/showcase/Demonstrations.h"

#include "kit/KitPaint.h"
#include "onboarding/showcase/MiniPaint.h"

#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tolvane {

using namespace showcase;

namespace {
QColor white(qreal opacity) { return kit::withOpacity(Qt::white, opacity); }
qreal lineHeight(const QFont& f) { return QFontMetricsF(f).height(); }

// A box of `text` `padX` wide on each side and `h` high, ending at `right`; returns its rectangle.
QRectF chipAtRight(QPainter& p, qreal right, qreal centreY, qreal h, const QString& text, const QFont& f, qreal padX,
                   const QColor& fill, const QColor& stroke, const QColor& color, bool capsule, qreal radius = 0)
{
    // Works back from the right edge: text 40 wide with padX 10 gives w = 60, so right = 200 puts
    // the left edge at 140. Some callers use that left edge to limit the text beside the chip.
    const qreal w = textWidth(f, text) + 2 * padX;
    const QRectF r(right - w, centreY - h / 2, w, h);
    if (capsule)
        drawCapsule(p, r, fill, stroke);
    else
        drawBox(p, r, radius, fill, stroke);
    drawLine(p, r, text, f, color, Qt::AlignCenter);
    return r;
}

// A symbol-and-title chip `h` high starting at `left`; returns its rectangle.
QRectF labelChip(QPainter& p, qreal left, qreal top, qreal h, const QString& symbol, const QString& text,
                 const QFont& f, qreal padX, const QColor& fill, const QColor& stroke, const QColor& color,
                 qreal radius)
{
    const qreal w = labelWidth(f, text) + 2 * padX;
    const QRectF r(left, top, w, h);
    // A negative radius asks for a capsule, as KnockDemoVisual does with -1; zero or more is the
    // corner radius of a box.
    if (radius < 0)
        drawCapsule(p, r, fill, stroke);
    else
        drawBox(p, r, radius, fill, stroke);
    // The point is the label's left edge and vertical centre, not its top-left corner.
    drawLabel(p, QPointF(left + padX, r.center().y()), symbol, text, f, color);
    return r;
}
} // namespace

DemoVisual::DemoVisual(qreal height, QWidget* parent) : QWidget(parent)
{
    // Rounds up so that a fractional sum of rows would not cut off the last one; the sums passed
    // in this file are whole numbers.
    setFixedHeight(int(std::ceil(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// 520 is only a preferred width, since the Expanding policy lets a layout stretch it.
// setFixedHeight has already resized the widget, so height() is right even before a layout has
// run.
QSize DemoVisual::sizeHint() const { return {520, height()}; }

void DemoVisual::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Colours are looked up on each paint, so a repaint is enough to follow a change of
    // appearance.
    paintDemo(painter, width(), colorsOf(this));
}

// RID Adazi: 2 rows of tiles at least 76 high, 10 apart.
PDFForgeDemoVisual::PDFForgeDemoVisual() : DemoVisual(162) {}

// Each pair is title, then symbol name. The list is built on the first call and lives until the
// program ends, so the reference stays valid. Eight entries fill both rows; a ninth would start at
// 2 * 86 = 172, below the fixed height of 162.
const QVector<std::pair<QString, QString>>& PDFForgeDemoVisual::tools()
{
    static const QVector<std::pair<QString, QString>> list{
        {u"Merge PDFs"_s, u"square.stack.3d.up.fill"_s},
        {u"Split PDF"_s, u"square.split.2x1.fill"_s},
        {u"Extract Pages"_s, u"doc.on.doc.fill"_s},
        {u"Reorder Pages"_s, u"arrow.up.arrow.down.square.fill"_s},
        {u"Rotate Pages"_s, u"rotate.right.fill"_s},
        {u"Compress PDF"_s, u"arrow.down.right.and.arrow.up.left"_s},
        {u"Signature"_s, u"signature"_s},
        {u"PDF to Images"_s, u"photo.on.rectangle.angled"_s},
    };
    return list;
}

void PDFForgeDemoVisual::paintDemo(QPainter& p, qreal width, const Colors& c) const
{
    const qreal gap = 8;
    // Four columns have three gaps between them: a width of 520 gives (520 - 24) / 4 = 124 for
    // each tile.
    const qreal w = (width - 3 * gap) / 4;
    for (int i = 0; i < tools().size(); ++i) {
        // The remainder picks the column and the quotient the row. At width 520, i = 5 is column 1
        // of row 1: left 132, top 86, bottom 162, which is exactly the height given to the
        // constructor.
        const QRectF tile((i % 4) * (w + gap), (i / 4) * (76 + 10), w, 76);
        drawBox(p, tile, 12, c.raised, c.border);
        const QRectF inner = tile.adjusted(11, 11, -11, -11);
        drawIconTile(p, QRectF(inner.topLeft(), QSizeF(28, 28)), tools()[i].second, std::nullopt, c.navy, 15);
        drawSymbol(p, QRectF(inner.right() - 8, inner.top() + 10, 8, 8), u"arrow.up.right"_s, c.textTertiary);
        drawLine(p, QRectF(inner.left(), inner.top() + 38, inner.width(), 15), tools()[i].first,
                 showcase::font(10.5, QFont::DemiBold), c.textPrimary, Qt::AlignLeft | Qt::AlignVCenter, 0.85);
    }
}

// Download Videos: the link field (32), the segments (26), the options (24) and the finished download.
DidoduzeViriruroDemoVisual::DidoduzeViriruroDemoVisual() : DemoVisual(32 + 10 + 26 + 10 + 24 + 10 + 46) {}

void DidoduzeViriruroDemoVisual::paintDemo(QPainter& p, qreal width, const Colors& c) const
{
    // Link field.
    QRectF field(0, 0, width, 32);
    drawBox(p, field, 8, c.tile, c.border);
    drawSymbol(p, QRectF(10, 10, 12, 12), u"link"_s, c.textSecondary);
    // Drawn before the placeholder because its left edge decides where that text must stop: 8
    // short of the button, counted from the text's start at 29.
    const QRectF fetch = chipAtRight(p, width - 10, 16, 22, u"Fetch Video"_s, showcase::font(9.5, QFont::DemiBold), 10,
                                     c.navy, Qt::transparent, c.white, true);
    drawLine(p, QRectF(29, 0, fetch.left() - 8 - 29, 32), u"Paste a supported public video link..."_s,
             showcase::monospaceFont(10.5), c.textSecondary);

    // Mode choice.
    qreal x = 0;
    for (int i = 0; i < 2; ++i) {
        const bool selected = i == 0;
        const QString title = selected ? u"Video"_s : u"Audio Only"_s;
        // The chosen segment is bolder and therefore wider, so the same font object has to serve
        // for measuring and drawing.
        const QFont f = showcase::font(10.5, selected ? QFont::DemiBold : QFont::Medium);
        const QRectF seg(x, 42, textWidth(f, title) + 24, 26);
        drawBox(p, seg, 12, selected ? c.navy : c.tile, selected ? QColor(Qt::transparent) : c.border);
        drawLine(p, seg, title, f, selected ? c.white : c.textSecondary, Qt::AlignCenter);
        x = seg.right() + 7;
    }

    // Options.
    x = 0;
    // 32 for the field, 10 gap, 26 for the segments and 10 gap make 78.
    const qreal optionsTop = 78;
    for (const auto& [label, value] : {std::pair{u"Quality:"_s, u"1080p"_s}, std::pair{u"Format:"_s, u"MP4"_s}}) {
        const QFont regular = showcase::font(10);
        const QFont strong = showcase::font(10, QFont::DemiBold);
        const qreal lw = textWidth(regular, label);
        const qreal vw = textWidth(strong, value);
        // The 18 is a padding of 9 at each end and the 4 separates label from value. With lw = 36
        // and vw = 30 the chip is 88 wide and the value runs from 49 to 79, leaving 9. The text
        // rectangles get 1 extra so rounding does not clip them.
        const QRectF chip(x, optionsTop, lw + 4 + vw + 18, 24);
        drawBox(p, chip, 7, c.tile, c.border);
        drawLine(p, QRectF(chip.left() + 9, chip.top(), lw + 1, 24), label, regular, c.textSecondary);
        drawLine(p, QRectF(chip.left() + 9 + lw + 4, chip.top(), vw + 1, 24), value, strong, c.textPrimary);
        x = chip.right() + 8;
    }
    const QFont folderFont = showcase::font(9.5, QFont::Medium);
    // labelChip computes its own width as the label plus twice padX, so the 18 here must stay
    // twice the 9 passed below. The further 2 shifts the start left and leaves the chip's right
    // edge at width - 2.
    const qreal folderWidth = labelWidth(folderFont, u"Choose Folder"_s) + 2 + 18;
    labelChip(p, width - folderWidth, optionsTop, 24, u"folder"_s, u"Choose Folder"_s, folderFont, 9, Qt::transparent,
              c.border, c.textSecondary, 7);

    // Finished download.
    const QRectF card(0, optionsTop + 34, width, 46);
    drawBox(p, card, 10, c.tile);
    const QRectF inner = card.adjusted(9, 9, -9, -9);
    const QFont strong = showcase::font(10, QFont::DemiBold);
    const qreal doneWidth = labelWidth(strong, u"Completed"_s);
    drawLabel(p, QPointF(inner.right() - doneWidth, inner.top() + 7), u"checkmark.circle.fill"_s, u"Completed"_s,
              strong, c.textPrimary);
    // The file name gives way to the status at the right: its rectangle ends 6 before the start of
    // the "Completed" label.
    drawLine(p, QRectF(inner.left(), inner.top(), inner.width() - doneWidth - 6, 14), u"sunset-timelapse.mp4"_s, strong,
             c.textPrimary);
    const QFont figure = showcase::monospaceFont(10, QFont::DemiBold);
    const qreal fw = textWidth(figure, u"100%"_s);
    // The bar is 6 high and starts 4 into the 14-high row of the percentage, so both are centred
    // on inner.top() + 27. Its width stops 7 before the figure.
    drawProgress(p, QRectF(inner.left(), inner.top() + 20 + 4, inner.width() - fw - 7, 6), 1.0, c);
    drawLine(p, QRectF(inner.right() - fw, inner.top() + 20, fw + 1, 14), u"100%"_s, figure, c.textPrimary);
}

// Battery: alert (30), sound row (42), repeat (13), divider, milestone (30).
BatteryDemoVisual::BatteryDemoVisual() : DemoVisual(30 + 10 + 42 + 10 + 13 + 10 + 1 + 10 + 30) {}

void BatteryDemoVisual::paintDemo(QPainter& p, qreal width, const Colors& c) const
{
    // Draws only the icon and the two lines of a 30-high row; the caller adds the control at the
    // right. Text starts at 38 and is width - 120 wide, which keeps the last 82 free for that
    // control.
    auto titled = [&](qreal top, const QString& symbol, const QString& asset, const QString& title, qreal titleSize,
                      const QString& detail) {
        drawIconTile(p, QRectF(0, top + 1, 28, 28), symbol, asset, c.navy, 16);
        drawLine(p, QRectF(38, top + 1, width - 120, 15), title, showcase::font(titleSize, QFont::DemiBold),
                 c.textPrimary);
        drawLine(p, QRectF(38, top + 17, width - 120, 13), detail, showcase::font(9.5), c.textSecondary);
    };
    titled(0, u"battery.25"_s, u"BatteryLowIcon"_s, u"Low Battery"_s, 11.5, u"Enabled"_s);
    drawSwitch(p, QPointF(width - switchSize.width(), 7), true, c.navy, c.track, Qt::white);

    // Top 40 is the alert row of 30 plus a gap of 10.
    const QRectF sound(0, 40, width, 42);
    drawBox(p, sound, 10, c.tile);
    drawSymbol(p, QRectF(8 + 4, sound.top() + 15, 12, 12), u"speaker.wave.2.fill"_s, c.textSecondary);
    drawLine(p, QRectF(36, sound.top() + 8, width - 120, 14), u"Battery Alert"_s, showcase::font(10, QFont::DemiBold),
             c.textPrimary);
    drawLine(p, QRectF(36, sound.top() + 22, width - 120, 12), u"Built-in sound"_s, showcase::font(9), c.textSecondary);
    chipAtRight(p, width - 8, sound.center().y(), 20, u"Preview"_s, showcase::font(9.5, QFont::DemiBold), 9, c.raised,
                c.border, c.textPrimary, true);

    const QFont repeatFont = showcase::font(9.5, QFont::Medium);
    // This row starts at 40 + 42 + 10 = 92 and is 13 high, which puts its centre at 98.5. The
    // value drawLabel returns places the second label 14 further right.
    const qreal repeatWidth = drawLabel(p, QPointF(0, 98.5), u"repeat"_s, u"Repeat 3×"_s, repeatFont, c.textSecondary);
    drawLabel(p, QPointF(repeatWidth + 14, 98.5), u"timer"_s, u"Every 30 sec"_s, repeatFont, c.textSecondary);

    // The divider sits 10 below the repeat row: 92 + 13 + 10 = 115.
    p.fillRect(QRectF(0, 115, width, 1), c.border);

    // 115 + 1 + 10 = 126. The chip below is centred at 126 + 15 = 141, the middle of this 30-high
    // row, which ends at 156 like the widget.
    titled(126, u"battery.50"_s, u"icon_battery_milestone"_s, u"Battery Milestone"_s, 11, u"Battery level"_s);
    chipAtRight(p, width, 141, 24, u"50%"_s, showcase::monospaceFont(11, QFont::DemiBold), 10, c.raised, c.border,
                c.textPrimary, true);
}

// Desktop Controls: two rows of 34, 8 apart.
MacControlsDemoVisual::MacControlsDemoVisual() : DemoVisual(76) {}

void MacControlsDemoVisual::paintDemo(QPainter& p, qreal width, const Colors& c) const
{
    struct Tile {
        QString symbol, title;
        bool isSwitch;
        bool on;
        QString button;
    };
    // Order matters: the first three entries fill the upper row and the last three the lower.
    // Switch entries leave button empty, and button entries carry an on value that is not read.
    const Tile tiles[] = {
        {u"sun.max.fill"_s, u"Keep Computer Awake"_s, true, true, {}},
        {u"eye.slash.fill"_s, u"Hide Desktop Icons"_s, true, false, {}},
        {u"dock.rectangle"_s, u"Hide Dock"_s, true, false, {}},
        {u"sparkles"_s, u"Screen Clean Mode"_s, false, false, u"Start"_s},
        {u"trash.fill"_s, u"Empty Trash"_s, false, false, u"Empty"_s},
        {u"eject.fill"_s, u"Eject Disks"_s, false, false, u"Eject All"_s},
    };
    const qreal gap = 8;
    const qreal w = (width - 2 * gap) / 3;
    for (int i = 0; i < 6; ++i) {
        const Tile& t = tiles[i];
        // At width 520 each tile is (520 - 16) / 3 = 168 wide; i = 4 lands at left 176, top 42,
        // and ends at the widget's height of 76.
        const QRectF tile((i % 3) * (w + gap), (i / 3) * (34 + 8), w, 34);
        drawBox(p, tile, 8, c.tile);
        const QRectF inner = tile.adjusted(8, 0, -8, 0);
        drawSymbol(p, QRectF(inner.left() + 3, inner.center().y() - 5, 10, 10), t.symbol, c.textPrimary);
        // Both branches set this before the title is drawn, because the title may only use the
        // space up to the control.
        qreal controlLeft;
        if (t.isSwitch) {
            controlLeft = inner.right() - switchSize.width();
            drawSwitch(p, QPointF(controlLeft, inner.center().y() - 8), t.on, c.navy, c.track, Qt::white);
        } else {
            // The chip's height follows the font's line height plus 6, unlike the fixed heights of
            // the other chips.
            controlLeft = chipAtRight(p, inner.right(), inner.center().y(), lineHeight(showcase::font(8.5)) + 6,
                                      t.button, showcase::font(8.5, QFont::DemiBold), 7, c.card, c.border,
                                      c.textPrimary, false, 6)
                              .left();
        }
        // Runs from 22 after the inner left edge to 2 before the control. With inner.left() = 8
        // and controlLeft = 132 the width is 100, so the title covers 30 to 130.
        drawLine(p, QRectF(inner.left() + 22, tile.top(), controlLeft - 2 - inner.left() - 22, 34), t.title,
                 showcase::font(9.5, QFont::Medium), c.textPrimary, Qt::AlignLeft | Qt::AlignVCenter, 0.85);
    }
}

// Zuzeda: chips (24) and the result card (56).
PixelsDemoVisual::PixelsDemoVisual() : DemoVisual(24 + 10 + 56) {}

void PixelsDemoVisual::paintDemo(QPainter& p, qreal width, const Colors& c) const
{
    qreal x = 0;
    const std::pair<QString, QString> chips[] = {{u"Convert"_s, u"arrow.triangle.2.circlepath"_s},
                                                 {u"Compress"_s, u"arrow.down.right.and.arrow.up.left"_s},
                                                 {u"Resize"_s, u"aspectratio"_s}};
    for (int i = 0; i < 3; ++i) {
        const bool chosen = i == 0;
        const QRectF r = labelChip(p, x, 0, 24, chips[i].second, chips[i].first,
                                   showcase::font(10, chosen ? QFont::DemiBold : QFont::Medium), 9,
                                   chosen ? c.navy : c.tile, chosen ? QColor(Qt::transparent) : c.border,
                                   chosen ? c.white : c.textSecondary, 7);
        // Advances from the edge actually drawn, since chip widths depend on the title and on the
        // weight of the chosen one.
        x = r.right() + 6;
    }
    const QRectF card(0, 34, width, 56);
    drawBox(p, card, 12, c.tile);
    // Insetting by 10 leaves 56 - 20 = 36 in height, exactly the thumbnail square drawn next.
    const QRectF inner = card.adjusted(10, 10, -10, -10);
    drawBox(p, QRectF(inner.topLeft(), QSizeF(36, 36)), 9, c.tile);
    drawSymbol(p, QRectF(inner.left() + 11, inner.top() + 11, 14, 14), u"photo"_s, c.textSecondary);
    const QFont strong = showcase::font(10, QFont::DemiBold);
    const qreal doneWidth = labelWidth(strong, u"Done"_s);
    drawLabel(p, QPointF(inner.right() - doneWidth, inner.center().y()), u"checkmark.circle.fill"_s, u"Done"_s, strong,
              c.textPrimary);
    const QFont name = showcase::font(11, QFont::DemiBold);
    // 36 for the thumbnail plus a gap of 9. nx then moves along the name line, and sx does the
    // same for the figures below, so both lines must start at the same offset.
    qreal nx = inner.left() + 45;
    drawLine(p, QRectF(nx, inner.top() + 1, textWidth(name, u"photo.heic"_s) + 1, 16), u"photo.heic"_s, name,
             c.textPrimary);
    // Leaves 5 before the 8-wide arrow; the 13 used for the second name is the arrow plus another
    // 5.
    nx += textWidth(name, u"photo.heic"_s) + 5;
    drawSymbol(p, QRectF(nx, inner.top() + 5, 8, 8), u"arrow.right"_s, c.textPrimary);
    drawLine(p, QRectF(nx + 13, inner.top() + 1, textWidth(name, u"photo.webp"_s) + 1, 16), u"photo.webp"_s, name,
             c.textPrimary);
    const QFont before = showcase::monospaceFont(9.5);
    const QFont after = showcase::monospaceFont(9.5, QFont::DemiBold);
    qreal sx = inner.left() + 45;
    const QString b = u"4.8 MB · 4032×3024"_s;
    const QString a = u"1.1 MB · 1920×1440"_s;
    drawLine(p, QRectF(sx, inner.top() + 20, textWidth(before, b) + 1, 14), b, before, c.textSecondary);
    sx += textWidth(before, b) + 4;
    // Same pattern as the names with smaller steps: 4 before the arrow, then 7 + 4 = 11 to the
    // second text.
    drawSymbol(p, QRectF(sx, inner.top() + 24, 7, 7), u"arrow.right"_s, c.textSecondary);
    drawLine(p, QRectF(sx + 11, inner.top() + 20, textWidth(after, a) + 1, 14), a, after, c.textSecondary);
}

// Dudar Udi Dev: 12 + header 34 + 10 + capsules 26 + 10 + status 13 + 12.
KnockDemoVisual::KnockDemoVisual() : DemoVisual(12 + 34 + 10 + 26 + 10 + 13 + 12) {}

void KnockDemoVisual::paintDemo(QPainter& p, qreal width, const Colors& c) const
{
    // The only demonstration here that fills its whole height with a card, so it takes height()
    // and the bottom edge follows the constructor's sum.
    const QRectF card(0, 0, width, height());
    kit::paintFramedShape(p, kit::continuousRect(card, 13), c.slate, c.whiteVeil, 1.15);
    const QRectF inner = card.adjusted(12, 12, -12, -12);
    drawIconTile(p, QRectF(inner.left(), inner.top(), 34, 34), u"hand.tap.fill"_s, u"KnockIcon"_s, c.white, 22);
    // Text starts 10 after the 34-wide icon. Taking 90 from the width ends it 46 before the inner
    // right edge, which leaves room for the switch.
    drawLine(p, QRectF(inner.left() + 44, inner.top() + 2, inner.width() - 90, 16), u"Knock reactions"_s,
             showcase::font(12, QFont::DemiBold), c.white);
    drawLine(p, QRectF(inner.left() + 44, inner.top() + 18, inner.width() - 90, 14), u"Play sound"_s,
             showcase::font(10.5), white(0.78));
    // On the slate card the colours are turned round: white is passed where the other switches get
    // navy, and slate where they get white.
    drawSwitch(p, QPointF(inner.right() - switchSize.width(), inner.top() + 9), true, c.white, white(0.28), c.slate);

    qreal x = inner.left();
    const std::pair<QString, QString> reactions[] = {{u"Play sound"_s, u"speaker.wave.2.fill"_s},
                                                     {u"Take screenshot"_s, u"camera.viewfinder"_s}};
    for (int i = 0; i < 2; ++i) {
        const bool chosen = i == 0;
        const QRectF r = labelChip(p, x, inner.top() + 44, 26, reactions[i].second, reactions[i].first,
                                   showcase::font(10, chosen ? QFont::DemiBold : QFont::Medium), 10,
                                   chosen ? c.white : white(0.12), Qt::transparent, chosen ? c.slate : white(0.85), -1);
        x = r.right() + 8;
    }
    // 34 + 10 + 26 + 10 = 80 is the top of the status row and 6.5 is half its 13. The row ends 12
    // above the card's bottom edge, matching the inset.
    drawLabel(p, QPointF(inner.left(), inner.top() + 80 + 6.5), u"checkmark.circle.fill"_s,
              u"Sensor Access ready on this computer"_s, showcase::font(9.5, QFont::Medium), white(0.78));
}

} // namespace tolvane
