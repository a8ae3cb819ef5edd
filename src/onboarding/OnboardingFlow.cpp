/*
 * Holds the position in the first-run pager and recognises sideways swipes. The index comes from
 * the progress store and is clamped on each read, so a stale value cannot select a missing page.
 * Moves funnel through goToPage, which stores the index and then emits pageChanged. SwipeTracker
 * does not touch the flow: its caller maps a swipe to a move.
 */
#include "onboarding/OnboardingFlow.h"

#include "onboarding/OnboardingProgressStore.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tolvane {

const QVector<OnboardingPage>& allOnboardingPages()
{
    static const QVector<OnboardingPage> pages{OnboardingPage::promise, OnboardingPage::proof, OnboardingPage::updates,
                                               OnboardingPage::setup};
    return pages;
}

std::optional<OnboardingPage> onboardingPageFromRaw(qint64 raw)
{
    // The bounds repeat the enum's first and last values, so a new page needs this limit raised
    // too.
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return OnboardingPage(int(raw));
}

QString onboardingPageTitle(OnboardingPage page)
{
    switch (page) {
    case OnboardingPage::promise:
        return u"Your computer, with less busywork."_s;
    case OnboardingPage::proof:
        return u"See what Tolvane can handle."_s;
    case OnboardingPage::updates:
        return u"Stay up to date, automatically."_s;
    case OnboardingPage::setup:
        return u"Set it up once. Let Tolvane handle the rest."_s;
    }
    return {};
}

OnboardingFlow::OnboardingFlow(OnboardingProgressStore& progress, QVector<OnboardingPage> pages, QObject* parent)
    : QObject(parent), m_progress(progress), m_pages(std::move(pages)), m_pageIndex(progress.storedPage())
{
    // With no pages the upper bound in clamp would be -1, below the lower bound 0, which
    // std::clamp does not allow.
    Q_ASSERT(!m_pages.isEmpty());
}

// Compares in 64 bits before narrowing, so a huge stored number cannot wrap into range. With three
// pages a stored 3 becomes 2.
int OnboardingFlow::clamp(qint64 index) const { return int(std::clamp<qint64>(index, 0, count() - 1)); }

OnboardingNavigation OnboardingFlow::navigationAt(int index) const
{
    OnboardingNavigation n;
    n.previousEnabled = index > 0;
    n.nextEnabled = index < count() - 1;
    n.leading = index == 0 ? OnboardingNavigation::Leading::skipIntroduction : OnboardingNavigation::Leading::back;
    // This page carries its own two answers, both of which move on, so it gets no trailing button
    // at any position.
    if (m_pages.at(index) == OnboardingPage::updates)
        n.trailing = OnboardingNavigation::Trailing::none;
    else
        n.trailing = index < count() - 1 ? OnboardingNavigation::Trailing::proceed
                                         : OnboardingNavigation::Trailing::finish;
    return n;
}

void OnboardingFlow::appear()
{
    m_pageIndex = currentIndex();
    m_progress.storeCurrentPage(int(m_pageIndex));
}

void OnboardingFlow::goToPage(int target)
{
    const int to = clamp(target);
    const int from = currentIndex();
    if (to == from)
        return;
    m_direction = from < to ? 1.0 : -1.0;
    // Index and store are updated before the signal, so a slot that asks the flow sees the new
    // page.
    m_pageIndex = to;
    m_progress.storeCurrentPage(to);
    emit pageChanged(from, to, m_direction);
}

void OnboardingFlow::advance()
{
    if (currentIndex() >= count() - 1)
        return;
    goToPage(currentIndex() + 1);
}

void OnboardingFlow::goBack()
{
    if (currentIndex() < 1)
        return;
    goToPage(currentIndex() - 1);
}

void OnboardingFlow::finishOnboarding() { m_progress.completeOnboarding(); }

SwipeTracker::Swipe SwipeTracker::feed(qreal pixelDeltaX, bool hasPixelDelta, Qt::ScrollPhase phase, qint64 nowMs)
{
    if (!hasPixelDelta)
        return Swipe::none;
    if (phase == Qt::ScrollBegin)
        m_phasesArrive = true;
    // Without phases, a pause between events is the only sign that a new gesture began.
    const bool paused = !m_phasesArrive && (!m_lastEventMs || nowMs - *m_lastEventMs >= pauseMs);
    // Taken even after a swipe has fired, so a momentum tail keeps postponing the pause and stays
    // part of the same gesture.
    m_lastEventMs = nowMs;
    if (phase == Qt::ScrollBegin || paused) {
        m_accumulated = 0;
        m_triggered = false;
    }
    if (m_triggered)
        return Swipe::none;
    // Deltas of -30, -30 and -20 add up to -80 and return left on the third event. The sum is
    // signed, so moving back cancels earlier travel.
    m_accumulated += pixelDeltaX;
    if (m_accumulated <= -threshold) {
        m_triggered = true;
        return Swipe::left;
    }
    if (m_accumulated >= threshold) {
        m_triggered = true;
        return Swipe::right;
    }
    return Swipe::none;
}

} // namespace tolvane
