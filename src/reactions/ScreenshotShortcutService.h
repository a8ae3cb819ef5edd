#pragma once

#include "platform/KeyPoster.h"
#include "reactions/ReactionModels.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

// Desktops whose screenshot keys differ. `classic` is the long-standing Print family (MATE, Cinnamon,
// GNOME before 42 and desktops without their own table).
enum class ScreenshotDesktop { classic, gnome, kde, xfce };
// From XDG_CURRENT_DESKTOP ("ubuntu:GNOME", "KDE", "XFCE", …).
ScreenshotDesktop screenshotDesktopFrom(const QString& currentDesktop);
QString desktopName(ScreenshotDesktop desktop);
// The one table of screenshot keys.
KeyChord screenshotChord(ScreenshotAction action, ScreenshotDesktop desktop);
// The desktop's own screenshot program, as its users know it.
QString screenshotToolName(ScreenshotDesktop desktop);
// The first other action this desktop maps to the same keys, if any (GNOME takes the area, the screen
// and the window each with one key, whether to a file or to the clipboard).
std::optional<ScreenshotAction> sameKeysAs(ScreenshotAction action, ScreenshotDesktop desktop);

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
