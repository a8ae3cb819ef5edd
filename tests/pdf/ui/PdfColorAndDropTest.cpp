/*
 * Exercises the colour picker session, the colour control built on it, and the zone that takes
 * dropped files. The session keeps one QColorDialog and sends its picks to the newest receiver
 * until the dialog closes, is dismissed or loses its owner window. The control opens that dialog
 * on its own colour and turns picks and preset clicks into colorChanged. Dialog picks are
 * simulated with setCurrentColor, drops with takeDrop and hand-made drag events. The session is
 * declared before the control that refers to it, so it outlives the control.
 */
#include "pdf/ui/home/FMWColorControl.h"
#include "pdf/ui/home/FMWEditorKit.h"
#include "pdf/ui/home/FMWKit.h"
#include "pdf/ui/home/FMWOrderedFileDropZone.h"
#include "platform/Palette.h"

#include "TestSupport.h"

#include <QApplication>
#include <QColorDialog>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

// A window that counts the Escape presses that reach it.
class Owner : public QWidget {
public:
    int escapes = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape)
            ++escapes;
        QWidget::keyPressEvent(event);
    }
};

// ASSERT_TRUE returns from this helper only. If the window never appears, the failure is recorded
// but the calling test carries on.
void showOwner(QWidget& owner)
{
    owner.resize(300, 200);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
}

TEST(ColorPanelSession, PresentTwiceKeepsOnePanelAndTheNewestReceiver)
{
    FMWEditorColorPanelSession session;
    QList<QColor> first, second;
    session.present(Qt::red, [&](const QColor& c) { first << c; });
    QColorDialog* panel = session.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), u"Watermark Font Colour"_s);
    EXPECT_TRUE(panel->testOption(QColorDialog::NoButtons));
    EXPECT_FALSE(panel->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_TRUE(panel->testOption(QColorDialog::DontUseNativeDialog));
    EXPECT_TRUE(session.isPresented());
    EXPECT_TRUE(first.isEmpty()); // opening on a colour is not a pick
    panel->setCurrentColor(Qt::green); // what a pick in the dialog does
    EXPECT_EQ(first, QList<QColor>({QColor(Qt::green)}));

    // The second call replaces the receiver and moves the dialog to blue. Neither receiver hears
    // about blue: first stays at one entry, and second holds only the later yellow.
    session.present(Qt::blue, [&](const QColor& c) { second << c; });
    EXPECT_EQ(session.panel(), panel);
    EXPECT_TRUE(session.hasEscapeMonitor());
    EXPECT_EQ(panel->currentColor(), QColor(Qt::blue));
    panel->setCurrentColor(Qt::yellow);
    EXPECT_EQ(first.size(), 1);
    EXPECT_EQ(second, QList<QColor>({QColor(Qt::yellow)}));

    // The user closes it: no more picks; the next present shows the same dialog.
    panel->close();
    EXPECT_FALSE(session.isPresented());
    EXPECT_FALSE(session.hasEscapeMonitor());
    panel->setCurrentColor(Qt::cyan);
    EXPECT_EQ(second.size(), 1);
    // A component above 1 makes an extended RGB colour, which the dialog cannot be opened on. The
    // empty receiver also shows that a session can be presented with nobody listening.
    session.present(QColor::fromRgbF(1.4f, 0.2f, 0.2f), {}); // no sRGB form: opens on black
    EXPECT_EQ(session.panel(), panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->currentColor(), QColor(Qt::black));
    session.dismiss(true);
    EXPECT_FALSE(panel->isVisible());
}

// Escape is handled according to which window is active, so each step first activates a window and
// then sends the key. The owner's counter tells whether the key travelled on: it must stay at 1
// when the dialog consumes the key, and rise to 2 once the session is over.
TEST(ColorPanelSession, EscapeClosesOnlyWhileTheDialogIsActive)
{
    Owner owner;
    showOwner(owner);
    FMWEditorColorPanelSession session;
    session.setOwnerWindow(&owner);
    session.present(Qt::red, {});
    QColorDialog* panel = session.panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    // The dialog is kept above its owner.
    ASSERT_NE(panel->windowHandle(), nullptr);
    EXPECT_EQ(panel->windowHandle()->transientParent(), owner.windowHandle());

    // The sheet's window is active: Escape goes to the sheet, the dialog stays.
    owner.activateWindow();
    // Activation is asynchronous. Sending the key before the window system has switched would test
    // the previous active window.
    ASSERT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == &owner; }, 2000));
    QTest::keyClick(&owner, Qt::Key_Escape);
    EXPECT_EQ(owner.escapes, 1);
    EXPECT_TRUE(session.isPresented());

    // The dialog is active: Escape closes it and goes no further.
    panel->activateWindow();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == panel; }, 2000));
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(session.isPresented());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(owner.escapes, 1);
    // Dismissed, Escape is nobody's business but the sheet's.
    owner.activateWindow();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == &owner; }, 2000));
    QTest::keyClick(&owner, Qt::Key_Escape);
    EXPECT_EQ(owner.escapes, 2);
}

