/*
 * Covers the screens with black windows and removes them once Esc has been held long enough, with
 * a bar showing the progress. ScreenCleanController::start() opens the windows and, on X11, tries
 * to grab the keyboard; Esc from either source reaches beginHold() and cancelHold(). During a hold
 * a timer calls updateProgress(), which passes the progress to the windows and calls stop() on
 * completion. stop() releases the grab and timer, closes the windows and only then runs the
 * dismiss callback.
 */
#include "system/ui/ScreenClean.h"

#include "platform/Fonts.h"
#include "platform/linux/X11KeyboardGrab.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
const QString titleText = u"Screen Clean Mode"_s;
// The duration here is only text; m_hold decides when a hold is complete, so the two have to
// agree.
const QString hintText = u"Hold Esc for 3 seconds to exit."_s;

// One black window over one screen; it swallows every key and reports Esc.
class ScreenCleanWindow : public QWidget {
public:
    ScreenCleanWindow(QScreen* screen, const QString& warning, std::function<void()> escapeDown,
                      std::function<void()> escapeUp)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
          m_escapeDown(std::move(escapeDown)), m_escapeUp(std::move(escapeUp))
    {
        // The window has no parent, so closing it is what frees it. The controller's list must
        // therefore cope with entries that have become null.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(titleText);
        setFocusPolicy(Qt::StrongFocus);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::black);
        setPalette(pal);
        setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        content = new ScreenCleanContentView(warning, this);
        layout->addWidget(content);
        setScreen(screen);
        // Screen geometry uses desktop-wide coordinates: a second screen to the right of one 1920
        // wide typically starts at x = 1920, which puts this window on it.
        setGeometry(screen->geometry());
        setFixedSize(screen->geometry().size());
    }

    ScreenCleanContentView* content = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Accepted before the Esc test, so other keys are swallowed as well.
        event->accept();
        if (event->key() == Qt::Key_Escape && !event->isAutoRepeat() && m_escapeDown)
            m_escapeDown();
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        event->accept();
        // Auto-repeat can deliver releases while the key is still down. Acting on them would
        // cancel the hold over and over.
        if (event->key() == Qt::Key_Escape && !event->isAutoRepeat() && m_escapeUp)
            m_escapeUp();
    }

private:
    std::function<void()> m_escapeDown;
    std::function<void()> m_escapeUp;
};
} // namespace

ScreenCleanContentView::ScreenCleanContentView(const QString& warning, QWidget* parent)
    : QWidget(parent), m_warning(warning)
{
    setFocusPolicy(Qt::NoFocus);
    // Promises Qt that paintEvent() covers the whole widget, which its first fill does. Without
    // that fill, old pixels could remain.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScreenCleanContentView::setProgress(double progress)
{
    m_progress = std::clamp(progress, 0.0, 1.0);
    update();
}

void ScreenCleanContentView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::black);

    const QFont titleFont = fonts::ui(30, QFont::DemiBold);
    const QFont hintFont = fonts::ui(17, QFont::DemiBold);
    const QFont warningFont = fonts::ui(13, QFont::Normal);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int hintHeight = QFontMetrics(hintFont).height();
    const int warningHeight = m_warning.isEmpty() ? 0 : QFontMetrics(warningFont).height() + 16;
    // The sum must match the steps of y below. With a title of 36, a hint of 20 and no warning it
    // is 36 + 10 + 20 + 16 + 6 = 88, so on a height of 1080 the block starts at 496 and the bar at
    // 578.
    const int total = titleHeight + 10 + hintHeight + 16 + 6 + warningHeight;
    const QRectF area = QRectF(rect()).adjusted(32, 0, -32, 0);
    double y = (height() - total) / 2.0;

    p.setPen(Qt::white);
    p.setFont(titleFont);
    p.drawText(QRectF(area.left(), y, area.width(), titleHeight), Qt::AlignCenter, titleText);
    y += titleHeight + 10;
    // The alpha is cut to a whole number: 0.94 * 255 = 239.7 becomes 239.
    p.setPen(QColor(255, 255, 255, int(0.94 * 255)));
    p.setFont(hintFont);
    p.drawText(QRectF(area.left(), y, area.width(), hintHeight), Qt::AlignCenter, hintText);
    y += hintHeight + 16;

    const QRectF track((width() - progressBarWidth) / 2.0, y, progressBarWidth, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, int(0.16 * 255)));
    p.drawRoundedRect(track, 3, 3);
    if (m_progress > 0) {
        p.setBrush(QColor(255, 255, 255, int(0.92 * 255)));
        p.drawRoundedRect(QRectF(track.left(), track.top(), progressBarWidth * m_progress, 6), 3, 3);
    }
    if (!m_warning.isEmpty()) {
        p.setPen(QColor(255, 255, 255, int(0.7 * 255)));
        p.setFont(warningFont);
        p.drawText(QRectF(area.left(), track.bottom() + 16, area.width(), warningHeight),
                   Qt::AlignHCenter | Qt::AlignTop, m_warning);
    }
}

