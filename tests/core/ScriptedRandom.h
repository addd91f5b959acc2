// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/Progression.h"

#include <deque>
#include <stdexcept>

namespace velmora::testing {

using namespace velmora::game;

// Answers below(n) from a script of raw draws (each taken modulo n), and
// records the n it was asked for, so a test controls every gain.
class ScriptedRandom : public RandomSource {
public:
    ScriptedRandom() = default;
    explicit ScriptedRandom(std::deque<std::int32_t> draws) : m_draws(std::move(draws)) {}

    std::int32_t below(std::int32_t n) override
    {
        if (n < 1)
            throw std::logic_error("below() asked for an empty range");
        lastN = n;
        ++calls;
        if (m_draws.empty())
            return 0;
        const std::int32_t d = m_draws.front();
        m_draws.pop_front();
        return d % n;
    }

    std::int32_t lastN = 0;
    int calls = 0;

private:
    std::deque<std::int32_t> m_draws;
};

} // namespace velmora::testing
