// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/TickSchedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using velmora::game::TickSchedule;
using namespace std::chrono_literals;

namespace {

// Takes every tick due at each look in one go, as the window does at every door.
std::int64_t takeAllDue(TickSchedule &schedule, TickSchedule::Duration now)
{
    const std::int64_t due = schedule.dueBy(now);
    schedule.take(due);
    return due;
}

struct Looks {
    const char *name;
    std::vector<std::int64_t> at;        // ms since the start
    std::vector<std::int64_t> expected;  // ticks due at each look
};

class TickScheduleLooks : public testing::TestWithParam<Looks> {};

} // namespace

TEST_P(TickScheduleLooks, CountsTheTicksDueSinceTheLastLook)
{
    const Looks &looks = GetParam();
    TickSchedule schedule(1000ms);
    const TickSchedule::Duration started = 123456ms;   // any moment of the clock
    schedule.start(started);
    std::vector<std::int64_t> got;
    for (std::int64_t at : looks.at)
        got.push_back(takeAllDue(schedule, started + std::chrono::milliseconds(at)));
    EXPECT_EQ(got, looks.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Schedule, TickScheduleLooks,
    testing::Values(
        Looks{"nothing_before_the_first_interval", {0, 1, 999}, {0, 0, 0}},
        Looks{"a_tick_is_due_at_its_moment", {1000, 1999, 2000}, {1, 0, 1}},
        Looks{"every_second_shown", {1000, 2000, 3000, 4000}, {1, 1, 1, 1}},
        Looks{"late_looks_keep_the_phase", {1300, 2950, 3001}, {1, 1, 1}},
        Looks{"a_long_absence", {2500, 27400, 27999, 28000}, {2, 25, 0, 1}},
        Looks{"looks_between_ticks_find_nothing", {1000, 1200, 1400, 1999}, {1, 0, 0, 0}}),
    [](const testing::TestParamInfo<Looks> &info) { return std::string(info.param.name); });

TEST(TickSchedule, OverALongRunTheTicksAreTheIntervalsElapsed)
{
    // Looks at irregular moments, as doors and a drifting timer make them.
    std::mt19937 engine(7);
    std::uniform_int_distribution<int> gap(0, 25000);
    TickSchedule schedule(1000ms);
    schedule.start(0ms);
    std::int64_t now = 0;
    std::int64_t ticks = 0;
    for (int i = 0; i < 2000; ++i) {
        now += gap(engine);
        ticks += takeAllDue(schedule, std::chrono::milliseconds(now));
        ASSERT_EQ(ticks, now / 1000) << "after " << now << " ms";
    }
}

TEST(TickSchedule, ALookAheadTakesATickBeforeItsMomentAndKeepsThePhase)
{
    // A timer that fires a little early looks half an interval ahead: the tick
    // counts, and the next one is still due a whole interval after its own.
    TickSchedule schedule(1000ms);
    schedule.start(0ms);
    EXPECT_EQ(schedule.dueBy(970ms + 500ms), 1);
    schedule.take();
    EXPECT_EQ(schedule.untilNext(970ms), 1030ms);
    EXPECT_EQ(schedule.dueBy(1999ms), 0);
    EXPECT_EQ(schedule.dueBy(2000ms), 1);
}

TEST(TickSchedule, UntilNextIsZeroWhileATickIsDue)
{
    TickSchedule schedule(1000ms);
    schedule.start(5000ms);
    EXPECT_EQ(schedule.untilNext(5000ms), 1000ms);
    EXPECT_EQ(schedule.untilNext(5700ms), 300ms);
    EXPECT_EQ(schedule.untilNext(6000ms), 0ms);
    EXPECT_EQ(schedule.untilNext(9000ms), 0ms);
    takeAllDue(schedule, 9000ms);
    EXPECT_EQ(schedule.untilNext(9000ms), 1000ms);
}

TEST(TickSchedule, AStopDropsWhatWasDueAndAStartCountsAfresh)
{
    TickSchedule schedule(1000ms);
    EXPECT_FALSE(schedule.running());
    EXPECT_EQ(schedule.dueBy(100000ms), 0);   // never started

    schedule.start(0ms);
    EXPECT_EQ(schedule.dueBy(3500ms), 3);
    schedule.stop();
    EXPECT_FALSE(schedule.running());
    EXPECT_EQ(schedule.dueBy(60000ms), 0);   // the wait while stopped is never due

    schedule.start(60000ms);
    EXPECT_TRUE(schedule.running());
    EXPECT_EQ(schedule.dueBy(60999ms), 0);
    EXPECT_EQ(schedule.dueBy(62000ms), 2);
}
