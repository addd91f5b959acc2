// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "game/CharacterState.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::testing {

using namespace velmora::game;

// The state that the looping writer saves at iteration i: every field derived
// from i, the texts of varying length, so that a file mixing two iterations or
// cut anywhere cannot pass for a whole one.
inline CharacterState iterationState(std::int32_t i)
{
    CharacterState s = newCharacter();
    s.Level = i;
    s.Stat1 = i * 3;
    s.Stat2 = i ^ 0x5A5A5A5A;
    s.Stat3 = -i;
    s.Stat4 = i * 7 + 1;
    s.Stat5 = i % 97;
    s.Experience = i * 11;
    s.ExperienceNeeded = i * 13 + 10;
    s.NameLeft = -(i % 500);
    s.NameRed = i % 256;
    s.NameGreen = (i * 5) % 256;
    s.NameBlue = (i * 9) % 256;
    s.NameFontSize = i % 72 + 1;
    const std::string tag = std::to_string(i);
    s.Name = ShortText(tag + ":" + std::string(static_cast<std::size_t>(i % 200), static_cast<char>('a' + i % 26)));
    s.CharacterClass = ShortText("class-" + tag);
    s.Race = ShortText(std::string(static_cast<std::size_t>(255 - i % 200), static_cast<char>('A' + i % 26)));
    s.Guild = ShortText("guild-" + tag + std::string(static_cast<std::size_t>(i % 50), '\xE9'));
    return s;
}

// The iteration whose numbers the state holds, if any.
inline std::optional<std::int32_t> numbersIteration(const CharacterState &s)
{
    CharacterState expected = iterationState(s.Level);
    expected.Name = s.Name;
    expected.CharacterClass = s.CharacterClass;
    expected.Race = s.Race;
    expected.Guild = s.Guild;
    if (s.Level < 1 || !(expected == s))
        return std::nullopt;
    return s.Level;
}

// The iteration whose texts the state holds, if any.
inline std::optional<std::int32_t> textsIteration(const CharacterState &s)
{
    const std::string name(s.Name.view());
    const auto colon = name.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 9)
        return std::nullopt;
    std::int32_t i = 0;
    for (std::size_t k = 0; k < colon; ++k) {
        if (name[k] < '0' || name[k] > '9')
            return std::nullopt;
        i = i * 10 + (name[k] - '0');
    }
    const CharacterState expected = iterationState(i);
    if (i < 1 || !(expected.Name == s.Name && expected.CharacterClass == s.CharacterClass
                   && expected.Race == s.Race && expected.Guild == s.Guild))
        return std::nullopt;
    return i;
}

} // namespace velmora::testing
