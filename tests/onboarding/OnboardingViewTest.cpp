/*
 * Drives the onboarding window with synthesized key, click and wheel events and checks the page
 * index, the transition, the accessible texts and what is stored. Views made in one test share the
 * fixture's progress store and preferences, so a second view opens on the page the first one left.
 * A starting page must be in the preferences before the view that should open on it is made. The
 * flow's index changes at once while the widgets may still animate, so tests finish or wait out
 * the transition before they look at the settled page.
 */
#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingBlocks.h"
#include "onboarding/OnboardingControls.h"
#include "onboarding/OnboardingPages.h"
#include "onboarding/OnboardingProgressStore.h"
#include "platform/JobService.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "settings/updater/SoftwareUpdateManager.h"
#include "standins/ScriptedShellServices.h"

#include "TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace tolvane;
using Transition = OnboardingView::Transition;

namespace {
// Members are destroyed in reverse order, so the store goes before the preferences it refers to.
class OnboardingViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = test::makeTempFolder("onboarding");
        prefs = std::make_unique<Preferences>(folder + "/p.json");
    }
    // The store, made (and loaded) on first use.
    OnboardingProgressStore& progress()
    {
        // Made late so that a test can still write a starting page to the preferences before the
        // store loads them.
        if (!store)
            store = std::make_unique<OnboardingProgressStore>(*prefs);
        return *store;
    }
    std::unique_ptr<OnboardingView> makeView(bool reduceMotion = false)
    {
        auto view = std::make_unique<OnboardingView>(progress(), services, reduceMotion);
        view->resize(1280, 820);
        view->show();
        return view;
    }
    static void key(OnboardingView& view, Qt::Key k)
    {
        // The key goes to the widget that holds the focus, as typed keys do, or to the view when
        // none does. After a test has focused a dot, this also checks that the key gets from there
        // to the flow.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &view;
        QTest::keyClick(target, k);
        view.finishTransition();
    }
    static void wheel(QWidget* area, QPoint pixels, QPoint angle, Qt::ScrollPhase phase)
    {
        // A trackpad is imitated by filling the pixel deltas, a plain wheel by leaving them empty
        // and giving only the angle. The position plays no part in these tests.
        QWheelEvent event(QPointF(100, 100), QPointF(100, 100), pixels, angle, Qt::NoButton, Qt::NoModifier, phase,
                          false);
        QApplication::sendEvent(area, &event);
    }

    JobService jobs;
    QString folder;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<OnboardingProgressStore> store;
    ScriptedShellServices services;
};
} // namespace

TEST_F(OnboardingViewTest, KeysMoveTurnAndFinishAsTheFlowSays)
{
    auto view = makeView();
    EXPECT_EQ(view->flow().currentIndex(), 0);
    EXPECT_EQ(view->leadingButton()->text(), "Skip introduction");
    EXPECT_FALSE(view->previousArrow()->isEnabled());

    key(*view, Qt::Key_Escape); // swallowed: nothing happens
    key(*view, Qt::Key_Left);
    EXPECT_EQ(view->flow().currentIndex(), 0);
    key(*view, Qt::Key_Return); // "Continue"
    EXPECT_EQ(view->flow().currentIndex(), 1);
    EXPECT_EQ(view->leadingButton()->text(), "Back");
    key(*view, Qt::Key_Right);
    EXPECT_EQ(view->flow().currentIndex(), 2);
    // The updates page brings its own buttons, so the view has no trailing one and Return finds
    // nothing to press.
    EXPECT_EQ(view->trailingButton(), nullptr);
    key(*view, Qt::Key_Return); // no primary button on the updates page
    EXPECT_EQ(view->flow().currentIndex(), 2);
    key(*view, Qt::Key_Right);
    EXPECT_EQ(view->flow().currentIndex(), 3);
    ASSERT_NE(view->trailingButton(), nullptr);
    EXPECT_EQ(view->trailingButton()->text(), "Set Up Tolvane");
    EXPECT_FALSE(view->nextArrow()->isEnabled());
    // The last page is an end stop: another Right neither wraps round to 0 nor completes the
    // onboarding. That takes Return, which stands for the trailing button.
    key(*view, Qt::Key_Right);
    EXPECT_EQ(view->flow().currentIndex(), 3);
    EXPECT_FALSE(progress().onboardingCompleted());
    key(*view, Qt::Key_Return);
    EXPECT_TRUE(progress().onboardingCompleted());
    EXPECT_EQ(prefs->intValue(prefkeys::onboardingCurrentPage), 3);

    // The keys still reach the flow while one of its buttons has the focus.
    prefs->setInt(prefkeys::onboardingCurrentPage, 1);
    // Opens on the stored page 1 although the first view ended on 3, so Right leads to 2.
    auto second = makeView();
    second->leadingButton()->setFocus();
    QTest::keyClick(second->leadingButton(), Qt::Key_Right);
    EXPECT_EQ(second->flow().currentIndex(), 2);
}

