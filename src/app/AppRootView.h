#pragma once

#include "app/AppRoute.h"
#include "kit/ActivitySpinner.h"

#include <QStackedWidget>
#include <QWidget>

class QTimer;

namespace tolvane::kit {
class KitLabel;
}

namespace tolvane {

class ContentView;
class NotificationCenter;
class OnboardingProgressStore;
class Preferences;
class ShellServices;

// The short start-up screen: the logo over a small spinner, no text; read out as "Starting Tolvane".
class StartupResolvingView : public QWidget {
    Q_OBJECT
public:
    explicit StartupResolvingView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The main window's root: the onboarding, the start-up screen, the permission gate or the content,
// chosen afresh by the route whenever the preferences or the services change. The content is built anew
// each time the route comes back to it.
class AppRootView : public QStackedWidget {
    Q_OBJECT
public:
    AppRootView(ShellServices& services, OnboardingProgressStore& progress, Preferences& preferences,
                NotificationCenter& center, QWidget* parent = nullptr);

    AppRootRoute route() const;
    AppRootRoute shownRoute() const { return m_shown; }
    ContentView* content() const;
    bool startupValidationFinished() const { return m_startupValidationFinished; }
    // Re-evaluates the route and shows its screen.
    void reevaluate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void runStartupTask();
    QWidget* build(AppRootRoute route);

    ShellServices& m_services;
    Preferences& m_preferences;
    NotificationCenter& m_center;
    OnboardingProgressStore& m_progress;
    bool m_startupValidationFinished = false;
    bool m_startupTaskStarted = false;
    AppRootRoute m_shown = AppRootRoute::startupResolving;
    bool m_hasShown = false;
};

} // namespace tolvane
