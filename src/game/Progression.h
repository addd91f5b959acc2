// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/CharacterState.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora::game {

// Chance comes in from outside so that tests can script it.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A uniformly distributed integer in [0, n), for n >= 1.
    virtual std::int32_t below(std::int32_t n) = 0;
};

// How far the experience bar moves at the next tick; empty until first set.
using PendingStep = std::optional<double>;

// The experience bar runs from 0 to BarMaximum: a whole level's experience
// fills it, so a gain moves it by the gain's share of ExperienceNeeded times
// BarMaximum.
inline constexpr std::int32_t BarMaximum = 10000;

// A short decimal text held inline ("2147483647/-2147483648" fits).
struct NumberText {
    std::array<char, 24> chars{};
    std::uint8_t length = 0;
    std::string_view view() const { return {chars.data(), length}; }
};

struct TickResult {
    std::int32_t barAdvance = 0;   // first move of the bar: the pending step, rounded
    bool levelledUp = false;       // if so, the bar then moves by -BarMaximum
    std::int32_t gain = 0;
    NumberText experienceText;     // "Experience/ExperienceNeeded", taken before the level-up
    NumberText levelText;
    ShortText className;
    ShortText race;
    ShortText guild;
    ShortText name;
};

// Round to nearest, ties to even (the default floating-point rounding mode).
double roundHalfEven(double value);

// The pending step as a bar move, rounded to nearest with ties to even: an
// empty step moves by 0, and the value is clamped to the bar's span before it
// becomes an integer, so infinities and NaN are safe.
std::int32_t barStepFor(const PendingStep &step);

// A relative move of a bar that clamps to [0, BarMaximum].
std::int32_t moveBar(std::int32_t position, std::int64_t by);

// The pending step after the saved game is loaded: the share of the level's
// experience already gathered (Experience over ExperienceNeeded) in bar units,
// truncated toward zero.
double startupFill(const CharacterState &state);

// One tick of progression. Changes the state and the pending step, returns what to show.
TickResult tick(CharacterState &state, PendingStep &pendingStep, RandomSource &random);

// What a run of ticks leaves to show: the last tick's result, how many of the
// ticks levelled up, and where the bar stands after every move of every tick,
// each clamped in turn.
struct TickRun {
    TickResult last;
    std::int64_t levelUps = 0;
    std::int32_t barPosition = 0;
};

// `count` ticks in a row (at least one), from the bar standing at
// `barPosition`: the state, the pending step, the draws of chance and the bar
// end exactly as after `count` calls of tick(). Only the last tick's result is
// made, so a long backlog copies no text per tick.
TickRun runTicks(CharacterState &state, PendingStep &pendingStep, RandomSource &random, std::int64_t count,
                 std::int32_t barPosition);

} // namespace velmora::game
