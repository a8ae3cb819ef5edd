// Windows on a 1366 × 768 screen. The test runs its own program again (the child test) on that screen: on
// Xvfb with a window manager whose work area leaves room for a 32-pixel panel (openbox, when installed), and
// offscreen. The child opens the main window, every PDF tool sheet and the tray panel and checks that each
// is inside the work area, that what it holds can be reached, and that the windows can be made low.
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "app/MenuBarController.h"
#include "app/MenuBarPanelView.h"
#include "pdf/ui/annotate/FMWSignatureEditorView.h"
#include "pdf/ui/home/VaraVadidEdodView.h"
#include "platform/PreferenceKeys.h"

#include "ShellFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {

const char* const childVariable = "TOLVANE_SMALL_SCREEN_CHILD";

// Runs the child test in `environment`; its output on failure.
void runChild(const QProcessEnvironment& environment)
{
    const test::ChildTestRun child = test::runChildTests(u"SmallScreenChild.*"_s, childVariable, environment, 150000);
    ASSERT_TRUE(child.finished) << "the child did not finish";
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(u"[  PASSED  ] 1 test"_s)) << child.output.toStdString();
}

TEST(SmallScreen, OnXvfbWithAPanelEveryWindowFitsTheWorkArea)
{
    if (qEnvironmentVariableIsSet(childVariable))
        GTEST_SKIP() << "the child runs only its own test";
    if (!test::haveProgram(u"Xvfb"_s))
        GTEST_SKIP() << "needs Xvfb";
    test::VirtualDisplay display(u"1366x768x24"_s);
    ASSERT_TRUE(display.isRunning());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"DISPLAY"_s, display.display());
    environment.remove(u"WAYLAND_DISPLAY"_s);

    test::ManagedProcess windowManager;
    if (test::haveProgram(u"openbox"_s)) {
        // Openbox keeps 32 pixels at the bottom free, as a panel would, and draws title bars.
        const QString config = test::makeTempFolder(u"openbox"_s) + u"/rc.xml"_s;
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"(<?xml version="1.0"?><openbox_config xmlns="http://openbox.org/3.4/rc">)"
                   R"(<margins><top>0</top><bottom>32</bottom><left>0</left><right>0</right></margins>)"
                   R"(</openbox_config>)");
        file.close();
        QProcessEnvironment wmEnvironment = environment;
        ASSERT_TRUE(windowManager.start(u"openbox"_s, {u"--sm-disable"_s, u"--config-file"_s, config}, wmEnvironment));
        // The work area is published once the manager runs.
        const bool ready = test::waitFor(
            [&] {
                QByteArray out;
                test::runCommand(u"xprop"_s, {u"-display"_s, display.display(), u"-root"_s, u"_NET_WORKAREA"_s}, &out);
                return out.contains("1366, 736");
            },
            15000);
        ASSERT_TRUE(ready) << "openbox published no work area";
        environment.insert(u"TOLVANE_SMALL_SCREEN_WORK_HEIGHT"_s, u"736"_s);
    }
    runChild(environment);
}

TEST(SmallScreen, OffscreenEveryWindowFitsTheScreen)
{
    if (qEnvironmentVariableIsSet(childVariable))
        GTEST_SKIP() << "the child runs only its own test";
    QProcessEnvironment environment = test::offscreenScreen({1366, 768});
    environment.insert(u"TOLVANE_SMALL_SCREEN_WORK_HEIGHT"_s, u"768"_s);
    runChild(environment);
}

class SmallScreenChild : public test::ShellFixture {
protected:
    // Waits until the window manager has framed and placed `window` inside `area`.
    static bool settlesInside(QWidget* window, const QRect& area)
    {
        if (!QTest::qWaitForWindowExposed(window))
            return false;
        test::waitFor([&] { return area.contains(window->frameGeometry()); }, 3000);
        return area.contains(window->frameGeometry());
    }
    // Resizes a shown window to `height` and waits until the window system has done it.
    static int resizedHeight(QWidget* window, int height)
    {
        window->resize(window->width(), height);
        test::waitFor([&] { return window->height() == height; }, 3000);
        return window->height();
    }
    // Every shown button of `window` is in the window, or in a scroll area that is (reached by scrolling).
    static void expectButtonsReachable(QWidget* window)
    {
        const QRect inside = window->rect();
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (button->window() != window || !button->isVisibleTo(window))
                continue;
            QWidget* holder = button;
            for (QWidget* w = button->parentWidget(); w && w != window; w = w->parentWidget()) {
                if (auto* scroll = qobject_cast<QScrollArea*>(w); scroll && scroll->widget()) {
                    holder = scroll;
                    break;
                }
            }
            const QRect shown(holder->mapTo(window, QPoint(0, 0)), holder->size());
            EXPECT_TRUE(inside.contains(shown))
                << window->windowTitle().toStdString() << ": \"" << button->text().toStdString() << "\" "
                << button->accessibleName().toStdString() << " at " << shown.y() << "+" << shown.height() << " in "
                << inside.height();
        }
    }
};

TEST_F(SmallScreenChild, EveryWindowOpensInsideTheWorkAreaAndCanBeMadeLow)
{
    if (!qEnvironmentVariableIsSet(childVariable))
        GTEST_SKIP() << "runs as the child of SmallScreen";
    prefs->setBool(prefkeys::onboardingCompleted, true);
    prefs->setInt(prefkeys::onboardingFlowVersion, 2);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(area.height(), qEnvironmentVariableIntValue("TOLVANE_SMALL_SCREEN_WORK_HEIGHT"));

    MainWindow window;
    auto* content = new ContentView(services, *prefs, center);
    window.setContent(content);
    window.show();
    EXPECT_TRUE(settlesInside(&window, area))
        << "main window at " << window.frameGeometry().y() << "+" << window.frameGeometry().height();
    EXPECT_LT(window.minimumHeight(), 700);
    EXPECT_EQ(resizedHeight(&window, 600), 600);

    test::forEachToolSheet(*content, [&](VaraVadidEdodTool tool, VaraVadidEdodSheetDialog* dialog) {
        EXPECT_TRUE(settlesInside(dialog, area))
            << "sheet at " << dialog->frameGeometry().y() << "+" << dialog->frameGeometry().height();
        expectButtonsReachable(dialog);
        if (tool == VaraVadidEdodTool::signature) {
            // The signature editor is resizable now, and can be made low.
            EXPECT_NE(dialog->findChild<FMWSignatureEditorView*>(), nullptr);
            EXPECT_LT(dialog->minimumHeight(), 700);
            EXPECT_GT(dialog->maximumHeight(), dialog->minimumHeight());
            EXPECT_EQ(resizedHeight(dialog, 600), 600);
            expectButtonsReachable(dialog);
        }
    });
    if (HasFatalFailure())
        return;

    // The tray panel is never higher than the work area.
    MenuBarController tray([&] { return new MenuBarPanelView(services, *prefs); }, *prefs, center);
    ASSERT_NE(tray.panel(), nullptr);
    tray.togglePanel();
    ASSERT_TRUE(tray.isPanelShown());
    EXPECT_LE(tray.panel()->height(), area.height());
    EXPECT_GE(tray.panel()->width(), MenuBarPanelView::width);
    EXPECT_TRUE(area.contains(tray.panel()->geometry()));
    tray.closePanel();
}

} // namespace
