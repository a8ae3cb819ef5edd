#pragma once

#include "platform/Expected.h"

#include <QObject>
#include <QString>
#include <memory>

class QTimer;

namespace tolvane {

// Whether this desktop session lets Tolvane take the whole keyboard and post key events: an X11 session
// (not Wayland) whose server offers XTest. The error says why not.
Expected<Ok, QString> sessionAllowsInputControl();

// Takes every key of the X11 session through a grab on the root window, over a connection of its own
// that the event loop reads. Auto-repeat is made detectable, so a held key gives one release at its end.
// A grab that another client takes away is taken back on the next re-grab tick.
class X11KeyboardGrab : public QObject {
    Q_OBJECT
public:
    explicit X11KeyboardGrab(QObject* parent = nullptr);
    ~X11KeyboardGrab() override;

    // Opens the display named by DISPLAY and grabs the keyboard; an error at once when the display cannot
    // be opened. A grab can fail for a moment (a menu or another client closing its own grab), so while the
    // keyboard is held elsewhere it is tried again on a timer for about a second, as screen lockers do.
    // `grabbed()` reports the keyboard taken (before start() returns when the first try succeeds),
    // `failed(error)` the attempt given up.
    Expected<Ok, QString> start();
    void stop();
    // Whether the keyboard is held.
    bool isActive() const;
    // Whether the grab is still being tried.
    bool isStarting() const;

    static constexpr int regrabIntervalMs = 500;
    static constexpr int retryIntervalMs = 50;
    static constexpr int retryAttempts = 20;

signals:
    void grabbed();
    void failed(const QString& error);
    // Esc went down (also for auto-repeats) or came up.
    void escapePressed(bool isAutoRepeat);
    void escapeReleased();
    // Any other key event that the grab swallowed.
    void keySwallowed();

private:
    struct Connection;
    bool tryGrab();
    void retryGrab();
    void becomeActive();
    void readEvents();
    void regrab();
    std::unique_ptr<Connection> m_connection;
    QTimer* m_retryTimer = nullptr;
    int m_attempts = 0;
};

} // namespace tolvane
