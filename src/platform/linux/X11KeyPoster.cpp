/*
 * Plays a key chord to the X server as fake XTest events, over a connection that is opened on
 * first use and kept until the poster is destroyed. Both available() and post() open it when
 * needed. XTest itself is queried only in available(), so that is the method to ask before
 * posting.
 */
#include "platform/linux/X11KeyPoster.h"

#include "platform/linux/X11Session.h"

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

    Expected<Ok, QString> available() override
    {
        if (m_display) {
            // The connection stays open; the session is asked again each time.
            if (auto session = x11::sessionDisplayName(m_displayName); !session)
                return Unexpected(session.error());
        } else if (auto opened = connectDisplay(); !opened) {
            return opened;
        }
        return x11::requireXTest(m_display);
    }

    Expected<Ok, QString> post(const KeyChord& chord) override
    {
        if (!m_display) {
            if (auto opened = connectDisplay(); !opened)
                return opened;
        }
        // All names are turned into codes before the first event goes out, so an unknown name
        // returns an error with no key left pressed.
        QList<KeyCode> modifiers;
        for (const QString& name : chord.modifiers) {
            const KeyCode code = keyCode(name);
            if (code == 0)
                return Unexpected(u"no key code for "_s + name);
            modifiers << code;
        }
        const KeyCode key = keyCode(chord.key);
        if (key == 0)
            return Unexpected(u"no key code for "_s + chord.key);
        for (KeyCode code : modifiers)
            XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, key, True, CurrentTime);
        XTestFakeKeyEvent(m_display, key, False, CurrentTime);
        // Releases run in reverse, as fingers would: Control, Shift and A give Control down, Shift
        // down, A down, A up, Shift up, Control up.
        for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
            XTestFakeKeyEvent(m_display, *it, False, CurrentTime);
        // Xlib buffers requests; this sends them and waits until the server has processed them.
        // False keeps the events already queued.
        XSync(m_display, False);
        return Ok{};
    }

private:
    Expected<Ok, QString> connectDisplay()
    {
        const auto display = x11::openSessionDisplay(m_displayName);
        if (!display)
            return Unexpected(display.error());
        m_display = *display;
        return Ok{};
    }

    // Zero means either an unknown keysym name or a symbol that no key of the current keyboard map
    // produces. Needs an open m_display.
    KeyCode keyCode(const QString& keysymName)
    {
        const KeySym symbol = XStringToKeysym(keysymName.toLatin1().constData());
        return symbol == NoSymbol ? KeyCode(0) : XKeysymToKeycode(m_display, symbol);
    }

    QString m_displayName;
    Display* m_display = nullptr;
};
} // namespace

std::unique_ptr<KeyPoster> makeX11KeyPoster(const QString& display) { return std::make_unique<X11KeyPoster>(display); }

} // namespace tolvane
