// A real drag in the Reorder Pages grid: the sheet runs in tolvane-dev on an Xvfb display, xdotool drags a
// card with the mouse.
#include "PageToolTestSupport.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

using namespace tolvane;
using namespace tolvane::test;
using namespace Qt::StringLiterals;

namespace {

// A test calls start(), then drag() with points taken from `places`, then finalOutput(). The
// result is read from what the sheet prints, since the model lives in another process.
class ReorderDrag : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp() keeps the test body from running, so `display` is never used while it
        // is null.
        if (!haveProgram(u"Xvfb"_s) || !haveProgram(u"xdotool"_s))
            GTEST_SKIP() << "Xvfb and xdotool are needed";
        display = std::make_unique<VirtualDisplay>(u"1400x1000x24"_s);
        ASSERT_TRUE(display->isRunning());
        folder = makeTempFolder(u"reorder-drag"_s);
        input = folder + u"/six.pdf"_s;
        ASSERT_TRUE(pdfSamples::writeDocument(pdfSamples::numberedDocument(6), input));
    }

    // Starts the sheet on the display; returns where each card (by original page) and the end band are.
    bool start(ManagedProcess& sheet)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These changes put the window on the virtual display. With the inherited values it could
        // open on the desktop of whoever runs the test, where xdotool's mouse would not reach it.
        env.insert(u"DISPLAY"_s, display->display());
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        if (!sheet.start(binaryPath(u"tools/tolvane-dev-full"_s),
                         {u"probe"_s, u"pdf-tool"_s, u"--tool"_s, u"reorderPages"_s, u"--input"_s, input, u"--folder"_s,
                          folder, u"--no-run"_s, u"--show"_s, u"2500"_s},
                         env))
            return false;
        // "card 3 at 420,310" stores the point (420, 310) under "3". "end band at 700,900" leaves
        // the number group empty and is stored under "end".
        static const QRegularExpression place(u"^(card (\\d+)|end band) at (\\d+),(\\d+)$"_s);
        // The predicate also collects: each line it sees before "shown" may add a place, and only
        // "shown" ends the wait. An empty result means the line never came.
        const QString shown = sheet.waitForLine(
            [&](const QString& line) {
                const auto match = place.match(line.trimmed());
                if (match.hasMatch())
                    places[match.captured(2).isEmpty() ? u"end"_s : match.captured(2)] = QPoint(
                        match.captured(3).toInt(), match.captured(4).toInt());
                return line.trimmed() == u"shown"_s;
            },
            20000);
        return !shown.isEmpty();
    }

    void drag(const QPoint& from, const QPoint& to) const
    {
        qputenv("DISPLAY", display->display().toUtf8()); // xdotool's display; Qt here stays off screen
        auto xdotool = [](const QStringList& args) { runCommand(u"xdotool"_s, args); };
        xdotool({u"mousemove"_s, QString::number(from.x()), QString::number(from.y()), u"mousedown"_s, u"1"_s});
        // Moves in eight equal parts, as a drag begins only when the pointer travels with the
        // button down. From (100, 100) to (500, 300) the first stop is (150, 125) and the eighth
        // is exactly the target. The pauses give the sheet time to handle each move.
        for (int step = 1; step <= 8; ++step) {
            const QPoint at = from + (to - from) * step / 8;
            xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y())});
            QThread::msleep(40);
        }
        // Lets the sheet take in the last position before the button is released over it.
        QThread::msleep(150);
        xdotool({u"mouseup"_s, u"1"_s});
    }

    // The lines the sheet printed after "shown", once it ended.
    static QString finalOutput(ManagedProcess& sheet)
    {
        sheet.process()->waitForFinished(20000);
        return QString::fromUtf8(sheet.process()->readAllStandardOutput());
    }

    // Owned by the fixture, so it outlives the sheet process, which is a local of each test.
    std::unique_ptr<VirtualDisplay> display;
    QString folder;
    QString input;
    // Screen positions as xdotool takes them, keyed by original page number from 1, or "end".
    QMap<QString, QPoint> places;
};

} // namespace

TEST_F(ReorderDrag, DraggingACardOntoAnotherMovesItThere)
{
    ManagedProcess sheet;
    ASSERT_TRUE(start(sheet));
    // value() returns (0, 0) for a missing key, so without this check the drag would quietly start
    // in the screen's corner.
    ASSERT_TRUE(places.contains(u"3"_s) && places.contains(u"1"_s));
    drag(places.value(u"3"_s), places.value(u"1"_s));
    const QString output = finalOutput(sheet);
    EXPECT_TRUE(output.contains(u"order: 3 1 2 4 5 6"_s)) << output.toStdString();
    EXPECT_TRUE(output.contains(u"dragged: none"_s)) << output.toStdString();
}

TEST_F(ReorderDrag, ADragEndingOutsideTheGridLeavesNoDraggedPages)
{
    ManagedProcess sheet;
    ASSERT_TRUE(start(sheet));
    ASSERT_TRUE(places.contains(u"4"_s));
    // The point is still inside the 1400x1000 screen, so the pointer really gets there.
    drag(places.value(u"4"_s), QPoint(1350, 950)); // beside the window: no target
    const QString output = finalOutput(sheet);
    EXPECT_TRUE(output.contains(u"order: 1 2 3 4 5 6"_s)) << output.toStdString();
    EXPECT_TRUE(output.contains(u"dragged: none"_s)) << output.toStdString();
    // The drag selected card 4 when it began, and the selection stays although nothing moved.
    EXPECT_TRUE(output.contains(u"selection: Selected original pages: 4"_s)) << output.toStdString();
}
