/*
 * Tests the shared pieces of the visual editors: the container that swaps its middle part by
 * phase, the success card, the slider row, the buttons and the small panel parts. setPhase drives
 * the container: configuring shows the caller's content and footer, while the other phases replace
 * them with a view of their own below the same header. User actions leave through callbacks, which
 * a probe counts. Expected colours and sizes are written out, so a change to the design values has
 * to be made here as well.
 */
#include "kit/Buttons.h"
#include "kit/KitLabel.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/FMWVisualEditorContainer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <limits>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

// Records what the container asks for. The callbacks capture this, so a probe must be declared
// before its container, outlive it, and not be copied or moved once actions() has been called. The
// list in actions() fills Actions by position, so its order has to follow that type.
struct ContainerProbe {
    int cancels = 0;
    int runAgain = 0;
    int copies = 0;
    int tryAgain = 0;
    QList<QUrl> reveals;

    FMWVisualEditorContainer::Actions actions()
    {
        return {[this] { ++cancels; }, [this](const QUrl& url) { reveals << url; }, [this] { ++runAgain; },
                [this] { ++copies; }, [this] { ++tryAgain; }};
    }
};

template <typename T>
T* findIn(QWidget* root)
{
    return root ? root->findChild<T*>() : nullptr;
}

TEST(PdfEditorKit, ContainerShowsTheEditorAndFooterOnlyWhileConfiguring)
{
    ContainerProbe probe;
    // Content and footer are hidden in other phases and shown again later, not rebuilt. QPointer
    // would turn null if the container deleted them on the way.
    QPointer<QWidget> content = new QWidget;
    QPointer<QWidget> footer = new FMWEditorPrimaryButton(u"Export"_s, u"square.and.arrow.down"_s, false, {});
    FMWVisualEditorContainer container(VaraVadidEdodTool::split, probe.actions(), content, footer);
    container.resize(container.sizeHint());
    container.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
    EXPECT_EQ(container.phaseView(), content.data());
    EXPECT_TRUE(container.showsFooter());
    EXPECT_TRUE(content->isVisible());
    EXPECT_EQ(container.header()->height(), FMWVisualEditorContainer::headerHeight);
    EXPECT_EQ(container.closeButton()->accessibleName(), u"Close Split PDF"_s);

    // Every other phase drops the footer bar (and its divider) but keeps the header and its note.
    const VaraVadidEdodSuccess success{{QUrl::fromLocalFile(u"/tmp/a.pdf"_s)}, std::nullopt, std::nullopt, u"Done."_s};
    const QList<VaraVadidEdodPhase> phases{
        VaraVadidEdodPhase::running(0.4, u"Splitting…"_s), VaraVadidEdodPhase::success(success),
        VaraVadidEdodPhase::failure(VaraVadidEdodError(VaraVadidEdodError::Kind::damagedPDF))};
    // Moves straight from one phase to the next without going back to configuring. Visibility can
    // be checked because the container is already on screen; isVisible() is false for children of
    // a hidden window.
    for (const VaraVadidEdodPhase& phase : phases) {
        container.setPhase(phase);
        EXPECT_FALSE(container.showsFooter());
        EXPECT_FALSE(content->isVisible());
        ASSERT_NE(container.phaseView(), nullptr);
        EXPECT_TRUE(container.phaseView()->isVisible());
        EXPECT_TRUE(container.closeButton()->isVisible());
        bool noteShown = false;
        for (auto* label : container.header()->findChildren<kit::KitLabel*>())
            noteShown |= label->text() == QString::fromUtf8(FMWVisualEditorContainer::note) && label->isVisible();
        EXPECT_TRUE(noteShown);
        container.closeButton()->click();
    }
    // One click on the close button in each of the three phases. The last phase was the failure,
    // so its card is the one still in place.
    EXPECT_EQ(probe.cancels, 3);
    EXPECT_NE(qobject_cast<FMWErrorCard*>(container.phaseView()), nullptr);
    // Only the success card scrolls.
    container.setPhase(VaraVadidEdodPhase::success(success));
    EXPECT_NE(qobject_cast<FMWSuccessCard*>(container.phaseView()), nullptr);
    // Climbs the parents until a scroll area turns up; reaching null would mean the card does not
    // scroll.
    QWidget* up = container.phaseView();
    while (up && !qobject_cast<QScrollArea*>(up))
        up = up->parentWidget();
    EXPECT_NE(up, nullptr);
    EXPECT_LE(container.phaseView()->width(), 680);

    container.setPhase(VaraVadidEdodPhase::configuring());
    EXPECT_TRUE(container.showsFooter());
    EXPECT_TRUE(content->isVisible());
    EXPECT_TRUE(footer->isVisible());
    container.cancelButton()->click();
    EXPECT_EQ(probe.cancels, 4);
}

