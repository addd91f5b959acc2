// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptedRandom.h"
#include "game/Progression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace velmora::game;
using velmora::testing::ScriptedRandom;

namespace {
constexpr std::int32_t I32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t I32Min = std::numeric_limits<std::int32_t>::min();
}

TEST(NewCharacter, HasTheStartingValues)
{
    const CharacterState s = newCharacter();
    EXPECT_EQ(s.Level, 1);
    EXPECT_EQ(s.Stat1, 3);
    EXPECT_EQ(s.Stat2, 1);
    EXPECT_EQ(s.Stat3, 2);
    EXPECT_EQ(s.Stat4, 1);
    EXPECT_EQ(s.Stat5, 3);
    EXPECT_EQ(s.Experience, 1);
    EXPECT_EQ(s.ExperienceNeeded, 11);
    EXPECT_EQ(s.NameLeft, 0);
    EXPECT_EQ(s.NameRed, 0);
    EXPECT_EQ(s.NameGreen, 0);
    EXPECT_EQ(s.NameBlue, 0);
    EXPECT_EQ(s.NameFontSize, 0);
    EXPECT_TRUE(s.Name.empty() && s.CharacterClass.empty() && s.Race.empty() && s.Guild.empty());
}

TEST(StartupFill, TruncatesTheShareOfTheRequirement)
{
    CharacterState s = newCharacter();
    // 1/11 of 10000 is 909.09, cut to 909. The result is a double that holds a whole number.
    EXPECT_EQ(startupFill(s), 909.0);
    s.Experience = 2;
    s.ExperienceNeeded = 3; // 6666.67 truncates, never rounds up
    EXPECT_EQ(startupFill(s), 6666.0);
    s.Experience = -2; // truncation goes toward zero
    // -2/3 of 10000 is -6666.67; rounding down instead of cutting would give -6667.
    EXPECT_EQ(startupFill(s), -6666.0);
}

TEST(Tick, FirstTickAdvancesTheBarByTheStartupFill)
{
    CharacterState s = newCharacter();
    // Seeding pending with the startup fill gives the first tick something to move the bar by.
    PendingStep pending = startupFill(s);
    ScriptedRandom rnd;
    const TickResult r = tick(s, pending, rnd);
    EXPECT_EQ(r.barAdvance, 909);
    EXPECT_EQ(r.gain, 1);
    // The text is built after the gain is added: 1 + 1 = 2.
    EXPECT_EQ(r.experienceText.view(), "2/11");
    EXPECT_EQ(r.levelText.view(), "1");
    EXPECT_FALSE(r.levelledUp);
    // The gain of this tick reaches the bar at the next one.
    EXPECT_EQ(*pending, 1.0 / 11.0 * 10000.0);
    // The pending step keeps its fraction, 909.09, and is rounded only when a tick applies it.
    EXPECT_EQ(tick(s, pending, rnd).barAdvance, 909);
}

TEST(Tick, EmptyPendingStepMovesTheBarByZero)
{
    CharacterState s = newCharacter();
    PendingStep pending;
    ScriptedRandom rnd;
    EXPECT_EQ(tick(s, pending, rnd).barAdvance, 0);
}

TEST(Tick, BarStepRoundsHalfToEven)
{
    struct Case { std::int32_t needed; std::int32_t expectedAdvance; };
    // 1/32*10000 = 312.5 -> 312; 1/16*10000 = 625 exactly; 1/48*10000 = 208.33 -> 208;
    // 1/80*10000 = 125; 3/16 at level 3: 1875; 1/6400*10000 = 1.5625 -> 2
    for (const Case c : std::vector<Case>{{32, 312}, {16, 625}, {48, 208}, {6400, 2}}) {
        CharacterState s = newCharacter();
        s.ExperienceNeeded = c.needed;
        PendingStep pending;
        ScriptedRandom rnd;
        // This tick finds an empty step and only loads pending with the gain's share of the
        // requirement; the second tick reports that share as its advance.
        tick(s, pending, rnd);
        EXPECT_EQ(tick(s, pending, rnd).barAdvance, c.expectedAdvance) << "requirement " << c.needed;
    }
    // Ties go to the even neighbour on both sides of zero. Rounding half away from zero would give
    // 3, 4 and -3 here.
    EXPECT_EQ(barStepFor(PendingStep(2.5)), 2);
    EXPECT_EQ(barStepFor(PendingStep(3.5)), 4);
    EXPECT_EQ(barStepFor(PendingStep(-2.5)), -2);
}

