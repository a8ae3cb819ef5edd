/*
 * Turns a screenshot action into the key chord that the running desktop binds to it, and posts
 * that chord. The desktop is worked out once, from the environment, when the service is built, and
 * setDesktop can replace it later. A trigger passes the cooldown first, then the check that keys
 * can be posted, and only then looks up the chord and hands it to the poster. The free functions
 * hold no state and can be used without the service.
 */
#include "reactions/ScreenshotShortcutService.h"

#include "platform/Log.h"
#include "platform/linux/X11KeyPoster.h"

#include <QElapsedTimer>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
const QString shift = u"Shift_L"_s;
const QString control = u"Control_L"_s;
const QString alt = u"Alt_L"_s;
const QString super = u"Super_L"_s;
const QString print = u"Print"_s;
} // namespace

ScreenshotDesktop screenshotDesktopFrom(const QString& currentDesktop)
{
    // Entries are compared whole and in upper case: "ubuntu:GNOME" becomes UBUNTU and GNOME and
    // gives gnome, while "X-Cinnamon" matches nothing and gives classic. When several known names
    // are listed, the order of the tests below decides, not the order in the string.
    const QStringList names = currentDesktop.toUpper().split(u':', Qt::SkipEmptyParts);
    if (names.contains(u"GNOME"_s))
        return ScreenshotDesktop::gnome;
    if (names.contains(u"KDE"_s))
        return ScreenshotDesktop::kde;
    if (names.contains(u"XFCE"_s))
        return ScreenshotDesktop::xfce;
    return ScreenshotDesktop::classic;
}

QString desktopName(ScreenshotDesktop desktop)
{
    switch (desktop) {
    case ScreenshotDesktop::classic:
        return u"classic"_s;
    case ScreenshotDesktop::gnome:
        return u"GNOME"_s;
    case ScreenshotDesktop::kde:
        return u"KDE"_s;
    case ScreenshotDesktop::xfce:
        return u"XFCE"_s;
    }
    return {};
}

// A chord is a list of modifiers followed by the key, so an empty list means Print alone. The
// inner switches have no default, which lets the compiler warn when a new action is missing from a
// desktop; a value outside the enums drops through to plain Print at the end.
KeyChord screenshotChord(ScreenshotAction action, ScreenshotDesktop desktop)
{
    using A = ScreenshotAction;
    switch (desktop) {
    case ScreenshotDesktop::gnome:
        // GNOME 42+: Print opens the screenshot tool (area selection first); Shift+Print takes the
        // screen and Alt+Print the window, each saved to a file and copied to the clipboard.
        switch (action) {
        case A::selectedAreaToClipboard:
        case A::selectedAreaToFile:
        case A::screenshotToolbar:
            return {{}, print};
        case A::fullScreenToClipboard:
        case A::fullScreenToFile:
            return {{shift}, print};
        case A::windowToClipboard:
        case A::windowToFile:
            return {{alt}, print};
        }
        break;
    case ScreenshotDesktop::kde:
        // Spectacle: Print opens it; Shift+Print screen, Meta+Print window, Meta+Shift+Print region.
        switch (action) {
        case A::selectedAreaToClipboard:
        case A::selectedAreaToFile:
            return {{super, shift}, print};
        case A::fullScreenToClipboard:
        case A::fullScreenToFile:
            return {{shift}, print};
        case A::windowToClipboard:
        case A::windowToFile:
            return {{super}, print};
        case A::screenshotToolbar:
            return {{}, print};
        }
        break;
    case ScreenshotDesktop::xfce:
        // xfce4-screenshooter: Print screen, Alt+Print window, Shift+Print region.
        switch (action) {
        case A::selectedAreaToClipboard:
        case A::selectedAreaToFile:
            return {{shift}, print};
        case A::fullScreenToClipboard:
        case A::fullScreenToFile:
        case A::screenshotToolbar:
            return {{}, print};
        case A::windowToClipboard:
        case A::windowToFile:
            return {{alt}, print};
        }
        break;
    case ScreenshotDesktop::classic:
        switch (action) {
        case A::selectedAreaToClipboard:
            return {{control, shift}, print};
        case A::selectedAreaToFile:
            return {{shift}, print};
        case A::fullScreenToClipboard:
            return {{control}, print};
        case A::fullScreenToFile:
            return {{}, print};
        case A::windowToClipboard:
            return {{control, alt}, print};
        case A::windowToFile:
            return {{alt}, print};
        case A::screenshotToolbar:
            return {{}, print};
        }
        break;
    }
    return {{}, print};
}

