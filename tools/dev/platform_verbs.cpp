// Scenes and probes of the platform layer: the palette sheet, the symbol sheet and the hex parser.
#include "dev/DevRegistry.h"

#include "platform/Assets.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/SymbolCatalog.h"

#include <QPainter>
#include <QTextStream>
#include <QWidget>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {

// Gives the text under a swatch. An opaque colour is just its #RRGGBB; otherwise the opacity
// follows with two decimals, so alpha 128 ends in " @ 0.50". The suffix depends on the alpha
// value, not on the rounded text, so alpha 254 still gets one and reads " @ 1.00".
QString hexOf(const QColor& c)
{
    QString text = c.name(QColor::HexRgb).toUpper();
    if (c.alpha() != 255)
        text += u" @ %1"_s.arg(c.alphaF(), 0, 'f', 2);
    return text;
}

// A sheet painted by a function: enough for reference sheets.
class SheetWidget : public QWidget {
public:
    // The size is fixed because the paint functions place everything by coordinates worked out for
    // exactly this size; a layout that stretched the sheet would only add blank space.
    SheetWidget(QSize size, std::function<void(QPainter&)> paint) : m_paint(std::move(paint)) { setFixedSize(size); }

protected:
    // Runs the stored function again at each repaint, so that function must own what it draws from
    // and give the same picture every time. It gets an antialiased painter that ends with this
    // call and must not be kept.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

// Draws one cell in layers: backdrop, checkerboard, colour, outline, then two lines of text. The
// order matters, since each layer covers part of the one before it.
void drawSwatch(QPainter& p, QRectF cell, const QColor& color, const QString& name, const QColor& textColor,
                const QColor& backdrop)
{
    p.fillRect(cell, backdrop);
    // The chip is 44 px wide, which is the 4 by 4 board of 11 px squares below; change one and the
    // other must follow.
    const QRectF chip(cell.left() + 10, cell.top() + 10, 44, 44);
    // A checkerboard shows translucent colours for what they are.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            p.fillRect(QRectF(chip.left() + x * 11, chip.top() + y * 11, 11, 11),
                       (x + y) % 2 ? QColor(0xCC, 0xCC, 0xCC) : QColor(0xFF, 0xFF, 0xFF));
    // Goes over the checkerboard, so a colour with alpha lets the squares through while an opaque
    // one hides them.
    p.fillRect(chip, color);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.drawRect(chip);
    p.setPen(textColor);
    p.setFont(fonts::ui(13, QFont::DemiBold));
    // The text starts 64 px into the cell (10 + 44 + 10) and is 70 px narrower than it. In a
    // palette cell of 246 px that gives 176 px of text, ending 6 px before the edge.
    p.drawText(QRectF(chip.right() + 10, cell.top() + 12, cell.width() - 70, 18), Qt::AlignLeft, name);
    p.setFont(fonts::ui(12));
    p.drawText(QRectF(chip.right() + 10, cell.top() + 32, cell.width() - 70, 18), Qt::AlignLeft, hexOf(color));
}

} // namespace

