/*
 * Checks how start-up flags become the one root page to show, when onboarding counts as complete,
 * and how page titles are parsed and ordered. The route cases start from a state in which nothing
 * holds the app back and change only what each is about, so a failing case points at one rule. The
 * onboarding test writes step by step to a preferences file in a temporary folder. No window is
 * built here.
 */
#include "app/AppRoute.h"
#include "app/NavItem.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace tolvane;

namespace {
// Baseline for which the route is the content. A new field that can hold the content back must be
// set here too, or the cases that expect content start to fail.
AppRouteState allGood()
{
    AppRouteState s;
    s.onboardingComplete = true;
    s.startupValidationFinished = true;
    s.accessibilityResolved = true;
    s.knockHardwareSupported = true;
    s.sensorAccessResolved = true;
    s.lidClosedAwakeApplicable = true;
    s.lidClosedAwakeResolved = true;
    s.requiredPermissionsSatisfied = true;
    return s;
}
} // namespace

TEST(AppRootRoute, FirstRuleThatAppliesDecides)
{
    struct Case {
        const char* name;
        // Edits the ready state in place. The onboarding case swaps in a default-constructed state
        // instead, so its other flags are no longer the ready ones and onboarding must still win.
        std::function<void(AppRouteState&)> change;
        AppRootRoute expected;
    };
    const Case cases[] = {
        {"everything ready", [](AppRouteState&) {}, AppRootRoute::content},
        {"onboarding beats everything", [](AppRouteState& s) { s = AppRouteState{}; }, AppRootRoute::onboarding},
        {"start-up task not run", [](AppRouteState& s) { s.startupValidationFinished = false; },
         AppRootRoute::startupResolving},
        {"accessibility unresolved", [](AppRouteState& s) { s.accessibilityResolved = false; },
         AppRootRoute::startupResolving},
        {"sensor unresolved on knock hardware", [](AppRouteState& s) { s.sensorAccessResolved = false; },
         AppRootRoute::startupResolving},
        {"sensor unresolved without knock hardware is not waited for",
         [](AppRouteState& s) {
             // With the sensor flag alone cleared the route would be startupResolving, as in the
             // case above. Taking the hardware away as well makes the open answer irrelevant.
             s.sensorAccessResolved = false;
             s.knockHardwareSupported = false;
         },
         AppRootRoute::content},
        {"lid rule unresolved where it applies", [](AppRouteState& s) { s.lidClosedAwakeResolved = false; },
         AppRootRoute::startupResolving},
        {"lid rule unresolved where it does not apply",
         [](AppRouteState& s) {
             // Same pairing for the lid rule: an open answer counts only while the rule applies.
             s.lidClosedAwakeResolved = false;
             s.lidClosedAwakeApplicable = false;
         },
         AppRootRoute::content},
        {"a required permission missing", [](AppRouteState& s) { s.requiredPermissionsSatisfied = false; },
         AppRootRoute::permissionGate},
        {"gate awaiting confirmation with everything granted",
         [](AppRouteState& s) { s.permissionGateAwaitingConfirmation = true; }, AppRootRoute::permissionGate},
    };
    for (const Case& c : cases) {
        // A new copy per case keeps one change from leaking into the next.
        AppRouteState state = allGood();
        c.change(state);
        EXPECT_EQ(appRootRoute(state), c.expected) << c.name;
    }
}

TEST(AppRootRoute, OnboardingNeedsTheFlagAndTheFlowVersion)
{
    Preferences prefs(test::makeTempFolder("prefs") + "/p.json");
    EXPECT_FALSE(onboardingComplete(prefs));
    prefs.setBool(prefkeys::onboardingCompleted, true);
    // The flag alone is not enough, as no flow version is stored yet; version 1 below is still too
    // low, and 2 passes.
    EXPECT_FALSE(onboardingComplete(prefs));
    prefs.setInt(prefkeys::onboardingFlowVersion, 1);
    EXPECT_FALSE(onboardingComplete(prefs));
    prefs.setInt(prefkeys::onboardingFlowVersion, 2);
    EXPECT_TRUE(onboardingComplete(prefs));
    // The version stays at 2, so the refusal comes from the type alone: the text "true" does not
    // count as a Boolean.
    prefs.setString(prefkeys::onboardingCompleted, "true");
    EXPECT_FALSE(onboardingComplete(prefs));
}

TEST(NavItem, ParsesExactTitlesOnly)
{
    EXPECT_EQ(navItemFromRaw("Dudar Udi Dev"), NavItem::vaduDeRuz);
    EXPECT_EQ(navItemFromRaw("Settings"), NavItem::settings);
    // Wrong case, a leading space and the enumerator's own spelling are refused, so a stored title
    // must match to the letter.
    for (const char* bad : {"dudar udi dev", " Settings", "vaduDeRuz", "settings", "Preferences", ""})
        EXPECT_FALSE(navItemFromRaw(bad)) << bad;
    for (NavItem item : allNavItems())
        EXPECT_EQ(navItemFromRaw(toRaw(item)), item);
}

TEST(NavItem, SidebarOrderDiffersFromDeclaredOrder)
{
    QStringList titles;
    for (NavItem item : sidebarMainItems())
        titles << toRaw(item);
    EXPECT_EQ(titles,
              QStringList({"Home", "Mac Controls", "Download Videos", "RID Adazi", "Zuzeda", "Dudar Udi Dev", "Battery",
                           "Settings"}));
    EXPECT_EQ(sidebarFooterItems(), (std::vector<NavItem>{NavItem::feedback, NavItem::about}));
}
