/*
 * Posts a key chord to an X11 server through the XTEST extension, as if it had been typed.
 * available() and post() both open the display on first need, and the connection is then kept
 * until destruction. post() looks up all key codes first and sends events afterwards.
 */
#include "reactions/ScreenshotShortcutService.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
class X11KeyPoster final : public KeyPoster {
public:
    explicit X11KeyPoster(QString display) : m_displayName(std::move(display)) {}
    ~X11KeyPoster() override
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    bool available(QString* reason) override
    {
        // Tested before connecting, because a Wayland session often offers an X11 display through
        // XWayland, and the connection would then succeed. Either variable is enough.
        if (qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland"_s || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) {
            *reason = u"a Wayland session does not let applications post keys"_s;
            return false;
        }
        if (!connectDisplay()) {
            *reason = u"no X11 display to post keys to"_s;
            return false;
        }
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor)) {
            *reason = u"the X server has no XTEST extension"_s;
            return false;
        }
        return true;
    }

    bool post(const KeyChord& chord, QString* error) override
    {
        if (!connectDisplay()) {
            *error = u"no X11 display"_s;
            return false;
        }
        // All codes are resolved before the first event, so an unknown name returns with no
        // modifier left held down.
        QList<KeyCode> modifiers;
        for (const QString& name : chord.modifiers) {
            const KeyCode code = keyCode(name);
            if (code == 0) {
                *error = u"no key code for "_s + name;
                return false;
            }
            modifiers << code;
        }
        const KeyCode key = keyCode(chord.key);
        if (key == 0) {
            *error = u"no key code for "_s + chord.key;
            return false;
        }
        for (KeyCode code : modifiers)
            XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, key, True, CurrentTime);
        XTestFakeKeyEvent(m_display, key, False, CurrentTime);
        // Releases in reverse order: Control, Shift and a key go down in that order, then the key,
        // Shift and Control come up.
        for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
            XTestFakeKeyEvent(m_display, *it, False, CurrentTime);
        // Xlib buffers requests; this sends them and waits until the server has processed them.
        XSync(m_display, False);
        return true;
    }

private:
    bool connectDisplay()
    {
        if (m_display)
            return true;
        const QByteArray name = m_displayName.toLocal8Bit();
        // A null name makes Xlib use the DISPLAY variable. A failed attempt leaves m_display null,
        // so the next call tries again.
        m_display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
        return m_display != nullptr;
    }

    // Needs an open display. 0 stands both for a name Xlib does not know and for a symbol that no
    // key of the current layout carries.
    KeyCode keyCode(const QString& keysymName)
    {
        const KeySym symbol = XStringToKeysym(keysymName.toLatin1().constData());
        return symbol == NoSymbol ? KeyCode(0) : XKeysymToKeycode(m_display, symbol);
    }

    QString m_displayName;
    Display* m_display = nullptr;
};
} // namespace

std::unique_ptr<KeyPoster> makeX11KeyPoster(const QString& display)
{
    return std::make_unique<X11KeyPoster>(display);
}

} // namespace tolvane
