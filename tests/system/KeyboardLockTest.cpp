/*
 * Tests the keyboard lock in two layers. The first tests drive the lock service with a clock they
 * move by hand and without a real grab, so time limits are checked to the millisecond and nothing
 * has to wait. In them a test adds to the clock, then calls the matching update method, since no
 * event loop runs in between. The later tests start a separate X server, point DISPLAY at it and
 * send keys with xdotool, so the real grab, its retries and the Esc hold run without touching the
 * user's desktop.
 */
#include "platform/linux/X11KeyboardGrab.h"
#include "system/KeyboardLockService.h"

#include "TestSupport.h"

#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

using namespace tolvane;
using namespace tolvane::test;
using Reason = KeyboardLockService::UnlockReason;

namespace {
// Time in milliseconds. The returned function keeps a pointer to this object and reads its value
// at each call, so later additions are seen; the clock must therefore outlive the service, which
// is why the tests declare it first.
struct FakeClock {
    qint64 now = 1000;
    std::function<qint64()> function()
    {
        return [this] { return now; };
    }
};

KeyboardLockService::Options offlineOptions(FakeClock& clock, bool trusted = true)
{
    KeyboardLockService::Options options;
    options.trustSource = [trusted] { return trusted; };
    options.clock = clock.function();
    options.grabKeyboard = false;
    return options;
}
} // namespace

TEST(KeyboardLock, WithoutTrustLockFailsWithTheShortSentence)
{
    FakeClock clock;
    KeyboardLockService service(offlineOptions(clock, false));
    EXPECT_FALSE(service.hasAccessibilityPermission());
    EXPECT_FALSE(service.lock());
    EXPECT_FALSE(service.isLocked());
    EXPECT_EQ(service.statusMessage(), QStringLiteral("Keyboard Lock needs an X11 session."));
    EXPECT_TRUE(service.requestAccessibilityPermission() == false);
    // The prefix ends in a space, so this passes only if more text follows the short sentence that
    // a failed lock() leaves on its own.
    EXPECT_TRUE(service.statusMessage().startsWith(QStringLiteral("Keyboard Lock needs an X11 session. ")));
}

TEST(KeyboardLock, AutoUnlockAfterTwoMinutesWithAnInjectedClock)
{
    FakeClock clock;
    KeyboardLockService service(offlineOptions(clock));
    EXPECT_EQ(service.remainingAutoUnlockSeconds(), 120);
    ASSERT_TRUE(service.lock());
    EXPECT_EQ(service.statusMessage(),
              QStringLiteral("Keyboard locked. Hold Esc for 3 seconds to unlock. Auto-unlocks in 2 minutes."));
    // 30.7 seconds leave 89.3, and the expected 90 shows that the remaining time is rounded up.
    clock.now += 30700;
    service.updateElapsed();
    EXPECT_NEAR(service.elapsed(), 30.7, 1e-9);
    EXPECT_EQ(service.remainingAutoUnlockSeconds(), 90);
    // 30700 + 89000 = 119700 ms, still 300 short of the limit. The next 400 pass it at 120100, and
    // the update then unlocks.
    clock.now += 89000;
    service.updateElapsed();
    EXPECT_TRUE(service.isLocked());
    clock.now += 400;
    service.updateElapsed();
    EXPECT_FALSE(service.isLocked());
    EXPECT_EQ(service.statusMessage(), QStringLiteral("Keyboard Lock auto-unlocked after 2 minutes."));
    // Ending a lock resets both values, so an unlocked service shows the full two minutes and not
    // zero.
    EXPECT_EQ(service.elapsed(), 0.0);
    EXPECT_EQ(service.remainingAutoUnlockSeconds(), 120);
}

TEST(KeyboardLock, LockingTwiceManualUnlockAndEmergencyAction)
{
    FakeClock clock;
    KeyboardLockService service(offlineOptions(clock));
    int first = 0, second = 0;
    ASSERT_TRUE(service.lock([&] { ++first; }));
    EXPECT_TRUE(service.lock([&] { ++second; })); // only the action changes
    EXPECT_TRUE(service.isLocked());
    service.unlock(Reason::manual);
    EXPECT_FALSE(service.isLocked());
    EXPECT_TRUE(service.statusMessage().isEmpty());
    EXPECT_EQ(first + second, 0); // the action runs only after an Esc hold

    // Unlocking again changes nothing, also not the message.
    ASSERT_TRUE(service.lock([&] { ++second; }));
    service.unlock(Reason::autoUnlock);
    // A manual unlock that took effect would clear the message, as seen above. The auto-unlock
    // text surviving here shows that the second call did nothing.
    service.unlock(Reason::manual);
    EXPECT_EQ(service.statusMessage(), QStringLiteral("Keyboard Lock auto-unlocked after 2 minutes."));
    EXPECT_EQ(service.remainingAutoUnlockSeconds(), 120);
}