TEST_F(OnboardingViewTest, PageChangesSlideByDirectionOrFadeWithReduceMotion)
{
    auto view = makeView();
    view->steps()->steps()[3]->click(); // a jump forward over two pages
    EXPECT_TRUE(view->isAnimating());
    EXPECT_EQ(view->lastTransition(), Transition::slideForward);
    EXPECT_EQ(view->lastTransitionMs(), 240);
    view->steps()->steps()[0]->click(); // a new change while the last one runs
    // The jump had already set the index to 3, so going to 0 counts as backward although the
    // forward slide has not ended.
    EXPECT_EQ(view->lastTransition(), Transition::slideBackward);
    EXPECT_EQ(view->flow().currentIndex(), 0);
    // Lets the animation end by itself, which finishTransition would not prove. The 3000 ms are
    // only an upper limit for a slide of 240 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isAnimating(); }, 3000));
    EXPECT_FALSE(view->transitionLayer()->isVisible());
    // Only the page shown is left in the page area.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Widgets released with deleteLater stay children until their deferred deletion is delivered,
    // so that is flushed before the pages are counted.
    EXPECT_EQ(view->pageArea()->findChildren<OnboardingPromisePage*>().size(), 1);
    EXPECT_TRUE(view->pageArea()->findChildren<OnboardingSetupPage*>().isEmpty());

    // The step indicator: the bar grows over 0.24 s, at once with reduce motion.
    view->flow().advance();
    EXPECT_LT(view->steps()->steps()[1]->indicatorWidth(), 20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->steps()->steps()[1]->indicatorWidth() == 20; }, 3000));
    EXPECT_EQ(view->steps()->steps()[0]->indicatorWidth(), 7);

    // Shares the store with the first view, which stands on page 1, so advance leads to step 2
    // here. With reduce motion that step has its full width of 20 without waiting.
    auto calm = makeView(true);
    calm->flow().advance();
    EXPECT_EQ(calm->lastTransition(), Transition::fade);
    EXPECT_EQ(calm->lastTransitionMs(), 220);
    EXPECT_EQ(calm->steps()->steps()[2]->indicatorWidth(), 20);
}

TEST_F(OnboardingViewTest, SwipesTurnPagesOncePerGestureAndWheelsNever)
{
    auto view = makeView();
    QWidget* area = view->pageArea();
    // One gesture with its momentum adds up to -480 pixels, while the single 80 further down is
    // enough for a turn. The index may still rise by only one; the next turn needs a new
    // ScrollBegin.
    wheel(area, {-40, 0}, {-40, 0}, Qt::ScrollBegin);
    wheel(area, {-40, 0}, {-40, 0}, Qt::ScrollUpdate);
    wheel(area, {-200, 0}, {-200, 0}, Qt::ScrollUpdate);
    wheel(area, {-200, 0}, {-200, 0}, Qt::ScrollMomentum);
    view->finishTransition();
    EXPECT_EQ(view->flow().currentIndex(), 1);
    wheel(area, {80, 0}, {80, 0}, Qt::ScrollBegin);
    view->finishTransition();
    EXPECT_EQ(view->flow().currentIndex(), 0);
    // A mouse wheel has no pixel deltas, even when it tilts.
    wheel(area, {}, {-720, 0}, Qt::NoScrollPhase);
    // The tilt points forward, where page 0 has a neighbour. A backward tilt would leave the index
    // at 0 anyway and prove nothing.
    wheel(area, {}, {-720, 0}, Qt::NoScrollPhase);
    EXPECT_EQ(view->flow().currentIndex(), 0);
}

