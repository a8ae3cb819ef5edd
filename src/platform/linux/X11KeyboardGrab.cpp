/*
 * Holds the keyboard through an X11 grab and turns the keys that arrive into signals. start()
 * opens a connection and tries at once; if that fails, a timer drives retryGrab() until a try
 * succeeds or the attempts run out. Once the grab is held, becomeActive() ties the connection's
 * socket to the event loop and starts the timer that renews the grab. The state lies in
 * m_connection and its grabbed flag: no connection is stopped, one without the flag is starting,
 * one with it is active.
 */
#include "platform/linux/X11KeyboardGrab.h"

#include "platform/linux/X11Session.h"

#include <QSocketNotifier>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace Qt::StringLiterals;

namespace tolvane {

Expected<Ok, QString> sessionAllowsInputControl() { return x11::checkInputControl(); }

struct X11KeyboardGrab::Connection {
    Display* display = nullptr;
    Window root = 0;
    bool grabbed = false;
    QSocketNotifier* notifier = nullptr;
    QTimer* regrabTimer = nullptr;
    bool escapeDown = false;

    ~Connection()
    {
        // Either may be the sender whose signal ends the grab: stop it now, free it later.
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        if (regrabTimer) {
            regrabTimer->stop();
            regrabTimer->deleteLater();
        }
        if (display) {
            XUngrabKeyboard(display, CurrentTime);
            XFlush(display);
            XCloseDisplay(display);
        }
    }
};

X11KeyboardGrab::X11KeyboardGrab(QObject* parent) : QObject(parent)
{
    m_retryTimer = new QTimer(this);
    m_retryTimer->setInterval(retryIntervalMs);
    connect(m_retryTimer, &QTimer::timeout, this, &X11KeyboardGrab::retryGrab);
}

X11KeyboardGrab::~X11KeyboardGrab() = default;

bool X11KeyboardGrab::isActive() const { return m_connection && m_connection->grabbed; }

bool X11KeyboardGrab::isStarting() const { return m_connection && !m_connection->grabbed; }

Expected<Ok, QString> X11KeyboardGrab::start()
{
    if (m_connection)
        return Ok{};
    const auto display = x11::openSessionDisplay();
    if (!display)
        return Unexpected(display.error());
    m_connection = std::make_unique<Connection>();
    m_connection->display = *display;
    Bool detectable = False;
    // Without this the server sends a release before each repeated press, and escapeDown could not
    // tell a repeat from a new press.
    XkbSetDetectableAutoRepeat(m_connection->display, True, &detectable);
    m_connection->root = DefaultRootWindow(m_connection->display);
    // The try below counts as the first, so 20 attempts end on the 19th tick: 19 times 50 ms,
    // about 950 ms after the start.
    m_attempts = 1;
    if (tryGrab())
        becomeActive();
    else
        m_retryTimer->start();
    return Ok{};
}

void X11KeyboardGrab::stop()
{
    m_retryTimer->stop();
    m_connection.reset();
}

bool X11KeyboardGrab::tryGrab()
{
    // With owner_events False, keys are reported to the root window, and the asynchronous modes
    // keep the server from freezing pointer or keyboard events.
    const int status = XGrabKeyboard(m_connection->display, m_connection->root, False, GrabModeAsync, GrabModeAsync,
                                     CurrentTime);
    XFlush(m_connection->display);
    return status == GrabSuccess;
}

void X11KeyboardGrab::retryGrab()
{
    if (!m_connection || m_connection->grabbed) {
        m_retryTimer->stop();
        return;
    }
    if (tryGrab()) {
        m_retryTimer->stop();
        becomeActive();
        return;
    }
    if (++m_attempts < retryAttempts)
        return;
    // The connection is gone before the signal goes out, so a handler of failed() can call start()
    // again.
    stop();
    emit failed(u"Another application holds the keyboard."_s);
}

void X11KeyboardGrab::becomeActive()
{
    Connection& connection = *m_connection;
    connection.grabbed = true;
    connection.notifier = new QSocketNotifier(ConnectionNumber(connection.display), QSocketNotifier::Read);
    connect(connection.notifier, &QSocketNotifier::activated, this, &X11KeyboardGrab::readEvents);
    connection.regrabTimer = new QTimer;
    connection.regrabTimer->setInterval(regrabIntervalMs);
    connect(connection.regrabTimer, &QTimer::timeout, this, &X11KeyboardGrab::regrab);
    connection.regrabTimer->start();
    // Emitted last, because a handler may call stop(), which destroys the object that the local
    // reference names.
    emit grabbed();
}

void X11KeyboardGrab::regrab()
{
    if (!isActive())
        return;
    // Grabbing again while we hold the grab is harmless; when another client took it, this takes it back.
    XGrabKeyboard(m_connection->display, m_connection->root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XFlush(m_connection->display);
    // Waiting for the reply to the grab can move key events from the socket into Xlib's queue,
    // where the notifier no longer sees them, so the queue is emptied here.
    readEvents();
}

void X11KeyboardGrab::readEvents()
{
    if (!isActive())
        return;
    Display* display = m_connection->display;
    // A handler of the signals below may call stop(), which closes the display, so m_connection is
    // tested ahead of XPending on each pass.
    while (m_connection && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != KeyPress && event.type != KeyRelease)
            continue;
        // Group 0 and level 0 give the unshifted symbol of the first layout, so modifiers held
        // along with Esc do not change the match.
        const KeySym symbol = XkbKeycodeToKeysym(display, KeyCode(event.xkey.keycode), 0, 0);
        if (symbol != XK_Escape) {
            emit keySwallowed();
            continue;
        }
        if (event.type == KeyPress) {
            // Press, repeat, release gives escapePressed(false), escapePressed(true),
            // escapeReleased().
            const bool repeat = m_connection->escapeDown;
            m_connection->escapeDown = true;
            emit escapePressed(repeat);
        } else {
            m_connection->escapeDown = false;
            emit escapeReleased();
        }
    }
}

} // namespace tolvane
