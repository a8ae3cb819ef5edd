/*
 * Checks when the introduction counts as completed, how a stored page is restored, where each
 * control leads and which scroll gestures count as a swipe. State passes from a preferences file
 * in a temporary folder through a progress store to a flow; the tests drive the flow, then read
 * the preference keys back to see what was saved. The swipe test stands apart and feeds timed
 * scroll events straight to a tracker.
 */
#include "onboarding/OnboardingFlow.h"
#include "onboarding/OnboardingProgressStore.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"

#include "TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tolvane;
using Leading = OnboardingNavigation::Leading;
using Trailing = OnboardingNavigation::Trailing;

namespace {
class OnboardingFlowTest : public ::testing::Test {
protected:
    void SetUp() override { prefs = std::make_unique<Preferences>(test::makeTempFolder("prefs") + "/p.json"); }
    // The store, made (and loaded) on first use.
    OnboardingProgressStore& store()
    {
        // Made late so that a test can write preferences first and have the store start from them.
        if (!progress)
            progress = std::make_unique<OnboardingProgressStore>(*prefs);
        return *progress;
    }
    std::unique_ptr<Preferences> prefs;
    // Declared after `prefs` so that it is destroyed first, as it was built on that object.
    std::unique_ptr<OnboardingProgressStore> progress;
};
} // namespace

