/*
 * Checks the kit's controls the way a user meets them: clicks and keys are sent to live widgets,
 * then signals, pixels, size hints, focus and accessible texts are compared with fixed
 * expectations. Tests on the KitTest fixture pass a new widget to show() and go on with the
 * pointer it returns, while the KitAccessibility tests that follow the focus build their own
 * window, since they need it active before the focus can move. State that an animation or the
 * event loop reaches later is awaited with waitFor or jumped to with settle() before it is read.
 * Fills are compared within a tolerance, against the expected colour laid over a background pixel
 * from the widget's corner.
 */
#include "KitTestHelpers.h"

#include "kit/Buttons.h"
#include "kit/Cards.h"
#include "kit/KitAccessible.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/MacToggle.h"
#include "kit/PanelRows.h"
#include "kit/Rows.h"
#include "platform/Palette.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEnterEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

using namespace tolvane;
using namespace tolvane::test;

namespace {

// The empty subclasses give the tests of one kind of control a suite name of their own; what they
// share comes from KitTest.
class SwitchTest : public KitTest {};
class ButtonTest : public KitTest {};
class PanelRowTest : public KitTest {};

// The middle of a switch, which is 46 by 26: 46 / 2 = 23 and 26 / 2 = 13. The toggle rows'
// switches are clicked here too, so a change to the switch's size has to be followed here.
const QPoint kCentre(23, 13);

} // namespace

TEST(SpringAnimation, SettlesOnTargetWithLittleOvershoot)
{
    const SpringAnimation spring;
    EXPECT_DOUBLE_EQ(spring.valueAt(0), 0.0);
    EXPECT_NEAR(spring.valueAt(spring.settleTime()), 1.0, 0.002);
    // The peak is searched at 200 even steps up to the settle time, because the overshoot lies
    // somewhere inside the run and neither end shows it. It has to land between 1.0 and 1.015: a
    // spring that never passes the target fails as much as one that bounces visibly.
    qreal peak = 0;
    for (int i = 1; i <= 200; ++i)
        peak = std::max(peak, spring.valueAt(spring.settleTime() * i / 200));
    EXPECT_GT(peak, 1.0); // damping 0.84 is just under critical
    EXPECT_LT(peak, 1.015); // and overshoots by less than two percent
    // Two early samples pin the start of the curve: after a tenth of a second the value has
    // clearly left 0, and it is still rising towards the sample at 0.2.
    EXPECT_GT(spring.valueAt(0.1), 0.1);
    EXPECT_LT(spring.valueAt(0.1), spring.valueAt(0.2));
}

TEST_F(SwitchTest, AClickFlipsOnceAndTheKnobTravelsTenPoints)
{
    auto* toggle = show(new MacToggle());
    EXPECT_EQ(toggle->size(), QSize(46, 26));
    // The offset is measured from the switch's middle, so the knob rests 10 to the left when off
    // and 10 to the right when on. With the middle at x = 23 its centre stands at 13 or at 33.
    EXPECT_DOUBLE_EQ(toggle->knobOffset(), -10.0);
    QSignalSpy spy(toggle, &MacToggle::toggled);

    QTest::mouseClick(toggle, Qt::LeftButton, {}, kCentre);
    // The signal and the checked state change at once with the click, while the knob is still on
    // its way. Code that listens to toggled therefore doesn't wait for the animation.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(toggle->isAnimating());
    // An ASSERT stops the test here if the spring never comes to rest, since the exact offset of
    // 10.0 below holds only once it has. The 3000 is a limit in milliseconds, not a fixed delay.
    ASSERT_TRUE(waitFor([&] { return !toggle->isAnimating(); }, 3000));
    EXPECT_DOUBLE_EQ(toggle->knobOffset(), 10.0);

    QTest::mouseClick(toggle, Qt::LeftButton, {}, kCentre);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(toggle->isChecked());
}

TEST_F(SwitchTest, DisabledSwitchIgnoresClicksAndKeys)
{
    // The switch is disabled before the spy is read and nothing is awaited: a click or key that
    // got through would have flipped the state by the time the call returns.
    auto* toggle = show(new MacToggle());
    toggle->setEnabled(false);
    QSignalSpy spy(toggle, &MacToggle::toggled);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, kCentre);
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(toggle->isChecked());
}