TEST(Tick, TenTicksFromANewCharacterLevelUp)
{
    CharacterState s = newCharacter();
    PendingStep pending = startupFill(s);
    ScriptedRandom rnd;
    TickResult r;
    for (int i = 0; i < 10; ++i) {
        // The check looks at the tick before, so on the first pass it reads a default TickResult,
        // whose levelledUp has to start as false.
        EXPECT_FALSE(r.levelledUp) << "levelled early, at tick " << i;
        r = tick(s, pending, rnd);
    }
    // Experience starts at 1 and grows by 1 a tick at level 1, so the tenth tick reaches 11
    // exactly.
    EXPECT_TRUE(r.levelledUp);
    // The levelling tick still shows the old level and the reached requirement.
    EXPECT_EQ(r.experienceText.view(), "11/11");
    EXPECT_EQ(r.levelText.view(), "1");
    EXPECT_EQ(s.Level, 2);
    EXPECT_EQ(s.Experience, 1);
    EXPECT_EQ(s.ExperienceNeeded, 25);
    // The level-up adds 3, 1, 2, 2 and 2 to the starting stats 3, 1, 2, 1 and 3.
    EXPECT_EQ(s.Stat1, 6);
    EXPECT_EQ(s.Stat2, 2);
    EXPECT_EQ(s.Stat3, 4);
    EXPECT_EQ(s.Stat4, 3);
    EXPECT_EQ(s.Stat5, 5);

    // The next tick: the new level, 1 plus its gain over the new requirement, and
    // the bar (emptied by the level-up) advances by the last gain of the old level.
    ScriptedRandom gainTwo({1});
    const TickResult next = tick(s, pending, gainTwo);
    // lastN is the bound the source was asked for, which is the level. The scripted 1 then becomes
    // a gain of 2, and 1 + 2 gives the 3 in the text.
    EXPECT_EQ(gainTwo.lastN, 2);
    EXPECT_EQ(next.levelText.view(), "2");
    EXPECT_EQ(next.experienceText.view(), "3/25");
    EXPECT_EQ(next.barAdvance, 909);
}

TEST(Tick, RequirementSequenceFromANewCharacter)
{
    // Each requirement is the one before plus a third of it plus 10, rounded: 11 gives 24.67 and
    // so 25, and 25 gives 43.33 and so 43.
    const std::vector<std::int32_t> expected = {11, 25, 43, 67, 99, 142, 199, 275, 377, 513, 694, 935, 1257};
    CharacterState s = newCharacter();
    PendingStep pending;
    ScriptedRandom rnd;
    std::vector<std::int32_t> seen = {s.ExperienceNeeded};
    while (seen.size() < expected.size()) {
        if (tick(s, pending, rnd).levelledUp)
            seen.push_back(s.ExperienceNeeded);
    }
    EXPECT_EQ(seen, expected);
}