TEST(KeyboardLock, HoldingEscForThreeSecondsOfTheInjectedClockUnlocks)
{
    FakeClock clock;
    KeyboardLockService service(offlineOptions(clock));
    service.escapeDown(); // not locked: no hold starts
    int emergency = 0;
    ASSERT_TRUE(service.lock([&] { ++emergency; }));
    // If the press before lock() had started a hold, it would be three seconds old now and this
    // update would unlock.
    clock.now += 3000;
    service.updateEscapeHold();
    EXPECT_TRUE(service.isLocked());

    service.escapeDown();
    clock.now += 2000;
    service.updateEscapeHold();
    service.escapeUp(); // let go early: the next hold starts over
    service.escapeDown();
    // The second press is 2000 ms old at the repeat, then 2999 and still locked, then exactly
    // 3000, which is enough. Had the repeat restarted the hold, it would be only 1000 ms old at
    // the end and the keyboard would stay locked.
    clock.now += 2000;
    service.escapeDown(); // a key repeat does not restart the hold
    clock.now += 999;
    service.updateEscapeHold();
    EXPECT_TRUE(service.isLocked());
    EXPECT_EQ(emergency, 0);
    clock.now += 1;
    service.updateEscapeHold();
    EXPECT_FALSE(service.isLocked());
    EXPECT_TRUE(service.statusMessage().isEmpty());
    EXPECT_EQ(emergency, 1);
}

// Gives each test its own X server. When SetUp skips or fails, the test body does not run but
// TearDown does, so TearDown has to cope with members that are still null.
class VirtualDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveProgram(QStringLiteral("Xvfb")) || !haveProgram(QStringLiteral("xdotool")))
            GTEST_SKIP() << "Xvfb and xdotool are needed";
        m_display = std::make_unique<VirtualDisplay>();
        ASSERT_TRUE(m_display->isRunning());
        m_oldDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_display->display().toUtf8());
        // The session check refuses as soon as this variable is set, so under a Wayland desktop
        // the X11 tests could not start without removing it.
        qunsetenv("WAYLAND_DISPLAY");
        // Xvfb resets itself whenever its last client leaves; one idle client keeps it steady.
        m_keepAlive = XOpenDisplay(m_display->display().toUtf8().constData());
        ASSERT_NE(m_keepAlive, nullptr);
    }
    void TearDown() override
    {
        // Close the connection while the server still runs: Xlib ends the whole process when it
        // finds a connection broken.
        if (m_keepAlive)
            XCloseDisplay(m_keepAlive);
        if (m_display)
            qputenv("DISPLAY", m_oldDisplay);
        m_display.reset();
    }
    static void xdotool(const QStringList& args) { ASSERT_EQ(runCommand(QStringLiteral("xdotool"), args), 0); }
    // The condition never becomes true, so this waits the full time while events are still
    // handled, which a plain sleep would not do.
    static void pump(int ms)
    {
        waitFor([] { return false; }, ms);
    }

    std::unique_ptr<VirtualDisplay> m_display;
    QByteArray m_oldDisplay;
    Display* m_keepAlive = nullptr;
};

TEST_F(VirtualDisplayTest, GrabTakesTheKeyboardAndReportsEsc)
{
    EXPECT_TRUE(sessionAllowsInputControl());
    X11KeyboardGrab grab;
    int grabbed = 0;
    // Connected before start(), because a free keyboard is taken inside that call and the signal
    // would otherwise be missed.
    QObject::connect(&grab, &X11KeyboardGrab::grabbed, [&] { ++grabbed; });
    const auto started = grab.start();
    ASSERT_TRUE(started) << started.error().toStdString();
    EXPECT_TRUE(grab.isActive()); // the first try takes a free keyboard at once
    EXPECT_EQ(grabbed, 1);
    int swallowed = 0, escDown = 0, escRepeat = 0, escUp = 0;
    QObject::connect(&grab, &X11KeyboardGrab::keySwallowed, [&] { ++swallowed; });
    QObject::connect(&grab, &X11KeyboardGrab::escapePressed, [&](bool repeat) { ++(repeat ? escRepeat : escDown); });
    QObject::connect(&grab, &X11KeyboardGrab::escapeReleased, [&] { ++escUp; });

    // Another client cannot take the keyboard while it is held.
    Display* other = XOpenDisplay(m_display->display().toUtf8().constData());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              AlreadyGrabbed);

    xdotool(
        {QStringLiteral("key"), QStringLiteral("a"), QStringLiteral("shift"), QStringLiteral("XF86AudioRaiseVolume")});
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    // Esc is sent last, so once its release has arrived the four keys counted below have been
    // delivered too.
    EXPECT_TRUE(waitFor([&] { return escUp == 1; }));
    EXPECT_GE(swallowed, 4);
    EXPECT_EQ(escDown, 1);

    grab.stop();
    // No event loop runs after stop(), so the release must have reached the server by the time
    // stop() returns.
    EXPECT_EQ(XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XCloseDisplay(other);
}