TEST_F(SwitchTest, SpaceTogglesAndOutsideChangesAnimate)
{
    auto* toggle = show(new MacToggle());
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_TRUE(toggle->isChecked());
    // Jumps the knob to its end, so that the change below starts from rest at position 1. Without
    // it the spring would still be running from the Space key, and isAnimating() would prove
    // nothing about setChecked.
    toggle->settle();

    // A change made elsewhere (a binding set by the program) moves the knob with the same spring.
    toggle->setChecked(false);
    EXPECT_TRUE(toggle->isAnimating());
    // Right after the change the knob must still be near where it was. A position of 0 here would
    // mean that setChecked had jumped and then animated nothing.
    EXPECT_GT(toggle->knobPosition(), 0.5);
    // Catches the knob between the two ends, which shows that it really travels. The lower bound
    // also leaves out the moments when the spring swings past 0.
    ASSERT_TRUE(waitFor([&] { return toggle->knobPosition() < 0.9 && toggle->knobPosition() > 0.0; }, 2000));
    ASSERT_TRUE(waitFor([&] { return !toggle->isAnimating(); }, 3000));
    EXPECT_DOUBLE_EQ(toggle->knobPosition(), 0.0);
}

TEST_F(SwitchTest, CheckedStateIsExposedToAccessibility)
{
    auto* toggle = show(new MacToggle());
    toggle->setAccessibleName("Keep awake");
    // The interface is fetched once and asked again after setChecked, so it has to read the
    // switch's present state rather than one noted when it was made. The checkable flag is what
    // tells a screen reader that the checked flag has a meaning.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), "Keep awake");
    EXPECT_TRUE(iface->state().checkable);
    EXPECT_FALSE(iface->state().checked);
    toggle->setChecked(true);
    EXPECT_TRUE(iface->state().checked);
}

TEST_F(SwitchTest, TrackColoursFollowStateSurfaceAndEnablement)
{
    // One row of the table: the switch's state, the surface it sits on and the colour its track
    // should have. The off state is tried on the light surface only.
    struct Case {
        bool on;
        bool onDark;
        QColor track; // the gradient's middle, roughly
    };
    const QColor white(Qt::white);
    const Case cases[] = {
        {false, false, QColor(0xF8, 0xF8, 0xF6)},
        {true, false, palette::navy()},
        {true, true, palette::butter()},
    };
    for (const Case& c : cases) {
        auto* toggle = show(new MacToggle(MacToggleStyle{c.onDark, {}}));
        toggle->setChecked(c.on);
        toggle->settle();
        // Away from the knob, in the middle of the track's height.
        const QPoint sample(c.on ? 8 : 38, 13);
        // The corner lies outside the rounded track and so shows what is behind the switch. The
        // expected colour is laid over it, and the tolerance of 12 leaves room for the gradient,
        // whose middle is only roughly known.
        const QColor backdrop = pixelAt(*toggle, 0, 0);
        EXPECT_TRUE(colorNear(pixelAt(*toggle, sample.x(), sample.y()), over(backdrop, c.track), 12))
            << "on " << c.on << " dark " << c.onDark;
        // The knob is the same near-white in every state.
        const QPoint knob(c.on ? 33 : 13, 13);
        EXPECT_TRUE(colorNear(pixelAt(*toggle, knob.x(), knob.y()), QColor(0xFB, 0xFB, 0xFA), 6));

        // Disabled: faded to 0.56 and less saturated.
        const QColor enabled = pixelAt(*toggle, sample.x(), sample.y());
        toggle->setEnabled(false);
        // Sampled at the same point as the enabled colour, so the two differ by the disabled look
        // alone. The navy track must grow lighter by more than 20, while both on tracks must lose
        // saturation; an off track is nearly grey already and gets neither check.
        const QColor disabled = pixelAt(*toggle, sample.x(), sample.y());
        if (c.on && !c.onDark) {
            EXPECT_GT(disabled.lightness(), enabled.lightness() + 20);
        }
        if (c.on) {
            EXPECT_LT(disabled.hslSaturation(), enabled.hslSaturation());
        }
        // Removes this case's switch before the next one is shown, so each case is measured with
        // its own switch alone.
        delete toggle;
    }
}

namespace {
// Relative luminance as the WCAG contrast rules define it: each channel is first turned from its
// sRGB value into linear light, then weighted by how bright the eye finds it. The weights add up
// to 1, so black gives 0 and white gives 1.
double luminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// The order of the two colours doesn't matter, since the lighter one always goes on top. Black
// against white gives (1 + 0.05) / (0 + 0.05) = 21, the highest ratio there is, and equal colours
// give 1.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// The strongest contrast any pixel of `image` makes with `against`.
double strongestContrast(const QImage& image, const QColor& against)
{
    // Starts at 1, the ratio of a colour with itself, so an image that is wholly the colour of
    // `against` returns 1 and fails both limits used below.
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), against));
    return best;
}
} // namespace

