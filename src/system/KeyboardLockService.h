#pragma once

#include "system/EscapeHold.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

class QTimer;

namespace tolvane {

class X11KeyboardGrab;

// Keyboard lock: takes every key of the X11 session for a short time (ended by the application, by holding
// Esc for 3 seconds, or after 2 minutes). Also the application's one source of "Accessibility" trust: the
// session lets Tolvane take the keyboard and post keys (X11 with XTest). On Wayland or without a display it
// is unavailable and lock() fails with a clear message.
class KeyboardLockService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLocked READ isLocked NOTIFY isLockedChanged)
    Q_PROPERTY(bool hasAccessibilityPermission READ hasAccessibilityPermission NOTIFY hasAccessibilityPermissionChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(int autoUnlockSeconds READ autoUnlockSeconds NOTIFY elapsedChanged)

public:
    enum class UnlockReason { manual, autoUnlock, escapeHold };

    struct Options {
        // The trust check; the X11 session check when empty.
        std::function<bool()> trustSource;
        // Milliseconds on a monotonic clock; tests step it.
        std::function<qint64()> clock;
        // Whether to take the real keyboard (tests of the state machine turn it off).
        bool grabKeyboard = true;
        // Shows (true) or hides (false) the banner while the keyboard is locked; nothing shown when empty.
        std::function<void(bool shown)> showBanner;
    };
    explicit KeyboardLockService(Options options, QObject* parent = nullptr);
    KeyboardLockService() : KeyboardLockService(Options{}) {}
    ~KeyboardLockService() override;

    bool isLocked() const { return m_isLocked; }
    bool hasAccessibilityPermission() const { return m_hasAccessibilityPermission; }
    QString statusMessage() const { return m_statusMessage; }
    double elapsed() const { return m_elapsed; }
    int autoUnlockSeconds() const { return m_autoUnlockSeconds; }
    // Why the session offers no keyboard access (empty when it does).
    QString unavailableReason() const { return m_unavailableReason; }
    // The short sentence for a session that offers no keyboard access.
    static QString sessionSentence();

    bool lock(std::function<void()> emergencyUnlockHandler = {});
    void unlock(UnlockReason reason);
    bool refreshAccessibilityPermission();
    bool requestAccessibilityPermission();
    int remainingAutoUnlockSeconds() const;

    // Esc handling, reached from the keyboard grab.
    void escapeDown();
    void escapeUp();
    // The Esc-hold timer's tick: unlocks once Esc has been held for the whole hold, else waits the rest.
    void updateEscapeHold();
    // The once-a-second update of `elapsed`; it also ends the lock once the clock passes the limit.
    void updateElapsed();

    static constexpr int defaultAutoUnlockSeconds = 120;

signals:
    void isLockedChanged(bool locked);
    void hasAccessibilityPermissionChanged(bool granted);
    void statusMessageChanged(const QString& message);
    void elapsedChanged();

private:
    enum class FailedStart { accessibilityMissing, tapUnavailable };
    void tearDown();
    void failedStart(FailedStart reason);
    void setStatusMessage(const QString& message);
    void setLocked(bool locked);
    void setPermission(bool granted);
    void setElapsed(double elapsed);

    Options m_options;
    bool m_isLocked = false;
    bool m_hasAccessibilityPermission = false;
    QString m_statusMessage;
    QString m_unavailableReason;
    double m_elapsed = 0;
    int m_autoUnlockSeconds = defaultAutoUnlockSeconds;
    X11KeyboardGrab* m_grab = nullptr;
    bool m_tapHeld = false;
    QTimer* m_elapsedTimer = nullptr;
    QTimer* m_autoUnlockTimer = nullptr;
    QTimer* m_escapeHoldTimer = nullptr;
    EscapeHold m_escapeHold;
    std::optional<qint64> m_startedAt;
    std::function<void()> m_emergencyUnlockHandler;
    bool m_isStopping = false;
};

} // namespace tolvane
