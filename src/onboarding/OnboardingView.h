#pragma once

#include "onboarding/OnboardingFlow.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QTimer;
class QVariantAnimation;

namespace tolvane {

class OnboardingArrowButton;
class OnboardingPageSteps;
class OnboardingPrimaryButton;
class OnboardingProgressStore;
class OnboardingSecondaryButton;
class OnboardingServices;
class Preferences;
class SoftwareUpdateManager;

// The pages the first run shows: the updates page only where this build can update itself (an updater with its
// release key); the others always.
QVector<OnboardingPage> onboardingPagesFor(const SoftwareUpdateManager* updates);

// The first-run flow: the identity header, a pager of the four pages and the navigation bar, always light.
// Left and Right go back and on, Return presses the shown primary button, Escape does nothing. A page change
// slides the new page in from the side it lies on (0.24 s) or, with reduce motion, cross-fades (0.22 s);
// both animate two still pictures of the pages, so nothing is built or laid out per frame. A horizontal
// touchpad swipe over the page area turns the page.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    enum class Transition { none, slideForward, slideBackward, fade };

    OnboardingView(OnboardingProgressStore& progress, OnboardingServices& services, bool reduceMotion,
                   QVector<OnboardingPage> pages = allOnboardingPages(), QWidget* parent = nullptr);
    ~OnboardingView() override;

    OnboardingFlow& flow() { return m_flow; }
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }
    QWidget* pageArea() const { return m_pageArea; }
    QWidget* currentPageWidget() const { return m_page; }
    OnboardingSecondaryButton* leadingButton() const { return m_leading; }
    // The shown primary button ("Continue" or "Set Up Tolvane"), or none on the updates page.
    OnboardingPrimaryButton* trailingButton() const;
    OnboardingArrowButton* previousArrow() const { return m_previous; }
    OnboardingArrowButton* nextArrow() const { return m_next; }
    OnboardingPageSteps* steps() const { return m_steps; }
    Transition lastTransition() const { return m_lastTransition; }
    int lastTransitionMs() const { return m_lastTransitionMs; }
    bool isAnimating() const;
    // Ends a running transition at once (tests and tolvane-dev).
    void finishTransition();
    // The page whose container was last given the screen reader's focus.
    int accessibilityFocusIndex() const { return m_focusedIndex; }
    // The layer that draws a running transition, and a frame of it (0…1); for the frame-cost benchmark.
    QWidget* transitionLayer() const { return m_transitionLayer; }
    void setTransitionProgress(qreal progress);
    void paintTransition(QPainter& painter, const QRect& area) const;

    static constexpr int slideMs = 240;
    static constexpr int fadeMs = 220;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildPage(OnboardingPage page);
    void changePage(int from, int to, qreal direction, bool animate);
    void placePage();
    void updateNavigation();
    void scheduleAccessibilityFocus();
    void pressPrimary();

    OnboardingFlow m_flow;
    OnboardingServices& m_services;
    Preferences& m_preferences;
    bool m_reduceMotion;
    QWidget* m_pageArea;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_outgoing;
    QWidget* m_transitionLayer;
    QVariantAnimation* m_animation;
    QPixmap m_fromPicture;
    QPixmap m_toPicture;
    qreal m_progress = 1;
    Transition m_lastTransition = Transition::none;
    int m_lastTransitionMs = 0;
    OnboardingSecondaryButton* m_leading;
    OnboardingPrimaryButton* m_continue;
    OnboardingPrimaryButton* m_finish;
    OnboardingArrowButton* m_previous;
    OnboardingArrowButton* m_next;
    OnboardingPageSteps* m_steps;
    QTimer* m_focusTimer;
    int m_focusedIndex = -1;
    SwipeTracker m_swipe;
    bool m_appeared = false;
};

} // namespace tolvane
