// Screenshot chords posted with XTest to an Xvfb display and seen by a small X client.
#include "TestSupport.h"

#include "platform/Log.h"
#include "platform/linux/X11KeyPoster.h"
#include "reactions/ScreenshotShortcutService.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace Qt::StringLiterals;
using namespace tolvane;

namespace {
// A focused window on the display that records every key it receives: "+Shift_L" for a press,
// "-Shift_L" for a release.
class KeyRecorder {
public:
    explicit KeyRecorder(const QString& display)
    {
        // toLatin1() makes a temporary byte array that lives until the end of this full
        // expression, long enough for XOpenDisplay to read the name. On failure the constructor
        // returns with m_display still null, which is what isReady() reports.
        m_display = XOpenDisplay(display.toLatin1().constData());
        if (!m_display)
            return;
        const int screen = DefaultScreen(m_display);
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0, 200, 200, 0, 0, 0);
        // StructureNotifyMask is what makes the server send the MapNotify awaited below; without
        // it that loop would block forever. The two key masks feed keys().
        XSelectInput(m_display, m_window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapWindow(m_display, m_window);
        XEvent event;
        // Focus can only be given to a viewable window. X answers XSetInputFocus on an unmapped
        // one with a BadMatch error, and Xlib's default error handler ends the process, so the
        // mapping is awaited first.
        do {
            XNextEvent(m_display, &event);
        } while (event.type != MapNotify);
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        // The round trip makes the server handle the focus request before the constructor returns.
        // Chords are posted over another connection, so a request still sitting in this client's
        // buffer could lose the race and the first keys would go elsewhere.
        XSync(m_display, False);
    }
    ~KeyRecorder()
    {
        // Closing the connection also destroys the window, so it needs no call of its own.
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isReady() const { return m_display != nullptr; }

    // Keys received until `count` are in or the time is up.
    QStringList keys(int count, int timeoutMs = 5000)
    {
        // Needs a ready recorder, since XPending cannot work on a null display. The events are
        // consumed, so the next call starts after the last key returned here.
        QStringList seen;
        QDeadlineTimer deadline(timeoutMs);
        while (seen.size() < count && !deadline.hasExpired()) {
            // Drains whatever is queued without looking at `count`, so the result can be longer
            // than asked for. That is useful: a surplus key makes the comparison in the test fail
            // instead of staying hidden.
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                // Structure events arrive on the same queue and must not count as keys.
                if (event.type != KeyPress && event.type != KeyRelease)
                    continue;
                // Index 0 picks the symbol without regard to the modifiers held, so a key has the
                // same name inside a chord as on its own.
                const KeySym symbol = XLookupKeysym(&event.xkey, 0);
                const char* name = XKeysymToString(symbol);
                // XKeysymToString returns null for a symbol without a name; "?" keeps the event in
                // the list, so the count stays right.
                seen << (event.type == KeyPress ? u"+"_s : u"-"_s) + QString::fromLatin1(name ? name : "?");
            }
            QThread::msleep(10);
        }
        return seen;
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
};

// Builds the order a chord must arrive in: modifiers pressed in list order, the key pressed and
// released, modifiers released in reverse. Shift_L with Print gives +Shift_L, +Print, -Print,
// -Shift_L.
QStringList expectedKeys(const KeyChord& chord)
{
    QStringList keys;
    for (const QString& modifier : chord.modifiers)
        keys << u"+"_s + modifier;
    keys << u"+"_s + chord.key << u"-"_s + chord.key;
    for (auto it = chord.modifiers.crbegin(); it != chord.modifiers.crend(); ++it)
        keys << u"-"_s + *it;
    return keys;
}

class ScreenshotChords : public ::testing::Test {
protected:
    // A skip or a failed ASSERT here keeps the test body from running, so the tests may use xvfb
    // and recorder without checking them.
    void SetUp() override
    {
        if (!test::haveProgram(u"Xvfb"_s))
            GTEST_SKIP() << "Xvfb is not installed";
        // Both variables belong to the whole process and are changed before a test creates its key
        // poster, so a Wayland session on the developer's machine does not decide the outcome.
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("XDG_SESSION_TYPE", "x11");
        xvfb = std::make_unique<test::VirtualDisplay>();
        ASSERT_TRUE(xvfb->isRunning());
        recorder = std::make_unique<KeyRecorder>(xvfb->display());
        ASSERT_TRUE(recorder->isReady());
    }
    // Declared before the recorder and therefore destroyed after it: the recorder closes its
    // connection while the server still exists. In the other order Xlib could meet a dead
    // connection, which by default ends the process.
    std::unique_ptr<test::VirtualDisplay> xvfb;
    std::unique_ptr<KeyRecorder> recorder;
};
} // namespace

TEST_F(ScreenshotChords, EveryDesktopChordArrivesWithItsModifiers)
{
    qint64 clock = 0;
    ScreenshotShortcutService service(makeX11KeyPoster(xvfb->display()));
    // The service reads the variable through the reference, so changing `clock` moves its time
    // without any real waiting.
    service.setClock([&] { return clock; });
    const struct {
        ScreenshotDesktop desktop;
        ScreenshotAction action;
    } cases[] = {
        {ScreenshotDesktop::classic, ScreenshotAction::fullScreenToFile},
        {ScreenshotDesktop::classic, ScreenshotAction::selectedAreaToClipboard},
        {ScreenshotDesktop::classic, ScreenshotAction::windowToClipboard},
        {ScreenshotDesktop::gnome, ScreenshotAction::windowToFile},
        {ScreenshotDesktop::kde, ScreenshotAction::selectedAreaToFile},
        {ScreenshotDesktop::xfce, ScreenshotAction::screenshotToolbar},
    };
    for (const auto& c : cases) {
        // 5000 ms is well beyond the 1200 ms cooldown, so no case is refused because of the one
        // before it.
        clock += 5000;
        service.setDesktop(c.desktop);
        // The expectation comes from the same chord table the service uses. This test therefore
        // checks delivery and order; the table's contents are checked in DesktopsAndChords.
        const KeyChord chord = screenshotChord(c.action, c.desktop);
        ASSERT_TRUE(service.trigger(c.action)) << service.unavailableReason().toStdString();
        const QStringList expected = expectedKeys(chord);
        EXPECT_EQ(recorder->keys(int(expected.size())), expected) << chord.text().toStdString();
    }
    // No trailing Space after a window capture.
    EXPECT_TRUE(recorder->keys(1, 600).isEmpty());
}

TEST_F(ScreenshotChords, CooldownOfOnePointTwoSeconds)
{
    qint64 clock = 10'000;
    QStringList lines;
    log::setSink([&](bool, const QString& line) { lines << line; });
    ScreenshotShortcutService service(makeX11KeyPoster(xvfb->display()));
    service.setClock([&] { return clock; });
    service.setDesktop(ScreenshotDesktop::classic);
    EXPECT_TRUE(service.trigger(ScreenshotAction::fullScreenToFile));
    clock += 1000;
    EXPECT_FALSE(service.trigger(ScreenshotAction::fullScreenToFile));
    // Time since the accepted trigger at 10000: 1000 ms and 1199 ms are refused, 1200 ms is
    // accepted, so the limit itself is already free. Had a refusal restarted the wait, the trigger
    // at 11200 would come only 1 ms after the last one and fail.
    clock += 199;
    EXPECT_FALSE(service.trigger(ScreenshotAction::fullScreenToFile)); // skipped knocks never extend it
    clock += 1;
    EXPECT_TRUE(service.trigger(ScreenshotAction::fullScreenToFile));
    // The sink holds a reference to `lines`, so it is removed before that list goes out of scope.
    log::setSink({});
    EXPECT_EQ(lines.count(u"[Tolvane] ScreenshotShortcutService: SKIPPED fullScreenToFile — action cooldown active"_s),
              2);
    // Four triggers, two of them accepted, leave exactly two presses and two releases.
    EXPECT_EQ(recorder->keys(4), (QStringList{u"+Print"_s, u"-Print"_s, u"+Print"_s, u"-Print"_s}));
}

TEST_F(ScreenshotChords, ProbePostsTheMappedChord)
{
    QByteArray output;
    // The tool posts from a process of its own; the keys still reach the recorder because focus is
    // kept by the server, not by the client.
    const int rc = test::runCommand(test::binaryPath(u"tools/tolvane-dev"_s),
                                    {u"probe"_s, u"post-chord"_s, u"fullScreenToFile"_s, u"--display"_s,
                                     xvfb->display(), u"--desktop"_s, u"GNOME"_s},
                                    &output);
    EXPECT_EQ(rc, 0) << output.constData();
    EXPECT_TRUE(output.contains("Posted Shift+Print for fullScreenToFile (GNOME desktop)")) << output.constData();
    EXPECT_EQ(recorder->keys(4), (QStringList{u"+Shift_L"_s, u"+Print"_s, u"-Print"_s, u"-Shift_L"_s}));
}

TEST(ScreenshotUnavailable, WaylandOrNoDisplayIsReportedAndDoesNotStartTheCooldown)
{
    // A display no server can answer: its socket would lie in a fresh, empty folder.
    const QString unanswered = test::makeTempFolder(u"no-display"_s) + u"/X0"_s;
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    QStringList lines;
    log::setSink([&](bool, const QString& line) { lines << line; });
    ScreenshotShortcutService service(makeX11KeyPoster(unanswered));
    EXPECT_FALSE(service.trigger(ScreenshotAction::windowToFile));
    // Asked again at once. Had the first refusal started the cooldown, this one would be logged as
    // "action cooldown active" and the count below would be 1.
    EXPECT_FALSE(service.trigger(ScreenshotAction::windowToFile));
    log::setSink({});
    // Cleared before the second service is made. The display path stays the same, so the change of
    // reason from Wayland to the failed open comes from this variable alone.
    qunsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(lines.count(
                  u"[Tolvane] ScreenshotShortcutService: SKIPPED windowToFile — keyboard input control unavailable"_s),
              2);
    EXPECT_TRUE(service.unavailableReason().contains(u"Wayland"_s));

    ScreenshotShortcutService noDisplay(makeX11KeyPoster(unanswered));
    EXPECT_FALSE(noDisplay.trigger(ScreenshotAction::windowToFile));
    EXPECT_EQ(noDisplay.unavailableReason(), u"The X11 display cannot be opened."_s);
}

TEST(ScreenshotTable, DesktopsAndChords)
{
    // The desktop name can be a colon-separated list, and GNOME is found although it is not the
    // first entry.
    EXPECT_EQ(screenshotDesktopFrom(u"ubuntu:GNOME"_s), ScreenshotDesktop::gnome);
    EXPECT_EQ(screenshotDesktopFrom(u"KDE"_s), ScreenshotDesktop::kde);
    EXPECT_EQ(screenshotDesktopFrom(u"XFCE"_s), ScreenshotDesktop::xfce);
    // Cinnamon has no value of its own here and gets the classic chords.
    EXPECT_EQ(screenshotDesktopFrom(u"X-Cinnamon"_s), ScreenshotDesktop::classic);
    EXPECT_EQ(screenshotChord(ScreenshotAction::windowToClipboard, ScreenshotDesktop::classic).text(),
              u"Ctrl+Alt+Print"_s);
    EXPECT_EQ(screenshotChord(ScreenshotAction::selectedAreaToFile, ScreenshotDesktop::kde).text(),
              u"Super+Shift+Print"_s);
    for (ScreenshotAction action : allScreenshotActions())
        EXPECT_EQ(screenshotChord(action, ScreenshotDesktop::gnome).key, u"Print"_s);
}