// An off or disabled switch on a white or cream page keeps an outline of at least 3:1 (non-text contrast),
// and the disabled primary button's title stays readable (4.5:1 against its face).
TEST_F(SwitchTest, SwitchesAndDisabledTitlesKeepTheirContrastOnLightPages)
{
    // The page colour is set on the host and filled in, so the grabbed switch stands on the very
    // colour its contrast is measured against. Setting the palette without the fill would leave
    // the background to the host's surroundings.
    for (const QColor page : {QColor(Qt::white), palette::appBackground()}) {
        host->setAutoFillBackground(true);
        QPalette colours = host->palette();
        colours.setColor(QPalette::Window, page);
        host->setPalette(colours);
        for (const bool on : {false, true}) {
            for (const bool enabled : {true, false}) {
                auto* toggle = show(new MacToggle(MacToggleStyle{}));
                toggle->setChecked(on);
                // Settled before it is disabled and grabbed, so the picture shows the resting
                // state and not a knob or track halfway through a change.
                toggle->settle();
                toggle->setEnabled(enabled);
                // One strong pixel is enough to pass, so this asks that an outline or other mark
                // of sufficient contrast exists, not that the entire switch has it. The eight
                // combinations of page, state and enablement are each named in the failure
                // message.
                EXPECT_GE(strongestContrast(toggle->grab().toImage(), page), 3.0)
                    << "page " << page.name().toStdString() << " on " << on << " enabled " << enabled;
                delete toggle;
            }
        }
    }
    auto* next = show(new PrimaryButton(QStringLiteral("Next"), QStringLiteral("arrow.right"), {}));
    next->setEnabled(false);
    const QImage face = next->grab().toImage();
    // Taken at half the width but only 3 pixels from the top, where the face shows above the line
    // of the title. The title's darkest or lightest pixel is then measured against this colour,
    // not against the page.
    const QColor fill = face.pixelColor(face.width() / 2, 3);
    EXPECT_GE(strongestContrast(face, fill), 4.5) << fill.name().toStdString();
}

TEST_F(ButtonTest, ClicksCallTheActionOnceAndDisabledButtonsNever)
{
    int calls = 0;
    auto action = [&] { ++calls; };
    // The six kinds are held through QAbstractButton, because the loop needs nothing more than
    // clicking, enabling and the accessible name. The order matters: the entry at index 4 is cast
    // back to PanelActionButton below.
    std::vector<QAbstractButton*> buttons{
        new PrimaryButton("Start", "play.fill", action),
        new SecondaryButton("Open", "folder", action),
        new OutlineButton("Reset", "arrow.counterclockwise", palette::warning(), action),
        new UploadZone(palette::accent(), action),
        new PanelActionButton("Eject", false),
        new PanelFooterRow("Quit", "power", std::nullopt, true, action),
    };
    // PanelActionButton takes no action when it is made, so its clicked signal is joined to the
    // same counter by hand. If an entry is added before it in the list, this index has to move
    // along.
    QObject::connect(static_cast<PanelActionButton*>(buttons[4]), &QAbstractButton::clicked, action);
    for (QAbstractButton* button : buttons) {
        show(button);
        // The counter is shared by the buttons, so it starts again for each. It must then read 1
        // after the enabled click and still 1 after the click and the Space key on the disabled
        // button.
        calls = 0;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        EXPECT_EQ(calls, 1) << button->accessibleName().toStdString();
        button->setEnabled(false);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QTest::keyClick(button, Qt::Key_Space);
        EXPECT_EQ(calls, 1) << button->accessibleName().toStdString();
        EXPECT_FALSE(button->accessibleName().isEmpty());
    }
}

TEST_F(ButtonTest, UploadZoneCountsClicksAnywhereInside)
{
    int calls = 0;
    auto* zone = show(new UploadZone(palette::accent(), [&] { ++calls; }));
    // At a width of 420 the second point falls at x = 420 - 16 = 404, near the right end. The
    // points cover both ends and the icon, so a child widget that swallowed the mouse would leave
    // the count below 3.
    zone->resize(420, zone->sizeHint().height());
    // The dashed border's edge, the chevron and the icon.
    for (const QPoint p : {QPoint(1, zone->height() / 2), QPoint(zone->width() - 16, zone->height() / 2),
                           QPoint(30, zone->height() / 2)})
        QTest::mouseClick(zone, Qt::LeftButton, {}, p);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(zone->accessibleName(), "Upload custom sound");
}

