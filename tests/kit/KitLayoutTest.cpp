/*
 * Checks how the kit's cards, rows and panels share out space, and how its icons, repaint requests
 * and shadows are painted. The layout tests show a widget, resize it to a chosen width and
 * activate its layout before they read positions, because a layout would otherwise place its
 * children later. Heights that follow from the text are compared between a narrow and a wide width
 * or with heightForWidth, so they don't depend on the font. The painting tests draw into images of
 * their own and compare pixels, or count the paint events of a small widget.
 */
#include "KitTestHelpers.h"

#include "kit/Buttons.h"
#include "kit/CardGrid.h"
#include "kit/Cards.h"
#include "kit/FrameUpdate.h"
#include "kit/Icons.h"
#include "kit/KitPaint.h"
#include "kit/PanelRows.h"
#include "kit/Rows.h"
#include "platform/Assets.h"
#include "platform/Palette.h"

#include <QBoxLayout>
#include <QPainter>
#include <QTest>

using namespace tolvane;
using namespace tolvane::test;

namespace {

class LayoutTest : public KitTest {};

// Long enough to need several lines at the narrow widths used here, so that wrapping and cutting
// can be told apart.
const QString kLong = "A long subtitle that explains far more than one line of a narrow card can hold, so it "
                      "has to wrap onto further lines instead of being cut short.";

// Builds cards that differ in their subtitle alone, so a difference in height between two of them
// comes from that text.
ContentCard* contentCard(const QString& subtitle)
{
    return new ContentCard("Knock reactions", "hand.tap.fill", std::nullopt, subtitle, palette::warning(),
                           palette::surface(), palette::border());
}

} // namespace

TEST_F(LayoutTest, ContentCardSubtitleWrapsOrCollapses)
{
    auto* empty = show(contentCard(QString()));
    auto* shortOne = show(contentCard("One line"));
    auto* longOne = show(contentCard(kLong));
    // isVisibleTo asks whether the label would show along with its card, so the answer is about
    // the label's own hidden flag and not about what is on the screen.
    EXPECT_FALSE(empty->subtitleLabel()->isVisibleTo(empty));
    EXPECT_TRUE(shortOne->subtitleLabel()->isVisibleTo(shortOne));

    // Without a subtitle the header is just the 44-point tile inside 20 of padding.
    EXPECT_EQ(empty->heightForWidth(400), 20 + 44 + 20);
    const int narrow = longOne->heightForWidth(320);
    const int wide = longOne->heightForWidth(900);
    EXPECT_GT(narrow, wide);
    longOne->resize(320, narrow);
    longOne->layout()->activate();
    EXPECT_GE(longOne->subtitleLabel()->lineCount(), 3);
    // Never cut: the label is as tall as its wrapped lines.
    EXPECT_GE(longOne->subtitleLabel()->height(),
              longOne->subtitleLabel()->heightForWidth(longOne->subtitleLabel()->width()));

    // Changing the subtitle to empty collapses its line.
    shortOne->setSubtitle(QString());
    EXPECT_FALSE(shortOne->subtitleLabel()->isVisibleTo(shortOne));
}

TEST_F(LayoutTest, ToggleRowSubtitleAbsentEmptyOrWrapping)
{
    // No subtitle and an empty one are different here: the first makes no label at all, the second
    // makes one that keeps the height of a line. The content card above treats an empty text as
    // none.
    auto* none = show(new ToggleRow("Milestones", "battery.50", std::nullopt, std::nullopt, false));
    auto* empty = show(new ToggleRow("Milestones", "battery.50", std::nullopt, QString(), false));
    auto* longOne = show(new ToggleRow("Milestones", "battery.50", std::nullopt, kLong, false));
    EXPECT_EQ(none->subtitleLabel(), nullptr);
    ASSERT_NE(empty->subtitleLabel(), nullptr);
    // An empty subtitle still takes its line.
    EXPECT_GT(empty->subtitleLabel()->heightForWidth(200), 10);
    EXPECT_GT(longOne->heightForWidth(300), longOne->heightForWidth(1200));
    EXPECT_GT(longOne->heightForWidth(300), 44);
}