TOLVANE_DEV_SCENE(
    "palette", "every named colour: the fixed palette, then the adaptive pairs light | dark",
    [](const DevArgs&) -> QWidget* {
        const auto& fixed = palette::fixedColors();
        const auto& adaptive = palette::adaptiveColors();
        const int columns = 4;
        const int cellW = 250, cellH = 64;
        // Division rounded up, so that a last row that is only partly filled still gets its
        // height: 9 colours in 4 columns give (9 + 3) / 4 = 3 rows.
        const int fixedRows = int((fixed.size() + columns - 1) / columns);
        // An adaptive colour takes two cells, light and dark, so a row of four columns holds two
        // of them; 5 pairs need (5 + 1) / 2 = 3 rows.
        const int adaptiveRows = int(adaptive.size() + 1) / 2;
        // Each 40 px is the band of one heading. The painter below uses the same 40 when it places
        // the rows, so the two have to change together.
        const QSize size(columns * cellW, 40 + fixedRows * cellH + 40 + adaptiveRows * cellH);
        // Painting happens after this function has returned. Capturing by value copies the two
        // colour lists, though they are references here, along with the sizes.
        return new SheetWidget(size, [=](QPainter& p) {
            p.fillRect(QRect(QPoint(0, 0), size), palette::appBackground());
            p.setPen(palette::textPrimary());
            p.setFont(fonts::ui(16, QFont::DemiBold));
            p.drawText(QRect(12, 8, size.width(), 28), u"Fixed palette"_s);
            for (size_t i = 0; i < fixed.size(); ++i) {
                const QRectF cell(int(i % columns) * cellW, 40 + int(i / columns) * cellH, cellW, cellH);
                // The cell shrinks by 2 px on each side, which leaves a 4 px gap between
                // neighbours where the background shows.
                drawSwatch(p, cell.adjusted(2, 2, -2, -2), fixed[i].color(), QString::fromUtf8(fixed[i].name),
                           palette::textPrimary(), palette::surface());
            }
            // The second section starts where the fixed rows end: with 3 rows that is 40 + 3 * 64
            // = 232, and its own cells begin another 40 px lower.
            const int top = 40 + fixedRows * cellH;
            p.setPen(palette::textPrimary());
            p.setFont(fonts::ui(16, QFont::DemiBold));
            p.drawText(QRect(12, top + 8, size.width(), 28), u"Adaptive palette — light | dark"_s);
            for (size_t i = 0; i < adaptive.size(); ++i) {
                // Gives 0 or 2, the column of the light half; the dark half goes in the column
                // after it. Pair 3, for instance, lands in row 1 with light in column 2 and dark
                // in column 3.
                const int col = int(i % 2) * 2;
                const int row = int(i / 2);
                const QString name = QString::fromUtf8(adaptive[i].name);
                const AdaptiveColor& c = adaptive[i].color();
                drawSwatch(p, QRectF(col * cellW, top + 40 + row * cellH, cellW, cellH).adjusted(2, 2, -2, -2),
                           c.resolve(Appearance::light), name,
                           c.resolve(Appearance::light).lightness() > 200 ? palette::textPrimary()
                                                                          : palette::textPrimary(),
                           palette::adaptiveBackground().resolve(Appearance::light));
                // The dark half names its appearance for swatch, text and backdrop alike, so both
                // halves can stand side by side on one sheet.
                drawSwatch(p, QRectF((col + 1) * cellW, top + 40 + row * cellH, cellW, cellH).adjusted(2, 2, -2, -2),
                           c.resolve(Appearance::dark), name, palette::adaptiveTextPrimary().resolve(Appearance::dark),
                           palette::adaptiveBackground().resolve(Appearance::dark));
            }
        });
    });

TOLVANE_DEV_SCENE("symbols", "every catalogued symbol with its name (--tint HEX, --unknown adds a missing one)",
                  [](const DevArgs& args) -> QWidget* {
                      QStringList names = SymbolCatalog::names();
                      // Adds one more name at the end of the list, so that the sheet also shows
                      // what the catalogue draws for a name like this.
                      if (args.has(u"unknown"_s))
                          names.append(u"no.such.symbol"_s);
                      const QColor tint = args.has(u"tint"_s) ? colorFromHex(args.value(u"tint"_s))
                                                              : palette::textPrimary();
                      const int columns = 6, cellW = 190, cellH = 76;
                      const int rows = int((names.size() + columns - 1) / columns);
                      // At least one row is kept so that an empty catalogue still gives a visible
                      // sheet, 76 + 16 = 92 px high. The 16 is a margin of 8 px above and below
                      // the rows.
                      const QSize size(columns * cellW, std::max(1, rows) * cellH + 16);
                      return new SheetWidget(size, [=](QPainter& p) {
                          p.fillRect(QRect(QPoint(0, 0), size), palette::appBackground());
                          for (qsizetype i = 0; i < names.size(); ++i) {
                              const QRect cell(int(i % columns) * cellW, 8 + int(i / columns) * cellH, cellW, cellH);
                              p.fillRect(cell.adjusted(3, 3, -3, -3), palette::surface());
                              // The pixel ratio is read from the device while painting, not when
                              // the sheet is built, so the icon is requested for the screen the
                              // sheet is on at that moment.
                              const QPixmap icon = SymbolCatalog::pixmap(names[i], QSize(28, 28), tint,
                                                                         p.device()->devicePixelRatioF());
                              // 14 is half the 28 px icon, which centres it in the cell; it
                              // changes with the size requested above.
                              p.drawPixmap(cell.center().x() - 14, cell.top() + 10, icon);
                              p.setPen(palette::textSecondary());
                              p.setFont(fonts::ui(11));
                              // The name is measured with the font just set on the painter, so
                              // setFont has to come first. Cutting in the middle keeps both ends
                              // of a dotted name, and the limit of 180 px stays inside the 182 px
                              // text box.
                              p.drawText(QRect(cell.left() + 4, cell.top() + 44, cellW - 8, 24), Qt::AlignCenter,
                                         QFontMetrics(p.font()).elidedText(names[i], Qt::ElideMiddle, cellW - 10));
                          }
                      });
                  });

