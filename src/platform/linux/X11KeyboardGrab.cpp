#include "platform/linux/X11KeyboardGrab.h"

#include "platform/linux/X11Session.h"

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace Qt::StringLiterals;

namespace tolvane {

bool sessionAllowsInputControl(QString* reason)
{
    const auto check = x11::checkInputControl();
    if (!check && reason)
        *reason = check.error();
    return check.hasValue();
}

struct X11KeyboardGrab::Connection {
    Display* display = nullptr;
    Window root = 0;
    QSocketNotifier* notifier = nullptr;
    QTimer* regrabTimer = nullptr;
    bool escapeDown = false;

    ~Connection()
    {
        delete notifier;
        delete regrabTimer;
        if (display) {
            XUngrabKeyboard(display, CurrentTime);
            XFlush(display);
            XCloseDisplay(display);
        }
    }
};

X11KeyboardGrab::X11KeyboardGrab(QObject* parent) : QObject(parent) {}

X11KeyboardGrab::~X11KeyboardGrab() = default;

bool X11KeyboardGrab::isActive() const { return m_connection != nullptr; }

bool X11KeyboardGrab::start(QString* error)
{
    if (m_connection)
        return true;
    auto connection = std::make_unique<Connection>();
    const auto display = x11::openSessionDisplay();
    if (!display) {
        if (error)
            *error = display.error();
        return false;
    }
    connection->display = *display;
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(connection->display, True, &detectable);
    connection->root = DefaultRootWindow(connection->display);
    // A grab can fail for a moment (a menu or another client closing its own grab): try for about a second,
    // as screen lockers do.
    int status = GrabNotViewable;
    for (int attempt = 0; attempt < 20; ++attempt) {
        status = XGrabKeyboard(connection->display, connection->root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (status == GrabSuccess)
            break;
        QThread::msleep(50);
    }
    XFlush(connection->display);
    if (status != GrabSuccess) {
        if (error)
            *error = u"Another application holds the keyboard."_s;
        return false;
    }
    connection->notifier = new QSocketNotifier(ConnectionNumber(connection->display), QSocketNotifier::Read);
    connect(connection->notifier, &QSocketNotifier::activated, this, &X11KeyboardGrab::readEvents);
    connection->regrabTimer = new QTimer;
    connection->regrabTimer->setInterval(regrabIntervalMs);
    connect(connection->regrabTimer, &QTimer::timeout, this, &X11KeyboardGrab::regrab);
    connection->regrabTimer->start();
    m_connection = std::move(connection);
    return true;
}

void X11KeyboardGrab::stop()
{
    m_connection.reset();
}

void X11KeyboardGrab::regrab()
{
    if (!m_connection)
        return;
    // Grabbing again while we hold the grab is harmless; when another client took it, this takes it back.
    XGrabKeyboard(m_connection->display, m_connection->root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XFlush(m_connection->display);
    readEvents();
}

void X11KeyboardGrab::readEvents()
{
    if (!m_connection)
        return;
    Display* display = m_connection->display;
    while (m_connection && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != KeyPress && event.type != KeyRelease)
            continue;
        const KeySym symbol = XkbKeycodeToKeysym(display, KeyCode(event.xkey.keycode), 0, 0);
        if (symbol != XK_Escape) {
            emit keySwallowed();
            continue;
        }
        if (event.type == KeyPress) {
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