TEST_F(LayoutTest, SoundRowShortensTheDetailInTheMiddle)
{
    const QString path = "/home/someone/Music/Very Long Folder Name/Another Folder/my-favourite-sound.mp3";
    auto* row = show(new SoundRow("music.note", std::nullopt, palette::accent(), "Custom sound", path, {}));
    // At 360 the path can't fit next to the title's symbol and the button. The cut goes into its
    // middle, so both the start of the path and the name of the file stay readable.
    row->resize(360, row->sizeHint().height());
    row->layout()->activate();
    const QString shown = row->detailLabel()->displayedText();
    ASSERT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("/home"));
    EXPECT_TRUE(shown.endsWith("sound.mp3"));
    // The Preview button keeps its size.
    EXPECT_EQ(row->previewButton()->size(), row->previewButton()->sizeHint());
}

TEST_F(LayoutTest, PanelSubtitlesCutOrWrap)
{
    auto* action = show(new PanelActionRow("eject.fill", QString(), "Eject Disks", kLong, "Eject", false, {}));
    auto* toggle = show(new PanelToggleRow("sun.max.fill", QString(), "Keep awake", kLong, false));
    // Both rows get the same long subtitle and the same width. The action row cuts it to stay low,
    // the toggle row wraps it, and so the toggle row must come out taller.
    action->resize(320, action->heightForWidth(320));
    action->layout()->activate();
    EXPECT_TRUE(action->subtitleLabel()->displayedText().endsWith(QChar(0x2026)));
    EXPECT_GT(toggle->heightForWidth(320), action->heightForWidth(320));
}

TEST_F(LayoutTest, PanelCardHeadingIsUpperCaseOrAbsent)
{
    auto* titled = show(new PanelCard(QString("Reactions")));
    ASSERT_NE(titled->heading(), nullptr);
    // The label holds the text already in capitals, so whatever reads text() gets them too and not
    // just the eye.
    EXPECT_EQ(titled->heading()->text(), "REACTIONS");
    EXPECT_NEAR(titled->heading()->font().letterSpacing(), 0.8, 0.01);

    auto* plain = new PanelCard(std::nullopt);
    plain->setContent(new PanelFooterRow("Quit", "power", std::nullopt, true, {}));
    show(plain);
    plain->layout()->activate();
    EXPECT_EQ(plain->heading(), nullptr);
    // Without a heading the content starts at the very top, so no empty line or spacing is left
    // where the heading would be.
    EXPECT_EQ(plain->contentArea()->y(), 0);
}

TEST_F(LayoutTest, BentoCardTakesTheWholeWidthWithContentAtTheTop)
{
    auto* container = new QWidget;
    auto* column = new QVBoxLayout(container);
    column->setContentsMargins(0, 0, 0, 0);
    // The pill inside is far narrower than 600, so the card's width can only come from the column.
    // The content area begins 20 in and 20 down, which is the card's padding.
    auto* card = new BentoCard(palette::surface(), palette::border());
    card->setContent(new StatusPill("On", true, false));
    column->addWidget(card);
    show(container);
    container->resize(600, 300);
    container->layout()->activate();
    EXPECT_EQ(card->width(), 600);
    EXPECT_EQ(card->contentArea()->pos(), QPoint(20, 20));
    // Everything is clipped to the card: its corner shows what lies behind.
    EXPECT_EQ(qAlpha(card->grab().toImage().pixel(0, 0)), qAlpha(container->grab().toImage().pixel(0, 0)));
}

TEST_F(LayoutTest, CardGridHoldsCardsOfDifferentHeightsAtTheTopOfTheirRow)
{
    auto* grid = new CardGrid;
    auto* tall = contentCard(kLong);
    auto* low = contentCard(QString());
    auto* next = contentCard("One line");
    for (QWidget* card : {tall, low, next})
        grid->addCard(card);
    show(grid);
    grid->resize(600, grid->heightForWidth(600));
    grid->layout()->activate();

    // Two columns of equal width, 18 apart.
    EXPECT_EQ(tall->geometry(), QRect(0, 0, 291, tall->heightForWidth(291)));
    EXPECT_EQ(low->x(), 291 + 18);
    EXPECT_EQ(low->width(), 291);
    // The short card keeps its own height at the top of the row.
    EXPECT_GT(tall->height(), low->height());
    EXPECT_EQ(low->y(), 0);
    // Each card is given its own height for the column's width and isn't stretched to match its
    // neighbour.
    EXPECT_EQ(low->height(), low->heightForWidth(291));
    // The next row starts 18 below the row's tallest card.
    EXPECT_EQ(next->pos(), QPoint(0, tall->height() + 18));
}

