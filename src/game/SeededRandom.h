// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/Progression.h"

#include <cstdint>
#include <random>

namespace velmora::game {

// The program's random source: a standard engine seeded once by the caller
// (from a clock at start-up), uniform over the range asked for.
class SeededRandom final : public RandomSource {
public:
    explicit SeededRandom(std::uint64_t seed = 0) : m_engine(seed) {}

    std::int32_t below(std::int32_t n) override
    {
        return std::uniform_int_distribution<std::int32_t>(0, n - 1)(m_engine);
    }

private:
    std::mt19937_64 m_engine;
};

} // namespace velmora::game
