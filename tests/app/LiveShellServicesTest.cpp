/*
 * Runs the gate and the root view against the real services, joined by LiveShellServices, to check
 * that the start-up route, the Accessibility poll and the knock service work together. One struct
 * owns the services and keeps them off the machine; a test flips its trusted flag to play the user
 * granting or withdrawing access. State then travels from the services through the live adapter to
 * the views, partly over the event loop, which is why several checks wait.
 */
#include "app/LiveShellServices.h"
#include "app/AppRootView.h"
#include "app/ContentView.h"
#include "onboarding/OnboardingProgressStore.h"
#include "onboarding/PermissionSetupGateView.h"
#include "platform/JobService.h"
#include "platform/PreferenceKeys.h"
#include "reactions/BatteryAudioCoordinator.h"
#include "reactions/PowerMonitor.h"
#include "reactions/ScreenshotShortcutService.h"
#include "reactions/SlapDetectionService.h"
#include "reactions/SoundManager.h"
#include "standins/ScriptedPowerSource.h"
#include "system/HelperInstaller.h"
#include "system/HelperXPCClient.h"
#include "system/KeyboardLockService.h"
#include "system/MacControlService.h"
#include "system/PermissionSetupService.h"
#include "system/ScreenCleanPresenter.h"
#include "system/SleepControlService.h"

#include "ShellFixture.h"

#include <gtest/gtest.h>

using namespace tolvane;

namespace {
// The real services, each kept away from the machine: a scripted Accessibility answer, an installer under a
// private root, no desktop back-end, a scripted power source, no key poster and a private knock event file.
struct RealServices {
    explicit RealServices(Preferences& preferences) : prefs(preferences) {}

    // Held by reference, so the preferences must outlive this struct. The members below are built
    // in the order they stand and take references to earlier ones; moving one up could hand out an
    // object that does not exist yet.
    Preferences& prefs;
    JobService jobs;
    QString root = test::makeTempFolder("root");
    // Read on each query and not copied, so a test can change the answer at any time. It must stay
    // above keyboardLock, whose trust source reads it.
    bool trusted = true;
    KeyboardLockService keyboardLock{[this] {
        KeyboardLockService::Options o;
        o.trustSource = [this] { return trusted; };
        // Keeps the test from taking the keyboard of the session it runs in.
        o.grabKeyboard = false;
        return o;
    }()};
    HelperInstaller installer{[this] {
        HelperInstaller::Options o;
        o.installPrefix = root;
        o.refreshOnCreation = false;
        return o;
    }()};
    SleepControlService sleep;
    PermissionSetupService permissions{prefs, keyboardLock, installer, sleep, [] {
                                           PermissionSetupService::Options o;
                                           o.knockHardwareSupported = false;
                                           o.lidClosedAwakeApplicable = false;
                                           o.accessibilityApplicable = true;
                                           o.refreshOnCreation = false;
                                           return o;
                                       }()};
    HeadlessScreenClean screenClean;
    MacControlService mac{
        screenClean, jobs,
        MacControlService::Options{.currentDesktop = "none", .applicationPath = {}, .refreshOnCreation = false}};
    SoundManager sound{prefs};
    BatteryAudioCoordinator audio{sound};
    PowerMonitor power{prefs, std::make_unique<ScriptedPowerSource>(), audio};
    ScreenshotShortcutService screenshots{nullptr};
    HelperXPCClient client;
    // Empty until the first request, which lets a test see whether anyone asked. Being last, it is
    // destroyed first, while the client, screenshots and sound it was given still exist.
    std::unique_ptr<SlapDetectionService> knock;

    // The result holds references and a callback into this struct, so the struct must outlive
    // whatever uses them.
    LiveShellServices::Services services()
    {
        return {.preferences = prefs,
                .permissions = permissions,
                .mac = mac,
                .keyboardLock = keyboardLock,
                .sleepControl = sleep,
                .power = power,
                .sound = sound,
                .knock = [this]() -> SlapDetectionService& {
                    // Later calls get the same object, so the pointer a test inspects is the
                    // service the views use.
                    if (!knock) {
                        SlapDetectionService::Options o;
                        o.eventFilePath = root + "/event.json";
                        knock = std::make_unique<SlapDetectionService>(client, prefs, screenshots, sound, o);
                    }
                    return *knock;
                }};
    }
};

using LiveShellServicesTest = test::ShellFixture;
} // namespace