TEST_F(LayoutTest, DividerAndNoteColours)
{
    auto* divider = show(new DividerLine);
    divider->resize(100, 1);
    EXPECT_EQ(divider->height(), 1);
    // A tolerance of 0 asks for the exact border colour, so the line must cover its single pixel
    // row fully, without smoothing into what lies behind.
    EXPECT_TRUE(colorNear(pixelAt(*divider, 50, 0), palette::border(), 0));

    auto* note = show(new InfoNote(kLong, "info.circle.fill"));
    EXPECT_GT(note->heightForWidth(260), note->heightForWidth(1200));
    note->resize(260, note->heightForWidth(260));
    EXPECT_TRUE(colorNear(pixelAt(*note, note->width() - 5, note->height() / 2), palette::softSurface(), 1));
}

TEST_F(LayoutTest, IconImagesFallBackToTheTintedSymbol)
{
    EXPECT_TRUE(TolvaneIconImage::resolvedImage(std::nullopt, QSize(32, 32), 1).isNull());
    EXPECT_TRUE(TolvaneIconImage::resolvedImage(QString(), QSize(32, 32), 1).isNull());
    EXPECT_TRUE(TolvaneIconImage::resolvedImage(QString("NoSuchAsset"), QSize(32, 32), 1).isNull());
    // Asserted, because the last check on the drawn picture finds no tinted pixels at all. If this
    // picture couldn't be found, the symbol would be drawn in its place and that check would fail
    // for a misleading reason.
    ASSERT_FALSE(TolvaneIconImage::resolvedImage(QString("AppLogo"), QSize(32, 32), 1).isNull());

    auto drawn = [](const std::optional<QString>& name) {
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        TolvaneIconImage::paint(painter, QRectF(0, 0, 32, 32), name, "trash.fill", QColor(255, 0, 0));
        return image;
    };
    auto countTinted = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Counts pixels that are nearly opaque and nearly pure red, the tint used above.
                // The soft edges of the symbol fall outside these limits, so the count stays below
                // the symbol's full area, and adding the condition adds 1 or 0.
                count += c.alpha() > 200 && c.red() > 200 && c.green() < 40 && c.blue() < 40;
            }
        return count;
    };
    // Missing, empty or unknown names draw the symbol in the tint; a found picture keeps its own colours.
    for (const auto& name : {std::optional<QString>(), std::optional<QString>(QString()),
                             std::optional<QString>(QString("NoSuchAsset"))}) {
        const QImage image = drawn(name);
        EXPECT_GT(countTinted(image), 30);
        // The symbol is padded 1 on every edge.
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(qAlpha(image.pixel(i, 0)), 0);
    }
    EXPECT_EQ(countTinted(drawn(QString("AppLogo"))), 0);

    AppLogoMark mark(40);
    EXPECT_EQ(mark.size(), QSize(40, 40));
    IconTile tile("gear", palette::accent());
    EXPECT_EQ(tile.size(), QSize(44, 44));
    EXPECT_DOUBLE_EQ(tile.iconSize(), 32);
    PanelIcon panelIcon("gear", QString(), palette::accent());
    EXPECT_EQ(panelIcon.size(), QSize(32, 32));
}

TEST(KitPaint, ManyRepaintRequestsInAFrameRepaintOnce)
{
    // Counts the paint events that really arrive, which is what the merging of requests is meant
    // to keep low.
    struct Counted : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent*) override { ++paints; }
    };
    Counted widget;
    widget.resize(60, 40);
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    // Lets the paints caused by showing the widget pass first. Otherwise they would be added to
    // the count taken below.
    QTest::qWait(50);
    auto* frame = new kit::FrameUpdate(&widget);
    const int before = widget.paints;
    for (int i = 0; i < 10; ++i)
        frame->request();
    EXPECT_TRUE(frame->isPending());
    // Four frames give a second, unwanted repaint time to arrive, so the exact count shows that
    // ten requests became one and not merely that one has come so far.
    QTest::qWait(kit::FrameUpdate::frameMs * 4);
    EXPECT_EQ(widget.paints, before + 1);
    EXPECT_FALSE(frame->isPending());
    frame->request();
    QTest::qWait(kit::FrameUpdate::frameMs * 4);
    EXPECT_EQ(widget.paints, before + 2) << "a request after the frame repaints again";
}