// Building 300 rows in one go would block the window, so the card makes firstRows at once and the
// rest from the event loop. The test checks both stages, then that the late rows are as complete
// and as well placed as the early ones.
TEST(PdfEditorKit, ASuccessCardOfManyOutputsListsEveryOneWithoutHoldingTheWindow)
{
    ContainerProbe probe;
    FMWVisualEditorContainer container(VaraVadidEdodTool::split, probe.actions(), new QWidget, nullptr);
    container.resize(1100, 760);
    container.show();
    VaraVadidEdodSuccess success;
    for (int part = 1; part <= 300; ++part)
        success.outputURLs << QUrl::fromLocalFile(u"/tmp/report-page-%1.pdf"_s.arg(part));
    success.message = u"Split into 300 files."_s;
    container.setPhase(VaraVadidEdodPhase::success(success));
    auto* card = qobject_cast<FMWSuccessCard*>(container.phaseView());
    ASSERT_NE(card, nullptr);
    // The first rows are there at once, the rest arrive while the event loop turns.
    EXPECT_EQ(card->outputRowCount(), FMWSuccessCard::firstRows);
    EXPECT_FALSE(card->rowsComplete());
    ASSERT_TRUE(QTest::qWaitFor([card] { return card->rowsComplete(); }, 10000));

    // Every output has its row, in order from the top, each revealing its own file; "Run Again" stays last.
    card->layout()->activate();
    QList<kit::Button*> buttons = card->findChildren<kit::Button*>();
    // findChildren returns the buttons in child order, not by where they stand, so they are sorted
    // by their y within the card. That gives 300 reveal buttons and "Run Again", 301 in all.
    std::ranges::sort(buttons, {}, [card](kit::Button* button) { return button->mapTo(card, QPoint()).y(); });
    ASSERT_EQ(buttons.size(), 301);
    EXPECT_EQ(buttons.last()->text(), u"Run Again"_s);
    // Samples the first row, the first row made by the event loop and the last one. A late row
    // tied to the wrong index would reveal another file.
    for (int index : {0, FMWSuccessCard::firstRows, 299}) {
        ASSERT_TRUE(buttons[index]->isVisible()) << index;
        buttons[index]->click();
    }
    EXPECT_EQ(
        probe.reveals,
        (QList<QUrl>{success.outputURLs[0], success.outputURLs[FMWSuccessCard::firstRows], success.outputURLs[299]}));
    QStringList names;
    for (auto* label : card->findChildren<kit::KitLabel*>())
        names << label->text();
    EXPECT_TRUE(names.contains(u"report-page-300.pdf"_s));

    // A card replaced before its rows are all made stops making them.
    container.setPhase(VaraVadidEdodPhase::success(success));
    container.setPhase(VaraVadidEdodPhase::configuring());
    // Lets row work that is still pending come due after its card was replaced. There is no
    // assertion: the test passes if nothing touches a card that is gone.
    QTest::qWait(50);
}

