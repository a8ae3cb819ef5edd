#include "platform/linux/X11KeyboardGrab.h"

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace Qt::StringLiterals;

namespace tolvane {

namespace {
// Opens the session's X11 display; nothing (and the reason) on Wayland or without a display.
Display* openSessionDisplay(QString* reason)
{
    auto fail = [reason](const QString& why) -> Display* {
        if (reason)
            *reason = why;
        return nullptr;
    };
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
        return fail(u"Wayland sessions do not let applications take the keyboard."_s);
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty())
        return fail(u"No X11 display."_s);
    Display* display = XOpenDisplay(name.constData());
    return display ? display : fail(u"The X11 display cannot be opened."_s);
}
} // namespace

bool sessionAllowsInputControl(QString* reason)
{
    Display* display = openSessionDisplay(reason);
    if (!display)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const bool hasXTest = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
    XCloseDisplay(display);
    if (!hasXTest && reason)
        *reason = u"The X11 server offers no XTest."_s;
    return hasXTest;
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
    connection->display = openSessionDisplay(error);
    if (!connection->display)
        return false;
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
