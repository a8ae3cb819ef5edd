/*
 * Runs the lock as a small state machine. lock() checks the session, starts the keyboard grab,
 * publishes the locked state and starts two timers; Esc events from the grab drive a third one for
 * the hold. Every end goes through tearDown(), which frees the timers and the grab but leaves the
 * published state to its callers: unlock() for a normal end, failedStart() for a lock that could
 * not begin or lost its grab. The setters signal only real changes, so the end paths can reset
 * everything without checking first.
 */
#include "system/KeyboardLockService.h"

#include "platform/Log.h"
#include "platform/linux/X11KeyboardGrab.h"
#include "system/MonotonicClock.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {

const QString lockedSentence = u"Keyboard locked. Hold Esc for 3 seconds to unlock. Auto-unlocks in 2 minutes."_s;
const QString requestSentence =
    u"Keyboard Lock needs an X11 session. Tolvane can take the keyboard only in an X11 desktop session with the "
    "XTest extension; log out and choose an X11 (Xorg) session at the login screen to use it."_s;
const QString tapSentence = u"Keyboard Lock could not start. Check that this is an X11 session and try again."_s;
const QString autoUnlockSentence = u"Keyboard Lock auto-unlocked after 2 minutes."_s;

} // namespace

KeyboardLockService::KeyboardLockService(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
    // The clock must be settled before it is handed on: the Esc hold and the elapsed time then run
    // on the same one, and a test that steps it moves both.
    if (!m_options.clock)
        m_options.clock = monotonicMs;
    m_escapeHold.setClock(m_options.clock);
    refreshAccessibilityPermission();
}

KeyboardLockService::~KeyboardLockService()
{
    // Destruction frees the keyboard and hides the banner, but emits no state change and does not
    // run the emergency handler. tearDown() leaves m_isLocked alone, so the test after it still
    // sees whether a lock was on.
    tearDown();
    if (m_isLocked && m_options.showBanner)
        m_options.showBanner(false);
}

void KeyboardLockService::setStatusMessage(const QString& message)
{
    if (m_statusMessage == message)
        return;
    m_statusMessage = message;
    emit statusMessageChanged(message);
}

void KeyboardLockService::setLocked(bool locked)
{
    if (m_isLocked == locked)
        return;
    m_isLocked = locked;
    emit isLockedChanged(locked);
}

void KeyboardLockService::setPermission(bool granted)
{
    if (m_hasAccessibilityPermission == granted)
        return;
    m_hasAccessibilityPermission = granted;
    emit hasAccessibilityPermissionChanged(granted);
}

void KeyboardLockService::setElapsed(double elapsed)
{
    if (m_elapsed == elapsed)
        return;
    m_elapsed = elapsed;
    emit elapsedChanged();
}

bool KeyboardLockService::refreshAccessibilityPermission()
{
    QString reason;
    bool granted = false;
    if (m_options.trustSource) {
        granted = m_options.trustSource();
    } else if (const auto session = sessionAllowsInputControl(); !session) {
        reason = session.error();
    } else {
        granted = true;
    }
    m_unavailableReason = granted ? QString() : reason;
    setPermission(granted);
    // Only the two sentences about the session are cleared once access is there. Others, such as
    // the note that the lock ended by itself, stay. The comparison is by text, so both sentences
    // also serve as markers.
    if (granted && !m_isLocked && (m_statusMessage == requestSentence || m_statusMessage == sessionSentence()))
        setStatusMessage({});
    return m_hasAccessibilityPermission;
}

bool KeyboardLockService::requestAccessibilityPermission()
{
    // No session grants this on request: it either allows input control or it does not.
    refreshAccessibilityPermission();
    if (!m_hasAccessibilityPermission)
        setStatusMessage(requestSentence);
    return m_hasAccessibilityPermission;
}

bool KeyboardLockService::lock(std::function<void()> emergencyUnlockHandler)
{
    // A second lock() does not restart the timers, so it cannot stretch the two minutes. It
    // replaces the handler only when it brings one.
    if (m_isLocked) {
        if (emergencyUnlockHandler)
            m_emergencyUnlockHandler = std::move(emergencyUnlockHandler);
        return true;
    }
    m_emergencyUnlockHandler = std::move(emergencyUnlockHandler);
    if (!refreshAccessibilityPermission()) {
        // This sets the long sentence, which failedStart() then replaces with the short one, so
        // the short one remains after a refused lock().
        requestAccessibilityPermission();
        failedStart(FailedStart::accessibilityMissing);
        return false;
    }

    if (m_options.grabKeyboard) {
        m_grab = new X11KeyboardGrab(this);
        connect(m_grab, &X11KeyboardGrab::escapePressed, this, [this](bool) { escapeDown(); });
        connect(m_grab, &X11KeyboardGrab::escapeReleased, this, &KeyboardLockService::escapeUp);
        // Serves both a start() that fails at once and a later failed signal. The banner is up
        // only in the second case, and m_isLocked must be read before failedStart() clears it. The
        // message set here survives, since failedStart() writes its own only for a missing
        // session.
        auto cannotGrab = [this](const QString& error) {
            log::warning(u"Tolvane Keyboard Lock could not take the keyboard: "_s + error);
            if (m_isLocked && m_options.showBanner)
                m_options.showBanner(false);
            setStatusMessage(tapSentence);
            failedStart(FailedStart::tapUnavailable);
        };
        // While another client holds the keyboard the grab keeps trying for about a second; giving up ends the lock.
        connect(m_grab, &X11KeyboardGrab::failed, this, cannotGrab);
        if (const auto started = m_grab->start(); !started) {
            cannotGrab(started.error());
            return false;
        }
    }
    m_tapHeld = true;

    // Start time, elapsed time and limit are set before setLocked() signals, so a listener that
    // reads them then gets the values of the new lock.
    m_startedAt = m_options.clock();
    setElapsed(0);
    m_autoUnlockSeconds = defaultAutoUnlockSeconds;
    setLocked(true);
    setStatusMessage(lockedSentence);

    if (m_options.showBanner)
        m_options.showBanner(true);

    m_elapsedTimer = new QTimer(this);
    m_elapsedTimer->setInterval(1000);
    connect(m_elapsedTimer, &QTimer::timeout, this, &KeyboardLockService::updateElapsed);
    m_elapsedTimer->start();
    // A coarse QTimer may be off by 5 %, which is 6 s in 120 s. updateElapsed() checks the clock
    // as well, and whichever comes first stops the other through tearDown().
    m_autoUnlockTimer = new QTimer(this);
    m_autoUnlockTimer->setSingleShot(true);
    m_autoUnlockTimer->setInterval(defaultAutoUnlockSeconds * 1000);
    connect(m_autoUnlockTimer, &QTimer::timeout, this, [this] { unlock(UnlockReason::autoUnlock); });
    m_autoUnlockTimer->start();
    return true;
}