TEST(PdfEditorKit, ContainerSizesAndLightLook)
{
    ContainerProbe probe;
    FMWVisualEditorContainer container(VaraVadidEdodTool::merge, probe.actions(), nullptr, nullptr);
    EXPECT_EQ(container.sizeHint(), QSize(1100, 760));
    EXPECT_EQ(container.minimumSizeHint(), QSize(960, 520));
    EXPECT_EQ(container.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    container.resize(1500, 1000);
    container.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
    EXPECT_EQ(container.header()->height(), 68);
    EXPECT_EQ(container.header()->width(), 1500);
    // The palette is light whatever the desktop's scheme.
    EXPECT_GT(container.palette().color(QPalette::Window).lightness(), 200);
    EXPECT_LT(container.palette().color(QPalette::WindowText).lightness(), 100);
    const QImage image = container.grab().toImage();
    // The container was given no content, so the pixel in its middle shows the background colour.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(0xFB, 0xF8, 0xF1));
    EXPECT_TRUE(FMWVisualEditorContainer::holds(VaraVadidEdodTool::watermark));
    EXPECT_FALSE(FMWVisualEditorContainer::holds(VaraVadidEdodTool::compress));
}

TEST(PdfEditorKit, SliderStepsAndClamps)
{
    using B = FMWEditorSliderRow::Bounds;
    struct Case {
        double position;
        B bounds;
        double increment;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values snap to multiples of the increment counted from zero, with halves going away from
    // zero: 1.25 / 0.5 = 2.5 gives 3 steps, 1.5, and −1.25 gives −1.5. Counting from the lower
    // bound −5 would give −1.0 instead. Clamping comes last, so 1.0 in steps of 0.4 goes to 1.2
    // and back to 1.0. An increment of zero or less turns snapping off, and NaN becomes the lower
    // bound.
    const Case cases[] = {
        {1.2, {0, 10}, 0.5, 1.0}, {1.25, {0, 10}, 0.5, 1.5}, {-1.25, {-5, 5}, 0.5, -1.5},
        {1.0, {0, 1}, 0.4, 1.0},  {0.33, {0, 1}, 0, 0.33},   {0.33, {0, 1}, -1, 0.33},
        {-3, {0, 10}, 1, 0},      {42, {0, 10}, 1, 10},      {nan, {2, 10}, 1, 2},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(FMWEditorSliderRow::steppedValue(c.position, c.bounds, c.increment), c.expected)
            << c.position << " step " << c.increment;

    FMWEditorSliderRow row(u"Opacity"_s, 0.5, {0, 1}, 0.05,
                           [](double v) { return QString::number(qRound(v * 100)) + u" %"_s; });
    QSignalSpy changes(&row, &FMWEditorSliderRow::valueChanged);
    EXPECT_EQ(row.valueLabel()->text(), u"50 %"_s);
    EXPECT_EQ(row.slider()->accessibleName(), u"Opacity"_s);
    EXPECT_EQ(row.slider()->accessibleDescription(), u"50 %"_s);
    // The keyboard moves by one increment.
    row.slider()->setFocus();
    QTest::keyClick(row.slider(), Qt::Key_Right);
    EXPECT_NEAR(row.value(), 0.55, 1e-9);
    EXPECT_EQ(row.valueLabel()->text(), u"55 %"_s);
    // 0.57 / 0.05 = 11.4 rounds to 11 steps, which is 0.55 again, so no change is reported.
    row.setSliderPosition(0.57);
    EXPECT_NEAR(row.value(), 0.55, 1e-9);
    EXPECT_EQ(changes.size(), 1); // the same stepped value is not reported twice
    // Far beyond the range, it is clamped to 1.0. This is the second reported change; setValue
    // further down must not add a third.
    row.setSliderPosition(7);
    EXPECT_DOUBLE_EQ(row.value(), 1.0);
    EXPECT_EQ(row.slider()->value(), row.slider()->maximum());
    // The owner's value shows as it is, without a report.
    row.setValue(0.2);
    EXPECT_EQ(row.valueLabel()->text(), u"20 %"_s);
    EXPECT_EQ(changes.size(), 2);

    // Where the increment is the unit of the value's text, the slider's value is the number the text shows, and
    // the keys still step.
    FMWEditorSliderRow opacity(u"Opacity"_s, 0.14, {0.05, 1}, 0.01,
                               [](double v) { return QString::number(qRound(v * 100)) + u" %"_s; });
    // A step of one whole degree lets the slider's integer value equal the shown number, down to a
    // minimum of −180. The opacity row does the same in percent: 0.14 at steps of 0.01 is 14, and
    // its lower bound 0.05 is 5.
    FMWEditorSliderRow rotation(u"Rotation"_s, 45, {-180, 180}, 1,
                                [](double v) { return QString::number(qRound(v)) + u"°"_s; });
    // Reads the value through the accessibility interface, as a screen reader would, and not from
    // the row.
    auto readValue = [](FMWEditorSliderRow& r) {
        return QAccessible::queryAccessibleInterface(r.slider())->valueInterface()->currentValue().toInt();
    };
    EXPECT_EQ(readValue(opacity), 14);
    EXPECT_EQ(readValue(rotation), 45);
    EXPECT_EQ(opacity.slider()->minimum(), 5);
    EXPECT_EQ(rotation.slider()->minimum(), -180);
    opacity.slider()->setFocus();
    QTest::keyClick(opacity.slider(), Qt::Key_Right);
    EXPECT_NEAR(opacity.value(), 0.15, 1e-9);
    EXPECT_EQ(readValue(opacity), 15);
    rotation.setSliderPosition(-90.4);
    EXPECT_EQ(readValue(rotation), -90);
    EXPECT_EQ(rotation.valueLabel()->text(), u"-90°"_s);
}

// face() returns the colours and opacity a button would draw in its current state, so the looks
// are checked without rendering. Of the three click attempts only the first, made while the button
// is enabled, may count.
TEST(PdfEditorKit, ButtonsDrawTheirStatesAndTakeClicksOnlyWhenEnabled)
{
    int clicks = 0;
    FMWEditorPrimaryButton primary(u"Export"_s, std::nullopt, false, [&] { ++clicks; });
    EXPECT_EQ(primary.face().fill, QColor(0x24, 0x30, 0x4A));
    EXPECT_EQ(primary.face().text, QColor(Qt::white));
    EXPECT_EQ(primary.face().stroke.alpha(), 0);
    primary.setDown(true);
    EXPECT_DOUBLE_EQ(primary.face().opacity, 0.82);
    primary.setDown(false);
    primary.click();
    primary.setEnabled(false);
    primary.click();
    QTest::mouseClick(&primary, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(primary.face().text, QColor(0x24, 0x30, 0x4A));
    // rgb() leaves the alpha out, so the colour is compared exactly and the alpha separately with
    // a tolerance.
    EXPECT_EQ(primary.face().fill.rgb(), QColor(0xD8, 0xD0, 0xC1).rgb());
    EXPECT_NEAR(primary.face().fill.alphaF(), 0.72, 0.01);
    EXPECT_EQ(primary.face().stroke, QColor(0xE7, 0xDC, 0xC8));
    // The disabled primary button changes its colours and stays at full opacity, whereas the
    // disabled destructive button below is dimmed.
    EXPECT_DOUBLE_EQ(primary.face().opacity, 1.0);

    kit::Button remove(u"Remove PDF"_s, u"trash"_s, kit::Button::Style::editorDestructive, [&] { ++clicks; });
    EXPECT_EQ(remove.face().text, QColor(0xB8, 0x4A, 0x3F));
    remove.setEnabled(false);
    EXPECT_LT(remove.face().opacity, 1.0);
    kit::Button plus(QString(), u"plus"_s, kit::Button::Style::editorBordered, {});
    kit::Button apply(u"Apply"_s, std::nullopt, kit::Button::Style::editorProminent, {});
    // A button with only a symbol is narrower than one with text but equally high, so the two line
    // up in a row.
    EXPECT_LT(plus.sizeHint().width(), apply.sizeHint().width());
    EXPECT_EQ(plus.sizeHint().height(), apply.sizeHint().height());
    EXPECT_EQ(apply.face().fill, QColor(0x24, 0x30, 0x4A));
}

TEST(PdfEditorKit, PanelPieces)
{
    FMWEditorPanel bare(std::nullopt, new QWidget);
    EXPECT_EQ(bare.titleLabel(), nullptr);
    FMWEditorPanel titled(u"Pages"_s, new QWidget);
    EXPECT_EQ(titled.titleLabel()->text(), u"Pages"_s);

    FMWInspectorSection plain(u"Selected document"_s, false, new QWidget);
    EXPECT_EQ(plain.titleLabel()->text(), u"SELECTED DOCUMENT"_s);
    EXPECT_EQ(plain.divider(), nullptr);
    auto* content = new QWidget;
    // A fixed height keeps the content from stretching, so the distance to the divider is the
    // section's own spacing.
    content->setFixedHeight(30);
    FMWInspectorSection divided(u"Output"_s, true, content);
    divided.resize(300, divided.sizeHint().height());
    divided.show();
    ASSERT_NE(divided.divider(), nullptr);
    // Lets the pending layout run; before that the mapped positions below would not be final.
    QApplication::processEvents();
    const int contentBottom = content->mapTo(&divided, QPoint(0, content->height())).y();
    EXPECT_EQ(divided.divider()->mapTo(&divided, QPoint(0, 0)).y() - contentBottom, 14);

    FMWValidationMessage message(u"Check the page numbers and try again."_s, true);
    EXPECT_EQ(message.symbolName(), u"exclamationmark.triangle.fill"_s);
    EXPECT_EQ(message.messageLabel()->color(), QColor(0xC0, 0x8B, 0x18));
    EXPECT_EQ(message.accessibleName(), u"Check the page numbers and try again."_s);
    // The flag picks symbol and colour together, and changing an existing message must update
    // both: gold triangle for a warning, grey info circle otherwise.
    message.setMessage(u"Pages 1–3"_s, false);
    EXPECT_EQ(message.symbolName(), u"info.circle.fill"_s);
    EXPECT_EQ(message.messageLabel()->color(), QColor(0x68, 0x70, 0x83));
    // A long message wraps instead of being cut.
    message.setMessage(QString(u"word "_s).repeated(60), true);
    message.resize(200, message.heightForWidth(200));
    // Sixty words cannot fit on one line of 180, so a label that wraps needs well over three times
    // its minimum height.
    EXPECT_GT(message.messageLabel()->heightForWidth(180), 3 * message.messageLabel()->minimumSizeHint().height());

    int opened = 0;
    FMWEditorEmptyState empty(u"No PDF"_s, u"Choose a PDF."_s, u"doc"_s, QString(), [&] { ++opened; });
    ASSERT_NE(empty.actionButton(), nullptr);
    empty.actionButton()->click();
    EXPECT_EQ(opened, 1);

    FMWEditorStatusChip chip(u"12 pages"_s, u"doc"_s);
    const int wide = chip.sizeHint().width();
    chip.setText(u"1 page"_s);
    // The chip follows its text when it shrinks too, and the fixed policy keeps a layout from
    // stretching it beyond that width.
    EXPECT_LT(chip.sizeHint().width(), wide);
    EXPECT_EQ(chip.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

} // namespace
