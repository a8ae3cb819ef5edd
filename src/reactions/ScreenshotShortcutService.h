#pragma once

#include "reactions/ReactionModels.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

// One key chord: modifier keys held while the key is pressed, as X keysym names.
struct KeyChord {
    QStringList modifiers; // e.g. "Shift_L", "Control_L", "Alt_L", "Super_L"
    QString key;           // e.g. "Print"
    bool operator==(const KeyChord&) const = default;
    // "Shift+Print"
    QString text() const;
};

// Desktops whose screenshot keys differ. `classic` is the long-standing Print family (MATE, Cinnamon,
// GNOME before 42 and desktops without their own table).
enum class ScreenshotDesktop { classic, gnome, kde, xfce };
// From XDG_CURRENT_DESKTOP ("ubuntu:GNOME", "KDE", "XFCE", …).
ScreenshotDesktop screenshotDesktopFrom(const QString& currentDesktop);
QString desktopName(ScreenshotDesktop desktop);
// The one table of screenshot keys.
KeyChord screenshotChord(ScreenshotAction action, ScreenshotDesktop desktop);

// Posts key events to the desktop session.
class KeyPoster {
public:
    virtual ~KeyPoster() = default;
    // Whether keys can be posted now; `reason` says why not.
    virtual bool available(QString* reason) = 0;
    // Presses the modifiers, presses and releases the key, releases the modifiers. False when a key
    // has no key code on this keyboard.
    virtual bool post(const KeyChord& chord, QString* error) = 0;
};

// XTest on the X11 display (`display` empty: $DISPLAY). Unavailable in a Wayland session, without a
// display or without the XTEST extension.
std::unique_ptr<KeyPoster> makeX11KeyPoster(const QString& display = {});

// Posts the desktop's screenshot shortcut for a knock, at most once per 1.2 s and only where the
// session lets Tolvane post keys. Main thread only.
class ScreenshotShortcutService : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds, monotonic

    explicit ScreenshotShortcutService(std::unique_ptr<KeyPoster> poster, QObject* parent = nullptr);
    ~ScreenshotShortcutService() override;

    static constexpr qint64 actionCooldownMs = 1200;

    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setDesktop(ScreenshotDesktop desktop) { m_desktop = desktop; }
    ScreenshotDesktop desktop() const { return m_desktop; }

    // True when the shortcut was posted.
    bool trigger(ScreenshotAction action);
    // Why the last trigger could not post keys (empty when it could).
    QString unavailableReason() const { return m_unavailableReason; }

private:
    std::unique_ptr<KeyPoster> m_poster;
    Clock m_clock;
    ScreenshotDesktop m_desktop;
    std::optional<qint64> m_lastTriggerTime;
    QString m_unavailableReason;
};

} // namespace tolvane
