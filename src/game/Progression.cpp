// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/Progression.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace velmora::game {

namespace {

constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();

std::int32_t saturate(std::int64_t value)
{
    if (value > Int32Max)
        return Int32Max;
    if (value < Int32Min)
        return Int32Min;
    return static_cast<std::int32_t>(value);
}

std::int32_t saturate(double value)
{
    if (std::isnan(value))
        return 0;
    // The range is tested before the cast, because converting an out-of-range double to an integer
    // is undefined.
    if (value >= static_cast<double>(Int32Max))
        return Int32Max;
    if (value <= static_cast<double>(Int32Min))
        return Int32Min;
    return static_cast<std::int32_t>(value);
}

// The hidden stats are sums that wrap around at 32 bits, as two's-complement
// sums do: nothing but the save file reads them, so no bound is needed.
std::int32_t wrappingAdd(std::int32_t a, std::int32_t b)
{
    // Signed overflow is undefined, so the sum is made unsigned: 2147483647 + 3 becomes
    // -2147483646.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// a / b in IEEE terms, without dividing by zero (which the language leaves undefined).
double divide(double a, double b)
{
    if (b != 0.0)
        return a / b;
    if (a == 0.0 || std::isnan(a))
        return std::numeric_limits<double>::quiet_NaN();
    return std::copysign(std::numeric_limits<double>::infinity(), a);
}

NumberText decimal(std::int32_t value)
{
    NumberText t;
    auto r = std::to_chars(t.chars.data(), t.chars.data() + t.chars.size(), value);
    t.length = static_cast<std::uint8_t>(r.ptr - t.chars.data());
    return t;
}

NumberText experienceText(std::int32_t experience, std::int32_t needed)
{
    NumberText t;
    char *end = t.chars.data() + t.chars.size();
    // Two numbers of at most 11 characters and the slash take 23 of the 24, so neither conversion
    // can run out of room.
    auto r = std::to_chars(t.chars.data(), end, experience);
    *r.ptr++ = '/';
    r = std::to_chars(r.ptr, end, needed);
    t.length = static_cast<std::uint8_t>(r.ptr - t.chars.data());
    return t;
}

} // namespace

double roundHalfEven(double value)
{
    // nearbyint follows the current rounding mode, so ties go to even only while that mode is the
    // default: 2.5 gives 2, 3.5 gives 4.
    return std::nearbyint(value);
}

std::int32_t barStepFor(const PendingStep &step)
{
    if (!step || std::isnan(*step))
        return 0;
    // Any move beyond the bar's span has the same clamped effect.
    constexpr double span = 2.0 * BarMaximum;
    const double clamped = std::fmin(std::fmax(*step, -span), span);
    return static_cast<std::int32_t>(roundHalfEven(clamped));
}

std::int32_t moveBar(std::int32_t position, std::int64_t by)
{
    const std::int64_t target = static_cast<std::int64_t>(position) + by;
    if (target < 0)
        return 0;
    if (target > BarMaximum)
        return BarMaximum;
    return static_cast<std::int32_t>(target);
}

double startupFill(const CharacterState &state)
{
    // 50 of 200 gives 2500. 0 of 0 gives NaN, which barStepFor later turns into no move.
    return std::trunc(divide(state.Experience, state.ExperienceNeeded) * BarMaximum);
}

namespace {

// The two halves of a tick; what it shows is taken between them.
std::int32_t gainExperience(CharacterState &s, PendingStep &pendingStep, RandomSource &random)
{
    // A damaged save may bring a level of 0 or below: the gain is then 1.
    const std::int32_t gain = s.Level >= 1 ? random.below(s.Level) + 1 : 1;
    s.Experience = saturate(static_cast<std::int64_t>(s.Experience) + gain);
    pendingStep = divide(gain, s.ExperienceNeeded) * BarMaximum;
    return gain;
}

bool levelUpIfDue(CharacterState &s)
{
    if (s.Experience < s.ExperienceNeeded)
        return false;
    s.Level = saturate(static_cast<std::int64_t>(s.Level) + 1);
    s.Experience = 1;
    s.Stat1 = wrappingAdd(s.Stat1, 3);
    s.Stat2 = wrappingAdd(s.Stat2, 1);
    s.Stat3 = wrappingAdd(s.Stat3, 2);
    s.Stat4 = wrappingAdd(s.Stat4, 2);
    s.Stat5 = wrappingAdd(s.Stat5, s.Level);
    const double needed = s.ExperienceNeeded;
    s.ExperienceNeeded = saturate(roundHalfEven(needed + needed / 3.0 + 10.0));
    return true;
}

// The bar after one tick's moves: the pending step, then a whole bar back at
// a level-up.
std::int32_t barAfterTick(std::int32_t position, std::int32_t advance, bool levelledUp)
{
    position = moveBar(position, advance);
    return levelledUp ? moveBar(position, -BarMaximum) : position;
}

} // namespace

TickResult tick(CharacterState &s, PendingStep &pendingStep, RandomSource &random)
{
    TickResult r;
    r.barAdvance = barStepFor(pendingStep);
    r.gain = gainExperience(s, pendingStep, random);

    r.experienceText = experienceText(s.Experience, s.ExperienceNeeded);
    r.levelText = decimal(s.Level);
    r.className = s.CharacterClass;
    r.race = s.Race;
    r.guild = s.Guild;
    r.name = s.Name;

    r.levelledUp = levelUpIfDue(s);
    return r;
}

TickRun runTicks(CharacterState &s, PendingStep &pendingStep, RandomSource &random, std::int64_t count,
                 std::int32_t barPosition)
{
    TickRun run;
    for (std::int64_t i = 1; i < count; ++i) {
        const std::int32_t advance = barStepFor(pendingStep);
        gainExperience(s, pendingStep, random);
        const bool levelledUp = levelUpIfDue(s);
        run.levelUps += levelledUp ? 1 : 0;
        barPosition = barAfterTick(barPosition, advance, levelledUp);
    }
    run.last = tick(s, pendingStep, random);
    run.levelUps += run.last.levelledUp ? 1 : 0;
    run.barPosition = barAfterTick(barPosition, run.last.barAdvance, run.last.levelledUp);
    return run;
}

} // namespace velmora::game