TEST_F(OnboardingViewTest, AccessibilityNamesThePagesAndMovesToTheLastOne)
{
    auto view = makeView();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->accessibilityFocusIndex(), 0);
    EXPECT_EQ(view->currentPageWidget()->accessibleName(), "Onboarding page 1 of 4");
    // Three changes, 0 to 1 to 2 and back to 1, before events are processed. The accessibility
    // focus must end on the last page, not on one passed on the way.
    view->flow().advance();
    view->flow().advance();
    view->flow().goBack();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->accessibilityFocusIndex(), 1);
    EXPECT_EQ(view->currentPageWidget()->accessibleName(), "Onboarding page 2 of 4");

    OnboardingPageStepButton* third = view->steps()->steps()[2];
    QAccessibleInterface* step = QAccessible::queryAccessibleInterface(third);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->text(QAccessible::Name), "Page 3 of 4: Stay up to date, automatically.");
    EXPECT_EQ(step->text(QAccessible::Description), "Show this onboarding page");
    EXPECT_FALSE(step->state().selected);
    QAccessibleInterface* current = QAccessible::queryAccessibleInterface(view->steps()->steps()[1]);
    EXPECT_EQ(current->text(QAccessible::Value), "Current page");
    EXPECT_TRUE(current->state().selected);
    EXPECT_EQ(current->text(QAccessible::Description), "");
    EXPECT_EQ(view->steps()->caption(), "2 of 4");
    EXPECT_EQ(view->previousArrow()->accessibleName(), "Previous page");
}

// A page change made on the page dots is read out there: the focus follows to the dot of the page shown (read
// "Page 2 of 4: …"), and a pressed dot, now the current one, is read again.
TEST_F(OnboardingViewTest, APageChangeOnTheDotsIsReadFromTheNewPagesDot)
{
    auto view = makeView(true);
    QApplication::setActiveWindow(view.get());
    // hasFocus is true only in the active window, so the test cannot go on without activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QCoreApplication::processEvents();
    const auto steps = view->steps()->steps();
    steps[0]->setFocus(Qt::TabFocusReason);
    key(*view, Qt::Key_Right);
    EXPECT_EQ(view->flow().currentIndex(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return steps[1]->hasFocus(); }, 2000));
    EXPECT_EQ(view->accessibilityFocusIndex(), 1);

    steps[3]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(steps[3], Qt::Key_Space);
    view->finishTransition();
    EXPECT_EQ(view->flow().currentIndex(), 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->accessibilityFocusIndex() == 3; }, 2000));
    EXPECT_TRUE(steps[3]->hasFocus());
}

TEST_F(OnboardingViewTest, TheUpdatesPageSwitchesTheUpdaterOrRemembersTheAnswer)
{
    SoftwareUpdateManager::Options options;
    options.updater.feedURL = [] { return QUrl("https://updates.invalid/feed.json"); };
    options.updater.publicKey = [] { return QString(); };
    options.updater.installFolder = folder + "/install";
    options.startUpdater = false;
    SoftwareUpdateManager updater(*prefs, jobs, options);
    // Only the address is stored. The view is declared after the updater and so is destroyed
    // before it.
    services.updateManager = &updater;
    // Starts with updates off and the reminder pending, so that each answer has something to
    // change.
    updater.setAutomaticUpdates(false);
    updater.setShouldShowAutomaticUpdatesReminder(true);

    prefs->setInt(prefkeys::onboardingCurrentPage, 2);
    auto view = makeView();
    // Searched below the current page, so that a page still sliding out cannot supply the button.
    auto* enable = view->currentPageWidget()->findChild<OnboardingPrimaryButton*>("onboarding-enable-updates");
    ASSERT_NE(enable, nullptr);
    enable->click();
    EXPECT_TRUE(updater.controller().automaticallyChecksForUpdates());
    EXPECT_TRUE(updater.controller().automaticallyDownloadsUpdates());
    EXPECT_FALSE(prefs->dateValue(prefkeys::updatesReminderLastShown).has_value());
    EXPECT_EQ(view->flow().currentIndex(), 3);

    view->flow().goBack();
    view->finishTransition();
    updater.setAutomaticUpdates(false);
    // Looked up anew, since going back may have built another page widget.
    auto* notNow = view->currentPageWidget()->findChild<OnboardingSecondaryButton*>("onboarding-not-now");
    ASSERT_NE(notNow, nullptr);
    notNow->click();
    EXPECT_FALSE(updater.controller().automaticallyChecksForUpdates());
    EXPECT_TRUE(prefs->dateValue(prefkeys::updatesReminderLastShown).has_value());
    EXPECT_FALSE(updater.shouldShowAutomaticUpdatesReminder());
    EXPECT_EQ(view->flow().currentIndex(), 3);
}