// Four ways for the owner to go away must each end the presentation and hide the dialog, with a
// fresh owner for every round. The dialog itself has to survive them all, since the session is
// reused.
TEST(ColorPanelSession, TheOwnerWindowEndsThePresentation)
{
    FMWEditorColorPanelSession session;
    // No owner yet: the dialog stands alone.
    session.present(Qt::red, {});
    ASSERT_NE(session.panel()->windowHandle(), nullptr);
    EXPECT_EQ(session.panel()->windowHandle()->transientParent(), nullptr);
    session.dismiss(true);

    enum class End { hide, close, replace, destroy };
    for (End end : {End::hide, End::close, End::replace, End::destroy}) {
        auto* owner = new Owner;
        showOwner(*owner);
        session.setOwnerWindow(owner);
        session.present(Qt::red, {});
        session.setOwnerWindow(owner); // the same window changes nothing
        EXPECT_TRUE(session.isPresented());
        Owner other;
        switch (end) {
        case End::hide:
            owner->hide();
            break;
        case End::close:
            owner->close();
            break;
        case End::replace:
            session.setOwnerWindow(&other);
            break;
        case End::destroy:
            // Clearing the pointer as the window is destroyed turns the delete at the end of the
            // loop into a harmless delete of null.
            delete std::exchange(owner, nullptr);
            break;
        }
        EXPECT_FALSE(session.isPresented()) << int(end);
        // In the destroy round the owner is already deleted here, so the dialog must not be a
        // child that is destroyed along with it.
        EXPECT_FALSE(session.panel()->isVisible()) << int(end);
        // Detaches the session before other leaves scope and owner is deleted, so the next round
        // starts without an owner.
        session.setOwnerWindow(nullptr);
        delete owner;
    }
}

TEST(ColorPanelSession, TheWindowReaderReportsItsWindow)
{
    QList<QWidget*> reports;
    FMWEditorWindowReader reader([&](QWidget* window) { reports << window; });
    EXPECT_EQ(reader.size(), QSize(0, 0));
    QWidget window;
    reader.setParent(&window);
    window.show();
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last(), &window);
    reports.clear();
    // A widget without a parent counts as its own window in Qt, yet the reader must report null
    // here and not itself.
    reader.setParent(nullptr); // it leaves its window
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last(), nullptr);
    reader.setParent(&window);
    reports.clear();
    reader.setOnWindowChange([&](QWidget* w) { reports << w; }); // a new receiver hears at once
    EXPECT_EQ(reports, QList<QWidget*>({&window}));
    // window is destroyed before reader, and a QWidget deletes its children. Left as a child, the
    // reader on the stack would be deleted by its parent, so it has to be taken out first.
    reader.setParent(nullptr);
}

TEST(ColorControl, PresetsMatchWithinTheTolerance)
{
    struct Case {
        QColor color;
        QStringList marked;
    };
    // The tolerance lies between 2/255 and 3/255 per channel: F8 is 2 away from Blue's F6 and
    // still matches, F9 is 3 away and does not. Alpha is compared too. Colours outside the sRGB
    // range and invalid colours mark no preset.
    const Case cases[] = {
        {colorFromHex(u"3478F6"), {u"Blue"_s}},
        {colorFromHex(u"3478F8"), {u"Blue"_s}},
        {colorFromHex(u"3478F9"), {}},
        {QColor(0, 0, 0, 253), {u"Black"_s}}, // alpha 2/255 away
        {QColor(0, 0, 0, 250), {}}, // alpha 5/255 away
        {QColor(Qt::white), {u"White"_s}},
        {colorFromHex(u"24304A"), {u"Tolvane navy"_s}},
        {QColor::fromRgbF(1.2f, 0.0f, 0.0f), {}},
        {QColor(), {}},
    };
    FMWEditorColorPanelSession session;
    FMWEditorColorControl control(Qt::black, session);
    for (const Case& c : cases) {
        control.setColor(c.color);
        EXPECT_EQ(control.selectedPresets(), c.marked) << c.color.name(QColor::HexArgb).toStdString();
    }
    EXPECT_EQ(FMWEditorColorControl::presets().size(), 8);
    EXPECT_EQ(control.presetButton(u"Blue"_s)->accessibleName(), u"Use Blue font colour"_s);
    EXPECT_EQ(control.presetButton(u"Blue"_s)->toolTip(), u"Blue"_s);
    EXPECT_EQ(control.chooseButton()->toolTip(), u"Open the colour picker"_s);
}