TEST(Tick, GainIsUniformOverOneToLevel)
{
    CharacterState s = newCharacter();
    s.Level = 7;
    // A requirement this large keeps the level at 7 through all three ticks, so the bound of the
    // random draw stays 7.
    s.ExperienceNeeded = 1000000;
    PendingStep pending;
    ScriptedRandom rnd({6, 0, 13});
    EXPECT_EQ(tick(s, pending, rnd).gain, 7);
    EXPECT_EQ(rnd.lastN, 7);
    EXPECT_EQ(tick(s, pending, rnd).gain, 1);
    EXPECT_EQ(tick(s, pending, rnd).gain, 7); // 13 mod 7 = 6
    EXPECT_EQ(s.Experience, 1 + 7 + 1 + 7);

    // At level 1 the gain is 1 whatever the source yields.
    CharacterState one = newCharacter();
    // With a bound of 1 any value reduces to 0, which makes the gain 1.
    ScriptedRandom wild({12345});
    EXPECT_EQ(tick(one, pending, wild).gain, 1);
}

TEST(Tick, SurplusIsDropped)
{
    CharacterState s = newCharacter();
    s.Level = 20;
    s.Experience = 24;
    s.ExperienceNeeded = 25;
    PendingStep pending;
    ScriptedRandom rnd({15}); // gain 16: 40/25
    const TickResult r = tick(s, pending, rnd);
    EXPECT_EQ(r.experienceText.view(), "40/25");
    EXPECT_TRUE(r.levelledUp);
    // 40 is 15 over the requirement. That surplus is not carried over; the new level starts at 1
    // again.
    EXPECT_EQ(s.Experience, 1);
}

// States a damaged save may bring: none may reach undefined behaviour (these
// tests run under the sanitizers) and each has a sound outcome.
TEST(Tick, DamagedStatesAreGuarded)
{
    struct Case {
        const char *what;
        CharacterState state;
        PendingStep pending;
    };
    // Builds a new character with one change applied, so each case differs from a sound state only
    // in what its label names.
    auto with = [](auto change) { CharacterState s = newCharacter(); change(s); return s; };
    const std::vector<Case> cases = {
        {"level zero", with([](auto &s) { s.Level = 0; }), {}},
        {"negative level", with([](auto &s) { s.Level = I32Min; }), {}},
        {"maximum level", with([](auto &s) { s.Level = I32Max; s.Experience = I32Max; }), {}},
        {"requirement zero", with([](auto &s) { s.ExperienceNeeded = 0; }), {}},
        {"requirement minimum", with([](auto &s) { s.ExperienceNeeded = I32Min; }), {}},
        {"experience maximum", with([](auto &s) { s.Experience = I32Max; s.ExperienceNeeded = I32Max; }), {}},
        {"stats at the edge", with([](auto &s) { s.Stat1 = s.Stat2 = s.Stat3 = s.Stat4 = s.Stat5 = I32Max; s.Experience = 10; }), {}},
        {"infinite step", newCharacter(), std::numeric_limits<double>::infinity()},
        {"negative infinite step", newCharacter(), -std::numeric_limits<double>::infinity()},
        {"NaN step", newCharacter(), std::numeric_limits<double>::quiet_NaN()},
        {"huge step", newCharacter(), 1e300},
    };
    // The case is copied because tick writes to both its state and its pending step.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedRandom rnd({I32Max});
        const std::int32_t levelBefore = c.state.Level;
        const std::int32_t experienceBefore = c.state.Experience;
        const TickResult r = tick(c.state, c.pending, rnd);
        EXPECT_GE(r.gain, 1);
        // Infinite, NaN and huge steps must also come out as an integer within two bar lengths.
        EXPECT_GE(r.barAdvance, -2 * BarMaximum);
        EXPECT_LE(r.barAdvance, 2 * BarMaximum);
        EXPECT_GE(c.state.Level, levelBefore);          // never wraps to a lower level
        // A level-up sets experience back to 1, which may be lower than before, so the comparison
        // applies only without one.
        if (!r.levelledUp) {
            EXPECT_GE(c.state.Experience, experienceBefore); // never wraps to a lower experience
        }
        // A second tick from whatever the first left must be just as safe.
        tick(c.state, c.pending, rnd);
    }
}