TEST_F(OnboardingViewTest, TheUpdatesPageIsShownOnlyWhereThisBuildCanUpdateItself)
{
    // Builds managers that differ only in the public key. The key is captured by value because the
    // option can be called after the parameter is gone.
    auto manager = [this](const QString& key) {
        SoftwareUpdateManager::Options options;
        options.updater.feedURL = [] { return QUrl("https://updates.invalid/feed.json"); };
        options.updater.publicKey = [key] { return key; };
        options.updater.installFolder = folder + "/install";
        options.startUpdater = false;
        return std::make_unique<SoftwareUpdateManager>(*prefs, jobs, options);
    };
    const auto unconfigured = manager(updatePublicKeyPlaceholder);
    const auto configured = manager(QString::fromLatin1(QByteArray(32, 'k').toBase64()));
    const QVector<OnboardingPage> withoutUpdates{OnboardingPage::promise, OnboardingPage::proof, OnboardingPage::setup};
    EXPECT_EQ(onboardingPagesFor(nullptr), withoutUpdates);
    EXPECT_EQ(onboardingPagesFor(unconfigured.get()), withoutUpdates);
    EXPECT_EQ(onboardingPagesFor(configured.get()), allOnboardingPages());

    // Without the page the flow goes from the proof page straight to the set-up, and nothing offers updates.
    services.updateManager = unconfigured.get();
    prefs->setInt(prefkeys::onboardingCurrentPage, 1);
    // Made directly, as makeView passes no page list. The index counts within the given list: from
    // 1 the flow advances to 2, which is the set-up page here and reads as 3 of 3.
    OnboardingView view(progress(), services, true, onboardingPagesFor(unconfigured.get()));
    view.resize(1280, 820);
    view.show();
    view.flow().advance();
    view.finishTransition();
    EXPECT_EQ(view.flow().currentPage(), OnboardingPage::setup);
    EXPECT_EQ(view.currentPageWidget()->accessibleName(), "Onboarding page 3 of 3");
    EXPECT_EQ(view.findChild<OnboardingPrimaryButton*>("onboarding-enable-updates"), nullptr);
}

TEST_F(OnboardingViewTest, TheSetupPageShowsThreeOrFourPurposeCards)
{
    const struct {
        bool knock, lid;
        QStringList titles;
    } cases[] = {
        {true, true, {"Accessibility", "Notifications", "Sensor Access", "Background Power Control"}},
        {false, false, {"Accessibility", "Notifications", "Sensor Access"}},
    };
    for (const auto& c : cases) {
        PermissionState s;
        s.knockHardwareSupported = c.knock;
        s.lidClosedAwakeApplicable = c.lid;
        OnboardingSetupPage page(s);
        EXPECT_EQ(page.cardTitles(), c.titles);
    }
}

TEST(OnboardingPagesTest, TheMiniatureSizeIsClampedToItsRange)
{
    // The third case lies inside the range and shows the ratios: 864 / 1200 = 0.72 and 378 / 700 =
    // 0.54. The same ratios give 576 x 270 for the first case, raised to 700 x 320, and 1008 x 486
    // for the second, lowered to 980 x 480.
    EXPECT_EQ(onboardingMiniatureSize({800, 500}), QSize(700, 320));
    EXPECT_EQ(onboardingMiniatureSize({1400, 900}), QSize(980, 480));
    EXPECT_EQ(onboardingMiniatureSize({1200, 700}), QSize(864, 378));
}
