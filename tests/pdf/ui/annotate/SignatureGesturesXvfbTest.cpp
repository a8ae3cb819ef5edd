// The signature gestures once through a real window: the test starts an Xvfb display and runs its own
// program again on it (the child test), which shows the editor while xdotool clicks, drags and resizes.
#include "pdf/ui/annotate/FMWPDFKitView.h"
#include "pdf/ui/annotate/FMWSignatureCreateSheet.h"
#include "pdf/ui/annotate/FMWSignatureEditorView.h"
#include "pdf/ui/annotate/FMWSignatureEditorWorkspace.h"
#include "pdf/ui/home/FMWKit.h"

#include "AnnotateTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QThread>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

const char* const childVariable = "TOLVANE_SIGNATURE_GESTURES_CHILD";

TEST(SignatureGesturesXvfb, PlaceDragAndResizeThroughARealWindow)
{
    if (qEnvironmentVariableIsSet(childVariable))
        GTEST_SKIP() << "the child runs only its own test";
    if (!test::haveProgram(u"Xvfb"_s) || !test::haveProgram(u"xdotool"_s))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    test::VirtualDisplay display(u"1400x1000x24"_s);
    ASSERT_TRUE(display.isRunning());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"DISPLAY"_s, display.display());
    environment.remove(u"WAYLAND_DISPLAY"_s);
    const test::ChildTestRun child = test::runChildTests(u"SignatureGesturesChild.*"_s, childVariable, environment);
    ASSERT_TRUE(child.finished) << "the child did not finish";
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(u"[  PASSED  ] 1 test"_s)) << child.output.toStdString();
}

class SignatureGesturesChild : public annotateTest::SheetFixture {
protected:
    // Presses at one point, moves to another in steps and lets go, with the real pointer.
    static void drag(const QPoint& from, const QPoint& to)
    {
        auto xdotool = [](const QStringList& args) { test::runCommand(u"xdotool"_s, args); };
        xdotool({u"mousemove"_s, QString::number(from.x()), QString::number(from.y()), u"mousedown"_s, u"1"_s});
        for (int step = 1; step <= 8; ++step) {
            const QPoint at = from + (to - from) * step / 8;
            xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y())});
            QTest::qWait(40);
        }
        QTest::qWait(150);
        xdotool({u"mouseup"_s, u"1"_s});
    }
    static void click(const QPoint& at)
    {
        test::runCommand(u"xdotool"_s,
                         {u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, u"1"_s});
    }

    FMWThumbnailRenderer renderer{1};
};

TEST_F(SignatureGesturesChild, PlaceDragAndResize)
{
    if (!qEnvironmentVariableIsSet(childVariable))
        GTEST_SKIP() << "runs under Xvfb from SignatureGesturesXvfb";
    FMWSignatureEditorView view([] {}, *history, *jobs, renderer);
    view.setGeometry(40, 40, 1100, 760);
    view.show();
    view.loader().load(QUrl::fromLocalFile(writePdf(u"Gestures.pdf"_s, 2)));
    ASSERT_TRUE(test::waitFor([&] { return view.workspace() != nullptr; }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    FMWSignatureEditorWorkspace* w = view.workspace();
    FMWSignatureEditorController& c = *view.editorController();
    // The create sheet hands back a drawn line at once: the click on the toolbar button places it.
    w->setCreateSheetPresenter([](SignatureCreateMode, std::function<void(const QImage&)> done) {
        QImage image(200, 80, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black, 6));
        painter.drawLine(20, 60, 180, 20);
        painter.end();
        done(image);
    });
    QTest::qWait(300);

    QAbstractButton* draw = w->button(u"Draw Signature"_s);
    ASSERT_TRUE(draw);
    click(draw->mapToGlobal(draw->rect().center()));
    ASSERT_TRUE(test::waitFor([&] { return c.placements().size() == 1; }, 10000)) << "the click placed nothing";
    const QUuid id = c.placements().first().id;
    EXPECT_EQ(c.selectedPlacementID(), id);
    QTest::qWait(200);

    FMWPDFKitView* pages = w->pageView();
    auto globalOf = [&](QPointF overlayPoint) {
        FMWSignatureBoxItem* box = pages->overlay(0)->boxes().value(id);
        return pages->viewport()->mapToGlobal(pages->mapFromScene(box->mapToScene(overlayPoint)));
    };
    FMWSignatureBoxItem* box = pages->overlay(0)->boxes().value(id);
    ASSERT_TRUE(box);
    const double scale = pages->scaleFactor();

    // Drag the box by its image: it moves by the pointer's way, in page points (y grows upwards).
    const QRectF placed = c.placements().first().pdfRect;
    const QPoint from = globalOf(box->imageRect().center());
    drag(from, from + QPoint(60, 40));
    ASSERT_TRUE(test::waitFor([&] { return c.placements().first().pdfRect != placed; }, 10000))
        << "the drag moved nothing";
    ASSERT_TRUE(test::waitFor([&] { return !pages->overlay(0)->boxes().value(id)->isInteracting(); }, 5000));
    const QRectF moved = c.placements().first().pdfRect;
    EXPECT_NEAR(moved.x() - placed.x(), 60 / scale, 2 / scale);
    EXPECT_NEAR(moved.y() - placed.y(), -40 / scale, 2 / scale);
    EXPECT_NEAR(moved.width(), placed.width(), 1e-6);
    EXPECT_NEAR(moved.height(), placed.height(), 1e-6);

    // Pull the bottom-right handle outwards: the box grows, keeps its ratio, and its top-left corner stays.
    QTest::qWait(200);
    box = pages->overlay(0)->boxes().value(id);
    // The image takes the press before the handles do: grab the handle's outer quarter, as a hand would.
    const QPoint handle = globalOf(box->handleRect(FMWOverlayHandle::bottomRight).center()) + QPoint(3, 3);
    drag(handle, handle + QPoint(80, 0));
    ASSERT_TRUE(test::waitFor([&] { return c.placements().first().pdfRect.width() > moved.width() + 1; }, 10000))
        << "the handle resized nothing";
    const QRectF resized = c.placements().first().pdfRect;
    EXPECT_NEAR(resized.left(), moved.left(), 1 / scale);
    EXPECT_NEAR(resized.bottom(), moved.bottom(), 1 / scale); // the top edge, in page points
    EXPECT_NEAR(resized.width() / resized.height(), moved.width() / moved.height(), 0.02);
    EXPECT_EQ(c.placements().size(), 1);
    EXPECT_EQ(c.undoStack().size(), 3); // add, move, resize: one step each
}

} // namespace