TEST_F(ButtonTest, FacesUseTheirFillColours)
{
    // The buttons are held as kit::Button, which suffices because the three differ here in their
    // fill alone. The outline button's fill is translucent, 0.08 of the danger colour, which is
    // why its expected colour depends on the backdrop.
    struct Case {
        kit::Button* button;
        QColor fill;
    };
    const Case cases[] = {
        {new PrimaryButton("Start", "play.fill", {}), palette::navy()},
        {new SecondaryButton("Open", "folder", {}), palette::softSurface()},
        {new OutlineButton("Reset", "arrow.counterclockwise", palette::danger(), {}),
         kit::withOpacity(palette::danger(), 0.08)},
    };
    for (const Case& c : cases) {
        show(c.button);
        const QColor backdrop = pixelAt(*c.button, 0, 0); // outside the rounded corner
        // Between the padding's left edge and the symbol.
        EXPECT_TRUE(colorNear(pixelAt(*c.button, 5, c.button->height() / 2), over(backdrop, c.fill), 4))
            << c.button->text().toStdString();
    }
}

TEST_F(ButtonTest, LongTitlesKeepFullWidthExceptTheOutlineButton)
{
    const QString title = "A rather long title that does not fit in a narrow column";
    auto* primary = show(new PrimaryButton(title, "sparkles", {}));
    auto* outline = show(new OutlineButton(title, "link", palette::accent(), {}));
    // A minimum equal to the size hint keeps a layout from squeezing the title, and the Fixed
    // policy keeps it from stretching the button. The outline button gives way instead, down to
    // less than half its preferred width.
    EXPECT_EQ(primary->minimumSizeHint(), primary->sizeHint());
    EXPECT_EQ(primary->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_LT(outline->minimumSizeHint().width(), outline->sizeHint().width() / 2);
    // A direct resize isn't held back by size hints, so both buttons really become 120 wide. The
    // primary one still reports its full title, and the outline one ends in an ellipsis (U+2026).
    primary->resize(120, primary->height());
    outline->resize(120, outline->height());
    EXPECT_EQ(primary->displayedTitle(), title);
    EXPECT_TRUE(outline->displayedTitle().endsWith(QChar(0x2026)));
}

TEST_F(ButtonTest, AButtonWithoutASymbolIsItsTitleAlone)
{
    auto* plain = show(new SecondaryButton("Cancel", QString(), {}));
    auto* marked = show(new SecondaryButton("Cancel", "xmark", {}));
    EXPECT_EQ(plain->symbolRoom(), 0);
    // The difference between the two widths must be exactly the room for the symbol and its gap,
    // rounded up to a whole pixel. A gap kept for a missing symbol would show up here.
    EXPECT_EQ(plain->sizeHint().width(), marked->sizeHint().width() - int(std::ceil(marked->symbolRoom())));
    // Nothing is drawn where a symbol would be: the button's fill shows left of the title.
    const QColor fill = pixelAt(*plain, 6, 2);
    // The title is centred, so its left edge is half of what the width leaves over. The scan stops
    // just before it, because the smoothed edge of the first letter may already tint the pixel
    // beside it.
    const int titleLeft = (plain->width() - QFontMetrics(plain->font()).horizontalAdvance("Cancel")) / 2;
    for (int x = 6; x < titleLeft - 1; ++x)
        EXPECT_TRUE(colorNear(pixelAt(*plain, x, plain->height() / 2), fill, 4)) << x;
}

TEST_F(ButtonTest, ALooksOwnMeasuresShapeTheButton)
{
    kit::Button::Look look = kit::Button::lookFor(kit::Button::Style::pagePrimary);
    look.titleSize = 14;
    look.symbolSize = 15;
    look.symbolGap = 8;
    look.horizontalPadding = 16;
    look.height = 40;
    look.faceInset = 2; // room of 2 around the face
    look.wholePointTitle = true;
    auto* button = show(new kit::Button("Continue", "arrow.right", look, {}));
    const int title = QFontMetrics(button->font()).horizontalAdvance("Continue");
    EXPECT_EQ(button->font().pixelSize(), 14);
    // The width is symbol, gap, title, padding on both sides and the inset on both sides: 15 + 8 +
    // title + 32 + 4 = title + 59. The height is 40 + 4 = 44, so look.height counts the face
    // without the room around it.
    EXPECT_EQ(button->sizeHint(), QSize(15 + 8 + title + 2 * 16 + 4, 40 + 4));
    // A symbol without a title has no gap after it.
    auto* bare = show(new kit::Button(QString(), "plus", look, {}));
    // With no title both the 8 of the gap and the title's width drop out, which leaves 15 + 32 + 4
    // = 51.
    EXPECT_EQ(bare->sizeHint(), QSize(15 + 2 * 16 + 4, 40 + 4));

    // A new look of the same kind of size keeps the width policy the owner gave.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    look.fill = palette::accent();
    // setLook has to work out the size again without putting back its own width policy, or a
    // change of colour would undo what the owner's layout relies on.
    button->setLook(look);
    EXPECT_EQ(button->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    // The progress mark takes the symbol's place: the size and the title stay.
    button->resize(button->sizeHint());
    const QImage before = button->grab().toImage();
    button->setShowsProgress(true);
    const QImage after = button->grab().toImage();
    EXPECT_EQ(button->sizeHint(), QSize(15 + 8 + title + 2 * 16 + 4, 40 + 4));
    // The symbol lies in the left half and the end of the title in the right. The left halves must
    // differ, which shows that the mark is drawn, and the right halves must match pixel for pixel,
    // which shows that the title didn't move.
    const int half = before.width() / 2;
    EXPECT_NE(before.copy(0, 0, half, before.height()), after.copy(0, 0, half, after.height()));
    EXPECT_EQ(before.copy(half, 0, half, before.height()), after.copy(half, 0, half, after.height()));
}

TEST_F(ButtonTest, BehavioursDecideTheKeysAndTheUnavailableState)
{
    int calls = 0;
    const auto count = [&] { ++calls; };
    // Return presses only a button that says so, and never an unavailable one.
    auto* plain = show(new kit::Button("Plain", QString(), kit::Button::Style::pageSecondary, count));
    auto* pressing = show(new kit::Button("Return", QString(), kit::Button::Style::pageSecondary, count));
    // The behaviour is given as a whole, in the order of its fields, so the flags left false are
    // set on purpose. The plain button keeps the behaviour of its style and ignores the same key.
    pressing->setBehaviour({Qt::StrongFocus, false, false, true});
    QTest::keyClick(plain, Qt::Key_Return);
    QTest::keyClick(pressing, Qt::Key_Return);
    EXPECT_EQ(calls, 1);
    pressing->setUnavailable(true);
    // Enter, the key of the number pad, is tried here where Return was used above, and click()
    // tries the way from code. Neither may reach the action while the button is unavailable.
    QTest::keyClick(pressing, Qt::Key_Enter);
    pressing->click();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(pressing->isEnabled());
    // Being unavailable takes the button out of the Tab chain as well as disabling it. The policy
    // given by setBehaviour has to be remembered meanwhile, because setUnavailable(false) must
    // bring StrongFocus back.
    EXPECT_EQ(pressing->focusPolicy(), Qt::NoFocus);
    pressing->setUnavailable(false);
    EXPECT_EQ(pressing->focusPolicy(), Qt::StrongFocus);

    // A key filter sees the keys first: a key it takes does not press the button.
    auto* filtered = show(new kit::Button("Filtered", QString(), kit::Button::Style::primary, count));
    // Returning true is what keeps Space from the button. The filter also ignores the event, which
    // in Qt lets a key go on to the parent widget, so a key can pass the button by and still be
    // handled further up.
    filtered->setBehaviour({Qt::TabFocus, false, false, false, [](QKeyEvent* event) {
                                event->ignore();
                                return event->key() == Qt::Key_Space;
                            }});
    QTest::keyClick(filtered, Qt::Key_Space);
    EXPECT_EQ(calls, 1);

    // The round symbol button: Return presses it only when enabled and asked to.
    auto* round = show(new kit::IconButton("xmark", Qt::red, kit::IconButton::round(Qt::black, true),
                                           {Qt::StrongFocus, true, true}, count));
    auto* flat = show(new kit::IconButton("xmark", 12, Qt::black, count));
    // The round kind has a fixed look of 26 by 26, while the flat one built with a symbol size of
    // 12 comes out at 18 by 18. Only the round one was given a behaviour, so of the two Return
    // keys one counts and the total goes from 1 to 2.
    EXPECT_EQ(round->size(), QSize(26, 26));
    EXPECT_EQ(flat->size(), QSize(18, 18));
    QTest::keyClick(round, Qt::Key_Return);
    QTest::keyClick(flat, Qt::Key_Return);
    EXPECT_EQ(calls, 2);
    round->setEnabled(false);
    QTest::keyClick(round, Qt::Key_Return);
    EXPECT_EQ(calls, 2);
}

TEST_F(PanelRowTest, FooterRowWashesWhileHovered)
{
    auto* row = show(new PanelFooterRow("Settings", "gearshape", std::nullopt, false, {}));
    row->resize(300, row->sizeHint().height());
    const QColor before = pixelAt(*row, 2, 2);
    // The event is sent straight to the row instead of moving a pointer, so the result doesn't
    // depend on where the real one is. sendEvent returns after the row has handled it, so the wash
    // can be read at once.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(row, &enter);
    EXPECT_TRUE(row->isHovered());
    EXPECT_TRUE(colorNear(pixelAt(*row, 2, 2), palette::softSurface(), 1));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(row, &leave);
    EXPECT_FALSE(row->isHovered());
    EXPECT_EQ(pixelAt(*row, 2, 2), before);
}

TEST_F(PanelRowTest, DangerTintsIconAndButtonButNotTheTitle)
{
    auto* row = show(new PanelActionRow("trash.fill", QString(), "Empty Trash", "12 items", "Empty", false, {}));
    EXPECT_EQ(row->icon()->tint(), palette::textSecondary());
    EXPECT_EQ(row->button()->color(), palette::accent());
    // Both colours are checked before and after the call, so the row has to pass the change on to
    // an icon and a button that already exist.
    row->setDangerous(true);
    EXPECT_EQ(row->icon()->tint(), palette::panelDanger());
    EXPECT_EQ(row->button()->color(), palette::panelDanger());
    // Button fill: the danger colour at 0.12 over the row.
    auto* button = row->button();
    const QColor backdrop = pixelAt(*button, 0, 0);
    EXPECT_TRUE(colorNear(pixelAt(*button, 4, button->height() / 2),
                          over(backdrop, kit::withOpacity(palette::panelDanger(), 0.12)), 4));
}

TEST_F(PanelRowTest, ToggleRowsRetintTheirIconWhenSwitched)
{
    auto* panel = show(new PanelToggleRow("sun.max.fill", QString(), "Keep awake", "Stay on", false));
    auto* settings = show(new ToggleRow("Milestones", "battery.50", std::nullopt, std::nullopt, false));
    EXPECT_EQ(panel->icon()->tint(), palette::textSecondary());
    EXPECT_EQ(settings->iconTile()->tint(), palette::textSecondary());
    // Listens to the row and not to the switch inside it: one click on the inner switch must come
    // out as exactly one signal of the row. The two kinds of row then differ in their on colour,
    // accent for the panel and the primary text colour for the settings.
    QSignalSpy spy(settings, &ToggleRow::toggled);
    QTest::mouseClick(panel->toggle(), Qt::LeftButton, {}, kCentre);
    QTest::mouseClick(settings->toggle(), Qt::LeftButton, {}, kCentre);
    EXPECT_TRUE(panel->isOn());
    EXPECT_TRUE(settings->isOn());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(panel->icon()->tint(), palette::accent());
    EXPECT_EQ(settings->iconTile()->tint(), palette::textPrimary());
    EXPECT_EQ(settings->toggle()->accessibleName(), "Milestones");
}

TEST_F(KitTest, StatusPillColoursFollowTheTable)
{
    struct Case {
        bool on;
        bool dark;
        QColor text;
        QColor fill;
    };
    const QColor white(Qt::white);
    // On a dark surface the on and off pills look the same; only on a light one does the off pill
    // fall back to the tertiary text colour. In each row the fill is the text colour itself, at
    // 0.14 or 0.10.
    const Case cases[] = {
        {true, true, white, kit::withOpacity(white, 0.14)},
        {false, true, white, kit::withOpacity(white, 0.14)},
        {true, false, palette::textPrimary(), kit::withOpacity(palette::textPrimary(), 0.10)},
        {false, false, palette::textTertiary(), kit::withOpacity(palette::textTertiary(), 0.10)},
    };
    for (const Case& c : cases) {
        auto* pill = show(new StatusPill("Listening", c.on, c.dark));
        EXPECT_EQ(StatusPill::colors(c.on, c.dark).text, c.text);
        const QColor backdrop = pixelAt(*pill, 0, 0);
        EXPECT_TRUE(colorNear(pixelAt(*pill, 5, pill->height() / 2), over(backdrop, c.fill), 3));
    }
    // A long text stays on one line: the pill is as wide as the text and one line tall.
    auto* pill = show(new StatusPill("A long pill text stays on one line whatever happens", true, false));
    EXPECT_LT(pill->height(), 30);
    // Equal hints keep a layout from making the pill narrower than its text, which would otherwise
    // cut or wrap it.
    EXPECT_EQ(pill->minimumSizeHint(), pill->sizeHint());
}

TEST_F(KitTest, KeyboardFocusIsVisible)
{
    // A switch inside a padded container, as in a card, and a button: each shows a ring while focused.
    auto* container = new QWidget;
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* toggle = new MacToggle();
    layout->addWidget(toggle);
    auto* button = new SecondaryButton("Open", "folder", {});
    layout->addWidget(button);
    show(container);
    container->resize(container->sizeHint());
    // Places the children now. The sample point below is worked out from the switch's geometry,
    // which isn't final until the layout has run.
    container->layout()->activate();
    QApplication::setActiveWindow(host.get());
    container->setFocusPolicy(Qt::ClickFocus);

    // The point lies 3 above the switch's own box, in the container's margin of 20, so the ring
    // has to be drawn outside the switch. For that reason the container is sampled and not the
    // switch.
    const QPoint besideToggle = toggle->geometry().topLeft() + QPoint(23, -3); // above the track's middle
    auto sample = [&] { return pixelAt(*container, besideToggle.x(), besideToggle.y()); };
    const QImage plainButton = button->grab().toImage();
    // Moves the focus to the container first, so the plain colour is taken while neither control
    // has it. The last check compares with this colour again and shows that the ring goes away
    // with the focus.
    container->setFocus();
    ASSERT_FALSE(toggle->hasFocus());
    const QColor plain = sample();

    toggle->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(toggle->hasFocus());
    EXPECT_FALSE(near(sample(), plain, 10));
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    EXPECT_NE(button->grab().toImage(), plainButton);
    EXPECT_TRUE(near(sample(), plain, 2));
}

TEST(KitAccessibility, ScrollAreasLeaveTheTabChainWhenTheirContentTakesTheFocusAndShowItOtherwise)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* withButton = new QScrollArea;
    auto* inside = new QWidget;
    auto* button = new PrimaryButton(QStringLiteral("Open"), QString(), [] {});
    (new QVBoxLayout(inside))->addWidget(button);
    withButton->setWidget(inside);
    auto* textOnly = new QScrollArea;
    auto* text = new QWidget;
    (new QVBoxLayout(text))->addWidget(new kit::KitLabel(QStringLiteral("Licence notices"), QFont(), Qt::black));
    textOnly->setWidget(text);
    column->addWidget(withButton);
    column->addWidget(textOnly);
    // Installed after the widgets are made but before the window shows, so the scroll areas must
    // be judged by their content no later than when they appear. Several tests call this, and it
    // has to bear being called again in one process.
    kit::accessibility::install();
    window.resize(400, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    EXPECT_EQ(withButton->focusPolicy(), Qt::NoFocus) << "reached through its button";
    EXPECT_TRUE(textOnly->focusPolicy() & Qt::TabFocus) << "kept for the arrow keys";
    EXPECT_EQ(textOnly->accessibleName(), QStringLiteral("Licence notices"));
    // The Tab chain: the button, then the text's scroll area, which shows a ring while it has the focus.
    button->setFocus(Qt::TabFocusReason);
    // A single Tab has to land on the text's area. If the first scroll area were still in the
    // chain, the key could stop there and show the user nothing new.
    QTest::keyClick(button, Qt::Key_Tab);
    EXPECT_TRUE(textOnly->hasFocus());
    // The ring is found by its object name, so that name can't change without this test. It is
    // asked again after the focus has left, which means it must be hidden then and not deleted.
    auto* ring = textOnly->findChild<QWidget*>(QStringLiteral("qt_rubberband"));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->geometry(), textOnly->rect());
    EXPECT_TRUE(ring->isVisible());
    button->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(ring->isVisible());
}

TEST(KitAccessibility, WhenTheFocusedControlIsDeletedTheFocusGoesToTheFirstControlLeft)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* first = new PrimaryButton(QStringLiteral("First"), QString(), [] {});
    auto* card = new QWidget;
    auto* inCard = new PrimaryButton(QStringLiteral("Try Again"), QString(), [] {});
    (new QVBoxLayout(card))->addWidget(inCard);
    column->addWidget(first);
    column->addWidget(card);
    kit::accessibility::install();
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    inCard->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(inCard->hasFocus());
    // Deleting the card takes the focused button with it, as its child. The new focus is awaited
    // rather than read at once, so it may be set from the event loop after the deletion is over.
    delete card;
    EXPECT_TRUE(waitFor([&] { return first->hasFocus(); }, 2000));
}

