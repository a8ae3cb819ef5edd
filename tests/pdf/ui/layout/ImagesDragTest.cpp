// One real drag of an output-page card under Xvfb, driven by xdotool: the test starts a display and runs
// its own program again on it (the child test), which shows the page list and moves the pointer.
#include "pdf/ui/layout/FMWImagePages.h"
#include "pdf/ui/layout/ImagesToPDFSheetModel.h"

#include "LayoutTestSupport.h"

#include <QProcess>
#include <QTest>

using namespace tolvane;

namespace {

// Works in both directions: when it is set the outer test skips, so the child cannot start another
// child, and when it is unset the child test skips.
const char* const childVariable = "TOLVANE_LAYOUT_DRAG_CHILD";

TEST(ImagesToPDFDrag, ARealDragMovesTheFirstCardBeforeTheThird)
{
    if (qEnvironmentVariableIsSet(childVariable))
        GTEST_SKIP() << "the child runs only its own test";
    if (!test::haveProgram(QStringLiteral("Xvfb")) || !test::haveProgram(QStringLiteral("xdotool")))
        GTEST_SKIP() << "needs Xvfb and xdotool";
    test::VirtualDisplay display;
    ASSERT_TRUE(display.isRunning());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The platform is forced to xcb because xdotool moves the pointer of an X server, and DISPLAY
    // has to name the virtual one.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display.display());
    const test::ChildTestRun child = test::runChildTests(QStringLiteral("ImagesToPDFDragChild.*"), childVariable,
                                                         environment);
    ASSERT_TRUE(child.finished) << "the child did not finish";
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    // A skipped test also exits with 0, so the summary line is needed to show that the child test
    // really ran.
    EXPECT_TRUE(child.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << child.output.toStdString();
}

class ImagesToPDFDragChild : public test::LayoutSheetTest {};

TEST_F(ImagesToPDFDragChild, DragTheFirstCardOntoTheThird)
{
    if (!qEnvironmentVariableIsSet(childVariable))
        GTEST_SKIP() << "runs under Xvfb from ImagesToPDFDrag";
    ImagesToPDFSheetModel model(*history, *jobs);
    QList<QUrl> urls;
    for (const QString& name : {QStringLiteral("1.png"), QStringLiteral("2.png"), QStringLiteral("3.png")}) {
        ASSERT_TRUE(pdfSamples::writeSamplePng(path(name), 40, 30));
        urls << url(name);
    }
    model.addImages(urls);
    const QUuid first = model.items().at(0).id;
    FMWImagePageList list(model);
    // Connected before the list is shown, so that the cards follow the model once the drop
    // reorders it.
    QObject::connect(&model, &LayoutSheetModel::stateChanged, &list, &FMWImagePageList::sync);
    list.setGeometry(40, 40, 300, 420);
    list.show();
    // Pointer events reach the list only when its window is on the display, so the script must not
    // start earlier.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QTest::qWait(300);

    // xdotool works in screen coordinates, hence mapToGlobal().
    const QPoint from = list.cards().at(0)->mapToGlobal(QPoint(150, 40));
    const QPoint to = list.cards().at(2)->mapToGlobal(QPoint(150, 60));
    auto xy = [](const QPoint& p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };
    QStringList script{QStringLiteral("mousemove")};
    script << xy(from) << QStringLiteral("mousedown") << QStringLiteral("1") << QStringLiteral("sleep")
           << QStringLiteral("0.3");
    // Step n goes n/6 of the way, so the last one lands exactly on the target. Moving in stages
    // with pauses gives Qt a series of moves to recognise as a drag.
    for (int step = 1; step <= 6; ++step) {
        const QPoint at = from + (to - from) * step / 6;
        script << QStringLiteral("mousemove") << xy(at) << QStringLiteral("sleep") << QStringLiteral("0.15");
    }
    script << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup") << QStringLiteral("1");
    QProcess xdotool;
    // Started without waiting for its end: this thread has to keep its event loop turning to
    // receive the pointer events.
    xdotool.start(QStringLiteral("xdotool"), script);
    ASSERT_TRUE(xdotool.waitForStarted());
    // Dropping on the third card inserts before it, so 1, 2, 3 becomes 2, 1, 3 and the first image
    // ends at index 1.
    EXPECT_TRUE(test::waitFor([&] { return model.items().at(1).id == first; }, 20000));
    // The order can change before the script has exited, so its end is awaited before the drag
    // state is read.
    test::waitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 10000);
    EXPECT_FALSE(model.draggedID()); // the drag is over, wherever it ended
}

} // namespace
