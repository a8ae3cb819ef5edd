#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace tolvane {

// Whether this desktop session lets Tolvane take the whole keyboard and post key events: an X11 session
// (not Wayland) whose server offers XTest. `reason` receives why not.
bool sessionAllowsInputControl(QString* reason = nullptr);

// Takes every key of the X11 session through a grab on the root window, over a connection of its own
// that the event loop reads. Auto-repeat is made detectable, so a held key gives one release at its end.
// A grab that another client takes away is taken back on the next re-grab tick.
class X11KeyboardGrab : public QObject {
    Q_OBJECT
public:
    explicit X11KeyboardGrab(QObject* parent = nullptr);
    ~X11KeyboardGrab() override;

    // Opens the display named by DISPLAY and grabs the keyboard; false with `error` set when it cannot.
    bool start(QString* error = nullptr);
    void stop();
    bool isActive() const;

    static constexpr int regrabIntervalMs = 500;

signals:
    // Esc went down (also for auto-repeats) or came up.
    void escapePressed(bool isAutoRepeat);
    void escapeReleased();
    // Any other key event that the grab swallowed.
    void keySwallowed();

private:
    struct Connection;
    void readEvents();
    void regrab();
    std::unique_ptr<Connection> m_connection;
};

} // namespace tolvane