TEST(KitAccessibility, AClickableCardIsOneButtonNamedByItsTexts)
{
    int presses = 0;
    ClickableCard card(Qt::white, Qt::gray, [&] { ++presses; });
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->addWidget(new kit::KitLabel(QStringLiteral("Compress PDF"), QFont(), Qt::black));
    stack->addWidget(new kit::KitLabel(QStringLiteral("Make a PDF smaller."), QFont(), Qt::black));
    card.setContent(content);
    // The card is asked without ever being shown, so its name and description must come from the
    // labels in its content and not from anything done on showing. The first label gives the name
    // and the second the description.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&card);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Compress PDF"));
    EXPECT_EQ(iface->text(QAccessible::Description), QStringLiteral("Make a PDF smaller."));
    EXPECT_TRUE(iface->state().focusable);
    ASSERT_NE(iface->actionInterface(), nullptr);
    // Goes the way a screen reader does, without mouse or key, and must end in the same action as
    // a click.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 1);
}

TEST(KitAccessibility, AComboBoxIsNamedByItsLabelAndReadsItsChoiceAsItsValue)
{
    kit::accessibility::install();
    QComboBox font;
    font.addItems({QStringLiteral("Helvetica"), QStringLiteral("Helvetica Bold")});
    font.setCurrentIndex(1);
    font.setAccessibleName(QStringLiteral("Font"));
    QComboBox unnamed;
    unnamed.addItems({QStringLiteral("Automatic"), QStringLiteral("Portrait")});
    // With a label set, the name and the choice are kept apart: "Font" is the name and the entry
    // at index 1 is the value. The second box has no label, so its current entry, the first one
    // added, stands in as the name.
    QAccessibleInterface* named = QAccessible::queryAccessibleInterface(&font);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->role(), QAccessible::ComboBox);
    EXPECT_EQ(named->text(QAccessible::Name), QStringLiteral("Font"));
    EXPECT_EQ(named->text(QAccessible::Value), QStringLiteral("Helvetica Bold"));
    // Without a label the choice is all there is to read.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&unnamed)->text(QAccessible::Name), QStringLiteral("Automatic"));
    // Its list is its child and the press action opens it.
    ASSERT_EQ(named->childCount(), 1);
    EXPECT_EQ(named->child(0)->object(), font.view());
    font.show();
    named->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitFor([&] { return font.view()->isVisible(); }, 2000));
    // Closes the list before the test ends, since both boxes live on the stack and are destroyed
    // there.
    font.hidePopup();
}