TEST(ColorControl, ChooseWritesPicksAndAPresetClosesThePanelFirst)
{
    FMWEditorColorPanelSession session;
    FMWEditorColorControl control(colorFromHex(u"C08B18"), session);
    QList<QColor> changes;
    QObject::connect(&control, &FMWEditorColorControl::colorChanged, [&](const QColor& c) { changes << c; });
    EXPECT_EQ(control.selectedPresets(), QStringList({u"Gold"_s}));
    EXPECT_EQ(control.presetButton(u"Gold"_s)->accessibleDescription(), u"Selected"_s);
    control.chooseButton()->click();
    ASSERT_TRUE(session.isPresented());
    EXPECT_EQ(session.panel()->currentColor(), colorFromHex(u"C08B18"));
    // One step away from Blue's 3478F6, so Blue is marked, but the swatch and the reported change
    // keep the exact pick instead of snapping to the preset.
    session.panel()->setCurrentColor(colorFromHex(u"3478F7"));
    EXPECT_EQ(control.selectedPresets(), QStringList({u"Blue"_s}));
    EXPECT_EQ(control.swatch()->color(), colorFromHex(u"3478F7"));

    // The panel has to close before the preset is applied. The change list below would show an
    // extra entry if the session were still passing on colours.
    control.presetButton(u"Green"_s)->click();
    EXPECT_FALSE(session.isPresented());
    EXPECT_FALSE(session.panel()->isVisible());
    session.panel()->setCurrentColor(Qt::magenta); // too late: nobody listens
    EXPECT_EQ(control.color(), colorFromHex(u"278A55"));
    EXPECT_EQ(changes, QList<QColor>({colorFromHex(u"3478F7"), colorFromHex(u"278A55")}));
    // The preset already chosen leaves the colour as it is.
    control.presetButton(u"Green"_s)->click();
    EXPECT_EQ(changes.size(), 2);
}

TEST(ColorControl, SwatchCheckerboardCells)
{
    QImage image(QSize(12, 7), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        FMWEditorColorSwatch::paint(painter, QRectF(0, 0, 12, 7), Qt::transparent);
    }
    // With a transparent colour only the checkerboard shows. Cells whose column and row add up to
    // an odd number are tan, as 1 + 0 here; even sums such as 1 + 1 are white.
    EXPECT_EQ(image.pixelColor(6, 3), colorFromHex(u"D8D0C1")); // column 1, row 0
    EXPECT_EQ(image.pixelColor(7, 5).rgb(), QColor(Qt::white).rgb()); // column 1, row 1
    QImage empty(QSize(4, 4), QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    QPainter painter(&empty);
    FMWEditorColorSwatch::paint(painter, QRectF(0, 0, 0, 4), Qt::red); // no width: nothing painted
    painter.end();
    EXPECT_EQ(empty.pixelColor(1, 1).alpha(), 0);
}

// takeDrop returns whether the data carried URLs at all, not whether any of them was usable. Local
// files are reported in the order of the drag, so c.pdf stays ahead of a.pdf and the remote
// address between them is dropped.
TEST(OrderedDropZone, ReportsLocalFilesInItemOrderOnce)
{
    QList<QList<QUrl>> reports;
    int browsed = 0;
    FMWOrderedFileDropZone zone(
        u"Add PDFs to merge"_s, u"Drop PDFs here."_s, u"doc.on.doc"_s, u"Browse PDFs…"_s, {}, [&] { ++browsed; },
        [&](const QList<QUrl>& urls) { reports << urls; });
    EXPECT_EQ(zone.detailGrid(), nullptr);
    zone.browseButton()->click();
    EXPECT_EQ(browsed, 1);

    const QUrl a = QUrl::fromLocalFile(u"/tmp/c.pdf"_s), b = QUrl::fromLocalFile(u"/tmp/a.pdf"_s);
    QMimeData mixed;
    mixed.setUrls({a, QUrl(u"https://example.com/x.pdf"_s), b});
    EXPECT_TRUE(zone.takeDrop(&mixed));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.at(0), QList<QUrl>({a, b}));

    QMimeData remote;
    remote.setUrls({QUrl(u"https://example.com/x.pdf"_s)});
    EXPECT_TRUE(zone.takeDrop(&remote));
    ASSERT_EQ(reports.size(), 2);
    // A drop with remote addresses alone is still taken and reported as an empty list, so the
    // receiver can tell it from no drop.
    EXPECT_TRUE(reports.at(1).isEmpty());

    QMimeData text;
    // Plain text is refused even when it reads like a file path; only URLs count.
    text.setText(u"/tmp/a.pdf"_s);
    EXPECT_FALSE(zone.takeDrop(&text));
    EXPECT_EQ(reports.size(), 2);

    // The drag's look follows the hover; a drag without URLs is refused and changes nothing.
    zone.resize(400, 300);
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(&zone, &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_FALSE(zone.isTargeted());
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mixed, Qt::LeftButton, {});
    QApplication::sendEvent(&zone, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(zone.isTargeted());
    QDragLeaveEvent leave;
    QApplication::sendEvent(&zone, &leave);
    EXPECT_FALSE(zone.isTargeted());

    FMWOrderedFileDropZone detailed(u"Convert"_s, u"Drop files."_s, u"doc"_s, u"Browse…"_s,
                                    {{u"Word"_s, u"DOCX, DOC"_s}, {u"Images"_s, u"PNG, JPEG"_s}}, {}, {});
    ASSERT_NE(detailed.detailGrid(), nullptr);
    // Title and detail are joined by a space and the pairs by a comma, so the grid reads as one
    // phrase.
    EXPECT_EQ(detailed.detailGrid()->accessibleName(), u"Word DOCX, DOC, Images PNG, JPEG"_s);
}

} // namespace
