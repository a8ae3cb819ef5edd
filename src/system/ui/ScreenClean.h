#pragma once

#include "system/EscapeHold.h"
#include "system/ScreenCleanPresenter.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QTimer;

namespace tolvane {

class X11KeyboardGrab;

// The black content of one screen-clean window: title, hint and the Esc-hold bar.
class ScreenCleanContentView : public QWidget {
    Q_OBJECT
public:
    explicit ScreenCleanContentView(const QString& warning = {}, QWidget* parent = nullptr);
    // 0…1 of the 240-point bar.
    void setProgress(double progress);
    double progress() const { return m_progress; }

    static constexpr double progressBarWidth = 240.0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_warning;
    double m_progress = 0;
};

// Screen-clean mode: one black frameless window above everything on every screen, keys taken while it
// runs, ended by holding Esc for 3 seconds or by stop().
class ScreenCleanController : public QObject, public ScreenCleanPresenter {
    Q_OBJECT
public:
    explicit ScreenCleanController(QObject* parent = nullptr);
    ~ScreenCleanController() override;

    // True once the mode runs (or already ran: then only the action is replaced); false without a screen.
    bool start(std::function<void()> onDismiss, const QString& warning = {}) override;
    void stop() override;

    bool isRunning() const override { return !m_windows.isEmpty(); }
    bool isHolding() const { return m_hold.isHolding(); }
    double currentProgress() const { return m_hold.progress(); }
    const QList<QPointer<QWidget>>& windows() const { return m_windows; }

    // Key handling, also reached from the windows and the X11 grab.
    void beginHold();
    void cancelHold();
    void updateProgress();

    // Tests step time with an injected clock (milliseconds, monotonic).
    void setClock(EscapeHold::Clock clock) { m_hold.setClock(std::move(clock)); }

private:
    void setAllProgress(double progress);
    void dropTimer();

    QList<QPointer<QWidget>> m_windows;
    X11KeyboardGrab* m_grab = nullptr;
    QTimer* m_escapeProgressTimer = nullptr;
    EscapeHold m_hold;
    std::function<void()> m_onDismiss;
    bool m_isStopping = false;
};

} // namespace tolvane
