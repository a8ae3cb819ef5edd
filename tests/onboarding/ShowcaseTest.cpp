/*
 * Checks the feature showcase and the miniature window partly through their texts and objects,
 * partly by rendering widgets into an image and comparing single pixels. The render helper sets
 * appearance and width and then paints at one pixel per point, so a position in the widget is the
 * same position in the image. The points sampled from the demonstrations depend on the default
 * width of 600 and on their layout: moving a tile can break a colour check although the colour is
 * right.
 */
#include "onboarding/showcase/Demonstrations.h"
#include "onboarding/showcase/FeatureSelector.h"
#include "onboarding/showcase/FeatureShowcase.h"
#include "onboarding/showcase/HomeMiniPreview.h"
#include "onboarding/showcase/MiniPaint.h"
#include "onboarding/showcase/MiniWindow.h"
#include "onboarding/showcase/ShowcaseColors.h"
#include "platform/SymbolCatalog.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace tolvane;

namespace {
// Renders a demonstration `width` wide in an appearance, at one pixel per point.
QImage render(QWidget* widget, Appearance appearance, int width = 600)
{
    showcase::setAppearance(widget, appearance);
    widget->resize(width, widget->height());
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined data, so spots the widget leaves unpainted would otherwise give
    // random pixels.
    image.fill(Qt::transparent);
    widget->render(&image);
    return image;
}
} // namespace

TEST(FeatureShowcaseTest, OrderTextsAndSummaries)
{
    QStringList titles;
    for (TolvaneFeature f : allTolvaneFeatures())
        titles << featureInfo(f).title;
    EXPECT_EQ(
        titles,
        (QStringList{"RID Adazi", "Didoduze Viriruro", "Battery", "Desktop Controls", "Zuzeda", "Dudar Udi Dev"}));
    EXPECT_EQ(featureInfo(TolvaneFeature::didoduzeViriruro).pageTitle, "Download Videos");
    EXPECT_EQ(featureAccessibilitySummary(TolvaneFeature::battery),
              "Battery. Choose when Tolvane warns you, and how often.");
    EXPECT_EQ(featureAccessibilitySummary(TolvaneFeature::knockTheMac),
              "Dudar Udi Dev. Trigger a sound or action with a real knock on supported laptops. Knock input requires "
              "supported hardware. Other Tolvane tools still work without it.");
    for (TolvaneFeature f : allTolvaneFeatures()) {
        SCOPED_TRACE(tolvaneFeatureName(f).toStdString());
        // Exactly one feature carries a hardware note; it is also the one whose caption has a
        // second text.
        EXPECT_EQ(featureInfo(f).hardwareNote.has_value(), f == TolvaneFeature::knockTheMac);
        EXPECT_TRUE(SymbolCatalog::contains(featureInfo(f).symbolName));
        EXPECT_EQ(tolvaneFeatureFromName(tolvaneFeatureName(f)), f);
        // The factory returns a bare pointer, which is owned here and deleted at the end of each
        // round.
        std::unique_ptr<QWidget> demo(makeFeatureDemoVisual(f));
        EXPECT_NE(demo, nullptr);
    }
    const showcase::Colors dark(Appearance::dark);
    EXPECT_EQ(featureInfo(TolvaneFeature::knockTheMac).tileBackground(dark), QColor("#2B3D5C"));
    EXPECT_EQ(featureInfo(TolvaneFeature::knockTheMac).tileTint(dark), QColor(Qt::white));
    EXPECT_EQ(featureInfo(TolvaneFeature::pdfForge).tileBackground(dark), QColor("#2E2836"));
}

TEST(FeatureShowcaseTest, TheSelectorCaptionAndCanvasFollowTheFeature)
{
    std::vector<TolvaneFeature> chosen;
    FeatureSelectorBar bar(TolvaneFeature::pdfForge, [&](TolvaneFeature f) { chosen.push_back(f); });
    ASSERT_EQ(bar.pills().size(), 6);
    EXPECT_TRUE(bar.pills()[0]->isSelected());
    EXPECT_EQ(bar.pills()[0]->accessibleDescription(), "");
    EXPECT_EQ(bar.pills()[1]->accessibleDescription(), "Preview Didoduze Viriruro");
    bar.pills()[0]->click(); // the selected one reports again
    bar.pills()[5]->click();
    EXPECT_EQ(chosen, (std::vector{TolvaneFeature::pdfForge, TolvaneFeature::knockTheMac}));
    EXPECT_TRUE(bar.pills()[0]->isSelected()); // until the host passes a new selection

    FeatureOutcomeCaption caption(TolvaneFeature::battery);
    EXPECT_EQ(caption.texts().size(), 1);
    caption.setFeature(TolvaneFeature::knockTheMac);
    EXPECT_EQ(caption.texts().size(), 2);

    FeaturePreviewCanvas canvas(TolvaneFeature::pixels);
    EXPECT_EQ(canvas.accessibleName(),
              "Zuzeda preview. Zuzeda. Resize, convert and handle everyday image jobs in one place.");
    // qobject_cast gives null for another class, so this tells which demonstration was built. The
    // canvas is asked again after setFeature, because the widget is a different one then.
    EXPECT_NE(qobject_cast<PixelsDemoVisual*>(canvas.demonstration()), nullptr);
    canvas.setFeature(TolvaneFeature::battery);
    EXPECT_NE(qobject_cast<BatteryDemoVisual*>(canvas.demonstration()), nullptr);
}