ScreenCleanController::ScreenCleanController(QObject* parent) : QObject(parent) {}

ScreenCleanController::~ScreenCleanController()
{
    // Cleared first so that stop() does not call back into an owner that may itself be going away.
    m_onDismiss = nullptr;
    stop();
}

// Returns false only when there is no screen. If the windows are already up, it swaps the callback
// and keeps them, along with their existing warning.
bool ScreenCleanController::start(std::function<void()> onDismiss, const QString& warning)
{
    if (!m_windows.isEmpty()) {
        m_onDismiss = std::move(onDismiss);
        return true;
    }
    QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty() && QGuiApplication::primaryScreen())
        screens.append(QGuiApplication::primaryScreen());
    if (screens.isEmpty())
        return false;
    m_onDismiss = std::move(onDismiss);

    // Closed windows are deleted later and may outlive the controller, so their callbacks check
    // this pointer.
    QPointer<ScreenCleanController> self(this);
    for (QScreen* screen : screens) {
        auto* window = new ScreenCleanWindow(
            screen, warning,
            [self] {
                if (self)
                    self->beginHold();
            },
            [self] {
                if (self)
                    self->cancelHold();
            });
        m_windows.append(window);
    }

    // The whole session's keys, where the session allows it; the windows' own key handling otherwise.
    delete m_grab;
    m_grab = new X11KeyboardGrab(this);
    connect(m_grab, &X11KeyboardGrab::escapePressed, this, [this](bool isAutoRepeat) {
        if (!isAutoRepeat)
            beginHold();
    });
    connect(m_grab, &X11KeyboardGrab::escapeReleased, this, &ScreenCleanController::cancelHold);
    if (QGuiApplication::platformName() == u"xcb"_s) {
        // A failed grab is not an error: it is discarded, and the windows' own key handlers take
        // over.
        if (!m_grab->start()) {
            delete m_grab;
            m_grab = nullptr;
        }
    }

    for (const auto& window : std::as_const(m_windows))
        window->show();
    // Only one window can have the keyboard focus. The one on the primary screen is preferred,
    // with the first as fallback.
    QWidget* keyWindow = m_windows.first();
    for (const auto& window : std::as_const(m_windows))
        if (window->screen() == QGuiApplication::primaryScreen()) {
            keyWindow = window;
            break;
        }
    keyWindow->raise();
    keyWindow->activateWindow();
    keyWindow->setFocus();
    return true;
}

void ScreenCleanController::setAllProgress(double progress)
{
    for (const auto& window : std::as_const(m_windows))
        if (auto* w = static_cast<ScreenCleanWindow*>(window.data()))
            w->content->setProgress(progress);
}

void ScreenCleanController::dropTimer()
{
    // The timer may be the one whose tick runs this.
    if (m_escapeProgressTimer) {
        m_escapeProgressTimer->stop();
        m_escapeProgressTimer->deleteLater();
    }
    m_escapeProgressTimer = nullptr;
}

void ScreenCleanController::beginHold()
{
    // The same Esc press may arrive from both the grab and a window; begin() lets only one start a
    // timer.
    if (m_windows.isEmpty() || !m_hold.begin())
        return; // key repeats of a held Esc land here
    setAllProgress(0);
    m_escapeProgressTimer = new QTimer(this);
    // Integer division gives 16 ms. The bar reads its value from m_hold, not from a count of
    // ticks, so a late tick only delays the drawing.
    m_escapeProgressTimer->setInterval(1000 / 60);
    connect(m_escapeProgressTimer, &QTimer::timeout, this, &ScreenCleanController::updateProgress);
    m_escapeProgressTimer->start();
    updateProgress();
}

// An early release puts the bar back to zero. stop() uses this as its reset too.
void ScreenCleanController::cancelHold()
{
    dropTimer();
    m_hold.cancel();
    setAllProgress(0);
}

void ScreenCleanController::updateProgress()
{
    setAllProgress(m_hold.progress());
    if (m_hold.completed()) {
        dropTimer();
        m_hold.cancel();
        stop();
    }
}

void ScreenCleanController::stop()
{
    if (m_windows.isEmpty() && !m_grab && !m_escapeProgressTimer && !m_hold.isHolding())
        return;
    // Closing windows or running the callback can lead back here; the flag makes such a nested
    // call return.
    if (m_isStopping)
        return;
    m_isStopping = true;
    if (m_grab)
        m_grab->deleteLater(); // its signal may be what led here
    m_grab = nullptr;
    cancelHold();
    for (const auto& window : std::as_const(m_windows))
        if (window)
            window->close();
    m_windows.clear();
    // Moved out and cleared before the call, so it runs once, and a start() made from inside it
    // can store a new callback without losing it.
    auto action = std::move(m_onDismiss);
    m_onDismiss = nullptr;
    if (action)
        action();
    m_isStopping = false;
}

} // namespace tolvane