QString screenshotToolName(ScreenshotDesktop desktop)
{
    switch (desktop) {
    case ScreenshotDesktop::gnome:
        return u"GNOME Screenshot"_s;
    case ScreenshotDesktop::kde:
        return u"Spectacle"_s;
    case ScreenshotDesktop::xfce:
        return u"Xfce Screenshooter"_s;
    case ScreenshotDesktop::classic:
        break;
    }
    return u"the desktop's screenshot tool"_s;
}

// Searches in the order of allScreenshotActions(). On gnome, selectedAreaToFile gives
// selectedAreaToClipboard, although screenshotToolbar shares the key as well; on kde,
// screenshotToolbar has Print to itself and gives nullopt.
std::optional<ScreenshotAction> sameKeysAs(ScreenshotAction action, ScreenshotDesktop desktop)
{
    const KeyChord chord = screenshotChord(action, desktop);
    for (ScreenshotAction other : allScreenshotActions()) {
        if (other != action && screenshotChord(other, desktop) == chord)
            return other;
    }
    return std::nullopt;
}

ScreenshotShortcutService::ScreenshotShortcutService(std::unique_ptr<KeyPoster> poster, QObject* parent)
    : QObject(parent), m_poster(std::move(poster)),
      m_desktop(screenshotDesktopFrom(qEnvironmentVariable("XDG_CURRENT_DESKTOP")))
{
    m_clock = [] {
        // The timer is static, so services using this default clock share one time base. It starts
        // at the first call, which makes only differences between readings meaningful.
        static QElapsedTimer timer;
        if (!timer.isValid())
            timer.start();
        return timer.elapsed();
    };
}

ScreenshotShortcutService::~ScreenshotShortcutService() = default;

bool ScreenshotShortcutService::trigger(ScreenshotAction action)
{
    const qint64 now = m_clock();
    // After a trigger at 5000 ms, one at 6199 is refused and one at 6200 goes through. A refusal
    // leaves the stored time alone, so steady knocking does not prolong the wait. The time is
    // optional because the clock starts near 0, and a stored 0 would block a first knock.
    if (m_lastTriggerTime && now - *m_lastTriggerTime < actionCooldownMs) {
        log::info(u"[Tolvane] ScreenshotShortcutService: SKIPPED %1 — action cooldown active"_s.arg(rawValue(action)));
        return false;
    }
    // A missing poster is treated as an unavailable one with an empty error, which the next step
    // replaces with a general text, so unavailableReason() is not left empty after this refusal.
    const Expected<Ok, QString> available = m_poster ? m_poster->available() : Unexpected(QString());
    if (!available) {
        m_unavailableReason = available.error().isEmpty() ? u"key posting is not available"_s : available.error();
        log::info(u"[Tolvane] ScreenshotShortcutService: SKIPPED %1 — keyboard input control unavailable"_s.arg(
            rawValue(action)));
        log::info(u"[Tolvane] ScreenshotShortcutService: key posting unavailable: "_s + m_unavailableReason);
        return false;
    }
    m_unavailableReason.clear();
    // Set only once posting is known to be available, so a knock refused for that reason does not
    // start the cooldown. It is set before post(), so a failed post does start it.
    m_lastTriggerTime = now;
    const KeyChord chord = screenshotChord(action, m_desktop);
    if (const auto posted = m_poster->post(chord); !posted)
        log::info(u"[Tolvane] ScreenshotShortcutService: failed to create key events for %1: %2"_s.arg(chord.text(),
                                                                                                       posted.error()));
    return true;
}

} // namespace tolvane