TEST(FeatureShowcaseTest, DemonstrationsTakeTheDarkValuesExceptTheFixedOnes)
{
    // RID Adazi: the first tile's surface, inside its edge.
    PDFForgeDemoVisual forge;
    EXPECT_EQ(render(&forge, Appearance::light).pixelColor(60, 70), QColor("#FFFDF7"));
    EXPECT_EQ(render(&forge, Appearance::dark).pixelColor(60, 70), QColor("#211F16"));
    // Zuzeda: the chosen chip keeps its navy fill; the result card takes the dark tile colour.
    PixelsDemoVisual pixels;
    // One rendering serves both samples: the chip near the left edge and the card halfway across
    // the 600 pixels.
    const QImage dark = render(&pixels, Appearance::dark);
    EXPECT_EQ(dark.pixelColor(3, 12), QColor("#24304A"));
    EXPECT_EQ(dark.pixelColor(300, 40), QColor("#29261B"));
    // Dudar Udi Dev: the same card in both appearances.
    KnockDemoVisual knock;
    // A card that followed the appearance would fail one of these two checks.
    EXPECT_EQ(render(&knock, Appearance::light).pixelColor(300, 5), QColor("#2B3D5C"));
    EXPECT_EQ(render(&knock, Appearance::dark).pixelColor(300, 5), QColor("#2B3D5C"));
    // Desktop Controls: tiles take #29261B in the dark.
    MacControlsDemoVisual controls;
    EXPECT_EQ(render(&controls, Appearance::dark).pixelColor(100, 3), QColor("#29261B"));
}

TEST(MiniWindowTest, BarFractionsAndTheMiniatureAsOneElement)
{
    // Fractions outside 0 to 1 are clamped: -0.5 fills nothing and 2 fills 100, so the filled part
    // cannot outgrow the bar.
    const struct {
        qreal fraction, filled;
    } cases[] = {{-0.5, 0}, {0, 0}, {0.4, 40}, {1, 100}, {2, 100}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(showcase::progressFillWidth(100, c.fraction), c.filled) << c.fraction;
    MiniProgressCapsule bar(0.4);
    bar.resize(200, 6);
    // 200 wide at 0.4 gives 80.
    EXPECT_DOUBLE_EQ(bar.filledWidth(), 80);

    ASSERT_EQ(allMiniSidebarSlots().size(), 8);
    EXPECT_EQ(miniSidebarSlotInfo(MiniSidebarSlot::didoduzeViriruro).title, "Download Videos");
    TolvaneHomeMiniPreview home;
    // The size onboardingMiniatureSize gives for an area of 1200 x 700.
    home.resize(864, 378);
    EXPECT_TRUE(home.children().isEmpty()); // painted whole: nothing inside to read out or click
    EXPECT_EQ(home.accessibleName(), TolvaneHomeMiniPreview::accessibilityLabel());
    EXPECT_DOUBLE_EQ(home.workspaceRect().left() - home.windowRect().left(), 169);
    // The selected row is drawn on the card colour with its border; the others on the sidebar's background.
    QImage image(home.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    home.render(&image);
    const QRectF selected = home.sidebarRowRect(MiniSidebarSlot::home);
    const QRectF other = home.sidebarRowRect(MiniSidebarSlot::battery);
    // Sampled 4 pixels inside the right edge at half height, where the row's background shows and
    // not its border or title.
    EXPECT_EQ(image.pixelColor(QPointF(selected.right() - 4, selected.center().y()).toPoint()), QColor("#FFFFFF"));
    EXPECT_EQ(image.pixelColor(QPointF(other.right() - 4, other.center().y()).toPoint()), QColor("#FBF8F1"));
}

// The miniature's title bar shows this desktop's buttons: neutral glyphs at the trailing edge, none of the other
// platform's coloured dots at the leading one.
TEST(MiniWindowTest, TitleBarButtonsAreNeutralGlyphsAtTheTrailingEdge)
{
    TolvaneMiniWindowChrome chrome(MiniSidebarSlot::home, 150, {});
    chrome.resize(chrome.sizeHint());
    // The chrome's own width is passed on, since the default of 600 would resize it away from its
    // size hint.
    const QImage image = render(&chrome, Appearance::light, chrome.width());
    const QRectF window = chrome.windowRect();
    // Two pixels are left out at the top and bottom, so the edges of the title bar are not
    // scanned.
    const int top = int(window.top()) + 2;
    const int bottom = int(window.top() + TolvaneMiniWindowChrome::titleBarHeight) - 2;
    const QColor text = showcase::Colors(Appearance::light).textSecondary;
    // Does two jobs: it counts the pixels whose lightness is within 40 of the secondary text
    // colour, and it reports a failure for each scanned pixel with a saturation of 0.35 or more.
    // Both calls below therefore also check their strip for coloured dots.
    auto inkIn = [&](int left, int right) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const QColor c = image.pixelColor(x, y);
                EXPECT_LT(c.hsvSaturationF(), 0.35) << "a coloured pixel at " << x << "," << y;
                if (qAbs(c.lightness() - text.lightness()) < 40)
                    ++count;
            }
        return count;
    };
    const int left = int(window.left());
    const int right = int(window.right());
    // The strip is 56 pixels wide and begins 4 pixels inside the window. A single pixel of glyph
    // ink fails the check.
    EXPECT_EQ(inkIn(left + 4, left + 60), 0) << "nothing at the leading edge";
    // This strip is 66 pixels wide. More than 20 matching pixels are required, so a few stray ones
    // do not pass for buttons.
    EXPECT_GT(inkIn(right - 70, right - 4), 20) << "minimise, maximise and close at the trailing edge";
}
