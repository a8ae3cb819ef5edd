#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include <optional>

namespace tolvane {

class OnboardingProgressStore;

// The four pages of the first-run flow, in order (the raw value is the position).
enum class OnboardingPage { promise = 0, proof = 1, updates = 2, setup = 3 };
const QVector<OnboardingPage>& allOnboardingPages();
std::optional<OnboardingPage> onboardingPageFromRaw(qint64 raw);
// The page's heading ("Your computer, with less busywork.").
QString onboardingPageTitle(OnboardingPage page);

// What the navigation bar shows on a page.
struct OnboardingNavigation {
    enum class Leading { skipIntroduction, back };
    enum class Trailing { none, proceed, finish };
    bool previousEnabled = false; // the left arrow
    bool nextEnabled = false; // the right arrow
    Leading leading = Leading::skipIntroduction;
    Trailing trailing = Trailing::proceed;
    bool operator==(const OnboardingNavigation&) const = default;
};

// The pager's state: which page is shown (the stored index, clamped to the pages), the direction of the last
// move, and the moves every control of the flow makes. Every change is stored at once, so a relaunch comes back
// to the page shown.
class OnboardingFlow : public QObject {
    Q_OBJECT
public:
    explicit OnboardingFlow(OnboardingProgressStore& progress, QVector<OnboardingPage> pages = allOnboardingPages(),
                            QObject* parent = nullptr);

    int count() const { return int(m_pages.size()); }
    int clamp(qint64 index) const;
    int currentIndex() const { return clamp(m_pageIndex); }
    OnboardingPage currentPage() const { return m_pages.at(currentIndex()); }
    const QVector<OnboardingPage>& pages() const { return m_pages; }
    // +1 after a forward move, -1 after a backward one.
    qreal navigationDirection() const { return m_direction; }
    OnboardingNavigation navigation() const { return navigationAt(currentIndex()); }
    OnboardingNavigation navigationAt(int index) const;
    OnboardingProgressStore& progress() const { return m_progress; }

    // The flow came on screen: the clamped index is written back.
    void appear();
    void goToPage(int target);
    void advance();
    void goBack();
    void finishOnboarding();

signals:
    // The shown page changed from `from` to `to`; `direction` is +1 or -1.
    void pageChanged(int from, int to, qreal direction);

private:
    OnboardingProgressStore& m_progress;
    QVector<OnboardingPage> m_pages;
    qint64 m_pageIndex = 0;
    qreal m_direction = 1.0;
};

// Turns a touchpad's smooth horizontal scrolling into one swipe per gesture. Only events with pixel deltas
// count (a wheel sends angle deltas only). A gesture starts with Qt::ScrollBegin, or, where the window system
// sends no phases (X11 sends none), after a pause of 250 ms; its horizontal deltas add up, and reaching -70 (left) or
// +70 (right) fires once: the rest of the gesture, momentum included, fires nothing.
class SwipeTracker {
public:
    enum class Swipe { none, left, right };
    static constexpr qreal threshold = 70;
    static constexpr qint64 pauseMs = 250;

    Swipe feed(qreal pixelDeltaX, bool hasPixelDelta, Qt::ScrollPhase phase, qint64 nowMs);
    qreal accumulated() const { return m_accumulated; }
    bool hasTriggered() const { return m_triggered; }

private:
    qreal m_accumulated = 0;
    bool m_triggered = false;
    std::optional<qint64> m_lastEventMs;
    bool m_phasesArrive = false;
};

} // namespace tolvane