// A failure's message is read out when it shows, and its first action takes the focus, so the next Tab goes on
// from the message instead of past it.
TEST(KitAccessibility, AFailureIsAnnouncedWhenItShowsAndItsFirstActionTakesTheFocus)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* start = new PrimaryButton(QStringLiteral("Fetch"), QString(), [] {});
    column->addWidget(start);
    kit::accessibility::install();
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    start->setFocus(Qt::TabFocusReason);

    auto* failure = new QWidget;
    auto* tryAgain = new PrimaryButton(QStringLiteral("Try Again"), QString(), [] {});
    (new QVBoxLayout(failure))->addWidget(tryAgain);
    // Called before the message has a place in the window. The text and the button that should get
    // the focus are therefore kept until the message shows.
    kit::accessibility::announceFailure(failure, QStringLiteral("Could not connect"), tryAgain);
    EXPECT_TRUE(start->hasFocus()) << "nothing moves before the message shows";
    // Qt shows a widget that is added to the layout of a visible window from the event loop and
    // not inside this call, so the move of the focus is awaited below.
    column->addWidget(failure);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(failure);
    EXPECT_EQ(read->role(), QAccessible::AlertMessage);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Could not connect"));
    EXPECT_TRUE(waitFor([&] { return tryAgain->hasFocus(); }, 2000));
}