TEST(Tick, SaturatesInsteadOfOverflowing)
{
    CharacterState s = newCharacter();
    s.Level = I32Max;
    s.Experience = I32Max - 1;
    s.ExperienceNeeded = I32Max;
    PendingStep pending;
    ScriptedRandom rnd({I32Max - 1}); // the largest gain
    // The gain is I32Max here, so the plain sum with the experience would pass the 32-bit range;
    // it stops at the limit, which still meets the requirement.
    const TickResult r = tick(s, pending, rnd);
    EXPECT_EQ(r.experienceText.view(), "2147483647/2147483647");
    EXPECT_TRUE(r.levelledUp);
    EXPECT_EQ(s.Level, I32Max);
    EXPECT_EQ(s.ExperienceNeeded, I32Max);

    // A level 0 character gains 1 and levels up against a requirement of 0.
    CharacterState zero = newCharacter();
    zero.Level = 0;
    zero.ExperienceNeeded = 0;
    const TickResult z = tick(zero, pending, rnd);
    EXPECT_EQ(z.gain, 1);
    EXPECT_TRUE(z.levelledUp);
    // The usual growth from zero: 0 + 0/3 + 10.
    EXPECT_EQ(zero.ExperienceNeeded, 10);
    EXPECT_EQ(barStepFor(pending), 2 * BarMaximum); // +infinity clamps before conversion

    CharacterState low = newCharacter();
    low.ExperienceNeeded = I32Min;
    tick(low, pending, rnd);
    // Growing the minimum by a third of itself gives about -2.86 billion, below the 32-bit range,
    // so the requirement stays at the minimum.
    EXPECT_EQ(low.ExperienceNeeded, I32Min);

    CharacterState stats = newCharacter();
    // 10 plus a gain of 1 meets the requirement of 11, so this tick levels up and adds 3 to Stat1
    // and 2 to Stat5.
    stats.Experience = 10;
    stats.Stat1 = I32Max;
    stats.Stat5 = I32Max;
    tick(stats, pending, rnd);
    EXPECT_EQ(stats.Stat1, I32Min + 2); // wraps, as a 32-bit sum does
    EXPECT_EQ(stats.Stat5, I32Min + 1);
}

TEST(Tick, RequirementOfLevel63SaturatesAtTheInt32Limit)
{
    CharacterState s = newCharacter();
    PendingStep pending;
    ScriptedRandom rnd;
    // Kept in 64 bits because the last value passes the 32-bit limit. A third leaves a fraction of
    // 0, 1/3 or 2/3, so the rounding below meets no tie.
    std::int64_t exact = 11;
    while (s.Level < 63) {
        s.Experience = s.ExperienceNeeded; // the next tick levels up
        ASSERT_TRUE(tick(s, pending, rnd).levelledUp);
        exact = std::llround(static_cast<double>(exact) + static_cast<double>(exact) / 3.0 + 10.0);
        // At level 63 the exact value no longer fits the stored field, so the two are compared
        // separately after the loop.
        if (s.Level < 63) {
            ASSERT_EQ(s.ExperienceNeeded, exact) << "at level " << s.Level;
        }
    }
    EXPECT_EQ(exact, 2272867374LL);
    EXPECT_EQ(s.ExperienceNeeded, I32Max);
}

TEST(Bar, RelativeMovesClamp)
{
    struct Case { std::int32_t position; std::int64_t by; std::int32_t expected; };
    // The sum is clamped to 0..10000: 9500 + 909 = 10409 stops at 10000. The step is 64 bits wide,
    // so four times I32Max reaches moveBar without wrapping first.
    for (const Case c : std::vector<Case>{{0, 909, 909}, {9500, 909, 10000}, {300, -10000, 0},
                                          {10000, -10000, 0}, {5, I32Min, 0}, {5, std::int64_t(I32Max) * 4, 10000}}) {
        EXPECT_EQ(moveBar(c.position, c.by), c.expected) << c.position << " + " << c.by;
    }
}