TOLVANE_DEV_SCENE("assets", "every asset image by name, or its fallback symbol", [](const DevArgs&) -> QWidget* {
    // The list is written out by hand, so a new asset shows up here only once its name is added.
    // Being static, it isn't copied into the paint function, which reads it directly.
    static const QStringList names{u"AppLogo"_s,
                                   u"MenuBarLogo"_s,
                                   u"ComputerIcon"_s,
                                   u"ControlsIcon"_s,
                                   u"BatterySoundIcon"_s,
                                   u"KnockIcon"_s,
                                   u"DidoduzeViriruroNavIcon"_s,
                                   u"VaraVadidEdodIcon"_s,
                                   u"DazurAdazoIcon"_s,
                                   u"SettingsIcon"_s,
                                   u"FeedbackIcon"_s,
                                   u"AboutIcon"_s,
                                   u"CleanIcon"_s,
                                   u"EmptyTrashIcon"_s,
                                   u"ScreenshotIcon"_s,
                                   u"MusicIcon"_s,
                                   u"AddLinkIcon"_s,
                                   u"SaveLocationIcon"_s,
                                   u"AudioFormatIcon"_s,
                                   u"RemovePagesIcon"_s,
                                   u"BatteryLowIcon"_s,
                                   u"icon_keep_awake"_s,
                                   u"icon_play_sound"_s,
                                   u"icon_plugged_in"_s,
                                   u"icon_unplugged"_s,
                                   u"icon_battery_milestone"_s,
                                   u"DeveloperProfile"_s};
    const int columns = 6, cellW = 170, cellH = 110;
    // The 27 names give (27 + 5) / 6 = 5 rows, and so a sheet of 1020 by 566 px.
    const int rows = int((names.size() + columns - 1) / columns);
    const QSize size(columns * cellW, rows * cellH + 16);
    return new SheetWidget(size, [=](QPainter& p) {
        p.fillRect(QRect(QPoint(0, 0), size), palette::appBackground());
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QRect cell(int(i % columns) * cellW, 8 + int(i / columns) * cellH, cellW, cellH);
            p.fillRect(cell.adjusted(3, 3, -3, -3), palette::surface());
            // A name that has no image gets the same fallback symbol as the others, so a missing
            // asset is recognised by its picture while its name stays readable below.
            const QPixmap icon = assets::imageOrSymbol(names[i], u"app.fill"_s, QSize(56, 56), palette::textPrimary(),
                                                       p.device()->devicePixelRatioF());
            p.drawPixmap(cell.center().x() - 28, cell.top() + 12, icon);
            p.setPen(palette::textSecondary());
            p.setFont(fonts::ui(11));
            p.drawText(QRect(cell.left() + 4, cell.top() + 74, cellW - 8, 24), Qt::AlignCenter, names[i]);
        }
    });
});

TOLVANE_DEV_PROBE("hex", "hex TEXT: the colour the hex parser makes of TEXT, as #RRGGBB", [](const DevArgs& args) {
    if (args.positional().isEmpty() && args.rest().isEmpty()) {
        QTextStream(stderr) << "usage: tolvane-dev probe hex TEXT\n";
        return 2;
    }
    // Positional words win, and rest() is read only when there are none. Words are joined with one
    // space, so text typed without quotes reaches the parser as a single string.
    const QString text = args.positional().isEmpty() ? args.rest().join(u' ') : args.positional().join(u' ');
    // The HexRgb form has no alpha, so a translucent result prints like an opaque one. The exit
    // code is 0 for whatever the parser returns; only a call without text gives 2.
    QTextStream(stdout) << colorFromHex(text).name(QColor::HexRgb).toUpper() << "\n";
    return 0;
});
