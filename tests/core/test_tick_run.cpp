// SPDX-License-Identifier: GPL-3.0-or-later
// A run of ticks in one go, as the window runs a backlog, against the same
// ticks one by one with the bar moved as the sheet moves it: the same state,
// pending step, bar, draws of chance, last result and saved bytes.

#include "FileTestSupport.h"
#include "SaveTestSupport.h"

#include "game/FileSystem.h"
#include "game/Progression.h"
#include "game/SaveStore.h"
#include "game/SeededRandom.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

using namespace velmora::game;
using namespace velmora::testing;

namespace {

// The program's random source, counting its draws.
class CountingRandom : public RandomSource {
public:
    explicit CountingRandom(std::uint64_t seed) : m_engine(seed) {}
    std::int32_t below(std::int32_t n) override
    {
        ++calls;
        return m_engine.below(n);
    }
    std::int64_t calls = 0;

private:
    SeededRandom m_engine;
};

struct RunCase {
    const char *name;
    CharacterState start;
    std::int64_t ticks;
    std::int32_t bar;      // where the bar stands before the run
    bool startupFilled;    // the pending step as the start-up leaves it, else empty
};

CharacterState young()
{
    CharacterState s = newCharacter();
    s.Name = ShortText("Hero");
    s.CharacterClass = ShortText("Monk");
    s.Race = ShortText("Orc");
    s.Guild = ShortText("-=Guild=-");
    return s;
}

CharacterState with(CharacterState s, std::int32_t level, std::int32_t experience, std::int32_t needed)
{
    s.Level = level;
    s.Experience = experience;
    s.ExperienceNeeded = needed;
    return s;
}

constexpr std::int32_t I32Max = std::numeric_limits<std::int32_t>::max();

class TickRunCases : public testing::TestWithParam<RunCase> {};

// The ticks one by one, the bar moved after each as the sheet moved it: by
// the pending step, then a whole bar back at a level-up, each clamped.
struct OneByOne {
    CharacterState state;
    PendingStep pending;
    std::int32_t bar = 0;
    std::int64_t levelUps = 0;
    TickResult last;
};

OneByOne oneByOne(const RunCase &c, RandomSource &random)
{
    OneByOne o{c.start, c.startupFilled ? PendingStep(startupFill(c.start)) : PendingStep(), c.bar, 0, {}};
    for (std::int64_t i = 0; i < c.ticks; ++i) {
        o.last = tick(o.state, o.pending, random);
        o.bar = moveBar(o.bar, o.last.barAdvance);
        if (o.last.levelledUp) {
            o.bar = moveBar(o.bar, -BarMaximum);
            ++o.levelUps;
        }
    }
    return o;
}

// The step's bits, so that a NaN equals the same NaN.
std::optional<std::uint64_t> bitsOf(const PendingStep &step)
{
    if (!step)
        return std::nullopt;
    return std::bit_cast<std::uint64_t>(*step);
}

// What the store writes for the state, both files.
std::pair<Bytes, Bytes> savedBytes(const CharacterState &state)
{
    TempDir dir;
    SaveStore store(dir.qpath(), std::make_shared<PosixFileSystem>());
    store.writeNumbersFile(state);
    store.writeTextsFile(state);
    return {readBytes(dir / NumbersFileName), readBytes(dir / TextsFileName)};
}

} // namespace

TEST_P(TickRunCases, EndsAsTheSameTicksOneByOne)
{
    const RunCase &c = GetParam();
    CountingRandom singleRandom(20260102), runRandom(20260102);
    const OneByOne expected = oneByOne(c, singleRandom);

    CharacterState state = c.start;
    PendingStep pending = c.startupFilled ? PendingStep(startupFill(c.start)) : PendingStep();
    const TickRun run = runTicks(state, pending, runRandom, c.ticks, c.bar);

    EXPECT_EQ(state, expected.state);
    EXPECT_EQ(bitsOf(pending), bitsOf(expected.pending));
    EXPECT_EQ(run.barPosition, expected.bar);
    EXPECT_EQ(run.levelUps, expected.levelUps);
    EXPECT_EQ(runRandom.calls, singleRandom.calls);
    EXPECT_EQ(runRandom.below(1000000), singleRandom.below(1000000)) << "the engines stand at the same draw";

    EXPECT_EQ(run.last.barAdvance, expected.last.barAdvance);
    EXPECT_EQ(run.last.levelledUp, expected.last.levelledUp);
    EXPECT_EQ(run.last.gain, expected.last.gain);
    EXPECT_EQ(run.last.experienceText.view(), expected.last.experienceText.view());
    EXPECT_EQ(run.last.levelText.view(), expected.last.levelText.view());
    EXPECT_EQ(run.last.name, expected.last.name);
    EXPECT_EQ(run.last.guild, expected.last.guild);
    EXPECT_EQ(run.last.race, expected.last.race);
    EXPECT_EQ(run.last.className, expected.last.className);

    EXPECT_EQ(savedBytes(state), savedBytes(expected.state));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TickRunCases,
    testing::Values(
        RunCase{"one", young(), 1, 0, true},
        RunCase{"two", young(), 2, 909, true},
        RunCase{"ten", young(), 10, 909, true},
        // Level 1 needs 10 gains of 1: the run ends on a level-up's tick.
        RunCase{"ending_on_a_level_up", young(), 10, 0, true},
        RunCase{"across_level_ups", young(), 400, 0, true},
        RunCase{"a_long_run", young(), 100000, 0, true},
        RunCase{"empty_pending_step", with(young(), 3, 40, 41), 3, 5000, false},
        // Damaged saves: a bar moved by steps beyond its span at every tick.
        RunCase{"nothing_needed", with(young(), 2, 5, 0), 25, 10000, true},
        RunCase{"far_below_zero", with(young(), 40, -1000000, 20), 60, 3000, true},
        RunCase{"level_zero", with(young(), 0, 1, 11), 30, 0, true},
        RunCase{"saturated", with(young(), I32Max, I32Max - 5, I32Max), 12, 9990, true}),
    [](const testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

TEST(TickRun, ABacklogLevelsUpAndCountsEachLevel)
{
    CharacterState state = young();
    PendingStep pending = startupFill(state);
    CountingRandom random(7);
    const TickRun run = runTicks(state, pending, random, 3600, 909);
    EXPECT_GT(run.levelUps, 5);
    EXPECT_EQ(run.levelUps, state.Level - 1);
    EXPECT_EQ(random.calls, 3600);
}
