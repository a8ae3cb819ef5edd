/*
 * Checks how a PermissionState becomes the cards of the permission gate, then how the gate view
 * behaves with them. permissionGateCards turns a state into cards and is tested alone, by changing
 * fields of one baseline state. The view tests put a state into the scripted services, act on the
 * gate and read the recorded calls back. A gate takes the state it finds when it is built and
 * shown; a later change reaches it through publish.
 */
#include "kit/AccessibilityHelpLink.h"
#include "onboarding/OnboardingBlocks.h"
#include "onboarding/PermissionSetupGateView.h"
#include "standins/ScriptedShellServices.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace tolvane;

namespace {
// The baseline has the permissions applicable but still needed, which gives three cards in this
// order: sensor, background power, accessibility. Tests index the cards and rows by that order, so
// a change here can shift what they look at.
PermissionState missingEverything()
{
    PermissionState s;
    s.knockHardwareSupported = true;
    s.lidClosedAwakeApplicable = true;
    s.accessibilityApplicable = true;
    s.accessibilitySettingsAvailable = true;
    s.sensorAccessStatus = PermissionStatus::needed;
    s.lidClosedAwakeStatus = PermissionStatus::needed;
    s.accessibilityStatus = PermissionStatus::needed;
    s.sensorActionTitle = "Set Up Sensor";
    return s;
}

QStringList titles(const QVector<PermissionGateCard>& cards)
{
    QStringList list;
    for (const auto& c : cards)
        list << c.title;
    return list;
}
} // namespace

TEST(PermissionGateCardsTest, CardsPerStatus)
{
    // Badge and readiness are separate: granted reads "Needs setup" just like needed and unknown,
    // yet counts as ready. An available update or a needed repair does not.
    const struct {
        PermissionStatus status;
        const char* badge;
        bool ready;
    } sensorCases[] = {
        {PermissionStatus::active, "Active", true},
        {PermissionStatus::granted, "Needs setup", true},
        {PermissionStatus::updateAvailable, "Update available", false},
        {PermissionStatus::needsRepair, "Needs attention", false},
        {PermissionStatus::needed, "Needs setup", false},
        {PermissionStatus::unknown, "Needs setup", false},
    };
    for (const auto& c : sensorCases) {
        SCOPED_TRACE(toRaw(c.status));
        PermissionState s = missingEverything();
        s.sensorAccessStatus = c.status;
        // A copy, because the vector it comes from is a temporary that ends with this statement.
        const PermissionGateCard sensor = permissionGateCards(s).at(0);
        EXPECT_EQ(sensor.status, c.badge);
        EXPECT_EQ(sensor.isReady, c.ready);
        EXPECT_FALSE(sensor.isInfo);
    }

    PermissionState s = missingEverything();
    EXPECT_EQ(titles(permissionGateCards(s)),
              (QStringList{"Sensor Access", "Background Power Control", "Accessibility"}));
    s.lidClosedAwakeApplicable = false;
    EXPECT_EQ(titles(permissionGateCards(s)), (QStringList{"Sensor Access", "Accessibility"}));

    // Without the sensor: informational, ready, no buttons.
    s.knockHardwareSupported = false;
    // The state still carries the earlier changes. The sensor card keeps index 0 even without the
    // hardware, whereas the background power card is left out when it does not apply.
    const PermissionGateCard sensor = permissionGateCards(s).at(0);
    EXPECT_TRUE(sensor.isInfo);
    EXPECT_TRUE(sensor.isReady);
    EXPECT_EQ(sensor.status, "Not available");
    EXPECT_TRUE(sensor.description.contains("not available on this computer"));

    // Where the session cannot offer keyboard access the card only informs.
    s.accessibilityApplicable = false;
    // The accessibility card comes last, whether two or three cards are listed.
    const PermissionGateCard keys = permissionGateCards(s).last();
    EXPECT_TRUE(keys.isInfo);
    EXPECT_EQ(keys.status, "Not available in this session");
}

TEST(PermissionGateCardsTest, InProgressTitlesDisableTheSetUpButtons)
{
    PermissionState s = missingEverything();
    auto cards = permissionGateCards(s);
    EXPECT_EQ(cards[0].primaryTitle, "Set Up Sensor");
    EXPECT_FALSE(cards[0].primaryDisabled);
    EXPECT_EQ(cards[1].primaryTitle, "Set Up");
    EXPECT_EQ(cards[2].primaryTitle, "Open Settings");
    EXPECT_EQ(cards[2].status, "Needed");

    s.sensorSetupInProgress = true;
    s.sensorActionTitle = "Restoring...";
    s.lidClosedAwakeSetupInProgress = true;
    cards = permissionGateCards(s);
    // The sensor button shows the title given in the state, while the background power card
    // switches to a busy text of its own.
    EXPECT_EQ(cards[0].primaryTitle, "Restoring...");
    EXPECT_TRUE(cards[0].primaryDisabled);
    EXPECT_EQ(cards[1].primaryTitle, "Setting up...");
    EXPECT_TRUE(cards[1].primaryDisabled);

    s.sensorActionTitle.reset(); // none while in place, or unknown: the default title
    EXPECT_EQ(permissionGateCards(s)[0].primaryTitle, "Set Up Sensor Access");

    s.accessibilitySettingsAvailable = false; // no pane to open on this desktop: no button promises one
    // No title means no primary button, so the card is left with "Check Again" alone.
    EXPECT_EQ(permissionGateCards(s)[2].primaryTitle, std::nullopt);
    EXPECT_EQ(permissionGateCards(s)[2].secondaryTitle, "Check Again");
}