TEST(KitPaint, ARectangleShadowIsTheBlurOfItsShape)
{
    // A rectangle's shadow is made from its two sides rather than blurred over its area: it must match the
    // blur of the same rectangle drawn as any other shape (here with one more point on its top side), at
    // whole and fractional places and at two pixel ratios.
    const QColor grey = kit::withOpacity(Qt::black, 0.16);
    for (const qreal ratio : {1.0, 2.0}) {
        for (const QRectF rect : {QRectF(30, 20, 90, 60), QRectF(30.5, 20.25, 70.5, 41.75)}) {
            const auto shadowOf = [&](const QPainterPath& shape) {
                // The image has as many pixels as the ratio asks for, 340 by 260 at 2, while the
                // painter goes on using the same coordinates. The shadow's offset of 5 therefore
                // covers 10 pixels there.
                QImage image(QSize(170, 130) * ratio, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::transparent);
                QPainter painter(&image);
                kit::paintShadow(painter, shape, grey, 12, QPointF(0, 5));
                return image;
            };
            QPainterPath rectangle;
            rectangle.addRect(rect);
            QPainterPath polygon;
            // The added point lies on the top side, so the outline is the same but the path is no
            // longer a plain rectangle and takes the blurred way. The first point is repeated at
            // the end to close it.
            polygon.addPolygon(QPolygonF({rect.topLeft(), QPointF(rect.center().x(), rect.top()), rect.topRight(),
                                          rect.bottomRight(), rect.bottomLeft(), rect.topLeft()}));
            const QImage fast = shadowOf(rectangle);
            const QImage blurred = shadowOf(polygon);
            int worst = 0;
            for (int y = 0; y < fast.height(); ++y)
                for (int x = 0; x < fast.width(); ++x)
                    worst = std::max(worst, std::abs(qAlpha(fast.pixel(x, y)) - qAlpha(blurred.pixel(x, y))));
            EXPECT_LE(worst, 2) << ratio << " " << rect.x();
            // Pixels are counted in the image's own units, so the place is multiplied by the
            // ratio: the centre (75, 50) plus the offset is (75, 55), read at (150, 110) for a
            // ratio of 2. Two empty images would match as well, and this rules them out.
            EXPECT_GT(qAlpha(fast.pixel(((rect.center() + QPointF(0, 5)) * ratio).toPoint())), 30)
                << "a shadow under the rectangle";
        }
    }
}

TEST(KitPaint, AShadowPaintedAgainOrElsewhereIsTheSamePixels)
{
    // A shadow is blurred once and kept: painted again, or of the same shape at another place, it must be the
    // same pixels there, and a different colour or radius must not be taken for it.
    const auto shadowAt = [](QPointF at, QColor color, qreal radius) {
        QImage image(160, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(at, QSizeF(80, 50)), 10, 10);
        kit::paintShadow(painter, shape, color, radius, QPointF(0, 5));
        return image;
    };
    const QColor grey = kit::withOpacity(Qt::black, 0.16);
    const QImage first = shadowAt({30, 20}, grey, 12);
    // The shape ends at y = 20 + 50 = 70, so this point lies below it, where the shadow alone can
    // darken the white.
    EXPECT_NE(first.pixel(70, 75), qRgb(255, 255, 255)) << "a shadow below the shape";
    EXPECT_EQ(shadowAt({30, 20}, grey, 12), first);
    // Moved by exactly 10 in both directions, so each sampled point has its partner at p + (10,
    // 10). The samples lie below the shape, on its left edge and 5 to the right of it.
    const QImage moved = shadowAt({40, 30}, grey, 12);
    for (const QPoint p : {QPoint(70, 75), QPoint(30, 45), QPoint(115, 60)})
        EXPECT_EQ(moved.pixel(p + QPoint(10, 10)), first.pixel(p)) << p.x() << "," << p.y();
    EXPECT_NE(shadowAt({30, 20}, kit::withOpacity(Qt::black, 0.4), 12).pixel(70, 75), first.pixel(70, 75));
    // Sampled lower than the colour check, at y = 80: the shadow's edge is at 70 + 5 = 75, and 5
    // beyond it a blur of 12 still reaches further than one of 4.
    EXPECT_NE(shadowAt({30, 20}, grey, 4).pixel(70, 80), first.pixel(70, 80));
}
