#include "system/EscapeHold.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tolvane;

namespace {
struct Rig {
    qint64 now = 1000;
    EscapeHold hold{[this] { return now; }};
};
} // namespace

TEST(EscapeHold, ProgressRunsFromZeroToOneAndRepeatsNeverRestartIt)
{
    Rig rig;
    EXPECT_FALSE(rig.hold.isHolding());
    EXPECT_EQ(rig.hold.progress(), 0.0);
    EXPECT_EQ(rig.hold.remainingMs(), 3000);

    ASSERT_TRUE(rig.hold.begin());
    EXPECT_EQ(rig.hold.progress(), 0.0);
    rig.now += 1500;
    EXPECT_DOUBLE_EQ(rig.hold.progress(), 0.5);
    EXPECT_FALSE(rig.hold.begin()); // a key repeat of the held Esc
    EXPECT_DOUBLE_EQ(rig.hold.progress(), 0.5);
    rig.now += 1499;
    EXPECT_FALSE(rig.hold.completed());
    EXPECT_EQ(rig.hold.remainingMs(), 1);
    rig.now += 1;
    EXPECT_TRUE(rig.hold.completed());
    rig.now += 60'000;
    EXPECT_EQ(rig.hold.progress(), 1.0);

    // Letting go ends the hold; the next press starts from zero.
    rig.hold.cancel();
    EXPECT_FALSE(rig.hold.isHolding());
    EXPECT_FALSE(rig.hold.completed());
    EXPECT_EQ(rig.hold.progress(), 0.0);
    ASSERT_TRUE(rig.hold.begin());
    EXPECT_EQ(rig.hold.progress(), 0.0);
}

TEST(EscapeHold, ClockJumpsStayInsideZeroToOne)
{
    // Start, then the clock's next reading: backwards counts as nothing held, any jump forward caps at 1.
    struct Case {
        qint64 start;
        qint64 later;
        double progress;
    };
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    for (const Case& c :
         {Case{5000, 4000, 0.0}, Case{highest, lowest, 0.0}, Case{lowest, highest, 1.0}, Case{-1500, 0, 0.5}}) {
        Rig rig;
        rig.now = c.start;
        ASSERT_TRUE(rig.hold.begin());
        rig.now = c.later;
        EXPECT_EQ(rig.hold.progress(), c.progress) << c.start << " → " << c.later;
        EXPECT_EQ(rig.hold.completed(), c.progress == 1.0);
    }
}