TEST_F(LiveShellServicesTest, TheRealServicesLeadThroughTheGateAndPauseKnocks)
{
    prefs->setBool(prefkeys::onboardingCompleted, true);
    // Flag and version are both needed to pass onboarding; otherwise the root would not reach the
    // gate.
    prefs->setInt(prefkeys::onboardingFlowVersion, 2);
    RealServices real(*prefs);
    // Must come before the adapter and the root view, so that the first check already finds access
    // missing.
    real.trusted = false;
    LiveShellServices live(real.services());

    OnboardingProgressStore progress(*prefs);

    AppRootView root(live, progress, *prefs, center);
    root.show(); // the start-up check finds Accessibility missing
    ASSERT_TRUE(test::waitFor([&] { return root.shownRoute() == AppRootRoute::permissionGate; }, 3000));
    EXPECT_EQ(live.permissions().accessibilityStatus, PermissionStatus::needed);
    EXPECT_EQ(real.knock, nullptr); // no knock service before the content exists
    // Once the set-up state is re-derived, the missing item holds the gate until the user goes on.
    ASSERT_TRUE(test::waitFor([&] { return live.permissions().permissionGateAwaitingConfirmation; }, 3000));

    // Nothing is told of this change; the refresh in the next line makes the services look again.
    real.trusted = true;
    live.refreshAccessibilityStatus();
    ASSERT_TRUE(test::waitFor([&] { return live.permissions().requiredPermissionsSatisfied; }, 3000));
    EXPECT_EQ(root.shownRoute(), AppRootRoute::permissionGate); // it waits for "Next"
    live.confirmPermissionGate();
    // Checked without waiting: confirming switches the page within the call. It is an ASSERT
    // because the next steps need the content.
    ASSERT_EQ(root.shownRoute(), AppRootRoute::content);
    // Showing the content is what asked for the knock service. The lines below dereference it, so
    // a null pointer must end the test here.
    ASSERT_NE(real.knock, nullptr);

    prefs->setBool(prefkeys::slapSoundsEnabled, true);
    // The same service follows the preference in both directions, without a restart and without a
    // wait.
    EXPECT_FALSE(real.knock->isPaused());
    prefs->setBool(prefkeys::slapSoundsEnabled, false);
    EXPECT_TRUE(real.knock->isPaused());
}

TEST_F(LiveShellServicesTest, TheGatePollsTheRealServiceOnlyWhileItIsShownAndKeysAreMissing)
{
    RealServices real(*prefs);
    real.trusted = false;
    LiveShellServices live(real.services());
    {
        // Lives in its own block so that its destruction can be checked after the closing brace.
        PermissionSetupGateView gate(live);
        gate.show();
        EXPECT_TRUE(real.permissions.isAccessibilityPolling());
        EXPECT_TRUE(live.permissions().accessibilityPolling);
        live.askForAccessibility(); // still not trusted: needed, and the poll goes on
        EXPECT_EQ(live.permissions().accessibilityStatus, PermissionStatus::needed);
        // Resolved means that the question has an answer, even a negative one; it does not mean
        // that access was granted.
        EXPECT_TRUE(real.permissions.accessibilityResolved());
        real.trusted = true; // the user let Tolvane in: the poll notices, and ends
        ASSERT_TRUE(test::waitFor(
            [&] {
                // Waits for both parts, as the new status and the end of the poll are both due and
                // neither alone proves the other.
                return isSatisfied(live.permissions().accessibilityStatus) && !live.permissions().accessibilityPolling;
            },
            3000));
        // Access is withdrawn after the poll has ended, so only the explicit recheck in the next
        // line brings it to light.
        real.trusted = false;
        live.recheckAccessibility();
        EXPECT_EQ(live.permissions().accessibilityStatus, PermissionStatus::needed);
        gate.hide();
        // The poll ended when access came. Showing the gate again while keys are missing has to
        // leave it running.
        gate.show();
        EXPECT_TRUE(real.permissions.isAccessibilityPolling());
    } // destroyed while shown
    // Asked of the real service, since the gate is gone: a gate destroyed without being hidden
    // first must still end the poll.
    EXPECT_FALSE(real.permissions.isAccessibilityPolling());
}