TEST_F(VirtualDisplayTest, GrabRetriesOnTheEventLoopWhileAnotherClientHoldsTheKeyboard)
{
    Display* other = XOpenDisplay(m_display->display().toUtf8().constData());
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);

    // Held for good: start() returns at once, the grab keeps trying, then gives up and says why.
    X11KeyboardGrab grab;
    int grabbed = 0;
    QString failure;
    QObject::connect(&grab, &X11KeyboardGrab::grabbed, [&] { ++grabbed; });
    QObject::connect(&grab, &X11KeyboardGrab::failed, [&](const QString& error) { failure = error; });
    // Success here means only that the attempts have begun; isActive() tells whether the keyboard
    // is held.
    ASSERT_TRUE(grab.start());
    EXPECT_TRUE(grab.isStarting());
    EXPECT_FALSE(grab.isActive());
    ASSERT_TRUE(waitFor([&] { return !failure.isEmpty(); }));
    EXPECT_EQ(failure, QStringLiteral("Another application holds the keyboard."));
    EXPECT_FALSE(grab.isStarting());
    EXPECT_EQ(grabbed, 0);

    // The keyboard lock reports the grab it could not get and ends the lock.
    KeyboardLockService service;
    ASSERT_TRUE(service.lock());
    ASSERT_TRUE(waitFor([&] { return !service.isLocked(); }));
    EXPECT_EQ(service.statusMessage(),
              QStringLiteral("Keyboard Lock could not start. Check that this is an X11 session and try again."));

    // Let go while it is still trying: the grab takes the keyboard.
    failure.clear();
    ASSERT_TRUE(grab.start());
    QTimer::singleShot(100, [other] {
        // Xlib buffers requests, and nothing else uses this connection meanwhile. Without the
        // flush the server would not learn of the release and the grab would go on failing.
        XUngrabKeyboard(other, CurrentTime);
        XFlush(other);
    });
    ASSERT_TRUE(waitFor([&] { return grabbed == 1; }));
    EXPECT_TRUE(grab.isActive());
    EXPECT_TRUE(failure.isEmpty());
    EXPECT_EQ(XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              AlreadyGrabbed);
    grab.stop();
    XCloseDisplay(other);
}

TEST_F(VirtualDisplayTest, HoldingEscUnlocksOnlyAfterThreeSeconds)
{
    KeyboardLockService::Options options;
    KeyboardLockService service(options);
    ASSERT_TRUE(service.hasAccessibilityPermission());
    ASSERT_TRUE(service.lock());

    xdotool({QStringLiteral("keydown"), QStringLiteral("Escape")});
    // Two seconds held plus 1.5 released make 3.5 since the press, so a hold that ignored the
    // release would have unlocked by the check below.
    pump(2000);
    xdotool({QStringLiteral("keyup"), QStringLiteral("Escape")});
    pump(1500);
    EXPECT_TRUE(service.isLocked());

    xdotool({QStringLiteral("keydown"), QStringLiteral("Escape")});
    // The limit leaves two seconds beyond the three-second hold for slow machines.
    EXPECT_TRUE(waitFor([&] { return !service.isLocked(); }, 5000));
    xdotool({QStringLiteral("keyup"), QStringLiteral("Escape")});
    EXPECT_TRUE(service.statusMessage().isEmpty());
}

TEST_F(VirtualDisplayTest, WaylandSessionIsReportedUnavailable)
{
    // The variable alone is enough for a refusal, although DISPLAY still names a working X server.
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    const auto session = sessionAllowsInputControl();
    ASSERT_FALSE(session);
    EXPECT_TRUE(session.error().contains(QStringLiteral("Wayland")));
    X11KeyboardGrab grab;
    const auto started = grab.start();
    ASSERT_FALSE(started);
    // The grab passes the session's own error on unchanged, while the service below shows its
    // short sentence instead.
    EXPECT_EQ(started.error(), session.error());
    KeyboardLockService service;
    EXPECT_FALSE(service.lock());
    EXPECT_EQ(service.statusMessage(), QStringLiteral("Keyboard Lock needs an X11 session."));
    qunsetenv("WAYLAND_DISPLAY");
}