// A failure that arrives while the user types in a field (the next link, say) is read out, but the focus stays in
// the field: moving it would send the next keys to the message's button.
TEST(KitAccessibility, AFailureArrivingWhileTheUserTypesLeavesTheFocusInTheField)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* link = new QLineEdit;
    column->addWidget(link);
    kit::accessibility::install();
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    link->setFocus(Qt::TabFocusReason);
    // Typing is what makes the difference from the test before: there the focus was on a button,
    // here the field has received keys that haven't been handed in yet.
    QTest::keyClicks(link, QStringLiteral("https://"));

    auto* failure = new QWidget;
    auto* tryAgain = new PrimaryButton(QStringLiteral("Try Again"), QString(), [] {});
    (new QVBoxLayout(failure))->addWidget(tryAgain);
    kit::accessibility::announceFailure(failure, QStringLiteral("Could not connect"), tryAgain);
    column->addWidget(failure);
    EXPECT_TRUE(waitFor([&] { return tryAgain->isVisible(); }, 2000));
    // Something that must not happen can't be awaited, so the test gives a late move of the focus
    // 50 ms to show itself after the message is visible, and only then looks at the field.
    QTest::qWait(50);
    EXPECT_TRUE(link->hasFocus());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(failure)->role(), QAccessible::AlertMessage);

    // Return hands the typing in (the link is fetched): a failure then takes the focus as usual.
    QTest::keyClick(link, Qt::Key_Return);
    auto* later = new QWidget;
    auto* retry = new PrimaryButton(QStringLiteral("Retry"), QString(), [] {});
    (new QVBoxLayout(later))->addWidget(retry);
    kit::accessibility::announceFailure(later, QStringLiteral("Could not connect again"), retry);
    column->addWidget(later);
    // The first message is still in the window, so this also shows that an older failure doesn't
    // keep a newer one from taking the focus.
    EXPECT_TRUE(waitFor([&] { return retry->hasFocus(); }, 2000));
}
