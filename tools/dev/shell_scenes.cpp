// Scenes of the application shell: the Home page, the sidebar, the menu-bar panel, the unsupported-knock
// page, the start-up screen and the whole main window.
#include "dev/DevRegistry.h"

#include "app/AppRootView.h"
#include "app/AppSidebar.h"
#include "app/ContentView.h"
#include "app/HomeView.h"
#include "app/MainWindow.h"
#include "app/MenuBarPanelView.h"
#include "app/NavItem.h"
#include "app/PlainPage.h"
#include "app/UnsupportedKnockView.h"
#include "platform/NotificationCenter.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "reactions/PowerMonitor.h"
#include "standins/ScriptedShellServices.h"

#include <QDir>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {
// Scenes draw from stand-in services and a throw-away preferences file, never the user's.
// The world lives for the run; its folder goes when the program ends.
struct SceneWorld {
    // Has to stay above `preferences`, whose file path is built from it during initialisation.
    QString folder = scratchFolder();
    Preferences preferences{folder + u"/preferences.json"_s};
    NotificationCenter center;
    ScriptedShellServices services;
};

// A page by the title users read, or by its stored name.
std::optional<NavItem> navItemNamed(const QString& name)
{
    // Titles are tried first and must match exactly, including case. The stored name is consulted
    // only when no title fits, so a title wins if a word is both.
    for (NavItem item : allNavItems()) {
        if (navItemTitle(item) == name)
            return item;
    }
    return navItemFromRaw(name);
}

// Has two parts: the lambda runs once and builds what lasts for the run, while the lines after it
// run on each call and set the state from the arguments, so one scene doesn't inherit the flags of
// another.
SceneWorld& world(const DevArgs& args)
{
    static SceneWorld* w = [] {
        auto* made = new SceneWorld;
        // ScriptedShellServices::downloads() builds its queue over Preferences::shared(), so the
        // shared object has to be in place before a page first asks for the queue.
        Preferences::setShared(&made->preferences);
        NotificationCenter::setShared(&made->center);
        // The Battery page as its own scene shows it: the sounds on, the milestone repeating on its own interval.
        PowerMonitor& power = *made->services.pageServices().power;
        // The monitor belongs to the services' own pages, not to the temporary PageServices it was
        // reached through, so the reference stays valid and these settings hold for the run.
        power.setChargeReactionsEnabled(true);
        power.setRepeatIntervalPreset(RepeatIntervalPreset::custom, ChargeEvent::batteryPercentage);
        return made;
    }();
    // Starts again from the full set of permissions, which drops changes such as the ones the
    // panel scene makes, and then takes away knock support if asked.
    w->services.permissionState = ScriptedShellServices::allGranted();
    w->services.permissionState.knockHardwareSupported = !args.has(u"unsupported"_s);
    w->preferences.setBool(prefkeys::slapSoundsEnabled, args.has(u"knock-on"_s));
    w->services.chargeEnabled = args.has(u"battery-on"_s);
    return *w;
}

// Returns the widget it was given, so a scene can create, size and return its page in one
// expression. Each side falls back separately: --width 700 alone on the Home page gives 700 by
// 820.
QWidget* sized(QWidget* w, const DevArgs& args, QSize fallback)
{
    w->resize(int(args.number(u"width"_s).value_or(fallback.width())),
              int(args.number(u"height"_s).value_or(fallback.height())));
    return w;
}
} // namespace

TOLVANE_DEV_SCENE(
    "home", "the Home page [--width W] [--height H] [--knock-on] [--battery-on]", [](const DevArgs& args) -> QWidget* {
        // The two switches go straight to the page, so this scene never creates the shared world.
        return sized(new HomeView(args.has(u"knock-on"_s), args.has(u"battery-on"_s), {}, 640), args, {1050, 820});
    });

TOLVANE_DEV_SCENE("sidebar", "the sidebar [--selected TITLE]", [](const DevArgs& args) -> QWidget* {
    const auto item = navItemNamed(args.value(u"selected"_s, u"Home"_s));
    // A name that matches no page selects Home instead of failing.
    return sized(new AppSidebar(item.value_or(NavItem::home)), args, {AppSidebar::idealWidth, 820});
});

TOLVANE_DEV_SCENE("panel",
                  "the menu-bar panel: --ready (controls) or --setup (set-up note); [--knock-on] [--battery-on] "
                  "[--unsupported] [--locked] [--cleaning]",
                  [](const DevArgs& args) -> QWidget* {
                      SceneWorld& w = world(args);
                      // Only --setup is looked at: the ready panel is the default, and --setup
                      // wins when both flags are given.
                      const bool ready = !args.has(u"setup"_s);
                      w.preferences.setBool(prefkeys::onboardingCompleted, ready);
                      // Must follow world(), which resets the permission state on each call. The
                      // preference and the service state are given the same answer so that they
                      // can't contradict each other.
                      w.services.permissionState.hasCompletedInitialSetup = ready;
                      w.services.macState = {.keepAwakeEnabled = true,
                                             .desktopIconsHidden = false,
                                             .desktopIconsSupported = true,
                                             .desktopIconsBusy = false,
                                             .dockAutoHide = false,
                                             .screenCleanActive = args.has(u"cleaning"_s)};
                      // The 75 seconds are set whether or not --locked is given; the flag changes
                      // only `isLocked`.
                      w.services.lockState = {.isLocked = args.has(u"locked"_s),
                                              .hasAccessibilityPermission = true,
                                              .remainingAutoUnlockSeconds = 75};
                      auto* panel = new MenuBarPanelView(w.services, w.preferences, [] {});
                      // The panel takes the size its content asks for, so --width and --height
                      // play no part here.
                      panel->adjustSize();
                      return panel;
                  });

TOLVANE_DEV_SCENE("knock-unsupported", "the page shown for Dudar Udi Dev without a knock sensor",
                  [](const DevArgs& args) -> QWidget* {
                      return sized(new UnsupportedKnockView, args, {1050, 820});
                  });

TOLVANE_DEV_SCENE("plain-page", "the page of a destination built later [--page TITLE]",
                  [](const DevArgs& args) -> QWidget* {
                      const auto item = navItemFromRaw(args.value(u"page"_s, u"Download Videos"_s));
                      // A stored name that isn't known gives this fallback page, so the scene
                      // still has something to draw.
                      return sized(new PlainPage(item.value_or(NavItem::didoduzeViriruro)), args, {1050, 820});
                  });

TOLVANE_DEV_SCENE("startup-resolving", "the start-up screen", [](const DevArgs& args) -> QWidget* {
    return sized(new StartupResolvingView, args, {1280, 820});
});

TOLVANE_DEV_SCENE("main-window", "the main window's content [--page TITLE] [--unsupported]",
                  [](const DevArgs& args) -> QWidget* {
                      SceneWorld& w = world(args);
                      // Receives the same preferences and centre that world() installed as the
                      // shared ones, so code using either route sees one state.
                      auto* content = new ContentView(w.services, w.preferences, w.center);
                      content->setPalette(lightWindowPalette());
                      // An unknown name skips the selection and leaves the page that ContentView
                      // starts on.
                      if (const auto item = navItemNamed(args.value(u"page"_s, u"Home"_s)))
                          content->select(*item);
                      return sized(content, args, {1280, 820});
                  });