namespace {
class PermissionGateViewTest : public ::testing::Test {
protected:
    void SetUp() override { services.permissionState = missingEverything(); }
    ScriptedShellServices services;
};
} // namespace

TEST_F(PermissionGateViewTest, NextIsEnabledOnlyWhenSatisfiedAndConfirmsOnlyThen)
{
    PermissionSetupGateView gate(services);
    gate.resize(1280, 820);
    gate.show();
    EXPECT_EQ(gate.nextButton()->objectName(), "permission-gate-next-button");
    EXPECT_FALSE(gate.nextButton()->isEnabled());
    // Return must not confirm while the button is disabled, so no call may be recorded.
    QTest::keyClick(&gate, Qt::Key_Return);
    EXPECT_FALSE(services.calls.contains("confirmPermissionGate"));

    services.permissionState = ScriptedShellServices::allGranted();
    services.permissionState.permissionGateAwaitingConfirmation = true;
    // Assigning the state does not tell the gate; publish makes it take the new values.
    services.publish();
    EXPECT_TRUE(gate.nextButton()->isEnabled());
    EXPECT_EQ(gate.statusText(), "Permissions are ready.");
    EXPECT_FALSE(services.calls.contains("confirmPermissionGate")); // it stays until pressed
    QTest::keyClick(&gate, Qt::Key_Return);
    EXPECT_TRUE(services.calls.contains("confirmPermissionGate"));
}

TEST_F(PermissionGateViewTest, PollsOnlyWhileAccessibilityIsMissingAndStopsWhenHidden)
{
    {
        // The block ends the gate's life while it is shown, so the check after it proves that
        // destruction stops the polling just as hiding does.
        PermissionSetupGateView gate(services);
        gate.show();
        EXPECT_TRUE(services.calls.contains("refreshAccessibilityStatus"));
        EXPECT_TRUE(services.permissionState.accessibilityPolling);
        EXPECT_TRUE(gate.helpLink()->isVisibleTo(&gate));
        gate.hide();
        EXPECT_FALSE(services.permissionState.accessibilityPolling);
        gate.show();
        EXPECT_TRUE(services.permissionState.accessibilityPolling);
    } // destroyed while shown
    EXPECT_FALSE(services.permissionState.accessibilityPolling);

    // Starts recorded for the first gate would spoil the check below. The new state is set before
    // the next gate is built, so no publish is needed.
    services.calls.clear();
    services.permissionState.accessibilityStatus = PermissionStatus::active;
    PermissionSetupGateView granted(services);
    granted.show();
    EXPECT_FALSE(services.calls.contains("startAccessibilityPolling"));
    EXPECT_FALSE(granted.helpLink()->isVisibleTo(&granted));

    services.calls.clear();
    services.permissionState.accessibilityStatus = PermissionStatus::needed;
    services.permissionState.accessibilityApplicable = false; // nothing to wait for in this session
    PermissionSetupGateView unavailable(services);
    unavailable.show();
    EXPECT_FALSE(services.calls.contains("startAccessibilityPolling"));
    EXPECT_FALSE(unavailable.helpLink()->isVisibleTo(&unavailable));
}

TEST_F(PermissionGateViewTest, ButtonsCallTheServiceAndCheckedLastsItsOwnTime)
{
    PermissionSetupGateView gate(services);
    gate.show();
    ASSERT_EQ(gate.rows().size(), 3);
    // Showing the gate has already recorded calls. The comparison below is exact, so it also fixes
    // the order of the four clicks and rules out extra calls.
    services.calls.clear();
    gate.rows()[0]->primaryButton()->click();
    gate.rows()[1]->secondaryButton()->click();
    gate.rows()[2]->primaryButton()->click();
    gate.rows()[2]->secondaryButton()->click();
    EXPECT_EQ(services.calls,
              (QStringList{"setUpRequiredPermissions", "refreshLidClosedAwakeStatus", "askForAccessibility",
                           "recheckAccessibility"}));

    // Kept across the publish calls below, so rows have to be updated in place and not rebuilt.
    PermissionSetupRow* row = gate.rows()[0];
    row->secondaryButton()->click();
    // The text changes within the click and falls back by itself later; the 3000 ms are only the
    // upper limit for that.
    EXPECT_EQ(row->secondaryButton()->text(), "Checked");
    EXPECT_TRUE(row->justChecked());
    EXPECT_TRUE(QTest::qWaitFor([row] { return !row->justChecked(); }, 3000));
    EXPECT_EQ(row->secondaryButton()->text(), "Check Again");

    // Where the desktop has no settings pane for keyboard access, that row offers only "Check Again".
    services.permissionState.accessibilitySettingsAvailable = false;
    services.publish();
    // isVisibleTo asks about the button relative to its row, whether or not the window is really
    // on screen.
    EXPECT_FALSE(gate.rows()[2]->primaryButton()->isVisibleTo(gate.rows()[2]));
    EXPECT_TRUE(gate.rows()[2]->secondaryButton()->isVisibleTo(gate.rows()[2]));
    EXPECT_TRUE(gate.rows()[0]->primaryButton()->isVisibleTo(gate.rows()[0]));

    // The help link's step re-checks; the set-up button goes with readiness, "Check Again" stays.
    services.calls.clear();
    services.permissionState.sensorAccessStatus = PermissionStatus::active;
    services.publish();
    EXPECT_FALSE(row->primaryButton()->isVisibleTo(row));
    EXPECT_TRUE(row->secondaryButton()->isVisibleTo(row));
}