void KeyboardLockService::updateElapsed()
{
    if (!m_startedAt)
        return;
    setElapsed(double(m_options.clock() - *m_startedAt) / 1000.0);
    if (m_isLocked && m_elapsed >= m_autoUnlockSeconds)
        unlock(UnlockReason::autoUnlock);
}

void KeyboardLockService::failedStart(FailedStart reason)
{
    tearDown();
    m_startedAt.reset();
    setElapsed(0);
    m_autoUnlockSeconds = defaultAutoUnlockSeconds;
    setLocked(false);
    if (reason == FailedStart::accessibilityMissing)
        setStatusMessage(sessionSentence());
}

void KeyboardLockService::tearDown()
{
    // Timers and the grab may be what called us: stop them now, free them later.
    for (QTimer** timer : {&m_escapeHoldTimer, &m_autoUnlockTimer, &m_elapsedTimer}) {
        // Clearing each pointer at once makes a second tearDown() harmless and lets unlock() see
        // that nothing is left to stop.
        if (*timer) {
            (*timer)->stop();
            (*timer)->deleteLater();
        }
        *timer = nullptr;
    }
    m_escapeHold.cancel();
    if (m_grab) {
        m_grab->stop();
        m_grab->deleteLater();
    }
    m_grab = nullptr;
    m_tapHeld = false;
}

void KeyboardLockService::unlock(UnlockReason reason)
{
    // The signals and the action below can call unlock() again. At setElapsed(0), for one,
    // m_isLocked is still true, so without this flag a listener could start a second pass.
    if (m_isStopping)
        return;
    const bool wasLocked = m_isLocked;
    if (!m_tapHeld && !m_grab && !m_elapsedTimer && !m_autoUnlockTimer && !m_escapeHoldTimer && !wasLocked)
        return;
    m_isStopping = true;
    // The handler runs only when an Esc hold ends a real lock. A manual or automatic unlock drops
    // it unused.
    const bool runAction = wasLocked && reason == UnlockReason::escapeHold;
    tearDown();
    m_startedAt.reset();
    setElapsed(0);
    m_autoUnlockSeconds = defaultAutoUnlockSeconds;
    setLocked(false);
    if (m_options.showBanner)
        m_options.showBanner(false);
    setStatusMessage(reason == UnlockReason::autoUnlock ? autoUnlockSentence : QString());
    // Moved out before it runs, so it is called at most once and may itself call lock() with a new
    // handler without having that one wiped.
    auto action = std::move(m_emergencyUnlockHandler);
    m_emergencyUnlockHandler = nullptr;
    if (runAction && action)
        action();
    m_isStopping = false;
}

void KeyboardLockService::escapeDown()
{
    if (!m_isLocked || !m_escapeHold.begin())
        return; // a held key's repeats find the hold running
    m_escapeHoldTimer = new QTimer(this);
    m_escapeHoldTimer->setSingleShot(true);
    m_escapeHoldTimer->setTimerType(Qt::PreciseTimer);
    connect(m_escapeHoldTimer, &QTimer::timeout, this, &KeyboardLockService::updateEscapeHold);
    m_escapeHoldTimer->start(int(m_escapeHold.remainingMs()));
}

void KeyboardLockService::escapeUp()
{
    m_escapeHold.cancel();
    if (m_escapeHoldTimer) {
        m_escapeHoldTimer->stop();
        m_escapeHoldTimer->deleteLater();
    }
    m_escapeHoldTimer = nullptr;
}

void KeyboardLockService::updateEscapeHold()
{
    if (!m_isLocked || !m_escapeHold.isHolding())
        return;
    if (m_escapeHold.completed()) {
        unlock(UnlockReason::escapeHold);
        return;
    }
    // The timer can fire a little before the clock says the hold is complete; it then runs again
    // for just the rest.
    if (m_escapeHoldTimer)
        m_escapeHoldTimer->start(int(m_escapeHold.remainingMs()));
}

int KeyboardLockService::remainingAutoUnlockSeconds() const
{
    if (!m_isLocked)
        return defaultAutoUnlockSeconds;
    // The fraction is cut off before subtracting: after 30.9 s, 120 - 30 gives 90. A late tick
    // past the limit gives 0, not a negative number.
    return std::max(0, m_autoUnlockSeconds - int(m_elapsed));
}

QString KeyboardLockService::sessionSentence() { return u"Keyboard Lock needs an X11 session."_s; }

} // namespace tolvane
