/*
 * Checks that a screen clean session ends by a full hold or by stop() and then runs its dismiss
 * action once, with a settable clock in place of real waiting.
 */
#include "system/ui/ScreenClean.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace tolvane;

namespace {
// function() captures this, so the clock has to outlive the controller that calls it; the test
// declares it first.
struct FakeClock {
    qint64 now = 1000;
    std::function<qint64()> function()
    {
        return [this] { return now; };
    }
};
} // namespace

TEST(ScreenClean, HoldBarStopAndDismissAction)
{
    FakeClock clock;
    ScreenCleanController controller;
    controller.setClock(clock.function());
    int firstCalls = 0, secondCalls = 0;
    controller.stop(); // off: nothing, no action
    ASSERT_TRUE(controller.start([&] { ++firstCalls; }));
    EXPECT_EQ(controller.windows().size(), QGuiApplication::screens().size());
    ASSERT_TRUE(controller.start([&] { ++secondCalls; })); // replaces the action only
    EXPECT_EQ(controller.windows().size(), QGuiApplication::screens().size());

    controller.beginHold();
    // A full hold is 3000 ms, so 1500 ms gives 0.5.
    clock.now += 1500;
    controller.updateProgress();
    EXPECT_NEAR(controller.currentProgress(), 0.5, 1e-9);
    controller.beginHold(); // a key repeat does not restart the hold
    EXPECT_NEAR(controller.currentProgress(), 0.5, 1e-9);
    controller.cancelHold();
    EXPECT_EQ(controller.currentProgress(), 0.0);
    EXPECT_TRUE(controller.isRunning());

    controller.beginHold();
    clock.now += 3000;
    controller.updateProgress();
    EXPECT_FALSE(controller.isRunning());
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondCalls, 1);
    controller.stop();
    EXPECT_EQ(secondCalls, 1);
}

TEST(ScreenClean, ActionThatStopsAgainRunsOnce)
{
    ScreenCleanController controller;
    int calls = 0;
    // The action calls stop() itself. It has to be taken out of the controller before it runs, or
    // each stop() would run it again.
    ASSERT_TRUE(controller.start([&] {
        ++calls;
        controller.stop();
    }));
    controller.stop();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(controller.isRunning());
}