TEST_F(OnboardingFlowTest, CompletionNeedsTheFlagAndThisFlowsVersion)
{
    const struct {
        const char* name;
        // An empty optional leaves the key unwritten, which is a different case from a stored
        // false.
        std::optional<bool> completed;
        std::optional<qint64> version;
        bool expected;
    } cases[] = {
        {"fresh", std::nullopt, std::nullopt, false},
        {"older flow", true, 1, false},
        {"no version", true, std::nullopt, false},
        {"this flow", true, 2, true},
        {"newer flow", true, 3, true},
        {"not completed", false, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the keys of one case out of the next.
        Preferences p(test::makeTempFolder("case") + "/p.json");
        if (c.completed)
            p.setBool(prefkeys::onboardingCompleted, *c.completed);
        if (c.version)
            p.setInt(prefkeys::onboardingFlowVersion, *c.version);
        EXPECT_EQ(OnboardingProgressStore(p).onboardingCompleted(), c.expected);
    }
    // A flag of another type reads as absent.
    prefs->setString(prefkeys::onboardingCompleted, "true");
    // The version is valid here, so only the type of the flag can make the result false.
    prefs->setInt(prefkeys::onboardingFlowVersion, 2);
    EXPECT_FALSE(store().onboardingCompleted());
}

TEST_F(OnboardingFlowTest, CompletingStoresBothKeysEveryTimeAndLeavesThePage)
{
    prefs->setInt(prefkeys::onboardingCurrentPage, 0);
    OnboardingProgressStore& s = store();
    QSignalSpy spy(&s, &OnboardingProgressStore::onboardingCompletedChanged);
    OnboardingFlow flow(s);
    flow.appear();
    flow.finishOnboarding(); // "Skip introduction"
    EXPECT_TRUE(s.onboardingCompleted());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(prefs->boolValue(prefkeys::onboardingCompleted), true);
    EXPECT_EQ(prefs->intValue(prefkeys::onboardingFlowVersion), 2);
    EXPECT_EQ(prefs->intValue(prefkeys::onboardingCurrentPage), 0);
    // An older version is put back behind a store that is already completed. The second call must
    // still write 2, so completing may not return early when the flag is set.
    prefs->setInt(prefkeys::onboardingFlowVersion, 1);
    s.completeOnboarding();
    EXPECT_EQ(prefs->intValue(prefkeys::onboardingFlowVersion), 2);
}

TEST_F(OnboardingFlowTest, TheStoredPageIsClampedAndWrittenBackOnAppearance)
{
    const struct {
        const char* name;
        std::function<void(Preferences&)> store;
        int shown;
    } cases[] = {
        {"absent", [](Preferences&) {}, 0},
        {"7", [](Preferences& p) { p.setInt(prefkeys::onboardingCurrentPage, 7); }, 3},
        {"-2", [](Preferences& p) { p.setInt(prefkeys::onboardingCurrentPage, -2); }, 0},
        {"2", [](Preferences& p) { p.setInt(prefkeys::onboardingCurrentPage, 2); }, 2},
        {"a text", [](Preferences& p) { p.setString(prefkeys::onboardingCurrentPage, "2"); }, 0},
        {"a flag", [](Preferences& p) { p.setBool(prefkeys::onboardingCurrentPage, true); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Preferences p(test::makeTempFolder("case") + "/p.json");
        c.store(p);
        OnboardingProgressStore progress(p);
        OnboardingFlow flow(progress);
        // The index is right before appear() is called, while the stored value has to match only
        // after it. A stored 7 shows page 3 at once, and appear() then replaces the 7 with 3. The
        // text "2" counts as absent and gives 0, not 2.
        EXPECT_EQ(flow.currentIndex(), c.shown);
        flow.appear();
        EXPECT_EQ(p.intValue(prefkeys::onboardingCurrentPage), c.shown);
    }
}

TEST_F(OnboardingFlowTest, EveryControlOnEveryPageMovesAsTheTableSays)
{
    // page → navigation, and where "advance", "back" and the left/right arrows lead.
    const struct {
        int page;
        OnboardingNavigation navigation;
        // The ends hold: advancing from page 3 stays on 3, and going back from page 0 stays on 0.
        int afterAdvance;
        int afterBack;
    } rows[] = {
        {0, {false, true, Leading::skipIntroduction, Trailing::proceed}, 1, 0},
        {1, {true, true, Leading::back, Trailing::proceed}, 2, 0},
        {2, {true, true, Leading::back, Trailing::none}, 3, 1},
        {3, {true, false, Leading::back, Trailing::finish}, 3, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.page);
        // The store is shared by the rows and from the second row on already exists, so each new
        // flow must pick up the page written here and not one remembered from the row before.
        prefs->setInt(prefkeys::onboardingCurrentPage, row.page);
        OnboardingFlow flow(store());
        flow.appear();
        EXPECT_EQ(flow.navigation(), row.navigation);
        flow.advance();
        EXPECT_EQ(flow.currentIndex(), row.afterAdvance);
        EXPECT_EQ(prefs->intValue(prefkeys::onboardingCurrentPage), row.afterAdvance);
        // advance() may have moved the page, so the row's page is restored before going back. For
        // page 2 the path is 2, 3, 2, 1.
        flow.goToPage(row.page);
        flow.goBack();
        EXPECT_EQ(flow.currentIndex(), row.afterBack);
        // Covers each pair of pages, including a jump to the page already shown.
        for (int step = 0; step < 4; ++step) {
            flow.goToPage(row.page);
            flow.goToPage(step);
            EXPECT_EQ(flow.currentIndex(), step);
        }
        EXPECT_FALSE(store().onboardingCompleted()); // only finishing completes
    }
}

TEST_F(OnboardingFlowTest, StepJumpsSetTheDirectionAndTheSamePageChangesNothing)
{
    OnboardingFlow flow(store());
    flow.appear();
    // Attached after appear(), so only the jumps below are counted.
    QSignalSpy spy(&flow, &OnboardingFlow::pageChanged);
    flow.goToPage(3);
    ASSERT_EQ(spy.count(), 1);
    // The arguments are the page left, the page reached and the direction, 1.0 forwards and -1.0
    // backwards.
    EXPECT_EQ(spy.at(0), (QVariantList{0, 3, 1.0}));
    flow.goToPage(3);
    flow.goToPage(99); // clamped to the page shown
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(flow.navigationDirection(), 1.0);
    flow.goToPage(0);
    EXPECT_EQ(spy.at(1), (QVariantList{3, 0, -1.0}));
    EXPECT_EQ(flow.navigationDirection(), -1.0);
    // Clamped to 0, the page already shown, so no third signal comes.
    flow.goToPage(-5);
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(OnboardingFlowTest, PagesAndTitles)
{
    ASSERT_EQ(allOnboardingPages().size(), 4);
    EXPECT_EQ(onboardingPageFromRaw(2), OnboardingPage::updates);
    // Unlike goToPage(), the conversion doesn't clamp: the values just outside 0 to 3 give no
    // page.
    EXPECT_EQ(onboardingPageFromRaw(4), std::nullopt);
    EXPECT_EQ(onboardingPageFromRaw(-1), std::nullopt);
    EXPECT_EQ(onboardingPageTitle(OnboardingPage::promise), "Your computer, with less busywork.");
    EXPECT_EQ(onboardingPageTitle(OnboardingPage::setup), "Set it up once. Let Tolvane handle the rest.");
}

TEST(SwipeTrackerTest, OneSwipePerGestureFromSummedPixelDeltas)
{
    using Swipe = SwipeTracker::Swipe;
    struct Event {
        // Negative deltas add up to a left swipe, positive ones to a right swipe.
        qreal dx;
        bool pixels;
        Qt::ScrollPhase phase;
        // Without phases the gap between events separates gestures. From 40 to 200 is 160 ms and
        // continues the gesture; from 200 to 460 is 260 ms and starts a new one.
        qint64 ms;
    };
    const struct {
        const char* name;
        std::vector<Event> events;
        // The swipes expected over the whole case, in order. In the first case the sum goes from
        // -30 to -75, which passes 70 and fires; the later -80 and the momentum add no second
        // swipe. In the cancelling case -40 + 50 leaves 10, so nothing fires. In the slow drift
        // each 300 ms gap restarts the sum, which never gets beyond -40.
        std::vector<Swipe> fired;
    } cases[] = {
        {"left once, momentum ignored",
         {{-30, true, Qt::ScrollBegin, 0},
          {-45, true, Qt::ScrollUpdate, 10},
          {-80, true, Qt::ScrollUpdate, 20},
          {-60, true, Qt::ScrollMomentum, 40}},
         {Swipe::left}},
        {"cancelling deltas fire nothing", {{-40, true, Qt::ScrollBegin, 0}, {50, true, Qt::ScrollUpdate, 10}}, {}},
        {"right at exactly 70", {{35, true, Qt::ScrollBegin, 0}, {35, true, Qt::ScrollUpdate, 5}}, {Swipe::right}},
        {"a new gesture fires again",
         {{-80, true, Qt::ScrollBegin, 0}, {-80, true, Qt::ScrollBegin, 500}},
         {Swipe::left, Swipe::left}},
        {"wheels never fire", {{-500, false, Qt::NoScrollPhase, 0}, {-500, false, Qt::NoScrollPhase, 400}}, {}},
        {"no phases: a 250 ms pause starts a gesture",
         {{-50, true, Qt::NoScrollPhase, 0},
          {-50, true, Qt::NoScrollPhase, 20},
          {-50, true, Qt::NoScrollPhase, 40},
          {-50, true, Qt::NoScrollPhase, 200},
          {-80, true, Qt::NoScrollPhase, 460}},
         {Swipe::left, Swipe::left}},
        {"no phases: a slow drift never adds up",
         {{-40, true, Qt::NoScrollPhase, 0}, {-40, true, Qt::NoScrollPhase, 300}, {-40, true, Qt::NoScrollPhase, 600}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A tracker keeps its sum between events, so each case needs its own.
        SwipeTracker tracker;
        std::vector<Swipe> fired;
        for (const Event& e : c.events) {
            const Swipe s = tracker.feed(e.dx, e.pixels, e.phase, e.ms);
            // Events that complete no swipe return none and are dropped, so the comparison covers
            // the number and order of swipes but not which event fired them.
            if (s != Swipe::none)
                fired.push_back(s);
        }
        EXPECT_EQ(fired, c.fired);
    }
}
