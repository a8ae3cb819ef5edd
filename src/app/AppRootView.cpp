/*
 * Swaps the main window between its screens as state changes. Change signals from the services and
 * the onboarding store lead to reevaluate(), which asks route() for the wanted screen, has build()
 * make it, and then discards the previous one, so the stack holds one screen at a time. The first
 * show event runs the start-up task once; until it has finished, the route can only be the
 * onboarding or the start-up screen.
 */
#include "app/AppRootView.h"

#include "app/ContentView.h"
#include "app/ShellServices.h"
#include "kit/Icons.h"
#include "onboarding/OnboardingProgressStore.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/PermissionSetupGateView.h"
#include "platform/Palette.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/linux/DesktopPortal.h"

#include <QBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace tolvane {

StartupResolvingView::StartupResolvingView(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"startup-resolving"_s);
    setAccessibleName(u"Starting Tolvane"_s);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    // This stretch and the one after the spinner share the spare height equally, which keeps the
    // pair centred.
    column->addStretch(1);
    column->addWidget(new AppLogoMark(72), 0, Qt::AlignHCenter);
    column->addWidget(new ActivitySpinner(palette::textPrimary()), 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void StartupResolvingView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), palette::appBackground()); }

AppRootView::AppRootView(ShellServices& services, OnboardingProgressStore& progress, Preferences& preferences,
                         NotificationCenter& center, QWidget* parent)
    : QStackedWidget(parent), m_services(services), m_preferences(preferences), m_center(center), m_progress(progress)
{
    setObjectName(u"AppRootView"_s);
    connect(&m_services, &ShellServices::changed, this, &AppRootView::reevaluate);
    connect(&m_progress, &OnboardingProgressStore::onboardingCompletedChanged, this, &AppRootView::reevaluate);
    // Until the portal answers, motion is not reduced; the answer reaches a flow already shown.
    QCoro::connect(portal::loadReduceMotion(), this, [this](const Expected<bool, QString>&) {
        // The cast gives null when another screen is up; a flow built later reads the value in
        // build().
        if (auto* flow = qobject_cast<OnboardingView*>(currentWidget()))
            flow->setReduceMotion(portal::reduceMotion());
    });
    reevaluate();
}

AppRootRoute AppRootView::route() const
{
    const PermissionState p = m_services.permissions();
    AppRouteState s;
    s.onboardingComplete = m_progress.onboardingCompleted();
    s.startupValidationFinished = m_startupValidationFinished;
    s.accessibilityResolved = p.accessibilityResolved;
    s.knockHardwareSupported = p.knockHardwareSupported;
    s.sensorAccessResolved = p.sensorAccessResolved;
    s.lidClosedAwakeApplicable = p.lidClosedAwakeApplicable;
    s.lidClosedAwakeResolved = p.lidClosedAwakeResolved;
    s.requiredPermissionsSatisfied = p.requiredPermissionsSatisfied;
    s.permissionGateAwaitingConfirmation = p.permissionGateAwaitingConfirmation;
    return appRootRoute(s);
}

ContentView* AppRootView::content() const { return qobject_cast<ContentView*>(currentWidget()); }

QWidget* AppRootView::build(AppRootRoute r)
{
    switch (r) {
    case AppRootRoute::onboarding:
        return new OnboardingView(m_progress, m_services, portal::reduceMotion(),
                                  onboardingPagesFor(m_services.updates()));
    case AppRootRoute::startupResolving:
        return new StartupResolvingView;
    case AppRootRoute::permissionGate:
        return new PermissionSetupGateView(m_services);
    case AppRootRoute::content:
        return new ContentView(m_services, m_preferences, m_center);
    }
    // Every enumerator returns above, so only a value outside the enum gets here.
    return nullptr;
}

void AppRootView::reevaluate()
{
    const AppRootRoute next = route();
    // m_shown starts as startupResolving, which may also be the first route; without m_hasShown
    // that first screen would never be built.
    if (m_hasShown && next == m_shown)
        return;
    // Recorded before the build, so a change signalled meanwhile that gives the same route returns
    // above instead of building a second screen.
    m_hasShown = true;
    m_shown = next;
    QWidget* old = currentWidget();
    QWidget* screen = build(next);
    addWidget(screen);
    setCurrentWidget(screen);
    if (old) {
        removeWidget(old);
        // Deletion waits for the event loop, because the old screen's own handler may have led
        // here and still be running.
        old->deleteLater();
    }
}

void AppRootView::showEvent(QShowEvent* event)
{
    QStackedWidget::showEvent(event);
    if (!m_startupTaskStarted) {
        m_startupTaskStarted = true;
        runStartupTask();
    }
}

void AppRootView::runStartupTask()
{
    // Refreshed while the flag is still false, so a change signalled during the call cannot yet
    // route to the gate or the content.
    m_services.refreshAccessibilityStatus();
    m_startupValidationFinished = true;
    // The flag belongs to this view and no signal announces it, so the route is re-evaluated by
    // hand.
    reevaluate();
}

} // namespace tolvane
